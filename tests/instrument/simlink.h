#ifndef SIMLINK_H
#define SIMLINK_H

#include "communication.h"
#include "messageproxy.h"
#include "simulator.h"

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
    link.connectToSerialPort(path);
    return QTest::qWaitFor([&] { return link.isReady(); }, timeoutMs);
}

inline bool connectTcp(Simulator& sim, Communication& link, int timeoutMs = 5000)
{
    sim.setCredentials(QString::fromLatin1(UserName), QString::fromLatin1(Password));
    quint16 port = sim.tcpPort();
    if (port == 0)
        port = sim.listenTcp();
    if (port == 0)
        return false;
    link.connectToTcpHost(QStringLiteral("127.0.0.1"), QString::fromLatin1(UserName),
                          QString::fromLatin1(Password), port);
    return QTest::qWaitFor([&] { return link.isReady(); }, timeoutMs);
}

// Writes a query behind everything sent so far and waits for its reply: the
// link answers in order, so everything before it has been written and
// answered (or has timed out) by then. The self-test query is used because
// nothing else sends it (the full status read skips it).
inline bool drain(Communication& link, int timeoutMs = 5000)
{
    bool answered = false;
    const auto connection = QObject::connect(&link, &Communication::replyAvailable,
                                             [&](const QByteArray& cmd, int, const QByteArray&) {
                                                 if (cmd == "*TST")
                                                     answered = true;
                                             });
    link.sendCommand("*TST?");
    const bool ok = QTest::qWaitFor([&] { return answered; }, timeoutMs);
    QObject::disconnect(connection);
    return ok;
}

// Connects over the pseudo-terminal and lets the full status read that
// follows every connection run to its end.
inline bool connectAndReadStatus(Simulator& sim, MessageProxy& proxy)
{
    bool full = false;
    const auto connection = QObject::connect(&proxy, &MessageProxy::fullStatusAvailable, [&] { full = true; });
    const bool ok = connectSerial(sim, proxy) && QTest::qWaitFor([&] { return full; }, 10000) && drain(proxy);
    QObject::disconnect(connection);
    return ok;
}

} // namespace SimLink

#endif // SIMLINK_H
