#ifndef SIMULATOR_H
#define SIMULATOR_H

// A simulated Kalvetor instrument for development and tests.
//
// It runs in the caller's thread on the Qt event loop, so a test creates it
// beside the code under test and both talk over a real pseudo-terminal or a
// real TCP socket:
//
//     Simulator sim;
//     sim.setTimeScale(120);                 // 1 real second = 2 simulated minutes
//     const QString port = sim.startPty();   // e.g. "/dev/pts/7"; empty on failure (see lastError())
//     link.connectToSerialPort(port);
//     QTRY_VERIFY(link.isReady());
//
//     sim.setCredentials("lab", "secret");
//     const quint16 tcpPort = sim.listenTcp(); // 0 picks a free port on 127.0.0.1
//     link.connectToTcpHost("127.0.0.1", "lab", "secret", tcpPort);
//
// Then look at what the instrument saw (receivedLines(), violations(),
// stateHistory(), meltResults()), change its values (setValue()), drive or
// force its run (setRunState()), and switch faults on (dropReply(),
// setCameraFault(), setLoginFault(), ...). Every fault stays on until it is
// switched off or its count runs out. clearObservations() starts a fresh log.
//
// The simulator parses commands with its own rules and range table: it shares
// no code with the client's command check, so faults of that check show up
// here as violations.

#include "simtypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTimer;
class SimChannel;
class SimValueStore;
class SimRunModel;

class Simulator : public QObject
{
    Q_OBJECT

public:
    explicit Simulator(QObject* parent = nullptr);
    ~Simulator() override;

    // Transports. Both can run at once; each client gets its replies on its own channel.
    // startPty: opens a pseudo-terminal pair and returns the path of the client's end
    // (optionally also made reachable as symlinkPath). Empty on failure.
    QString startPty(const QString& symlinkPath = QString());
    QString ptyPath() const;
    // listenTcp: port 0 picks a free port. Returns the bound port, 0 on failure.
    quint16 listenTcp(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    quint16 tcpPort() const;
    void setCredentials(const QString& userName, const QString& password);
    void disconnectTcpClients();
    void stop();                 // closes the pty, the listening socket and every client
    QString lastError() const;

    // Simulated time runs timeScale times faster than real time (default 1).
    void setTimeScale(double factor);
    double timeScale() const;

    // Value store. Mnemonics as the instrument knows them ("INIT", "$CRV", ...);
    // index -1 for a mnemonic without index. setValue bypasses the range check.
    QByteArray value(const QByteArray& mnemonic, int index = -1) const;
    bool setValue(const QByteArray& mnemonic, const QByteArray& value);
    bool setValue(const QByteArray& mnemonic, int index, const QByteArray& value);
    bool diagnosisMode() const;

    // Run model.
    int runState() const;                 // 0..8 as "MPST?" reports it
    void setRunState(int state);          // force a state (e.g. 8 busy, or 4 to join a running melt)
    double temperature() const;           // oven temperature, degrees C
    void setTemperature(double celsius);
    // The instrument's clock reads this now and runs on from it at the
    // simulated pace.
    void setClock(const QDateTime& dateTime);
    // Melting range of one capillary (0..2), degrees C. By default each capillary
    // melts in a band inside INIT..FINT; a range outside the run gives no result.
    void setMeltRange(int capillary, double from, double to);
    void resetMeltRanges();

    // Fault injection.
    void dropReply(const QByteArray& mnemonic, int times = -1);          // -1: every time
    void delayReply(const QByteArray& mnemonic, int delayMs, int times = -1);
    void clearReplyFaults();
    void setSilent(bool silent);                                         // answers nothing at all
    void sendUnsolicited(const QByteArray& bytes);                       // written at once to every client
    void setChatter(const QByteArray& line, int intervalMs);             // repeated unsolicited line ("\n" added); 0 stops
    void setMpstReplyOverride(const QByteArray& reply);                  // e.g. "9" or "X"; empty switches off
    void setCameraFault(SimCameraFault fault, int times = -1, int chunkSize = 1024, int chunkDelayMs = 50);
    void setLineRate(int bytesPerSecond);                                // 0: as fast as possible; 2880 is 28800 baud
    void setTcpFault(SimTcpFault fault);
    void setLoginFault(SimLoginFault fault);
    // The line goes dead, as when a USB adapter is pulled: the pseudo-terminal
    // is closed under the client and every TCP client is cut off.
    void hangUp();
    // For the next ms the instrument answers nothing; then it answers all it
    // was asked meanwhile, at once and in order.
    void setBusy(int ms);
    // Every identification reply ("*IDN?", "id?") comes with this line before
    // it and again afterMs after it; an empty line switches it off.
    void setIdentificationNoise(const QByteArray& line, int afterMs = 0);
    // Every identification reply comes with these bytes ahead of it on its
    // own line; empty switches it off.
    void setIdentificationPrefix(const QByteArray& bytes);
    // An identification query is answered by text without a line end, without
    // end, until the client goes or this is switched off.
    void setIdentificationFlood(bool on);
    // Every identification reply is sent a second time, afterMs after the
    // first; 0 switches it off.
    void setIdentificationRepeat(int afterMs);

    // Observation.
    QList<SimReceivedLine> receivedLines() const;
    QList<QByteArray> receivedCommands() const;      // just the lines, in order
    QList<SimViolation> violations() const;
    QList<SimStateChange> stateHistory() const;
    QList<SimMeltResult> meltResults() const;        // one entry per finished or halted melt
    SimLineSettings lineSettings() const;            // current pty settings
    int tcpClientCount() const;
    void clearObservations();

signals:
    void lineReceived(const QByteArray& line);
    void violationFound(const SimViolation& violation);
    void stateChanged(int state);
    void meltFinished(const SimMeltResult& result);
    void clientConnected(SimTransport transport);
    void clientDisconnected(SimTransport transport);

private:
    // A long kvsim session polls twice a second; its logs stay bounded.
    static constexpr int MaxLogEntries = 100000;

    struct ReplyFault { int delayMs = 0; int times = -1; bool drop = false; };

    void attachChannel(SimChannel* channel);
    void onNewTcpConnection();
    void onLine(SimChannel* channel, const QByteArray& line);
    void apply(const QByteArray& line, const QByteArray& mnemonic, int index, const QByteArray& text);
    void answer(SimChannel* channel, const QByteArray& mnemonic, int index);
    void answerIdentification(SimChannel* channel);
    int busyDelay() const;
    void closePty();
    ReplyFault takeReplyFault(const QByteArray& mnemonic);
    void reply(SimChannel* channel, const QByteArray& mnemonic, const QByteArray& bytes);
    void sendCameraPacket(SimChannel* channel, int delayMs);
    void addViolation(SimViolation::Kind kind, const QByteArray& line, const QString& detail);
    void onChatterTick();

    SimValueStore* store;
    SimRunModel* runModel;
    SimChannel* ptyChannel = nullptr;
    QTcpServer* tcpServer;
    QTimer* chatterTimer;
    QList<SimChannel*> tcpChannels;
    QHostAddress tcpAddress;
    quint16 boundTcpPort = 0;
    QString userName;
    QString password;
    QString errorText;
    QString symlink;
    qint64 startMsecs = 0;

    QHash<QByteArray, ReplyFault> replyFaults;
    bool silent = false;
    bool diagnosis = false;
    QByteArray mpstOverride;
    SimCameraFault cameraFault = SimCameraFault::None;
    int cameraFaultTimes = 0;
    int cameraChunkSize = 1024;
    int cameraChunkDelayMs = 50;
    int lineRate = 0;
    SimTcpFault tcpFault = SimTcpFault::None;
    SimLoginFault loginFault = SimLoginFault::None;
    QByteArray chatterLine;
    qint64 busyUntil = 0;   // in ms since the epoch
    QByteArray noiseLine;
    int noiseAfterMs = 0;
    QByteArray identificationPrefix;
    int identificationRepeatMs = 0;
    bool identificationFlood = false;

    QList<SimReceivedLine> lines;
    QList<SimViolation> violationList;
};

#endif // SIMULATOR_H
