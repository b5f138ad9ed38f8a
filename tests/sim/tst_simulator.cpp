// The simulator as a plain client sees it: transports, login, the command
// parser and its violations, the value store, the camera packet and a melt.
#include "simclient.h"
#include "simulator.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

#include <memory>

namespace {

// These credentials are shared by setCredentials in the tests and by the tcpLogin helper.
const char* const User = "lab";
const char* const Secret = "melt-secret";

// Returns null if the pseudo-terminal cannot be started or opened, so callers test the pointer and
// can report sim.lastError(). The settings applied after opening are the ones ptyIdentification
// expects to find in receivedLines.
std::unique_ptr<QSerialPort> openPty(Simulator& sim)
{
    const QString path = sim.startPty();
    if (path.isEmpty())
        return nullptr;
    auto port = std::make_unique<QSerialPort>(path);
    if (!port->open(QIODevice::ReadWrite))
        return nullptr;
    port->setBaudRate(28800);
    port->setDataBits(QSerialPort::Data8);
    port->setStopBits(QSerialPort::OneStop);
    port->setParity(QSerialPort::NoParity);
    port->setFlowControl(QSerialPort::HardwareControl);
    return port;
}

// Connects and runs the login dialogue up to the end of the greeting.
bool tcpLogin(QTcpSocket& socket, SimClient& client, quint16 port, const QByteArray& password = Secret)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return false;
    // until returns everything buffered, even on time-out, so endsWith confirms that the prompt
    // arrived and that nothing came after it.
    if (!client.until("Name: ").endsWith("Name: "))
        return false;
    socket.write(QByteArray(User) + '\n');
    if (!client.until("Password: ").endsWith("Password: "))
        return false;
    socket.write(password + '\n');
    // The login counts as done only when the greeting contains "Welcome" and stops exactly at the
    // "\n\r\n\r" terminator.
    const QByteArray greeting = client.until("\n\r\n\r");
    return greeting.contains("Welcome") && greeting.endsWith("\n\r\n\r");
}

// Fields that readPacket decodes from the little-endian packet; each stays zero if the packet was
// too short to contain it.
struct Packet
{
    quint16 marker = 0;
    qint32 payloadLength = 0;
    quint32 timeOfDay = 0;
    double temperature = 0;
    int width = 0;
    int height = 0;
    QByteArray data;   // the whole packet, header included

    // Pixels are one byte each, stored row by row from offset 54; for example x=2, y=1 in a
    // 160-wide frame reads byte 54+160+2=216.
    int pixel(int x, int y) const { return quint8(data.at(54 + y * width + x)); }
};

// The 8-byte header is read first because its offset 4 holds the payload length, and then exactly
// that many bytes are requested. A short header returns a Packet with only zeros; short data
// leaves the decoded fields at zero.
Packet readPacket(SimClient& client)
{
    Packet p;
    const QByteArray header = client.bytes(8);
    if (header.size() < 8)
        return p;
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    p.marker = qFromLittleEndian<quint16>(h);
    p.payloadLength = qFromLittleEndian<qint32>(h + 4);
    p.data = header + client.bytes(p.payloadLength);
    if (p.data.size() < 54)
        return p;
    const auto* d = reinterpret_cast<const uchar*>(p.data.constData());
    p.timeOfDay = qFromLittleEndian<quint32>(d + 8);
    // The temperature is fixed-point with 4096 units per degree; for example -51200 decodes to
    // -12.5.
    p.temperature = qFromLittleEndian<qint32>(d + 16) / 4096.0;
    // Each step of these region bytes is 4 pixels. With byte 35 at 27 and byte 37 at 46, the width
    // is 4*(46-27+1)=80, as cameraPacket checks.
    p.width = 4 * (d[24 + 13] - d[24 + 11] + 1);
    p.height = 4 * (d[24 + 12] - d[24 + 10] + 1);
    return p;
}

// The centre of detector area i in frame coordinates.
QPoint detectorCentre(const Simulator& sim, int i)
{
    const int left = 4 * sim.value("$CRV", 11).toInt() - 28;
    const int top = 4 * sim.value("$CRV", 10).toInt() - 8;
    return QPoint((sim.value("$CXT", i).toInt() + sim.value("$CXB", i).toInt()) / 2 - left,
                  (sim.value("$CYT").toInt() + sim.value("$CYB").toInt()) / 2 - top);
}

// Flattens the state history to its state numbers in order so that it can be compared with lists
// such as {0, 1, 3, 2}.
QList<int> states(const Simulator& sim)
{
    QList<int> list;
    for (const SimStateChange& change : sim.stateHistory())
        list.append(change.state);
    return list;
}

} // namespace

// TestSimulator runs a Simulator in the test process and talks to it through real pseudo-terminals
// and TCP sockets via SimClient. It then checks the simulator's own records: received lines,
// violations, state history and melt results.
class TestSimulator : public QObject
{
    Q_OBJECT

private slots:
    void ptyIdentification();
    void tcpLogin();
    void tcpLoginFaults_data();
    void tcpLoginFaults();
    void tcpConnectionFaults();
    void queriesAndSets();
    void clock();
    void violations_data();
    void violations();
    void cameraPacket();
    void melt();
    void haltAndOvenOff();
    void replyFaults();
    void cameraFaults_data();
    void cameraFaults();
    void lineRate();
    void hangUp();
    void busy();
    void identificationFaults();
    void floodedLogin();
    void trickledCameraReply();
};

void TestSimulator::ptyIdentification()
{
    Simulator sim;
    auto port = openPty(sim);
    QVERIFY2(port, qPrintable(sim.lastError()));
    SimClient client(port.get());
    QVERIFY(client.query("*IDN?").contains("KALVETOR"));

    // Each received line is recorded with its transport and with the serial settings the client
    // had at that moment, which is how the settings made in openPty are checked.
    const SimReceivedLine seen = sim.receivedLines().at(0);
    QCOMPARE(seen.line, QByteArray("*IDN?"));
    QCOMPARE(seen.transport, SimTransport::Pty);
    QCOMPARE(seen.settings.baudRate, 28800);
    QCOMPARE(seen.settings.dataBits, 8);
    QCOMPARE(seen.settings.stopBits, 1);
    QVERIFY(seen.settings.hardwareFlow);
    QVERIFY(!seen.settings.softwareFlow);

    // Closing and reopening the port does not hang the simulator up.
    port->close();
    // The short pause gives the simulator a chance to see the close before the port is reopened
    // with other settings.
    QTest::qWait(50);
    QVERIFY(port->open(QIODevice::ReadWrite));
    port->setBaudRate(9600);
    port->setFlowControl(QSerialPort::NoFlowControl);
    QVERIFY(client.query("*IDN?").contains("KALVETOR"));
    QCOMPARE(sim.receivedLines().last().settings.baudRate, 9600);
    QVERIFY(!sim.receivedLines().last().settings.hardwareFlow);

    // A symlink names the same terminal and goes away with the simulator.
    const QString link = QDir::temp().filePath(QStringLiteral("kvsim-test-%1").arg(QCoreApplication::applicationPid()));
    {
        // The inner scope destroys linked before the check below, which expects the symlink to be
        // gone.
        Simulator linked;
        QVERIFY(!linked.startPty(link).isEmpty());
        QCOMPARE(QFileInfo(link).symLinkTarget(), linked.ptyPath());
    }
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
}

void TestSimulator::tcpLogin()
{
    Simulator sim;
    sim.setCredentials(User, Secret);
    const quint16 port = sim.listenTcp();
    QVERIFY2(port != 0, qPrintable(sim.lastError()));
    QTcpSocket socket;
    SimClient client(&socket);
    // The helper must be qualified with ::, because the member function of the same name hides it
    // inside the class.
    QVERIFY(::tcpLogin(socket, client, port));

    socket.write("id?\r");
    QVERIFY(client.line().contains("KALVETOR"));
    QCOMPARE(client.query("FRRA?"), QByteArray("1"));
    // The keep-alive must produce no reply and no entry in receivedCommands, which lists only the
    // two real commands.
    socket.write("\r\n\r\n");   // keep-alive: no answer, not logged
    QCOMPARE(client.idle(100), QByteArray());
    QCOMPARE(sim.receivedCommands(), (QList<QByteArray>{"id?", "FRRA?"}));
    QCOMPARE(sim.receivedLines().at(0).transport, SimTransport::Tcp);
    QVERIFY(sim.violations().isEmpty());
}

void TestSimulator::tcpLoginFaults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("expected");   // what follows the password
    // closed says whether the simulator drops the connection after the password; the other rows
    // stay connected.
    QTest::addColumn<bool>("closed");

    QTest::newRow("wrong password") << int(SimLoginFault::None) << QByteArray("guess") << QByteArray("Bye") << true;
    QTest::newRow("refused") << int(SimLoginFault::Refuse) << QByteArray(Secret) << QByteArray("Bye") << true;
    QTest::newRow("re-prompt") << int(SimLoginFault::RepromptOnce) << QByteArray(Secret) << QByteArray("Name: ") << false;
    QTest::newRow("stalled greeting") << int(SimLoginFault::StallGreeting) << QByteArray(Secret)
                                      << QByteArray("Welcome") << false;
}

void TestSimulator::tcpLoginFaults()
{
    QFETCH(int, fault);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, expected);
    QFETCH(bool, closed);

    Simulator sim;
    sim.setCredentials(User, Secret);
    sim.setLoginFault(SimLoginFault(fault));
    const quint16 port = sim.listenTcp();
    QTcpSocket socket;
    SimClient client(&socket);
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.until("Name: ").endsWith("Name: "));
    socket.write(QByteArray(User) + '\n');
    QVERIFY(client.until("Password: ").endsWith("Password: "));
    socket.write(password + '\n');
    // Everything up to the expected text is collected. The absence of "\n\r\n\r" below shows that
    // the greeting was never completed.
    const QByteArray answer = client.until(expected);
    QVERIFY2(answer.contains(expected), answer.constData());
    QVERIFY(!answer.contains("\n\r\n\r"));
    if (closed)
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    else
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);

    // After one re-prompt the second login attempt is expected to get the full greeting.
    if (SimLoginFault(fault) == SimLoginFault::RepromptOnce) {
        socket.write(QByteArray(User) + '\n');
        QVERIFY(client.until("Password: ").endsWith("Password: "));
        socket.write(QByteArray(Secret) + '\n');
        QVERIFY(client.until("\n\r\n\r").endsWith("\n\r\n\r"));
    }
    if (SimLoginFault(fault) == SimLoginFault::StallGreeting) {
        socket.write("id?\r");
        // During a stalled greeting a command gets no answer within 150 ms.
        QCOMPARE(client.idle(150), QByteArray());
    }
}

// One listening port is reused while faults are switched in turn. Each socket lives in its own
// scope, so it is closed before the next case.
void TestSimulator::tcpConnectionFaults()
{
    Simulator sim;
    sim.setCredentials(User, Secret);
    const quint16 port = sim.listenTcp();

    // A peer that never prompts.
    sim.setLoginFault(SimLoginFault::StallNoPrompt);
    {
        QTcpSocket socket;
        SimClient client(&socket);
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(socket.waitForConnected(3000));
        QCOMPARE(client.idle(150), QByteArray());
    }
    // The login fault is reset here so that the CloseMidPacket case below can log in normally.
    sim.setLoginFault(SimLoginFault::None);

    // Closed right after accepting.
    sim.setTcpFault(SimTcpFault::CloseAfterAccept);
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    }

    // Refused while switched on, accepted again on the same port after.
    sim.setTcpFault(SimTcpFault::Refuse);
    {
        QTcpSocket socket;
        QSignalSpy errors(&socket, &QAbstractSocket::errorOccurred);
        socket.connectToHost(QHostAddress::LocalHost, port);
        // errorOccurred fires once the refusal arrives, and socket.error() then tells which error
        // it was.
        QVERIFY(errors.wait(3000));
        QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    }
    sim.setTcpFault(SimTcpFault::CloseMidPacket);
    {
        QTcpSocket socket;
        SimClient client(&socket);
        QVERIFY(::tcpLogin(socket, client, port));
        socket.write("$RCI?\n");
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        // idle(0) collects whatever arrived before the close without waiting further.
        const QByteArray half = client.idle(0);
        // A full packet is 54+160*96=15414 bytes. More than the 8-byte header but less than that
        // shows the close came during the packet.
        QVERIFY(half.size() > 8 && half.size() < 54 + 160 * 96);
    }
}

void TestSimulator::queriesAndSets()
{
    Simulator sim;
    auto port = openPty(sim);
    QVERIFY(port);
    SimClient client(port.get());

    QCOMPARE(client.query("INIT?"), QByteArray("40"));
    // Sets get no reply, so each following query's line is its own answer and not a leftover.
    client.send("INIT 62.5");          // a set is never answered
    client.send("NAME LAB 3 OVEN");
    QCOMPARE(client.query("INIT?"), QByteArray("62.5"));
    QCOMPARE(client.query("NAME?"), QByteArray("LAB 3 OVEN"));

    // $DIA1 and $DIA0 bracket the $CRV set; the violations test shows some writes are refused
    // outside this mode.
    client.send("$DIA1");
    QCOMPARE(client.query("$CRV?19"), QByteArray("60"));
    client.send("$CRV 19, 44");
    QCOMPARE(client.query("$CRV? 19"), QByteArray("44"));
    QCOMPARE(client.query("$CXT? 2"), QByteArray::number(80 + 110));
    client.send("$DIA0");
    // AOPT answers in the 4096-per-degree fixed-point, so -200 comes back as -819200.
    QCOMPARE(client.query("AOPT? 1"), QByteArray::number(-200 * 4096));
    QCOMPARE(client.query("MPST?"), QByteArray("0"));
    // Nothing unsolicited may follow, and no command above may have been counted as a violation.
    QCOMPARE(client.idle(50), QByteArray());
    QVERIFY(sim.violations().isEmpty());
    QCOMPARE(sim.value("$CRV", 19), QByteArray("44"));
    QVERIFY(!sim.diagnosisMode());
}

void TestSimulator::clock()
{
    Simulator sim;
    auto port = openPty(sim);
    QVERIFY(port);
    SimClient client(port.get());

    const QByteArray date = client.query("DATE?");
    // The expected format is ddMMMyy in the C locale; for example 5 March 2026 gives "05Mar26".
    QCOMPARE(date, QLocale::c().toString(QDate::currentDate(), QStringLiteral("ddMMMyy")).toLatin1());
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d$").match(QString::fromLatin1(client.query("TIME?"))).hasMatch());

    // The program's clock commands arrive upper-cased and unpadded.
    client.send("DATE 5MAR26");
    client.send("TIME 9:7");
    QCOMPARE(client.query("DATE?"), QByteArray("05Mar26"));
    QCOMPARE(client.query("TIME?"), QByteArray("09:07"));
    // An impossible date and hour are each recorded as a violation, and the stored date stays
    // "05Mar26".
    client.send("DATE 31FEB26");
    client.send("TIME 25:00");
    QCOMPARE(client.query("DATE?"), QByteArray("05Mar26"));
    QCOMPARE(sim.violations().size(), 2);
}

void TestSimulator::violations_data()
{
    // Each row pairs a line with the violation kind expected to be recorded first for it.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("kind");

    QTest::newRow("unknown") << QByteArray("XYZW?") << int(SimViolation::UnknownMnemonic);
    QTest::newRow("short") << QByteArray("ID") << int(SimViolation::UnknownMnemonic);
    QTest::newRow("lower case") << QByteArray("init?") << int(SimViolation::UnknownMnemonic);
    QTest::newRow("value range") << QByteArray("INIT 500") << int(SimViolation::OutOfRange);
    QTest::newRow("$CPM 3.95") << QByteArray("$CPM 1, 3.95") << int(SimViolation::OutsideDiagnosis);
    QTest::newRow("CINT unchecked by the table") << QByteArray("CINT 0") << int(SimViolation::OutOfRange);
    QTest::newRow("MPST 8") << QByteArray("MPST8") << int(SimViolation::OutOfRange);
    QTest::newRow("index range") << QByteArray("ACPT?3") << int(SimViolation::OutOfRange);
    QTest::newRow("missing index") << QByteArray("ACPT?") << int(SimViolation::Malformed);
    QTest::newRow("needless index") << QByteArray("MPST?1") << int(SimViolation::Malformed);
    QTest::newRow("set of query-only") << QByteArray("TEMP 30") << int(SimViolation::Malformed);
    QTest::newRow("query of set-only") << QByteArray("OOFF?") << int(SimViolation::Malformed);
    QTest::newRow("not a number") << QByteArray("FRRA FAST") << int(SimViolation::Malformed);
    QTest::newRow("index without value") << QByteArray("$ADC 1") << int(SimViolation::OutsideDiagnosis);
    QTest::newRow("outside diagnosis") << QByteArray("$CYT 30") << int(SimViolation::OutsideDiagnosis);
}

void TestSimulator::violations()
{
    QFETCH(QByteArray, line);
    QFETCH(int, kind);

    Simulator sim;
    auto port = openPty(sim);
    QVERIFY(port);
    SimClient client(port.get());
    client.send(line);
    QCOMPARE(client.query("VERB?"), QByteArray("0"));   // whatever the line did, the parser goes on

    QVERIFY(!sim.violations().isEmpty());
    QCOMPARE(int(sim.violations().first().kind), kind);
    QCOMPARE(sim.violations().first().line, line);
    // INIT and FRRA keep their defaults, 40 and 1, so no rejected row may change the stored
    // values.
    QCOMPARE(sim.value("INIT"), QByteArray("40"));
    QCOMPARE(sim.value("FRRA"), QByteArray("1"));
}

void TestSimulator::cameraPacket()
{
    Simulator sim;
    // The temperature is set before the first packet, which must report it to within half a
    // degree.
    sim.setTemperature(-12.5);
    auto port = openPty(sim);
    QVERIFY(port);
    SimClient client(port.get());
    client.send("$RCI?");
    const Packet p = readPacket(client);

    QCOMPARE(p.marker, quint16(0xF245));
    QCOMPARE(p.data.size(), 8 + p.payloadLength);
    QCOMPARE(p.width, 160);
    QCOMPARE(p.height, 96);
    QCOMPARE(p.data.size(), 54 + 160 * 96);
    QVERIFY(qAbs(p.temperature - sim.temperature()) < 0.5);
    // The time of day in the header is milliseconds since midnight and must lie within 5 s of the
    // local clock.
    QVERIFY(qAbs(qint64(p.timeOfDay) - QTime::currentTime().msecsSinceStartOfDay()) < 5000);
    // Detector area 0's centre must be brighter than the corner pixel at (0, 0).
    QVERIFY(p.pixel(detectorCentre(sim, 0).x(), detectorCentre(sim, 0).y()) > p.pixel(0, 0));
    QVERIFY(sim.violations().isEmpty());

    // The geometry follows the camera registers.
    client.send("$DIA1");
    client.send("$CRV 13, 46");
    client.send("$DIA0");
    client.send("$RCI?");
    QCOMPARE(readPacket(client).width, 4 * (46 - 27 + 1));
}

void TestSimulator::melt()
{
    Simulator sim;
    // With FRRA 10, the 10-degree ramp from 40 to 50 should last one simulated minute, which is
    // checked through simMsecs below.
    sim.setTimeScale(600);
    auto port = openPty(sim);
    QVERIFY(port);
    SimClient client(port.get());
    QSignalSpy finished(&sim, &Simulator::meltFinished);

    client.send("INIT 40");
    client.send("FINT 50");
    client.send("FRRA 10");
    client.send("MPST1");
    QVERIFY(QTest::qWaitFor([&] { return client.query("MPST?") == "2"; }, 10000));
    client.send("$RCI?");
    const Packet before = readPacket(client);
    client.send("MPST3");
    QVERIFY(finished.wait(10000));
    client.send("$RCI?");
    const Packet after = readPacket(client);
    // After meltFinished, the run state is expected to return to 2 before the history is compared.
    QVERIFY(QTest::qWaitFor([&] { return sim.runState() == 2; }, 10000));

    QCOMPARE(states(sim), (QList<int>{0, 1, 3, 2, 7, 4, 5, 7, 2}));
    const SimMeltResult result = sim.meltResults().value(0);
    QVERIFY(!result.halted);
    QCOMPARE(result.reportId, client.query("$RID?").toInt());
    const char* const names[3] = {"AOPT", "ASPT", "ACPT"};
    for (int cap = 0; cap < 3; ++cap) {
        const qint32 values[3] = {result.onset[cap], result.single[cap], result.clear[cap]};
        for (int k = 0; k < 3; ++k) {
            // Each reading must lie between INIT and FINT in fixed-point, that is between 163840
            // and 204800.
            QVERIFY(values[k] >= 40 * 4096 && values[k] <= 50 * 4096);
            QCOMPARE(client.query(names[k] + QByteArray("?") + QByteArray::number(cap)).toInt(), values[k]);
        }
        QVERIFY(values[0] <= values[1] && values[1] <= values[2]);
        const QPoint c = detectorCentre(sim, cap);
        QVERIFY(after.pixel(c.x(), c.y()) > before.pixel(c.x(), c.y()));
    }
    // The ramp ran at FRRA from INIT to FINT.
    const QList<SimStateChange> history = sim.stateHistory();
    // Entries 5 and 6 are states 4 and 5 in the expected list, so their gap in simulated time is
    // the ramp's length.
    const double minutes = (history.at(6).simMsecs - history.at(5).simMsecs) / 60000.0;
    QVERIFY(qAbs(minutes - 1.0) < 0.05);
    QCOMPARE(history.at(6).temperature, 50.0);
    QVERIFY(sim.violations().isEmpty());
}

void TestSimulator::haltAndOvenOff()
{
    Simulator sim;
    sim.setTimeScale(600);
    // The slow rate keeps the ramp running long enough for MPST5 to halt it, so the result is
    // marked halted.
    sim.setValue("FRRA", "0.5");
    auto port = openPty(sim);
    QVERIFY(port);
    SimClient client(port.get());

    client.send("MPST3");                       // not ready: nothing happens
    QCOMPARE(client.query("MPST?"), QByteArray("0"));
    client.send("MPST1");
    QVERIFY(QTest::qWaitFor([&] { return sim.runState() == 2; }, 10000));
    client.send("MPST3");
    QVERIFY(QTest::qWaitFor([&] { return sim.runState() == 4; }, 10000));
    client.send("MPST5");
    QVERIFY(QTest::qWaitFor([&] { return sim.runState() == 2; }, 10000));
    QCOMPARE(sim.meltResults().size(), 1);
    QVERIFY(sim.meltResults().at(0).halted);

    client.send("MPST6");
    QVERIFY(QTest::qWaitFor([&] { return sim.runState() == 0; }, 10000));
    // Switching the oven off must end with state 6 followed by 0, and with the temperature below
    // 26.
    QCOMPARE(states(sim).mid(states(sim).size() - 2), (QList<int>{6, 0}));
    QVERIFY(sim.temperature() < 26);
}

void TestSimulator::replyFaults()
{
    Simulator sim;
    auto port = openPty(sim);
    QVERIFY(port);
    SimClient client(port.get());

    sim.dropReply("INIT", 1);
    // Only one INIT reply is dropped; the 200 ms wait times out, and the next query is answered
    // normally.
    QCOMPARE(client.query("INIT?", 200), QByteArray());
    QCOMPARE(client.query("INIT?"), QByteArray("40"));

    sim.delayReply("FINT", 300, 1);
    QCOMPARE(client.query("FINT?", 100), QByteArray());
    // The reply delayed by 300 ms stays in SimClient's buffer after the 100 ms query times out, so
    // line() still picks it up.
    QCOMPARE(client.line(), QByteArray("50"));

    sim.setMpstReplyOverride("X");
    QCOMPARE(client.query("MPST?"), QByteArray("X"));
    sim.setMpstReplyOverride(QByteArray());
    QCOMPARE(client.query("MPST?"), QByteArray("0"));

    sim.setSilent(true);
    QCOMPARE(client.query("INIT?", 150), QByteArray());
    sim.setSilent(false);

    sim.sendUnsolicited("GARBAGE\x01\n");
    // The unsolicited line arrives unchanged, control byte included.
    QCOMPARE(client.line(), QByteArray("GARBAGE\x01"));
    sim.setChatter("KALVETOR HELLO", 20);
    QVERIFY(client.line().contains("KALVETOR"));
    QVERIFY(client.line().contains("KALVETOR"));
    sim.setChatter(QByteArray(), 0);
}

void TestSimulator::cameraFaults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("marker");
    QTest::addColumn<qint64>("announced");     // payload length in the header
    QTest::addColumn<int>("delivered");        // bytes that arrive in all

    const int full = 54 + 160 * 96;
    // full is 15414 bytes. A truncated packet delivers the 8-byte header and half the 15406-byte
    // payload: 8+7703=7711 bytes.
    QTest::newRow("truncated") << int(SimCameraFault::Truncated) << 0xF245 << qint64(full - 8) << 8 + (full - 8) / 2;
    QTest::newRow("wrong marker") << int(SimCameraFault::WrongMarker) << 0x1234 << qint64(full - 8) << full;
    QTest::newRow("absurd length") << int(SimCameraFault::AbsurdLength) << 0xF245 << qint64(0x7FFFFFF0) << 8;
    QTest::newRow("empty payload") << int(SimCameraFault::EmptyPayload) << 0xF245 << qint64(0) << 8;
    QTest::newRow("split") << int(SimCameraFault::SplitDelayed) << 0xF245 << qint64(full - 8) << full;
}

void TestSimulator::cameraFaults()
{
    QFETCH(int, fault);
    QFETCH(int, marker);
    QFETCH(qint64, announced);
    QFETCH(int, delivered);

    Simulator sim;
    auto port = openPty(sim);
    QVERIFY(port);
    SimClient client(port.get());
    sim.setCameraFault(SimCameraFault(fault), 1, 4096, 40);

    client.send("$RCI?");
    QByteArray data;
    if (SimCameraFault(fault) == SimCameraFault::SplitDelayed) {
        // In the split case the first 10 ms must bring only part of the packet.
        data = client.idle(10);
        QVERIFY(data.size() < delivered);  // later chunks are still held back
    }
    data += client.bytes(delivered - data.size());
    // bytes waits for the remainder, and the extra idle must add nothing beyond the expected
    // total.
    data += client.idle(100);   // and nothing more
    QCOMPARE(data.size(), delivered);
    const auto* h = reinterpret_cast<const uchar*>(data.constData());
    QCOMPARE(int(qFromLittleEndian<quint16>(h)), marker);
    QCOMPARE(qint64(qFromLittleEndian<qint32>(h + 4)), announced);

    // The fault was for one packet only.
    client.send("$RCI?");
    const Packet next = readPacket(client);
    QCOMPARE(next.marker, quint16(0xF245));
    QCOMPARE(next.data.size(), 54 + 160 * 96);
}

void TestSimulator::lineRate()
{
    Simulator sim;
    auto port = openPty(sim);
    QVERIFY(port);
    SimClient client(port.get());
    sim.setLineRate(2880);
    client.send("$RCI?");
    // 15 KB at 2880 bytes/s take more than 5 s; early on only a part can have come.
    const QByteArray early = client.idle(300);
    QVERIFY(!early.isEmpty());
    // At 2880 bytes per second, about 864 bytes fit in 300 ms; anything under 2880 shows the rate
    // is limiting delivery.
    QVERIFY2(early.size() < 2880, QByteArray::number(early.size()).constData());
}

void TestSimulator::hangUp()
{
    Simulator sim;
    auto port = openPty(sim);
    QVERIFY(port);
    sim.setCredentials(User, Secret);
    QTcpSocket socket;
    SimClient tcpClient(&socket);
    QVERIFY(::tcpLogin(socket, tcpClient, sim.listenTcp()));

    QSignalSpy portErrors(port.get(), &QSerialPort::errorOccurred);
    sim.hangUp();
    // A write after the hang-up is what makes the port report an error.
    port->write("MPST?\n");
    QTRY_VERIFY(!portErrors.isEmpty());
    port->close();   // a hung-up port reports errors for as long as it is open
    QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    // The hang-up must clear the pty path and drop every TCP client.
    QCOMPARE(sim.ptyPath(), QString());
    QCOMPARE(sim.tcpClientCount(), 0);
}

// What is asked while busy is answered when the time is up, all at once.
void TestSimulator::busy()
{
    Simulator sim;
    auto port = openPty(sim);
    QVERIFY(port);
    SimClient client(port.get());
    sim.setBusy(300);
    client.send("INIT?");
    client.send("FINT?");
    QCOMPARE(client.idle(200), QByteArray());
    // Both queued replies arrive together and in order once the busy time is over.
    QCOMPARE(client.until("50\n", 3000), QByteArray("40\n50\n"));
    // The busy time is over: the simulator answers again (the wait is the
    // client's usual one, as a slow build may take longer than the busy time).
    QCOMPARE(client.query("INIT?"), QByteArray("40"));
}

void TestSimulator::identificationFaults()
{
    Simulator sim;
    auto port = openPty(sim);
    QVERIFY(port);
    SimClient client(port.get());
    const QByteArray id = sim.value("*IDN");

    sim.setIdentificationNoise("SYSTEM READY", 150);
    client.send("*IDN?");
    // The noise line comes first, then the identification, and after about 150 ms the noise line
    // again.
    QCOMPARE(client.line(), QByteArray("SYSTEM READY"));
    QCOMPARE(client.line(), id);
    QCOMPARE(client.idle(50), QByteArray());
    QCOMPARE(client.line(), QByteArray("SYSTEM READY"));
    sim.setIdentificationNoise(QByteArray());

    // Noise ahead of it on its own line.
    sim.setIdentificationPrefix("BOOT 0.9 ");
    QCOMPARE(client.query("*IDN?"), "BOOT 0.9 " + id);
    sim.setIdentificationPrefix(QByteArray());

    // The same identification again, later.
    sim.setIdentificationRepeat(150);
    QCOMPARE(client.query("*IDN?"), id);
    QCOMPARE(client.idle(50), QByteArray());
    QCOMPARE(client.line(), id);
    sim.setIdentificationRepeat(0);

    // A flood without line end, for as long as it is on.
    sim.setIdentificationFlood(true);
    client.send("*IDN?");
    // The flood carries no line end, so it is read by count, 64 KiB.
    const QByteArray flood = client.bytes(64 * 1024);
    QCOMPARE(flood.size(), 64 * 1024);
    QVERIFY(!flood.contains('\n') && !flood.contains("KALVETOR"));
    sim.setIdentificationFlood(false);
    // The first idle drains any flood bytes still in transit; the second must then find the line
    // quiet.
    client.idle(50);
    QCOMPARE(client.idle(50), QByteArray());
    QCOMPARE(client.query("*IDN?"), id);
}

void TestSimulator::floodedLogin()
{
    Simulator sim;
    sim.setCredentials(User, Secret);
    sim.setLoginFault(SimLoginFault::Flood);
    QTcpSocket socket;
    SimClient client(&socket);
    socket.connectToHost(QHostAddress::LocalHost, sim.listenTcp());
    // A megabyte arrives within 5 s and contains no login prompt.
    const QByteArray flood = client.bytes(1024 * 1024, 5000);
    QCOMPARE(flood.size(), 1024 * 1024);
    QVERIFY(!flood.contains("Name: "));
}

// The first bytes at once, then one byte at a time.
void TestSimulator::trickledCameraReply()
{
    Simulator sim;
    auto port = openPty(sim);
    QVERIFY(port);
    SimClient client(port.get());
    sim.setCameraFault(SimCameraFault::Trickle, 1, 54, 50);
    client.send("$RCI?");
    // The first 54 bytes arrive at once and start with the usual marker.
    const QByteArray head = client.bytes(54);
    QCOMPARE(qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(head.constData())), quint16(0xF245));
    // About ten more bytes in half a second, and nowhere near the whole picture.
    const QByteArray more = client.idle(520);
    // The bounds allow for scheduling jitter around the expected ten or so trickled bytes.
    QVERIFY2(more.size() >= 5 && more.size() <= 40, QByteArray::number(more.size()).constData());
}

QTEST_GUILESS_MAIN(TestSimulator)
#include "tst_simulator.moc"
