// The link under a failing or hostile instrument. Each fault of the simulator
// is turned on under a connected device object, and the outcome is judged by
// the error and when it came, what the value store holds afterwards, the CPU
// time this process spent meanwhile and the memory it holds afterwards.
#include "commandcheck.h"
#include "datamanager.h"
#include "eventwait.h"
#include "kalvetor.h"
#include "messageproxy.h"
#include "simlink.h"
#include "simulator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

namespace {

enum class Fault {
    HangUp,
    Busy,              // then answers all it was asked meanwhile, in order
    Noise,             // lines of noise around the identification
    NoisyLine,         // noise ahead of the identification on its line
    Trickle,           // a camera reply trickles on without end
    TrickleThenPoll,   // a camera reply trickles past its deadline, then a minute of polling
    TrickleInMelt,     // the same during a melt
    FloodLogin,
    FloodIdentification,
    LateBeforeState,        // a lost reply comes after the resynchronisation, just ahead of the next state
    TrickleBeforeState,     // an abandoned camera reply trickles on, a byte of it just ahead of the next state
    SecondIdentification    // every identification comes again faultMs later; nothing else is answered
};

const QByteArray NoResult = QByteArray::number(-200 * 4096);
const QByteArray Noise = "SYSTEM READY";
const QByteArray LineNoise = QByteArray("\0\xff\r", 3) + QByteArray("SYSTEM READY ").repeated(16);
// The serial number that a busy instrument answers late: within the range
// of the threshold asked next, and not the threshold itself.
const QByteArray LateSerialNumber = "70";
// The serial number that comes after its time-out: in its own range, and
// not the instrument's.
const QByteArray LostSerialNumber = "999999";
// 2614 bytes a picture: a trickled one ends in seconds, not hours.
const int SmallPictureBytes = 54 + 64 * 40;
// Between trickled bytes: longer than the link's quiet interval, shorter
// than any reply time-out.
const int TrickleGapMs = 150;

qint64 cpuMsecs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

qint64 residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Values that move on their own while the instrument runs.
bool changesByItself(const QByteArray& mnemonic)
{
    return mnemonic == "TEMP" || mnemonic == "MPST" || mnemonic == "DATE" || mnemonic == "TIME";
}

struct Reply
{
    QByteArray cmd;
    int index;
    QByteArray value;
};

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestLinkHostile : public QObject
{
    Q_OBJECT

private slots:
    void hostileInstrument_data();
    void hostileInstrument();
    void replyTimeoutNeverEarly();

private:
    void checkStore(const MessageProxy& link, const Simulator& sim);
    void checkReplies(const QList<Reply>& replies, const Simulator& sim);
};

void TestLinkHostile::hostileInstrument_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("faultMs");         // busy time; how long a picture trickles; noise after the identification
    QTest::addColumn<int>("replyTimeoutMs");
    QTest::addColumn<MsgCode>("code");        // Success: no error at all
    QTest::addColumn<int>("earliestMs");      // the error comes no sooner than this after the fault
    QTest::addColumn<int>("latestMs");        // and no later; without an error, the scenario's length

    const int t = 300;
    // Trickled: the whole picture's time at the line rate and the reply
    // time-out, then eleven more time-outs of the resynchronisations stuck
    // behind it.
    const int trickleEarliest = SmallPictureBytes * 1000 / Communication::SerialLineBytesPerSecond + 12 * t;
    const int s = Communication::ReplyTimeoutMs;

    QTest::newRow("serial hang-up") << false << Fault::HangUp << 0 << s << MsgCode::MultipleTimeouts << 0 << 1000;
    QTest::newRow("tcp hang-up") << true << Fault::HangUp << 0 << s << MsgCode::RemoteHostClosed << 0 << 1000;
    QTest::newRow("serial busy, then answers all") << false << Fault::Busy << t + 250 << t << MsgCode::Success << 0
                                                   << 2000;
    QTest::newRow("tcp busy, then answers all") << true << Fault::Busy << t + 250 << t << MsgCode::Success << 0
                                                << 2000;
    QTest::newRow("serial busy 4 s, then answers all") << false << Fault::Busy << 4000 << s << MsgCode::Success << 0
                                                       << 6000;
    QTest::newRow("serial noise around identification") << false << Fault::Noise << 50 << t << MsgCode::Success << 0
                                                         << 2000;
    QTest::newRow("serial noise on the identification's line") << false << Fault::NoisyLine << 0 << t
                                                               << MsgCode::Success << 0 << 2000;
    QTest::newRow("tcp noise on the identification's line") << true << Fault::NoisyLine << 0 << t
                                                            << MsgCode::Success << 0 << 2000;
    QTest::newRow("serial trickled camera reply") << false << Fault::Trickle << 0 << t
                                                  << MsgCode::MultipleTimeouts << trickleEarliest << 20000;
    QTest::newRow("tcp trickled camera reply") << true << Fault::Trickle << 0 << t << MsgCode::MultipleTimeouts
                                               << trickleEarliest << 20000;
    // Past its deadline: the picture's time at the line rate and the reply
    // time-out come to 3.9 s, the trickle to 4.5 s.
    QTest::newRow("serial trickled camera reply, then a minute of polling")
            << false << Fault::TrickleThenPoll << 4500 << s << MsgCode::Success << 0 << 60000;
    // 1.9 s against 2.4 s.
    QTest::newRow("serial trickled camera reply in a melt") << false << Fault::TrickleInMelt << 2400 << 1000
                                                            << MsgCode::Success << 0 << 30000;
    // Each refused line ahead of a state counts as a time-out and is
    // followed by a resynchronisation; polling then goes on.
    QTest::newRow("serial late reply ahead of the state") << false << Fault::LateBeforeState << 0 << t
                                                          << MsgCode::Success << 0 << 3000;
    // The picture's deadline comes at 1.2 s, the trickle ends at 2.4 s.
    QTest::newRow("serial trickle ahead of the state") << false << Fault::TrickleBeforeState << 2400 << t
                                                       << MsgCode::Success << 0 << 6000;
    // A repeated identification resets nothing: the twelfth time-out ends
    // the link, the refused identifications among them, each spaced by a
    // resynchronisation's reply time-out (late timers on a loaded machine
    // stretch that).
    QTest::newRow("serial second identification after 300 ms")
            << false << Fault::SecondIdentification << 300 << 800 << MsgCode::MultipleTimeouts << 10 * 800
            << 16 * 800 + 4000;
    QTest::newRow("serial second identification after 1 s")
            << false << Fault::SecondIdentification << 1000 << 1500 << MsgCode::MultipleTimeouts << 10 * 1500
            << 16 * 1500 + 4000;
    QTest::newRow("tcp flood during login") << true << Fault::FloodLogin << 0 << s << MsgCode::ReplyTimeoutIdle << 0
                                            << 1000;
    QTest::newRow("tcp flood during identification") << true << Fault::FloodIdentification << 0 << s
                                                     << MsgCode::NoIdentification << 0 << 1000;
    QTest::newRow("serial flood during identification") << false << Fault::FloodIdentification << 0 << s
                                                        << MsgCode::NoIdentification << 0 << 1000;
}

void TestLinkHostile::hostileInstrument()
{
    QFETCH(bool, tcp);
    QFETCH(Fault, fault);
    QFETCH(int, faultMs);
    QFETCH(int, replyTimeoutMs);
    QFETCH(MsgCode, code);
    QFETCH(int, earliestMs);
    QFETCH(int, latestMs);

    const bool melt = fault == Fault::TrickleInMelt;
    Simulator sim;
    if (melt) {
        // Ready at the start temperature; the melt from 40 to 50 degrees
        // takes about 6 s.
        sim.setTimeScale(50);
        sim.setValue("FRRA", "2");
        sim.setTemperature(sim.value("INIT").toDouble());
        sim.setRunState(2);
    } else {
        // Busy, and a result that means none: odd values the device sorts out itself.
        sim.setRunState(8);
    }
    if (fault == Fault::Busy)
        sim.setValue("SNUM", LateSerialNumber);
    if (fault == Fault::Trickle || fault == Fault::TrickleThenPoll || fault == Fault::TrickleBeforeState || melt) {
        sim.setValue("$CRV", 12, QByteArray::number(sim.value("$CRV", 10).toInt() + 9));
        sim.setValue("$CRV", 13, QByteArray::number(sim.value("$CRV", 11).toInt() + 15));
    }
    Kalvetor device;
    DataManager data(&device);
    MessageProxy& link = *device.link();
    link.setIntervalsForTesting(replyTimeoutMs, Communication::HeartBeatMs);
    const auto connectLink = [&] { return tcp ? SimLink::connectTcp(sim, link) : SimLink::connectSerial(sim, link); };
    QVERIFY2(connectLink(), qPrintable(sim.lastError()));
    const MpaState settled = melt ? MpaState::Ready : MpaState::Busy;
    QTRY_COMPARE_WITH_TIMEOUT(device.state(), settled, 10000);
    // Faults of the state poll start once it runs: the status read that
    // follows the connection reads the state too, and ends with the answer
    // that starts the poll.
    if (fault == Fault::LateBeforeState || fault == Fault::TrickleBeforeState || fault == Fault::SecondIdentification)
        QTRY_VERIFY_WITH_TIMEOUT(device.isPolling(), 10000);
    QCOMPARE(link.storedValue("AOPT", 0), NoResult);

    if (fault == Fault::Busy) {
        bool pictureIn = false;
        connect(&link, &Communication::dataTransferFinished, this, [&pictureIn] { pictureIn = true; });
        QVERIFY(QTest::qWaitFor([&] { return pictureIn; }, 5000));
        disconnect(&link, &Communication::dataTransferFinished, this, nullptr);
    }
    QSignalSpy errors(&link, &Communication::error);
    QSignalSpy disconnected(&link, &Communication::disconnected);
    QSignalSpy connected(&link, &Communication::connected);
    QSignalSpy fullStatus(&link, &MessageProxy::fullStatusAvailable);
    QSignalSpy states(&device, &Kalvetor::stateChanged);
    QList<Reply> replies;
    connect(&link, &Communication::replyAvailable, this,
            [&replies](const QByteArray& cmd, int index, const QByteArray& value) {
                replies.append(Reply{cmd, index, value});
            });
    const qint64 residentBefore = residentKiB();
    const qint64 cpuBefore = cpuMsecs();
    QElapsedTimer wall;
    wall.start();

    const auto reconnect = [&] {
        link.disconnectFromInstrument();
        if (tcp)
            link.connectToTcpHost(QStringLiteral("127.0.0.1"), QString::fromLatin1(SimLink::UserName),
                                  QString::fromLatin1(SimLink::Password), sim.tcpPort());
        else
            link.connectToSerialPort(sim.ptyPath());
    };
    // A picture that trickles for faultMs, byte by byte at its end.
    const auto trickleOnce = [&sim, faultMs] {
        sim.setCameraFault(SimCameraFault::Trickle, 1, SmallPictureBytes - faultMs / TrickleGapMs, TrickleGapMs);
    };
    // A melt: its pictures while the run is acquired, and the instrument's
    // state when the run ended.
    int runPictures = 0;
    int stateAtRunEnd = -1;
    QSignalSpy runStarts(&data, &DataManager::dataAcquisitionStarted);
    QSignalSpy runEnds(&data, &DataManager::dataAcquisitionFinished);
    QSignalSpy runAborts(&data, &DataManager::dataAcquisitionAborted);
    QSignalSpy runResults(&data, &DataManager::resultsAvailable);
    switch (fault) {
    case Fault::HangUp:
        sim.hangUp();
        break;
    case Fault::Busy:
        // The serial number's late answer must not become the threshold's.
        // Asked just after a poll, so that the serial number's query and the
        // resynchronisation are all that is written while the instrument is
        // busy.
        sim.setBusy(faultMs);
        link.sendCommand("SNUM?");
        link.sendCommand("SPTP?");
        break;
    case Fault::Noise:
        // Around the identifications of the connection and its status read;
        // after that the instrument falls quiet, as it must for any
        // resynchronisation to end.
        sim.setIdentificationNoise(Noise, faultMs);
        connect(&link, &Communication::replyAvailable, this, [&sim](const QByteArray& cmd) {
            if (cmd == "*IDN")
                sim.setIdentificationNoise(QByteArray());
        });
        reconnect();
        break;
    case Fault::NoisyLine:
        sim.setIdentificationPrefix(LineNoise);
        reconnect();
        break;
    case Fault::Trickle:
        sim.setCameraFault(SimCameraFault::Trickle, -1, 54, TrickleGapMs);
        break;
    case Fault::TrickleThenPoll:
        trickleOnce();
        break;
    case Fault::TrickleInMelt:
        connect(&data, &DataManager::dataAcquisitionStarted, this, trickleOnce);
        connect(&link, &Communication::dataTransferFinished, this, [&] {
            if (data.acquisitionState == DataManager::Acquiring)
                ++runPictures;
        });
        connect(&data, &DataManager::dataAcquisitionFinished, this, [&] { stateAtRunEnd = sim.runState(); });
        device.requestState(MpaState::Melting);
        break;
    case Fault::FloodLogin:
        sim.setLoginFault(SimLoginFault::Flood);
        reconnect();
        break;
    case Fault::FloodIdentification:
        sim.setIdentificationFlood(true);
        reconnect();
        break;
    case Fault::LateBeforeState:
        sim.dropReply("SNUM", 1);
        link.sendCommand("SNUM?");
        connect(&sim, &Simulator::lineReceived, this, [&sim, stage = 0](const QByteArray& line) mutable {
            if ((stage == 0 && line == "SNUM?") || (stage == 1 && line == "*IDN?")) {
                ++stage;
            } else if (stage == 2 && line == "MPST?") {
                sim.sendUnsolicited(LostSerialNumber + '\n');
                ++stage;
            }
        });
        break;
    case Fault::TrickleBeforeState:
        trickleOnce();
        connect(&sim, &Simulator::lineReceived, this, [&sim, stage = 0](const QByteArray& line) mutable {
            if (stage == 0 && line == "*IDN?") {
                ++stage;
            } else if (stage == 1 && line == "MPST?") {
                sim.sendUnsolicited(QByteArray(1, '\0'));
                ++stage;
            }
        });
        break;
    case Fault::SecondIdentification:
        for (auto it = CommandTable::instance().begin(); it != CommandTable::instance().end(); ++it) {
            if (it.key() != CommandTable::identificationMnemonic())
                sim.dropReply(it.key());
        }
        sim.setIdentificationRepeat(faultMs);
        break;
    }

    if (code == MsgCode::Success) {
        if (melt)
            QTRY_COMPARE_WITH_TIMEOUT(runResults.count(), 1, latestMs);
        else
            QVERIFY(handleTimersDueWithin(latestMs));
        QVERIFY(link.isReady());
        QCOMPARE(errors.count(), 0);
        for (const QList<QVariant>& change : qAsConst(states))
            QVERIFY2(change.at(0).value<MpaState>() != MpaState::CommError, "the device went through CommError");
        if (fault == Fault::Noise || fault == Fault::NoisyLine) {
            QTRY_COMPARE_WITH_TIMEOUT(fullStatus.count(), 1, 10000);
            QCOMPARE(connected.at(0).at(0).toByteArray(), sim.value("*IDN"));
            QCOMPARE(link.storedValue("*IDN"), sim.value("*IDN"));
        }
        if (melt) {
            // One run, ended by the instrument, with every picture it sent.
            QCOMPARE(runStarts.count(), 1);
            QCOMPARE(runEnds.count(), 1);
            QCOMPARE(runAborts.count(), 0);
            QVERIFY2(stateAtRunEnd != 4, "the run ended while the instrument still melted");
            QCOMPARE(sim.meltResults().size(), 1);
            QVERIFY(!sim.meltResults().at(0).halted);
            QCOMPARE(data.temperatureSeries.size(), runPictures);
            QVERIFY2(data.temperatureSeries.last() > sim.value("FINT").toDouble() - 1.5,
                     qPrintable(QString::number(data.temperatureSeries.last())));
        } else {
            QTRY_COMPARE(device.state(), MpaState::Busy);
        }
    } else {
        QVERIFY2(errors.wait(latestMs + 2000), "no error");
        const qint64 at = wall.elapsed();
        QCOMPARE(errors.at(0).at(0).value<MsgCode>(), code);
        QVERIFY2(at >= earliestMs && at <= latestMs, qPrintable(QStringLiteral("error after %1 ms").arg(at)));
        if (fault == Fault::HangUp && !tcp)
            QVERIFY(!errors.at(0).at(1).toString().isEmpty());   // the port's own reason
        QTRY_VERIFY(disconnected.count() >= 1);
        QCOMPARE(link.linkState(), int(Communication::LinkIdle));
        // Nothing spins on after the error.
        QVERIFY(handleTimersDueWithin(500));
        QCOMPARE(errors.count(), 1);
    }
    const qint64 wallMs = wall.elapsed();
    const qint64 cpuMs = cpuMsecs() - cpuBefore;
    const qint64 grownKiB = residentKiB() - residentBefore;
    sim.setIdentificationFlood(false);
    qInfo("%lld ms CPU in %lld ms, resident memory %+lld KiB", cpuMs, wallMs, grownKiB);
    QVERIFY2(cpuMs * 2 < wallMs, "the process kept the CPU busy");
    QVERIFY2(grownKiB < 32 * 1024, "the process holds on to memory");
    checkReplies(replies, sim);
    checkStore(link, sim);
}

// Every reply that the link delivered answers the query it was delivered
// for: the instrument's value of that mnemonic and index, and a run state
// the device can read.
void TestLinkHostile::checkReplies(const QList<Reply>& replies, const Simulator& sim)
{
    for (const Reply& reply : replies) {
        const QString where = QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(reply.cmd)).arg(reply.index)
                                  .arg(QString::fromLatin1(reply.value.left(64)));
        if (reply.cmd == "MPST") {
            bool ok = false;
            const int state = reply.value.toInt(&ok);
            QVERIFY2(ok && state >= 0 && state <= 8, qPrintable(where));
        } else if (reply.cmd != CommandTable::imageMnemonic() && !changesByItself(reply.cmd)) {
            QVERIFY2(reply.value == sim.value(reply.cmd, reply.index), qPrintable(where));
        }
    }
}

// Every stored value is one the command table accepts, and each is the
// instrument's own value for that mnemonic and index, never another's.
void TestLinkHostile::checkStore(const MessageProxy& link, const Simulator& sim)
{
    for (auto it = CommandTable::instance().begin(); it != CommandTable::instance().end(); ++it) {
        const QByteArray& mnemonic = it.key();
        const ParamSpec& index = it.value().index;
        const int first = index.used ? int(index.min) : -1;
        const int last = index.used ? int(index.max) : -1;
        for (int i = first; i <= last; ++i) {
            const QByteArray stored = link.storedValue(QString::fromLatin1(mnemonic), i);
            if (stored.isEmpty())
                continue;
            const QString where = QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(mnemonic)).arg(i)
                                      .arg(QString::fromLatin1(stored));
            QVERIFY2(CommandCheck::replyRefusal(mnemonic, i, stored).isEmpty(), qPrintable(where));
            if (!changesByItself(mnemonic))
                QVERIFY2(stored == sim.value(mnemonic, i), qPrintable(where));
        }
    }
}

// The reply time-out is a protocol rule: it may come late on a loaded
// machine, but never early.
void TestLinkHostile::replyTimeoutNeverEarly()
{
    const int timeoutMs = 400;
    Simulator sim;
    sim.setSilent(true);
    const QString port = sim.startPty();
    QVERIFY(!port.isEmpty());
    Communication link;
    link.setIntervalsForTesting(timeoutMs, Communication::HeartBeatMs);
    for (int trial = 0; trial < 6; ++trial) {
        QSignalSpy errors(&link, &Communication::error);
        QElapsedTimer clock;
        clock.start();
        link.connectToSerialPort(port);
        QVERIFY(errors.wait(timeoutMs + 2000));
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(errors.at(0).at(0).value<MsgCode>(), MsgCode::NoIdentification);
        QVERIFY2(elapsed >= timeoutMs, qPrintable(QStringLiteral("after %1 ms").arg(elapsed)));
    }
}

QTEST_GUILESS_MAIN(TestLinkHostile)
#include "tst_linkhostile.moc"
