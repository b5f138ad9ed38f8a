// Opening the link: the serial identification, the TCP login dialogue and its
// failures, replacing an open link, and the keep-alive.
#include "communication.h"
#include "eventwait.h"
#include "simlink.h"
#include "simulator.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// QTest::addColumn only accepts types known to the meta-type system, and these two enums are used
// as data columns below.
Q_DECLARE_METATYPE(SimLoginFault)
Q_DECLARE_METATYPE(SimTcpFault)

namespace {

// Passed as the first interval to setIntervalsForTesting, so the failure cases that end in a
// time-out finish well inside the spies' default wait.
const int ShortTimeoutMs = 400;

// Reads the first argument of the i-th error emission as a MsgCode; the spy must already hold at
// least i + 1 emissions.
MsgCode codeOf(const QSignalSpy& errors, int i = 0)
{
    return errors.at(i).at(0).value<MsgCode>();
}

// Every message logged while it lives, debug included, passed on as before.
class LogCapture
{
public:
    // current is set before the handler is installed, because handle dereferences it. It is a
    // single static, so messages go to the most recently built capture.
    LogCapture()
    {
        current = this;
        previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        // The earlier handler is restored before current is cleared, so handle can no longer run
        // with a null current.
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    QStringList messages;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        current->messages.append(text);
        // Every message is passed on, so the handler QTest installed earlier still sees it,
        // including the messages it has been told to expect.
        current->previous(type, context, text);
    }
    static inline LogCapture* current = nullptr;
    QtMessageHandler previous = nullptr;
};

} // namespace

// Unlike the command test, each test here builds its own Simulator and Communication, so no state
// passes from one test to the next.
class TestLinkHandshake : public QObject
{
    Q_OBJECT

private slots:
    void serialIdentification();
    void serialForeignIdentification();
    void serialStaleLines_data();
    void serialStaleLines();
    void serialSilentPeer();
    void serialPortMissing();
    void tcpLogin_data();
    void tcpLogin();
    void tcpFailures_data();
    void tcpFailures();
    void socketErrors_data();
    void socketErrors();
    void connectReplacesOpenLink();
    void keepAlive();
};

void TestLinkHandshake::serialIdentification()
{
    Simulator sim;
    Communication link;
    QSignalSpy connected(&link, &Communication::connected);
    QVERIFY(SimLink::connectSerial(sim, link));

    QCOMPARE(connected.count(), 1);
    QCOMPARE(connected.at(0).at(0).toByteArray(), sim.value("*IDN"));
    QCOMPARE(link.hostName(), sim.ptyPath());
    QCOMPARE(sim.receivedCommands(), QByteArrayList{"*IDN?"});

    // These are the settings the first line arrived with: 28800 baud, eight data bits, one stop
    // bit, no parity, hardware flow control only.
    const SimLineSettings line = sim.receivedLines().at(0).settings;
    QCOMPARE(line.baudRate, 28800);
    QCOMPARE(line.dataBits, 8);
    QCOMPARE(line.stopBits, 1);
    QVERIFY(!line.parity);
    QVERIFY(line.hardwareFlow);
    QVERIFY(!line.softwareFlow);
}

// Another device's answer is passed over like any line that is not an
// identification; the time-out ends the wait and names what answered.
void TestLinkHandshake::serialForeignIdentification()
{
    Simulator sim;
    sim.setValue("*IDN", "ACME BALANCE 2000");
    Communication link;
    link.setIntervalsForTesting(ShortTimeoutMs, 25000);
    QSignalSpy errors(&link, &Communication::error);
    QSignalSpy connected(&link, &Communication::connected);
    QSignalSpy disconnected(&link, &Communication::disconnected);
    sim.startPty();
    link.connectToSerialPort(sim.ptyPath());

    // Only the short time-out ends this wait: the link emits one NoIdentification error whose
    // detail is the foreign answer, one disconnected and no connected, and it clears its host
    // name.
    QVERIFY(errors.wait());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(codeOf(errors), MsgCode::NoIdentification);
    QCOMPARE(errors.at(0).at(1).toString(), QString("ACME BALANCE 2000"));
    QCOMPARE(connected.count(), 0);
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!link.isReady());
    QVERIFY(link.hostName().isEmpty());
}

// A serial line knows no connections: the instrument answers a query of the
// previous connection on the next one, ahead of the identification, and a
// stray line can arrive as the port opens. Neither is the identification,
// nor the answer to a later query.
void TestLinkHandshake::serialStaleLines_data()
{
    QTest::addColumn<bool>("previousQuery");
    QTest::newRow("late reply to the previous connection") << true;
    QTest::newRow("stray line as the port opens") << false;
}

void TestLinkHandshake::serialStaleLines()
{
    QFETCH(bool, previousQuery);
    Simulator sim;
    Communication link;
    QVERIFY(SimLink::connectSerial(sim, link));
    if (previousQuery) {
        // Held back until the next connection has sent its identification
        // query, which the instrument then answers behind it.
        sim.delayReply("INIT", 500, 1);
        QSignalSpy lines(&sim, &Simulator::lineReceived);
        link.sendCommand("INIT?");
        // Waiting until the simulator has received INIT? ensures the disconnect comes after the
        // query has left but before its delayed reply.
        QVERIFY(lines.wait());
        link.disconnectFromInstrument();
    }

    QSignalSpy connected(&link, &Communication::connected);
    QSignalSpy errors(&link, &Communication::error);
    link.connectToSerialPort(sim.ptyPath());
    if (!previousQuery)
        sim.sendUnsolicited("0.3\n");
    QVERIFY(connected.wait());
    QCOMPARE(connected.at(0).at(0).toByteArray(), sim.value("*IDN"));
    QCOMPARE(errors.count(), 0);

    QSignalSpy replies(&link, &Communication::replyAvailable);
    link.sendCommand("FINT?");
    QVERIFY(replies.wait());
    // A single reply carrying the FINT value shows that the stale INIT answer was not paired with
    // this query.
    QCOMPARE(replies.count(), 1);
    QCOMPARE(replies.at(0).at(2).toByteArray(), sim.value("FINT"));
}

void TestLinkHandshake::serialSilentPeer()
{
    Simulator sim;
    // A silent simulator never answers the identification query, so the time-out reports
    // NoIdentification and the link returns to LinkIdle.
    sim.setSilent(true);
    Communication link;
    link.setIntervalsForTesting(ShortTimeoutMs, 25000);
    QSignalSpy errors(&link, &Communication::error);
    sim.startPty();
    link.connectToSerialPort(sim.ptyPath());
    QVERIFY(errors.wait());
    QCOMPARE(codeOf(errors), MsgCode::NoIdentification);
    QVERIFY(!link.isReady());
    QCOMPARE(link.linkState(), int(Communication::LinkIdle));
}

void TestLinkHandshake::serialPortMissing()
{
    Communication link;
    QSignalSpy errors(&link, &Communication::error);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Failed to open serial port"));
    // The error count is checked without waiting, so a missing port must be reported before
    // connectToSerialPort returns.
    link.connectToSerialPort("/dev/kv-no-such-port");
    QCOMPARE(errors.count(), 1);
    QCOMPARE(codeOf(errors), MsgCode::SerialPortNotOpened);
    QVERIFY(errors.at(0).at(1).toString().endsWith(". Please retry later."));
    QVERIFY(!link.isReady());
}

void TestLinkHandshake::tcpLogin_data()
{
    QTest::addColumn<SimLoginFault>("fault");
    QTest::newRow("straight") << SimLoginFault::None;
    // The simulator prompts for the login twice; the link must still log in and identify.
    QTest::newRow("prompted twice") << SimLoginFault::RepromptOnce;
}

void TestLinkHandshake::tcpLogin()
{
    QFETCH(SimLoginFault, fault);
    Simulator sim;
    sim.setLoginFault(fault);
    Communication link;
    QSignalSpy connected(&link, &Communication::connected);
    // Built before connecting, so every message logged during the login dialogue is captured.
    LogCapture log;
    QVERIFY(SimLink::connectTcp(sim, link));
    QCOMPARE(connected.count(), 1);
    QCOMPARE(connected.at(0).at(0).toByteArray(), sim.value("*IDN"));
    QCOMPARE(link.hostName(), QString("127.0.0.1"));
    QCOMPARE(sim.receivedCommands(), QByteArrayList{"id?"});
    // The password crosses the wire in clear, but never reaches the log.
    QVERIFY(!log.messages.isEmpty());
    for (const QString& message : qAsConst(log.messages))
        QVERIFY2(!message.contains(QLatin1String(SimLink::Password)), qPrintable(message));

    link.sendCommand("INIT?");
    // The spy is made after sendCommand; it still catches the reply because the reply only comes
    // back through the event loop that wait() runs.
    QSignalSpy replies(&link, &Communication::replyAvailable);
    QVERIFY(replies.wait());
    QCOMPARE(replies.at(0).at(2).toByteArray(), sim.value("INIT"));
}

void TestLinkHandshake::tcpFailures_data()
{
    QTest::addColumn<SimLoginFault>("loginFault");
    QTest::addColumn<SimTcpFault>("tcpFault");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("dropIdentification");
    QTest::addColumn<MsgCode>("code");

    const QString good = QString::fromLatin1(SimLink::Password);
    // Each row brings in one failure and expects exactly one error with the given code; both
    // stalled logins end in ReplyTimeoutIdle.
    QTest::newRow("login refused") << SimLoginFault::Refuse << SimTcpFault::None << good << false << MsgCode::LoginRefused;
    QTest::newRow("wrong password") << SimLoginFault::None << SimTcpFault::None << QString("guess") << false << MsgCode::LoginRefused;
    QTest::newRow("no identification") << SimLoginFault::None << SimTcpFault::None << good << true << MsgCode::NoIdentification;
    QTest::newRow("connection refused") << SimLoginFault::None << SimTcpFault::Refuse << good << false << MsgCode::TcpConnectionRefused;
    QTest::newRow("closed after accept") << SimLoginFault::None << SimTcpFault::CloseAfterAccept << good << false << MsgCode::RemoteHostClosed;
    QTest::newRow("no prompt") << SimLoginFault::StallNoPrompt << SimTcpFault::None << good << false << MsgCode::ReplyTimeoutIdle;
    QTest::newRow("greeting never ends") << SimLoginFault::StallGreeting << SimTcpFault::None << good << false << MsgCode::ReplyTimeoutIdle;
}

void TestLinkHandshake::tcpFailures()
{
    QFETCH(SimLoginFault, loginFault);
    QFETCH(SimTcpFault, tcpFault);
    QFETCH(QString, password);
    QFETCH(bool, dropIdentification);
    QFETCH(MsgCode, code);

    Simulator sim;
    // Credentials are set on the simulator, so the "guess" password in one row is refused while
    // the good one is accepted.
    sim.setCredentials(SimLink::UserName, SimLink::Password);
    const quint16 port = sim.listenTcp();
    // A port of 0 is treated as a failed listen.
    QVERIFY(port != 0);
    sim.setLoginFault(loginFault);
    sim.setTcpFault(tcpFault);
    if (dropIdentification)
        sim.dropReply("*IDN");

    Communication link;
    link.setIntervalsForTesting(ShortTimeoutMs, 25000);
    QSignalSpy errors(&link, &Communication::error);
    QSignalSpy connected(&link, &Communication::connected);
    link.connectToTcpHost("127.0.0.1", SimLink::UserName, password, port);

    QVERIFY(errors.wait(5000));
    // Timers due within the short time-out plus 100 ms get the chance to fire, so a second error
    // from a time-out still running would show in the count below.
    QVERIFY(handleTimersDueWithin(ShortTimeoutMs + 100));   // nothing further may follow
    QCOMPARE(errors.count(), 1);
    QCOMPARE(codeOf(errors), code);
    QCOMPARE(connected.count(), 0);
    QVERIFY(!link.isReady());
    QVERIFY(link.hostName().isEmpty());
    // QTRY because the simulator only notices that the client has closed after further event
    // processing.
    QTRY_COMPARE(sim.tcpClientCount(), 0);
}

// Each socket error of an open TCP link: its code, detail and log text, and
// the disconnect that follows.
void TestLinkHandshake::socketErrors_data()
{
    QTest::addColumn<QAbstractSocket::SocketError>("socketError");
    QTest::addColumn<MsgCode>("code");
    QTest::addColumn<QString>("logText");   // a pattern

    // The patterns are anchored at both ends, so the whole log text must match; only the "other"
    // row allows any text after its fixed prefix.
    QTest::newRow("refused") << QAbstractSocket::ConnectionRefusedError << MsgCode::TcpConnectionRefused
                             << QString("^The connection was refused by the peer\\. and check that the host name "
                                        "and port settings are correct\\.$");
    QTest::newRow("closed") << QAbstractSocket::RemoteHostClosedError << MsgCode::RemoteHostClosed
                            << QString("^Remote Host Closed\\.$");
    QTest::newRow("not found") << QAbstractSocket::HostNotFoundError << MsgCode::HostNotFound
                               << QString("^The host was not found\\. Please check the host name and port settings\\.$");
    QTest::newRow("other") << QAbstractSocket::NetworkError << MsgCode::SocketError
                           << QString("^The following error occurred: .+");
}

void TestLinkHandshake::socketErrors()
{
    QFETCH(QAbstractSocket::SocketError, socketError);
    QFETCH(MsgCode, code);
    QFETCH(QString, logText);

    Simulator sim;
    Communication link;
    QVERIFY(SimLink::connectTcp(sim, link));
    QSignalSpy errors(&link, &Communication::error);
    QSignalSpy disconnected(&link, &Communication::disconnected);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logText));
    // logError is called directly on a working link, so each code path is tested without a real
    // socket failure.
    link.logError(socketError);

    QCOMPARE(errors.count(), 1);
    QCOMPARE(codeOf(errors), code);
    // Only the generic SocketError code carries a detail text; the other three are emitted with an
    // empty detail.
    QCOMPARE(errors.at(0).at(1).toString().isEmpty(), code != MsgCode::SocketError);
    QVERIFY(!link.isReady());
    QVERIFY(link.hostName().isEmpty());
    // The disconnect can come after logError has returned, hence QTRY.
    QTRY_COMPARE(disconnected.count(), 1);
    QTRY_COMPARE(sim.tcpClientCount(), 0);
}

void TestLinkHandshake::connectReplacesOpenLink()
{
    Simulator sim;
    Communication link;
    QVERIFY(SimLink::connectTcp(sim, link));
    QCOMPARE(sim.tcpClientCount(), 1);

    QSignalSpy disconnected(&link, &Communication::disconnected);
    QSignalSpy connected(&link, &Communication::connected);
    // Connecting over serial while TCP is open must emit one disconnected and one connected, close
    // the TCP client, and take the serial port as host name.
    QVERIFY(SimLink::connectSerial(sim, link));
    QCOMPARE(disconnected.count(), 1);
    QCOMPARE(connected.count(), 1);
    QTRY_COMPARE(sim.tcpClientCount(), 0);
    QCOMPARE(link.hostName(), sim.ptyPath());

    // And back: the serial port is closed and TCP is opened afresh.
    QVERIFY(SimLink::connectTcp(sim, link));
    // The second switch brings the disconnect count to two.
    QCOMPARE(disconnected.count(), 2);
    QCOMPARE(link.hostName(), QString("127.0.0.1"));
    QTRY_COMPARE(sim.tcpClientCount(), 1);
}

// The simulator does not log empty lines, so a plain TCP peer plays the
// instrument here and records the bytes the link writes.
void TestLinkHandshake::keepAlive()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QByteArray received;
    QTcpSocket* peer = nullptr;
    // The lambdas capture locals by reference; this holds because they only run while this
    // function is still running the event loop.
    connect(&server, &QTcpServer::newConnection, this, [&] {
        peer = server.nextPendingConnection();
        peer->write("Name: ");
        connect(peer, &QTcpSocket::readyRead, peer, [&] {
            received += peer->readAll();
            // The link's name and password lines end in "\n", while the identification query must
            // end in "\r" and arrive alone in the buffer. The buffer is cleared at each step, so
            // after identification it holds only keep-alive bytes.
            if (received.endsWith("lab\n") && !received.contains("pw")) {
                peer->write("Password: ");
            } else if (received.endsWith("pw\n")) {
                received.clear();
                peer->write("Welcome\n\r\n\r");
            } else if (received == "id?\r") {
                received.clear();
                peer->write("KALVETOR TEST\n");
            }
        });
    });

    Communication link;
    link.setIntervalsForTesting(3000, 150);
    link.connectToTcpHost("127.0.0.1", "lab", "pw", server.serverPort());
    QTRY_VERIFY(link.isReady());
    // At least eight bytes means at least two rounds of "\r\n\r\n".
    QTRY_VERIFY_WITH_TIMEOUT(received.size() >= 8, 1000);
    // size / 4 drops any remainder: a 10-byte buffer is compared with eight bytes of the pattern
    // and fails. The buffer must therefore hold whole "\r\n\r\n" rounds and nothing else.
    QCOMPARE(received, QByteArray("\r\n\r\n").repeated(received.size() / 4));
    QVERIFY(link.isReady());

    // The keep-alive stops with the link.
    link.disconnectFromInstrument();
    received.clear();
    // Any timer due within 400 ms gets the chance to fire; an empty buffer afterwards shows that
    // nothing more is written once the link is closed.
    QVERIFY(handleTimersDueWithin(400));
    QCOMPARE(received, QByteArray());
}

QTEST_GUILESS_MAIN(TestLinkHandshake)
#include "tst_linkhandshake.moc"
