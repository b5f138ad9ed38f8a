// The serial port search against the simulator's pseudo-terminal: a found
// instrument, answers in pieces, without a line end or never ending, the
// ports a search probes and stopping a search.
#include "searchworker.h"
#include "serialsearch.h"
#include "simulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

const QByteArray Query = "*IDN?";
const QByteArray Expected = "KALVETOR";

// Reports of one port; a port the system lists never answers here.
QList<QByteArray> reportsFor(const QSignalSpy& spy, const QString& port)
{
    QList<QByteArray> ids;
    for (const QList<QVariant>& report : spy) {
        if (report.at(0).toString() == port)
            ids << report.at(1).toByteArray();
    }
    return ids;
}

} // namespace

class TestSerialSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void findsTheInstrument_data();
    void findsTheInstrument();
    void answerInPieces();
    void answerWithoutLineEnd();
    void chattyPortIsGivenUp();
    void portNames_data();
    void portNames();
    void stopEndsTheProbes();

private:
    void searchWith(SerialSearch& search, int timeoutMs);

    Simulator* sim = nullptr;
    QString pty;
};

void TestSerialSearch::init()
{
    sim = new Simulator;
    pty = sim->startPty();
    QVERIFY2(!pty.isEmpty(), qPrintable(sim->lastError()));
    qputenv(SerialSearch::ExtraPortsVariable, QFile::encodeName(pty));
}

void TestSerialSearch::cleanup()
{
    delete sim;
    sim = nullptr;
    qunsetenv(SerialSearch::ExtraPortsVariable);
}

void TestSerialSearch::searchWith(SerialSearch& search, int timeoutMs)
{
    search.setPortSettings(9600, QSerialPort::Data8, QSerialPort::OneStop, QSerialPort::NoFlowControl,
                           timeoutMs);
    search.search(Query, Expected, '\n');
}

void TestSerialSearch::findsTheInstrument_data()
{
    QTest::addColumn<bool>("noisy");
    QTest::newRow("clean") << false;
    // Lines of noise and noise ahead of it on its line are no part of it.
    QTest::newRow("noisy") << true;
}

void TestSerialSearch::findsTheInstrument()
{
    QFETCH(bool, noisy);
    if (noisy) {
        sim->setIdentificationNoise("SYSTEM READY");
        sim->setIdentificationPrefix("\r BOOT 0.9 ");
    }
    SerialSearch receiver(9600, QSerialPort::Data8, QSerialPort::OneStop, QSerialPort::NoFlowControl, 1000);
    QSignalSpy found(&receiver, &SerialSearch::serialDeviceFound);
    SearchWorker worker(pty, &receiver);
    // A long quiet time-out: the probe must end at its match, not at the time-out.
    worker.setPortSettings(9600, QSerialPort::Data8, QSerialPort::OneStop, QSerialPort::NoFlowControl, 3000);
    worker.setQuery(Query, Expected, '\n');
    worker.start();

    QTRY_COMPARE(found.count(), 1);
    QVERIFY(worker.wait(1500));
    QCOMPARE(found.at(0).at(0).toString(), pty);
    QCOMPARE(found.at(0).at(1).toByteArray(), sim->value("*IDN"));

    QCOMPARE(sim->receivedLines().size(), 1);
    const SimReceivedLine probe = sim->receivedLines().first();
    QCOMPARE(probe.line, Query);
    QCOMPARE(probe.settings.baudRate, 9600);
    QCOMPARE(probe.settings.dataBits, 8);
    QCOMPARE(probe.settings.stopBits, 1);
    QVERIFY(!probe.settings.hardwareFlow);
}

void TestSerialSearch::answerInPieces()
{
    sim->setLineRate(40);   // the identification line arrives over about a second
    SerialSearch search(9600, QSerialPort::Data8, QSerialPort::OneStop, QSerialPort::NoFlowControl, 1000);
    QSignalSpy found(&search, &SerialSearch::serialDeviceFound);
    searchWith(search, 1000);

    QTRY_VERIFY_WITH_TIMEOUT(!search.isSearching(), 15000);
    QCoreApplication::processEvents();
    QCOMPARE(reportsFor(found, pty), QList<QByteArray>{sim->value("*IDN")});
}

void TestSerialSearch::answerWithoutLineEnd()
{
    sim->setSilent(true);
    connect(sim, &Simulator::lineReceived, sim, [this](const QByteArray& line) {
        if (line == Query)
            sim->sendUnsolicited("KALVETOR MP-3 SIMULATOR,SN 123456");
    });
    SerialSearch search(9600, QSerialPort::Data8, QSerialPort::OneStop, QSerialPort::NoFlowControl, 400);
    QSignalSpy found(&search, &SerialSearch::serialDeviceFound);
    searchWith(search, 400);

    QTRY_VERIFY_WITH_TIMEOUT(!search.isSearching(), 15000);
    QCoreApplication::processEvents();
    QCOMPARE(sim->receivedCommands(), QByteArrayList{Query});
    QVERIFY(reportsFor(found, pty).isEmpty());
}

void TestSerialSearch::chattyPortIsGivenUp()
{
    // Lines keep coming, never quiet for a whole time-out and never the word;
    // together they overflow the reply buffer many times.
    sim->setSilent(true);
    sim->setChatter(QByteArray(200, 'x') + " TEMP 45.0 C", 20);
    SerialSearch receiver(9600, QSerialPort::Data8, QSerialPort::OneStop, QSerialPort::NoFlowControl, 1000);
    QSignalSpy found(&receiver, &SerialSearch::serialDeviceFound);
    SearchWorker worker(pty, &receiver);
    worker.setPortSettings(9600, QSerialPort::Data8, QSerialPort::OneStop, QSerialPort::NoFlowControl, 300);
    worker.setQuery(Query, Expected, '\n');
    QElapsedTimer clock;
    clock.start();
    worker.start();

    QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), 10000);
    // Ended by its deadline while the port was still talking.
    QVERIFY(clock.elapsed() >= SearchWorker::DeadlineTimeouts * 300);
    QCoreApplication::processEvents();
    QVERIFY(found.isEmpty());
}

void TestSerialSearch::portNames_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("inUse");
    QTest::addColumn<QStringList>("probed");

    const QString link = QDir::tempPath() + "/kv-search-link";
    QTest::newRow("extra ports after the listed ones")
        << QStringList{"PTY", "/dev/null"} << QString() << QStringList{"PTY", "/dev/null"};
    QTest::newRow("empty entries and repeats are skipped")
        << QStringList{"", "PTY", "", "PTY"} << QString() << QStringList{"PTY"};
    QTest::newRow("a link to a port is that port")
        << QStringList{"PTY", link} << QString() << QStringList{"PTY"};
    QTest::newRow("the link's port is left out")
        << QStringList{"PTY", "/dev/null"} << QString("PTY") << QStringList{"/dev/null"};
    QTest::newRow("also when named through a link")
        << QStringList{"PTY", "/dev/null"} << link << QStringList{"/dev/null"};
}

void TestSerialSearch::portNames()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, inUse);
    QFETCH(QStringList, probed);

    const QString link = QDir::tempPath() + "/kv-search-link";
    QFile::remove(link);
    QVERIFY(QFile::link(pty, link));
    auto fill = [this](QStringList list) {
        list.replaceInStrings(QRegularExpression("^PTY$"), pty);
        return list;
    };
    qputenv(SerialSearch::ExtraPortsVariable, QFile::encodeName(fill(extra).join(':')));

    SerialSearch search(9600, QSerialPort::Data8, QSerialPort::OneStop, QSerialPort::NoFlowControl, 1000);
    search.setPortInUse(inUse == "PTY" ? pty : inUse);
    QStringList names = search.portNames();
    QFile::remove(link);

    // The system's own ports come first, whatever this machine has.
    QStringList listed;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        listed << info.portName();
    QCOMPARE(names.mid(0, listed.size()), listed);
    QCOMPARE(names.mid(listed.size()), fill(probed));
}

void TestSerialSearch::stopEndsTheProbes()
{
    sim->setSilent(true);
    sim->setChatter("TEMP 45.0 C", 20);
    // Probes that would wait a minute for their reply: a stop that waited
    // for them would take that minute, which no machine's slowness explains.
    const int probeTimeout = 60000;
    auto* search = new SerialSearch(9600, QSerialPort::Data8, QSerialPort::OneStop,
                                    QSerialPort::NoFlowControl, probeTimeout);
    searchWith(*search, probeTimeout);
    QTRY_VERIFY(sim->receivedCommands().contains(Query));
    QVERIFY(search->isSearching());

    QElapsedTimer clock;
    clock.start();
    search->stop();
    QVERIFY(!search->isSearching());
    QVERIFY(clock.elapsed() < probeTimeout);

    // Destroyed in the middle of a search: the threads end first.
    searchWith(*search, 5000);
    QVERIFY(search->isSearching());
    delete search;
}

QTEST_MAIN(TestSerialSearch)
#include "tst_serialsearch.moc"
