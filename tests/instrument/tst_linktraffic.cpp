// Traffic on an open link: one query in flight, the queue and its pump, the
// binary camera reply, reply time-outs, and recovery from a misbehaving peer.
#include "communication.h"
#include "eventwait.h"
#include "simlink.h"
#include "simulator.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

Q_DECLARE_METATYPE(SimCameraFault)

namespace {

const int ShortTimeoutMs = 200;

// Every reply the link delivers, as "CMD[index]=value".
class ReplyLog : public QObject
{
public:
    explicit ReplyLog(Communication* link)
    {
        connect(link, &Communication::replyAvailable, this,
                [this](const QByteArray& cmd, int index, const QByteArray& reply) {
                    QByteArray entry = cmd;
                    if (index >= 0)
                        entry += '[' + QByteArray::number(index) + ']';
                    entries.append(entry + '=' + reply);
                });
    }
    QByteArrayList entries;
};

// The pictures the link delivers (a spy cannot take the by-reference argument).
class ImageLog : public QObject
{
public:
    explicit ImageLog(Communication* link)
    {
        connect(link, &Communication::dataTransferStarted, this, [this](QByteArray&) { ++started; });
        connect(link, &Communication::dataTransferFinished, this,
                [this](QByteArray& data) { finished.append(data); });
    }
    int started = 0;
    QByteArrayList finished;
};

int countOf(const QByteArrayList& lines, const QByteArray& line)
{
    return int(std::count(lines.cbegin(), lines.cend(), line));
}

} // namespace

class TestLinkTraffic : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oneQueryInFlight();
    void strayLineIsDiscarded();
    void image_data();
    void image();
    void imageFollowedByMoreBytes();
    void badImageHeaderResynchronises_data();
    void badImageHeaderResynchronises();
    void twelfthTimeoutDisconnects();
    void truncatedImageRecovers();
    void listenerQueryIsTimed();
    void imageTimedFromItsFirstBytes();
    void lateReplyIsNotTakenForTheNext_data();
    void lateReplyIsNotTakenForTheNext();
    void overlongLineIsDropped();
    void imageAtSerialLineRate();
    void babblingPeerIsDropped();
    void tcpCloseMidImage();
    void reconnectMidImage_data();
    void reconnectMidImage();

private:
    void useSmallPicture();

    Simulator* sim = nullptr;
    Communication* link = nullptr;
};

void TestLinkTraffic::init()
{
    sim = new Simulator;
    link = new Communication;
    QVERIFY2(SimLink::connectSerial(*sim, *link), qPrintable(sim->lastError()));
    sim->clearObservations();
}

void TestLinkTraffic::cleanup()
{
    delete link;
    delete sim;
}

// A 64 x 40 window: 2614 bytes a picture.
void TestLinkTraffic::useSmallPicture()
{
    sim->setValue("$CRV", 12, QByteArray::number(sim->value("$CRV", 10).toInt() + 9));
    sim->setValue("$CRV", 13, QByteArray::number(sim->value("$CRV", 11).toInt() + 15));
}

void TestLinkTraffic::oneQueryInFlight()
{
    ReplyLog log(link);
    // A reply slow enough that the check below comes before it, and within
    // the link's reply time-out: the queue waits for it.
    sim->delayReply("TEMP", Communication::ReplyTimeoutMs / 2, 1);
    link->sendCommand("TEMP?");
    link->sendCommand("INIT 55");
    link->sendCommand("FINT?");
    QCOMPARE(link->queuedCount(), 2);

    QTRY_VERIFY(!sim->receivedCommands().isEmpty());
    QVERIFY(handleQueuedEvents());
    QCOMPARE(sim->receivedCommands(), QByteArrayList{"TEMP?"});
    QVERIFY(log.entries.isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(log.entries.size(), 3, 30000);
    QCOMPARE(link->queuedCount(), 0);
    QCOMPARE(sim->receivedCommands(), (QByteArrayList{"TEMP?", "INIT 55", "INIT?", "FINT?"}));
    QVERIFY(log.entries.at(0).startsWith("TEMP="));
    QCOMPARE(sim->value("INIT").toDouble(), 55.0);
    QCOMPARE(log.entries.at(1), "INIT=" + sim->value("INIT"));
    QCOMPARE(log.entries.at(2), "FINT=" + sim->value("FINT"));
}

// A line that arrives while nothing is awaited answers nothing.
void TestLinkTraffic::strayLineIsDiscarded()
{
    ReplyLog log(link);
    sim->sendUnsolicited("12.5\n");
    QTest::qWait(50);
    link->sendCommand("INIT?");
    QTRY_COMPARE(log.entries.size(), 1);
    QCOMPARE(log.entries.at(0), "INIT=" + sim->value("INIT"));
}

void TestLinkTraffic::image_data()
{
    QTest::addColumn<SimCameraFault>("fault");
    QTest::newRow("one piece") << SimCameraFault::None;
    QTest::newRow("many pieces") << SimCameraFault::SplitDelayed;
    QTest::newRow("no payload") << SimCameraFault::EmptyPayload;
}

void TestLinkTraffic::image()
{
    QFETCH(SimCameraFault, fault);
    sim->setCameraFault(fault, 1, 700, 20);
    ReplyLog log(link);
    ImageLog images(link);

    link->sendCommand("$RCI?");
    link->sendCommand("TEMP?");
    QTRY_COMPARE(log.entries.size(), 2);
    QVERIFY(log.entries.at(1).startsWith("TEMP="));

    if (fault == SimCameraFault::EmptyPayload) {
        QCOMPARE(log.entries.at(0), QByteArray("$RCI=8"));
        QCOMPARE(images.started, 0);
        QCOMPARE(images.finished.size(), 0);
        return;
    }
    QCOMPARE(images.started, 1);
    QCOMPARE(images.finished.size(), 1);
    const QByteArray& packet = images.finished.at(0);
    const auto* header = reinterpret_cast<const uchar*>(packet.constData());
    QCOMPARE(qFromLittleEndian<quint16>(header), quint16(0xF245));
    QCOMPARE(packet.size(), qFromLittleEndian<qint32>(header + 4) + 8);
    QCOMPARE(log.entries.at(0), "$RCI=" + QByteArray::number(packet.size()));
}

// Bytes that follow a picture answer nothing and must not spoil the next reply.
void TestLinkTraffic::imageFollowedByMoreBytes()
{
    sim->setCameraFault(SimCameraFault::SplitDelayed, 1, 2000, 30);
    connect(link, &Communication::dataTransferStarted, this, [this] { sim->sendUnsolicited("12.5\nGARBAGE"); });
    ImageLog images(link);
    ReplyLog log(link);
    link->sendCommand("$RCI?");
    link->sendCommand("INIT?");
    link->sendCommand("FINT?");
    QTRY_COMPARE(log.entries.size(), 3);
    QCOMPARE(images.finished.size(), 1);
    QCOMPARE(log.entries.at(1), "INIT=" + sim->value("INIT"));
    QCOMPARE(log.entries.at(2), "FINT=" + sim->value("FINT"));
}

void TestLinkTraffic::badImageHeaderResynchronises_data()
{
    QTest::addColumn<SimCameraFault>("fault");
    QTest::newRow("wrong marker") << SimCameraFault::WrongMarker;
    QTest::newRow("absurd length") << SimCameraFault::AbsurdLength;
}

void TestLinkTraffic::badImageHeaderResynchronises()
{
    QFETCH(SimCameraFault, fault);
    sim->setCameraFault(fault, 1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Dropped a reply to \\$RCI:"));
    ImageLog images(link);
    QSignalSpy errors(link, &Communication::error);
    ReplyLog log(link);
    link->sendCommand("$RCI?");
    link->sendCommand("INIT?");
    link->sendCommand("$RCI?");
    QTRY_COMPARE(log.entries.size(), 2);
    QCOMPARE(log.entries.at(0), "INIT=" + sim->value("INIT"));
    QVERIFY(log.entries.at(1).startsWith("$RCI="));
    QCOMPARE(images.started, 1);   // the second, sound picture only
    QCOMPARE(errors.count(), 0);
    QVERIFY(link->isReady());
}

void TestLinkTraffic::twelfthTimeoutDisconnects()
{
    const int timeoutMs = 150;
    link->setIntervalsForTesting(timeoutMs, Communication::HeartBeatMs, 1);
    sim->dropReply("TEMP");
    QSignalSpy errors(link, &Communication::error);
    QSignalSpy disconnected(link, &Communication::disconnected);
    ReplyLog log(link);

    // One lost, one answered (which starts the count again), eleven lost.
    link->sendCommand("TEMP?");
    link->sendCommand("INIT?");
    for (int i = 0; i < 11; ++i)
        link->sendCommand("TEMP?");
    QTRY_COMPARE_WITH_TIMEOUT(countOf(sim->receivedCommands(), "TEMP?"), 12, 15000);
    QVERIFY(handleTimersDueWithin(timeoutMs + 150));
    QVERIFY(link->isReady());
    QCOMPARE(errors.count(), 0);
    QCOMPARE(log.entries, QByteArrayList{"INIT=" + sim->value("INIT")});

    link->sendCommand("TEMP?");
    QVERIFY(errors.wait());
    QCOMPARE(errors.at(0).at(0).value<MsgCode>(), MsgCode::MultipleTimeouts);
    QCOMPARE(errors.at(0).at(1).toString(), QString("Disconnected with multiple communication timeouts."));
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!link->isReady());
}

void TestLinkTraffic::truncatedImageRecovers()
{
    link->setIntervalsForTesting(ShortTimeoutMs, 25000);
    sim->setCameraFault(SimCameraFault::Truncated, 1);
    ImageLog images(link);
    ReplyLog log(link);
    link->sendCommand("$RCI?");
    link->sendCommand("INIT?");
    link->sendCommand("FINT?");
    link->sendCommand("$RCI?");
    QTRY_COMPARE(log.entries.size(), 4);
    QVERIFY(log.entries.at(0).startsWith("$RCI="));
    QCOMPARE(log.entries.at(1), "INIT=" + sim->value("INIT"));
    QCOMPARE(log.entries.at(2), "FINT=" + sim->value("FINT"));
    QTRY_COMPARE(images.finished.size(), 1);
    QCOMPARE(images.finished.at(0).size(), log.entries.at(3).mid(5).toInt());
}

// A query written from inside a reply listener has a time-out like any other.
void TestLinkTraffic::listenerQueryIsTimed()
{
    link->setIntervalsForTesting(ShortTimeoutMs, 25000);
    sim->dropReply("TEMP", 1);
    connect(link, &Communication::replyAvailable, this, [this](const QByteArray& cmd) {
        if (cmd == "INIT")
            link->sendCommand("TEMP?");
    });
    ReplyLog log(link);
    link->sendCommand("INIT?");
    QTRY_COMPARE(log.entries.size(), 1);
    QTRY_COMPARE(sim->receivedCommands(), (QByteArrayList{"INIT?", "TEMP?"}));

    link->sendCommand("FINT?");
    QTRY_COMPARE_WITH_TIMEOUT(log.entries.size(), 2, 3000);
    QCOMPARE(log.entries.at(1), "FINT=" + sim->value("FINT"));
}

// The first bytes of a picture come just before the reply time-out and the
// rest after a pause shorter than it: the time-out counts from the last bytes.
void TestLinkTraffic::imageTimedFromItsFirstBytes()
{
    link->setIntervalsForTesting(ShortTimeoutMs, Communication::HeartBeatMs);
    useSmallPicture();
    sim->delayReply("$RCI", ShortTimeoutMs - 60, 1);
    // Two pieces, each read at once: the first leaves after the delay, the
    // second as long again after it.
    sim->setCameraFault(SimCameraFault::SplitDelayed, 1, 2000, ShortTimeoutMs - 60);
    ImageLog images(link);
    QSignalSpy errors(link, &Communication::error);
    ReplyLog log(link);
    link->sendCommand("$RCI?");
    link->sendCommand("INIT?");
    QTRY_COMPARE_WITH_TIMEOUT(log.entries.size(), 2, 5000);
    QCOMPARE(images.finished.size(), 1);
    QCOMPARE(log.entries.at(1), "INIT=" + sim->value("INIT"));
    QCOMPARE(errors.count(), 0);
}

void TestLinkTraffic::lateReplyIsNotTakenForTheNext_data()
{
    QTest::addColumn<QByteArray>("late");
    QTest::addColumn<QByteArray>("next");
    // The temperature's late answer lies within the start temperature's range.
    QTest::newRow("a value") << QByteArray("TEMP") << QByteArray("INIT");
    // The lost query was the identification, whose answer also ends the
    // resynchronisation; the sample name would take any text.
    QTest::newRow("the identification") << QByteArray("*IDN") << QByteArray("CHEM");
}

void TestLinkTraffic::lateReplyIsNotTakenForTheNext()
{
    QFETCH(QByteArray, late);
    QFETCH(QByteArray, next);
    link->setIntervalsForTesting(ShortTimeoutMs, 25000);
    sim->setValue("INIT", "44.0");
    sim->setTemperature(123.0);
    sim->delayReply(late, ShortTimeoutMs + 60, 1);
    ReplyLog log(link);
    link->sendCommand(late + '?');
    link->sendCommand(next + '?');
    QTRY_COMPARE(log.entries.size(), 1);
    QVERIFY(handleTimersDueWithin(100));
    QCOMPARE(log.entries, QByteArrayList{next + '=' + sim->value(next)});
}

// A reply line has a bounded length: more without a line end is no answer,
// dropped at once rather than collected until the time-out.
void TestLinkTraffic::overlongLineIsDropped()
{
    sim->dropReply("TEMP", 1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Dropped a reply to TEMP: no line end"));
    ReplyLog log(link);
    link->sendCommand("TEMP?");
    link->sendCommand("INIT?");
    sim->sendUnsolicited(QByteArray(Communication::MaxHandshakeInput + 1000, 'x'));
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, QByteArrayList{"INIT=" + sim->value("INIT")},
                              Communication::ReplyTimeoutMs / 2);
}

// At a true 28800 baud a picture takes longer than one reply time-out. A
// small window and a short time-out keep the proportions of a full picture
// against the real 3 s.
void TestLinkTraffic::imageAtSerialLineRate()
{
    const int timeoutMs = 250;
    link->setIntervalsForTesting(timeoutMs, Communication::HeartBeatMs);
    useSmallPicture();
    sim->setLineRate(2880);
    ImageLog images(link);
    QSignalSpy errors(link, &Communication::error);
    ReplyLog log(link);
    link->sendCommand("$RCI?");
    link->sendCommand("INIT?");
    QTRY_COMPARE_WITH_TIMEOUT(log.entries.size(), 2, 10000);
    QCOMPARE(images.finished.size(), 1);
    QVERIFY2(images.finished.at(0).size() * 1000 / 2880 > 3 * timeoutMs, "picture too small to prove the point");
    QCOMPARE(log.entries.at(1), "INIT=" + sim->value("INIT"));
    QCOMPARE(errors.count(), 0);
}

// After a time-out the link resynchronises before it writes again; a peer
// that never falls silent must still end in an error, not a stall, and each
// resynchronisation that fails costs one time-out, not more queries.
void TestLinkTraffic::babblingPeerIsDropped()
{
    // No reply is awaited in time here, so the time-out can be very short.
    const int timeoutMs = 80;
    link->setIntervalsForTesting(timeoutMs, Communication::HeartBeatMs);
    sim->dropReply("TEMP", 1);
    QSignalSpy errors(link, &Communication::error);
    link->sendCommand("TEMP?");
    link->sendCommand("INIT?");
    QVERIFY(handleTimersDueWithin(timeoutMs + 30));   // TEMP has timed out
    sim->setChatter("NOISE", 10);
    QVERIFY(errors.wait(12 * timeoutMs + 2000));
    QCOMPARE(errors.at(0).at(0).value<MsgCode>(), MsgCode::MultipleTimeouts);
    QVERIFY(!sim->receivedCommands().contains("INIT?"));
    QCOMPARE(countOf(sim->receivedCommands(), "*IDN?"), Communication::MaxConsecutiveTimeouts - 1);
}

void TestLinkTraffic::tcpCloseMidImage()
{
    QVERIFY(SimLink::connectTcp(*sim, *link));
    sim->setTcpFault(SimTcpFault::CloseMidPacket);
    QSignalSpy errors(link, &Communication::error);
    QSignalSpy disconnected(link, &Communication::disconnected);
    link->sendCommand("$RCI?");
    QVERIFY(errors.wait());
    QCOMPARE(errors.at(0).at(0).value<MsgCode>(), MsgCode::RemoteHostClosed);
    QTRY_COMPARE(disconnected.count(), 1);
    QVERIFY(!link->isReady());
}

// A new connection starts clean even when the old one ended inside a picture.
void TestLinkTraffic::reconnectMidImage_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("serial") << false;
    QTest::newRow("tcp") << true;
}

void TestLinkTraffic::reconnectMidImage()
{
    QFETCH(bool, tcp);
    const auto reconnect = [&] { return tcp ? SimLink::connectTcp(*sim, *link) : SimLink::connectSerial(*sim, *link); };
    QVERIFY(reconnect());
    sim->setCameraFault(SimCameraFault::SplitDelayed, 1, 1000, 5);
    connect(link, &Communication::dataTransferStarted, link, &Communication::disconnectFromInstrument);
    link->sendCommand("$RCI?");
    QTRY_VERIFY(!link->isReady());
    disconnect(link, &Communication::dataTransferStarted, nullptr, nullptr);
    // The pseudo-terminal keeps what the simulator still sends; let it finish.
    QTest::qWait(150);

    QSignalSpy connected(link, &Communication::connected);
    QVERIFY(reconnect());
    QCOMPARE(connected.at(0).at(0).toByteArray(), sim->value("*IDN"));
    ReplyLog log(link);
    link->sendCommand("INIT?");
    QTRY_COMPARE(log.entries.size(), 1);
    QCOMPARE(log.entries.at(0), "INIT=" + sim->value("INIT"));
}

QTEST_GUILESS_MAIN(TestLinkTraffic)
#include "tst_linktraffic.moc"
