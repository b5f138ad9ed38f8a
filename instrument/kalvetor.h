#ifndef KALVETOR_H
#define KALVETOR_H

#include "mpastate.h"
#include "msgcode.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

class Camera;
class MessageProxy;
class OvenCal;
class OvenSetting;
class QTimer;
class Results;
class SampleSetting;
class SystemNameSetting;
class ThresholdSetting;
struct Parameters;

// The instrument as the program holds it: the link, the camera decoder and
// the parameter groups. It polls the instrument's run state, drives the
// instrument step by step toward the run state the user asked for, sets and
// reads its clock and fills run records from the values it reported.
class Kalvetor : public QObject
{
    Q_OBJECT

public:
    // How a run's result temperatures are checked.
    struct ResultCheck
    {
        double divisor = ResultDivisor;
        float start = 0.0f;
        float stop = 0.0f;
        bool databaseMode = false;
    };

    // As a requested run state, Busy means that nothing is pending.
    static constexpr MpaState NoRequest = MpaState::Busy;
    static constexpr int PollIntervalMs = 500;
    // The poll adds nothing while this many commands wait to be sent.
    static constexpr int MaxQueuedForPoll = 4;
    // The instrument reports results in 1/4096 degree.
    static constexpr double ResultDivisor = 4096.0;

    explicit Kalvetor(QObject* parent = nullptr);
    ~Kalvetor() override;

    MessageProxy* link() const { return m_link; }
    Camera* camera() const { return m_camera; }
    SampleSetting* sampleSetting() const { return m_sampleSetting; }
    SystemNameSetting* systemNameSetting() const { return m_systemNameSetting; }
    OvenSetting* ovenSetting() const { return m_ovenSetting; }
    OvenCal* ovenCal() const { return m_ovenCal; }
    ThresholdSetting* thresholdSetting() const { return m_thresholdSetting; }
    Results* results() const { return m_results; }

    MpaState state() const { return currentState; }
    // The state to show. A poll that finds the queue full records
    // Disconnected without telling anyone; that is no news from the
    // instrument, so while the link is up the state held before it stands,
    // and a link that is up before any state was read is Connecting.
    // shownStateChanged tells each change.
    MpaState shownState() const;
    MpaState requestedState() const { return m_requestedState; }
    MpaState previousState() const { return m_previousState; }

    // Only OvenOff, HeatingUp, Melting and CoolingDown are requests; anything
    // else clears the pending one. The next state reply acts on it.
    void requestState(MpaState state);
    void setViewingState(bool newData);
    void updatePolling();
    // Holds the state poll while a calibration writes, and lets it run again
    // (with the link up) after.
    bool isPolling() const;
    void setPolling(bool on);
    void handleMpst(const QByteArray& reply);

    void fillParameters(Parameters& p, bool stampNow);
    void fillResults(Parameters& p);
    // The result check: the temperature, or no result (-200) for a value that
    // is no number, and in stand-alone mode for one outside start..stop.
    static float validateResult(const ResultCheck& context, const QVariant& value,
                                const QByteArray& cmd, int index);
    // The run record's date and time texts ("05Mar26", "09:07") from the
    // host clock, or from the given moment; the record's date-time is that
    // moment.
    static void makeDateTimeTexts(Parameters& p);
    static void makeDateTimeTexts(Parameters& p, const QDateTime& now);

    void requestDateTime();
    // Sets the instrument's clock from the host clock, or to the given moment,
    // and corrects it once more at the next full minute.
    void setInstrumentDateTime();
    void setInstrumentDateTime(const QDateTime& now);

    // Lets tests poll and run the delayed clock correction in less time.
    void setIntervalsForTesting(int pollMs, int clockSecondMs);

public slots:
    void onPollingTimeout();
    void onReplyAvailable(const QByteArray& cmd, int index, const QByteArray& reply);

signals:
    void stateChanged(MpaState state);
    void shownStateChanged(MpaState state);
    void connectedDuringMelting();
    void error(MsgCode code, const QString& detail = QString());
    void ovenCalibrated(const QString& comments = QString());
    void timeReceived(const QByteArray& value);

private:
    void applyMpst(const QByteArray& reply);
    // Tells a change of the shown state, after the change that made it.
    void reportShownState();
    void onFullStatusAvailable();
    void onDisconnected();
    void sendClock(const QDateTime& moment, bool withDate);
    QByteArray storedValue(const char* mnemonic, int index = -1) const;
    int storedInt(const char* mnemonic, int index = -1) const;
    float storedFloat(const char* mnemonic, int index = -1) const;
    static QDateTime hostDateTime();

    QTimer* pollTimer;
    MessageProxy* m_link;
    Camera* m_camera;
    SampleSetting* m_sampleSetting;
    SystemNameSetting* m_systemNameSetting;
    OvenSetting* m_ovenSetting;
    OvenCal* m_ovenCal;
    ThresholdSetting* m_thresholdSetting;
    Results* m_results;
    MpaState currentState = MpaState::Disconnected;
    MpaState m_requestedState = NoRequest;
    MpaState m_previousState = MpaState::None;
    MpaState stateBeforeSilence = MpaState::Disconnected;
    MpaState reportedShownState = MpaState::Disconnected;
    int msPerClockSecond = 1000;
};

#endif // KALVETOR_H
