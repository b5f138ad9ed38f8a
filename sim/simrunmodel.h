#ifndef SIMRUNMODEL_H
#define SIMRUNMODEL_H

#include "simtypes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>

class QTimer;
class SimValueStore;

// The oven, the run states and the melting of the three samples.
//
// "MPST1" heats to INIT (1), stabilises (3) and holds (2). "MPST3" in state 2
// starts a melt: a short settle reported as 7, melting (4) ramping at FRRA from
// INIT to FINT, then cooling (5) back to INIT and via 7 to 2. "MPST5" halts a
// melt, "MPST6" cools to ambient (6) and ends in 0, "MPST0" and "OOFF" switch
// the oven off. Each capillary melts over a range inside INIT..FINT; its onset,
// single and clear points are the temperatures at which the melted fraction
// reaches OPTP, SPTP and CPTP percent, stored once reached.
class SimRunModel : public QObject
{
    Q_OBJECT

public:
    SimRunModel(SimValueStore* store, QObject* parent);

    void setTimeScale(double factor);
    double timeScale() const;

    int state() const;
    void forceState(int state);
    void request(int mpst);
    double temperature() const;
    void setTemperature(double celsius);

    // The instrument's clock, running at the simulated pace.
    QDateTime clock() const;
    void setDate(const QDate& date);
    void setTime(int hour, int minute);
    void setClock(const QDateTime& dateTime);

    double meltedFraction(int capillary) const;  // 0..1
    void setMeltRange(int capillary, double from, double to);
    void resetMeltRanges();

    QList<SimStateChange> history() const;
    QList<SimMeltResult> results() const;
    void clearHistory();
    qint64 simulatedMsecs() const;

signals:
    void stateChanged(int state);
    void meltFinished(const SimMeltResult& result);

private:
    enum SettlePhase { BeforeMelt, AfterMelt };

    void tick();
    void advance(double seconds);
    void setState(int newState);
    bool moveToward(double target, double ratePerMinute, double seconds);
    void startMelt();
    void updateMelt();
    void finishMelt(bool halted);

    SimValueStore* store;
    QTimer* timer;
    QElapsedTimer realClock;
    double scale = 1.0;
    qint64 simMsecs = 0;
    double simRemainder = 0.0;
    int runState = 0;
    double temp = 25.0;
    double stateSeconds = 0.0;
    SettlePhase settlePhase = BeforeMelt;
    bool melting = false;

    QDateTime clockBase;
    qint64 clockBaseSimMsecs = 0;

    bool customRange[3] = {false, false, false};
    double rangeFrom[3] = {0, 0, 0};
    double rangeTo[3] = {0, 0, 0};
    double fraction[3] = {0, 0, 0};
    bool reached[3][3] = {};

    QList<SimStateChange> stateLog;
    QList<SimMeltResult> meltLog;
};

#endif // SIMRUNMODEL_H
