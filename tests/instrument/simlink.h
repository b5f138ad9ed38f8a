#ifndef SIMLINK_H
#define SIMLINK_H

#include "communication.h"
#include "messageproxy.h"
#include "simulator.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

// Connects a link to the simulator the way the program does: over the
// simulator's pseudo-terminal, or over TCP with the login dialogue.
namespace SimLink {

const char* const UserName = "lab";
const char* const Password = "melt-secret";

inline bool connectSerial(Simulator& sim, Communication& link, int timeoutMs = 5000)
{
    QString path = sim.ptyPath();
    if (path.isEmpty())
        path = sim.startPty();
    if (path.isEmpty())
        return false;
    QSignalSpy connected(&link, &Communication::connected);
    link.connectToSerialPort(path);
    return connected.wait(timeoutMs) && link.isReady();
}

inline bool connectTcp(Simulator& sim, Communication& link, int timeoutMs = 5000)
{
    sim.setCredentials(QString::fromLatin1(UserName), QString::fromLatin1(Password));
    quint16 port = sim.tcpPort();
    if (port == 0)
        port = sim.listenTcp();
    if (port == 0)
        return false;
    QSignalSpy connected(&link, &Communication::connected);
    link.connectToTcpHost(QStringLiteral("127.0.0.1"), QString::fromLatin1(UserName),
                          QString::fromLatin1(Password), port);
    return connected.wait(timeoutMs) && link.isReady();
}

// Writes a query behind everything sent so far and waits for its reply: the
// link answers in order, so everything before it has been written and
// answered (or has timed out) by then. The self-test query is used because
// nothing else sends it (the full status read skips it). The wait runs the
// event loop throughout, so each exchange with the simulator costs no more
// than the exchange itself.
inline bool drain(Communication& link, int timeoutMs = 5000)
{
    QSignalSpy replies(&link, &Communication::replyAvailable);
    link.sendCommand("*TST?");
    QElapsedTimer clock;
    clock.start();
    for (int seen = 0;;) {
        for (; seen < replies.size(); ++seen) {
            if (replies.at(seen).at(0).toByteArray() == "*TST")
                return true;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0 || !replies.wait(int(left)))
            return false;
    }
}

// Connects over the pseudo-terminal and lets the full status read that
// follows every connection run to its end.
inline bool connectAndReadStatus(Simulator& sim, MessageProxy& proxy)
{
    QSignalSpy full(&proxy, &MessageProxy::fullStatusAvailable);
    return connectSerial(sim, proxy) && (!full.isEmpty() || full.wait(10000)) && drain(proxy);
}

} // namespace SimLink

#endif // SIMLINK_H
