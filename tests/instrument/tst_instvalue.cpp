// The instrument parameter groups against the simulated instrument: what each
// group puts on the wire, what it reads back, and when it reports.
#include "camera.h"
#include "commandcheck.h"
#include "detectorsetting.h"
#include "exposure.h"
#include "imagesetting.h"
#include "ovencal.h"
#include "ovensetting.h"
#include "readylink.h"
#include "results.h"
#include "samplesetting.h"
#include "systemnamesetting.h"
#include "thresholdsetting.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

// Every group, made before the link connects, as the device object makes them.
struct Groups
{
    // Every group talks through the same proxy; the initializer order matches the order the
    // members are declared and built in.
    explicit Groups(MessageProxy* link)
        : oven(link), sample(link), thresholds(link), results(link), name(link), cal(link), camera(link)
    {
    }
    OvenSetting oven;
    SampleSetting sample;
    ThresholdSetting thresholds;
    Results results;
    SystemNameSetting name;
    OvenCal cal;
    // The exposure, image window and detector groups are reached through the camera, which, as
    // completedReads notes, subscribes them itself.
    Camera camera;
};

using GroupAction = std::function<bool(Groups&)>;
using GroupPick = std::function<InstValue*(Groups&)>;

// Detector areas inside the simulator's default 160 x 96 window at (80, 40).
QVector<QRect> areas(int top, int bottom, QVector<QPair<int, int>> columns)
{
    // A QRect built from two points includes both, so columns {30, 50} give a width of 21; all
    // rectangles share the same top and bottom.
    QVector<QRect> rects;
    for (const auto& c : columns)
        rects.append(QRect(QPoint(c.first, top), QPoint(c.second, bottom)));
    return rects;
}

} // namespace

// Lets the std::function types be used as QTest data columns and QFETCH targets.
Q_DECLARE_METATYPE(GroupAction)
Q_DECLARE_METATYPE(GroupPick)

class TestInstValue : public QObject
{
    Q_OBJECT

private slots:
    void wireSequences_data();
    void wireSequences();
    void refusedGroupSendsNothing_data();
    void refusedGroupSendsNothing();
    void checkAgreesWithLink_data();
    void checkAgreesWithLink();
    void readsGroups();
    void completedReads_data();
    void completedReads();
    void setThenReadReportsChange();
    void countedSubscription();
    void notReady();
};

void TestInstValue::wireSequences_data()
{
    // Each row runs one group call that must return true and lists every line the simulator must
    // receive, in order.
    QTest::addColumn<GroupAction>("action");
    QTest::addColumn<QByteArrayList>("expected");

    // The expected wire puts FINT at 400 before INIT is written and only then writes the real
    // stop; every set is followed by its own query.
    QTest::newRow("oven 40/50/1") << GroupAction([](Groups& g) { return g.oven.setOvenSetting(40, 50, 1); })
        << QByteArrayList{"FINT 400", "FINT?", "INIT 40", "INIT?", "FINT 50", "FINT?", "FRRA 1", "FRRA?"};
    QTest::newRow("oven fractions") << GroupAction([](Groups& g) { return g.oven.setOvenSetting(62.5f, 120.25f, 0.1f); })
        << QByteArrayList{"FINT 400", "FINT?", "INIT 62.5", "INIT?", "FINT 120.25", "FINT?", "FRRA 0.1", "FRRA?"};
    QTest::newRow("thresholds 10/50/90") << GroupAction([](Groups& g) { return g.thresholds.setThresholds(10, 50, 90); })
        << QByteArrayList{"CPTP 90", "CPTP?", "OPTP 10", "OPTP?", "SPTP 50", "SPTP?"};
    // Chemical and batch go out upper-cased; the notes never reach the wire.
    QTest::newRow("sample") << GroupAction([](Groups& g) { return g.sample.setSample("Benzoic acid", "b-7", "kept here"); })
        << QByteArrayList{"BTCH B-7", "BTCH?", "CHEM BENZOIC ACID", "CHEM?"};
    QTest::newRow("system name") << GroupAction([](Groups& g) { return g.name.setName("lab 3"); })
        << QByteArrayList{"NAME LAB 3", "NAME?"};
    // Exposure is split over registers 19 and 20, so 100 is written as 100 and 0, inside a $DIA1 …
    // $DIA0 bracket.
    QTest::newRow("exposure 100") << GroupAction([](Groups& g) { return g.camera.exposure()->setExposure(100); })
        << QByteArrayList{"$DIA1", "$CRV 19, 100", "$CRV?19", "$CRV 20, 0", "$CRV?20", "$DIA0"};
    QTest::newRow("window") << GroupAction([](Groups& g) { return g.camera.imageSetting()->setImageWindow(QRect(4, 0, 640, 480)); })
        << QByteArrayList{"$DIA1", "$CRV 10, 2", "$CRV?10", "$CRV 11, 8", "$CRV?11",
                          "$CRV 12, 121", "$CRV?12", "$CRV 13, 167", "$CRV?13", "$DIA0"};
    // Coordinates are shifted by the window's (80, 40) offset: columns 30..50 become $CXT 110 and
    // $CXB 130, and rows 20..76 become $CYT 60 and $CYB 116.
    QTest::newRow("detectors, no flash") << GroupAction([](Groups& g) {
        return g.camera.detectorSetting()->setDetectorRects(areas(20, 76, {{30, 50}, {70, 90}, {110, 130}}), false);
    }) << QByteArrayList{"$DIA1", "$CXT 0, 110", "$CXT?0", "$CXB 0, 130", "$CXB?0",
                         "$CXT 1, 150", "$CXT?1", "$CXB 1, 170", "$CXB?1",
                         "$CXT 2, 190", "$CXT?2", "$CXB 2, 210", "$CXB?2",
                         "$CYT 60", "$CYT?", "$CYB 116", "$CYB?", "$DIA0"};
    // With the flag set, $SCF follows the rows and comes before $DIA0; column 4..150 ends at 230
    // and rows 10..11 become 50 and 51, all still accepted.
    QTest::newRow("detectors to flash") << GroupAction([](Groups& g) {
        return g.camera.detectorSetting()->setDetectorRects(areas(10, 11, {{1, 1}, {2, 3}, {4, 150}}), true);
    }) << QByteArrayList{"$DIA1", "$CXT 0, 81", "$CXT?0", "$CXB 0, 81", "$CXB?0",
                         "$CXT 1, 82", "$CXT?1", "$CXB 1, 83", "$CXB?1",
                         "$CXT 2, 84", "$CXT?2", "$CXB 2, 230", "$CXB?2",
                         "$CYT 50", "$CYT?", "$CYB 51", "$CYB?", "$SCF", "$DIA0"};
    QTest::newRow("calibration date") << GroupAction([](Groups& g) { return g.cal.setCalDate(740000); })
        << QByteArrayList{"$DIA1", "$OCD 740000", "$OCD?", "$DIA0"};
    QTest::newRow("expiry date") << GroupAction([](Groups& g) { return g.cal.setCalExpiredDate(740182); })
        << QByteArrayList{"$DIA1", "$OCE 740182", "$OCE?", "$DIA0"};
    // The interval goes out as a plain set and query, without the $DIA bracket the date rows have.
    QTest::newRow("interval: no bracket") << GroupAction([](Groups& g) { return g.cal.setCalInterval(182); })
        << QByteArrayList{"CINT 182", "CINT?"};
    // Each of the three points is set and read back by its index, then $CPS closes the group
    // before $DIA0.
    QTest::newRow("calibration points") << GroupAction([](Groups& g) { return g.cal.setCalPoints({0.5f, -1.25f, 3.8f}); })
        << QByteArrayList{"$DIA1", "$CPM 0, 0.5", "$CPM?0", "$CPM 1, -1.25", "$CPM?1",
                          "$CPM 2, 3.8", "$CPM?2", "$CPS", "$DIA0"};

    QTest::newRow("read oven") << GroupAction([](Groups& g) { return g.oven.requestValue(); })
        << QByteArrayList{"INIT?", "FINT?", "FRRA?"};
    QTest::newRow("read sample") << GroupAction([](Groups& g) { return g.sample.requestValue(); })
        << QByteArrayList{"BTCH?", "CHEM?"};
    QTest::newRow("read thresholds") << GroupAction([](Groups& g) { return g.thresholds.requestValue(); })
        << QByteArrayList{"CPTP?", "OPTP?", "SPTP?"};
    // $RID comes first, then each kind is read for indices 0 to 2.
    QTest::newRow("read results") << GroupAction([](Groups& g) { return g.results.requestValue(); })
        << QByteArrayList{"$RID?", "ACPT?0", "ACPT?1", "ACPT?2", "AOPT?0", "AOPT?1", "AOPT?2",
                          "ASPT?0", "ASPT?1", "ASPT?2"};
    QTest::newRow("read name") << GroupAction([](Groups& g) { return g.name.requestValue(); })
        << QByteArrayList{"NAME?"};
    // The camera reads end with $CCD? before the bracket closes.
    QTest::newRow("read exposure") << GroupAction([](Groups& g) { return g.camera.exposure()->requestValue(); })
        << QByteArrayList{"$DIA1", "$CRV?19", "$CRV?20", "$CCD?", "$DIA0"};
    QTest::newRow("read window") << GroupAction([](Groups& g) { return g.camera.imageSetting()->requestValue(); })
        << QByteArrayList{"$DIA1", "$CRV?10", "$CRV?11", "$CRV?12", "$CRV?13", "$CCD?", "$DIA0"};
    QTest::newRow("read detectors") << GroupAction([](Groups& g) { return g.camera.detectorSetting()->requestValue(); })
        << QByteArrayList{"$DIA1", "$CXT?0", "$CXB?0", "$CXT?1", "$CXB?1", "$CXT?2", "$CXB?2",
                          "$CYT?", "$CYB?", "$CCD?", "$DIA0"};
    QTest::newRow("read calibration") << GroupAction([](Groups& g) { return g.cal.requestValue(); })
        << QByteArrayList{"$DIA1", "$OCD?", "$OCE?", "CINT?", "$CPN?0", "$CPN?1", "$CPN?2",
                          "$COI?0", "$COI?1", "$COI?2", "$DIA0"};
}

void TestInstValue::wireSequences()
{
    QFETCH(GroupAction, action);
    QFETCH(QByteArrayList, expected);

    Simulator sim;
    MessageProxy proxy;
    Groups groups(&proxy);
    // The link must be ready before the action, or the group would refuse, as notReady shows.
    QVERIFY(ReadyLink::connectReady(sim, proxy));

    QVERIFY(action(groups));
    QCOMPARE(ReadyLink::received(sim, proxy), expected);
    // Any protocol violation the simulator recorded fails the row, naming the offending line and
    // the detail.
    for (const SimViolation& v : sim.violations())
        QFAIL(qPrintable(QString("violation: %1 %2").arg(QString::fromLatin1(v.line), v.detail)));
    // Diagnosis mode must be off afterwards, so every $DIA1 was closed by a $DIA0.
    QVERIFY(!sim.diagnosisMode());
}

void TestInstValue::refusedGroupSendsNothing_data()
{
    QTest::addColumn<GroupAction>("action");

    // Each row breaks one of a group's own checks: a start of -25 lies below the -20 the link
    // accepts as lowest, a rate of 0.05 below the smallest 0.1.
    QTest::newRow("start below range") << GroupAction([](Groups& g) { return g.oven.setOvenSetting(-25, 50, 1); });
    QTest::newRow("stop above range") << GroupAction([](Groups& g) { return g.oven.setOvenSetting(40, 401, 1); });
    QTest::newRow("rate below range") << GroupAction([](Groups& g) { return g.oven.setOvenSetting(40, 50, 0.05f); });
    QTest::newRow("threshold above 100") << GroupAction([](Groups& g) { return g.thresholds.setThresholds(10, 50, 101); });
    QTest::newRow("comma in chemical") << GroupAction([](Groups& g) { return g.sample.setSample("a,b", "b-7", QString()); });
    QTest::newRow("comma in name") << GroupAction([](Groups& g) { return g.name.setName("lab, 3"); });
    QTest::newRow("exposure 101") << GroupAction([](Groups& g) { return g.camera.exposure()->setExposure(101); });
    QTest::newRow("exposure -1") << GroupAction([](Groups& g) { return g.camera.exposure()->setExposure(-1); });
    QTest::newRow("window beyond the registers") << GroupAction([](Groups& g) {
        return g.camera.imageSetting()->setImageWindow(QRect(900, 0, 200, 100));
    });
    QTest::newRow("touching detectors") << GroupAction([](Groups& g) {
        // The first two detectors both use column 50, so they touch.
        return g.camera.detectorSetting()->setDetectorRects(areas(20, 76, {{30, 50}, {50, 90}, {110, 130}}), true);
    });
    QTest::newRow("detector at top 0") << GroupAction([](Groups& g) {
        return g.camera.detectorSetting()->setDetectorRects(areas(0, 76, {{30, 50}, {70, 90}, {110, 130}}), false);
    });
    QTest::newRow("detector beyond 350") << GroupAction([](Groups& g) {
        // Column 300 plus the offset of 80 gives 380, beyond 350.
        return g.camera.detectorSetting()->setDetectorRects(areas(20, 76, {{30, 50}, {70, 90}, {110, 300}}), false);
    });
    // A detector group needs three rectangles; two are refused.
    QTest::newRow("two detectors") << GroupAction([](Groups& g) {
        return g.camera.detectorSetting()->setDetectorRects(areas(20, 76, {{30, 50}, {70, 90}}), false);
    });
    // 'g' with six digits writes 3.8999999 as "3.9", which in single precision lies above 3.9.
    QTest::newRow("point rounds out of range") << GroupAction([](Groups& g) { return g.cal.setCalPoints({0.5f, 0, 3.8999999f}); });
    QTest::newRow("two points") << GroupAction([](Groups& g) { return g.cal.setCalPoints({0.5f, 1}); });
    QTest::newRow("interval 0") << GroupAction([](Groups& g) { return g.cal.setCalInterval(0); });
    // The group refuses 183 even though the link lets "CINT 500" through.
    QTest::newRow("interval 183") << GroupAction([](Groups& g) { return g.cal.setCalInterval(183); });
    QTest::newRow("date before range") << GroupAction([](Groups& g) { return g.cal.setCalDate(699999); });
}

void TestInstValue::refusedGroupSendsNothing()
{
    QFETCH(GroupAction, action);

    Simulator sim;
    MessageProxy proxy;
    Groups groups(&proxy);
    QVERIFY(ReadyLink::connectReady(sim, proxy));
    QSignalSpy errors(&proxy, &Communication::error);

    // The group returns false before sending, so nothing is received, no error is raised and the
    // link stays ready.
    QVERIFY(!action(groups));
    QCOMPARE(ReadyLink::received(sim, proxy), QByteArrayList());
    QCOMPARE(errors.count(), 0);   // nothing even reached the link's check
    QVERIFY(proxy.isReady());
}

// The groups decide before sending whether the link would refuse a command;
// both must come to the same verdict, with the same message.
void TestInstValue::checkAgreesWithLink_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("accepted");

    // "3.9" becomes a single-precision value just above 3.9, which the link refuses, while 3.8
    // stays inside.
    QTest::newRow("decimal beyond single precision") << QByteArray("$CPM 1, 3.9") << false;
    QTest::newRow("decimal just inside") << QByteArray("$CPM 1, 3.8") << true;
    // 400.00001 becomes exactly 400 in single precision, so it falls inside the range.
    QTest::newRow("decimal rounds into range") << QByteArray("FINT 400.00001") << true;
    QTest::newRow("smallest rate") << QByteArray("FRRA 0.1") << true;
    QTest::newRow("rate below") << QByteArray("FRRA 0.0999") << false;
    // Lower-case mnemonics are accepted, and -20 is the lowest start.
    QTest::newRow("lowest start") << QByteArray("init -20") << true;
    QTest::newRow("start below") << QByteArray("INIT -20.5") << false;
    QTest::newRow("not a number") << QByteArray("FRRA fast") << false;
    QTest::newRow("comma in text") << QByteArray("BTCH A,B") << false;
    QTest::newRow("text with blanks") << QByteArray("name  lab   two ") << true;
    // A register value of 256 and a register index of 29 are both refused.
    QTest::newRow("register value") << QByteArray("$CRV 19, 256") << false;
    QTest::newRow("register index") << QByteArray("$CRV 29, 1") << false;
    QTest::newRow("indexed set, no value") << QByteArray("$CXT 0") << false;
    QTest::newRow("interval unchecked by the link") << QByteArray("CINT 500") << true;
    QTest::newRow("date below") << QByteArray("$OCD 699999") << false;
    QTest::newRow("set only") << QByteArray("$SCF") << true;
    // ACPT can only be queried, so setting it is refused.
    QTest::newRow("set of query only") << QByteArray("ACPT 1, 5") << false;
    QTest::newRow("query") << QByteArray("$CRV?19") << true;
    // $CYB takes no index, and $COI indices stop at 2, the highest the calibration read asks for.
    QTest::newRow("query with needless index") << QByteArray("$CYB?0") << false;
    QTest::newRow("query index out of range") << QByteArray("$COI?3") << false;
    QTest::newRow("query of set only") << QByteArray("$CPS?") << false;
    QTest::newRow("unknown") << QByteArray("XYZW 1") << false;
}

void TestInstValue::checkAgreesWithLink()
{
    QFETCH(QByteArray, command);
    QFETCH(bool, accepted);

    // An empty refusal text means accepted; accepts() must reach the same verdict.
    const QString refusal = CommandCheck::refusal(command);
    QCOMPARE(refusal.isEmpty(), accepted);
    QCOMPARE(CommandCheck::accepts(command), accepted);

    Simulator sim;
    MessageProxy proxy;
    QVERIFY(ReadyLink::connectReady(sim, proxy));
    QSignalSpy errors(&proxy, &Communication::error);
    // The link logs a refused command's refusal as a warning, which must match CommandCheck's text
    // exactly.
    if (!accepted)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(refusal));
    proxy.sendCommand(command);
    // A refused command never reaches the simulator and raises exactly one error; an accepted one
    // raises none.
    QCOMPARE(ReadyLink::received(sim, proxy).isEmpty(), !accepted);
    QCOMPARE(errors.count(), accepted ? 0 : 1);
}

void TestInstValue::readsGroups()
{
    Simulator sim;
    // Registers 44 and 1 read back as exposure 300, that is 1 × 256 + 44, the same split the
    // "exposure 100" row writes as 100 and 0.
    sim.setValue("$CRV", 19, "44");
    sim.setValue("$CRV", 20, "1");
    // The third measured calibration point below follows this value of 1.5.
    sim.setValue("$COI", 2, "1.5");
    MessageProxy proxy;
    Groups g(&proxy);
    QVERIFY(ReadyLink::connectReady(sim, proxy));

    // Without setup the simulator holds start 40, stop 50 and rate 1.
    float start = 0, stop = 0, rate = 0;
    QVERIFY(g.oven.getOvenSetting(start, stop, rate));
    QCOMPARE(start, 40.0f);
    QCOMPARE(stop, 50.0f);
    QCOMPARE(rate, 1.0f);

    int onset = 0, single = 0, clear = 0;
    QVERIFY(g.thresholds.getThresholds(onset, single, clear));
    QCOMPARE(onset, 10);
    QCOMPARE(single, 50);
    QCOMPARE(clear, 90);

    QByteArray chemical, batch, name;
    QString notes;
    QVERIFY(g.sample.setSample("water", "b-1", "after drying"));
    // The sample's sets and read-backs are drained first, so the group holds the upper-cased
    // values the simulator stored.
    QVERIFY(SimLink::drain(proxy));
    QVERIFY(g.sample.getSample(chemical, batch, notes));
    QCOMPARE(chemical, QByteArray("WATER"));
    QCOMPARE(batch, QByteArray("B-1"));
    QCOMPARE(notes, QString("after drying"));   // never sent, kept here
    QVERIFY(g.name.getName(name));
    QCOMPARE(name, sim.value("NAME"));

    int exposure = 0;
    QVERIFY(g.camera.exposure()->getExposure(exposure));
    QCOMPARE(exposure, 300);

    QRect window;
    QVERIFY(g.camera.imageSetting()->getImageWindow(window));
    // The simulator's default window of 160 × 96 at (80, 40).
    QCOMPARE(window, QRect(80, 40, 160, 96));

    QVector<QRect> rects;
    QVERIFY(g.camera.detectorSetting()->getDetectorRects(rects));
    // The detectors read back with the window offset taken off again, matching the areas the wire
    // rows send.
    QCOMPARE(rects, areas(20, 76, {{30, 50}, {70, 90}, {110, 130}}));

    sim.setValue("$CYT", "0");   // now sensor row 0, above the window
    QSignalSpy detectorRead(g.camera.detectorSetting(), &InstValue::valueAvailable);
    QVERIFY(g.camera.detectorSetting()->requestValue());
    // Waits for the new read to arrive, so the next call sees the changed top.
    QVERIFY(detectorRead.wait());
    QTest::ignoreMessage(QtDebugMsg, "DetectorSetting validation failed after getting");
    QVERIFY(!g.camera.detectorSetting()->getDetectorRects(rects));
    // A sensor row of 0 less the window top of 40 gives -40.
    QCOMPARE(rects.at(0).top(), -40);   // the rectangles are handed out all the same

    QCOMPARE(g.cal.getCalDate(), sim.value("$OCD").toUInt());
    QCOMPARE(g.cal.getCalExpiredDate(), sim.value("$OCE").toUInt());
    QCOMPARE(g.cal.getCalInterval(), 90u);
    QVector<float> nominal, measured;
    QVERIFY(g.cal.getCalPoints(nominal, measured));
    QCOMPARE(nominal, (QVector<float>{50, 150, 250}));
    QCOMPARE(measured, (QVector<float>{float(0.12f + 0.001), float(-0.05f + 0.001), 1.501f}));
}

void TestInstValue::completedReads_data()
{
    QTest::addColumn<GroupPick>("pick");
    QTest::addColumn<int>("firstChanges");   // a second, equal read changes nothing

    QTest::newRow("oven") << GroupPick([](Groups& g) -> InstValue* { return &g.oven; }) << 1;
    QTest::newRow("sample") << GroupPick([](Groups& g) -> InstValue* { return &g.sample; }) << 1;
    QTest::newRow("thresholds") << GroupPick([](Groups& g) -> InstValue* { return &g.thresholds; }) << 1;
    QTest::newRow("results never change") << GroupPick([](Groups& g) -> InstValue* { return &g.results; }) << 0;
    QTest::newRow("name") << GroupPick([](Groups& g) -> InstValue* { return &g.name; }) << 1;
    QTest::newRow("exposure") << GroupPick([](Groups& g) -> InstValue* { return g.camera.exposure(); }) << 1;
    QTest::newRow("window") << GroupPick([](Groups& g) -> InstValue* { return g.camera.imageSetting(); }) << 1;
    QTest::newRow("detectors") << GroupPick([](Groups& g) -> InstValue* { return g.camera.detectorSetting(); }) << 1;
    QTest::newRow("calibration") << GroupPick([](Groups& g) -> InstValue* { return &g.cal; }) << 1;
}

void TestInstValue::completedReads()
{
    QFETCH(GroupPick, pick);
    QFETCH(int, firstChanges);

    Simulator sim;
    MessageProxy proxy;
    Groups groups(&proxy);
    InstValue* group = pick(groups);
    group->unsubscribe();   // the camera subscribes its groups; the full status read must not reach them
    QVERIFY(ReadyLink::connectReady(sim, proxy));
    // Subscribing only once the link is ready means the group sees its own reads alone.
    group->subscribe();
    QSignalSpy available(group, &InstValue::valueAvailable);
    QSignalSpy changed(group, &InstValue::valueChanged);

    // The first read delivers once and reports a change only where a value differs from the
    // group's empty start; draining leaves no reply pending.
    QVERIFY(group->requestValue());
    QVERIFY(available.wait());
    QVERIFY(SimLink::drain(proxy));
    QCOMPARE(available.count(), 1);
    QCOMPARE(changed.count(), firstChanges);

    // A second read of unchanged values delivers again but reports no further change.
    QVERIFY(group->requestValue());
    QVERIFY(available.wait());
    QVERIFY(SimLink::drain(proxy));
    QCOMPARE(available.count(), 2);
    QCOMPARE(changed.count(), firstChanges);
}

void TestInstValue::setThenReadReportsChange()
{
    Simulator sim;
    MessageProxy proxy;
    Groups g(&proxy);
    // Subscribed before connecting, unlike completedReads, so the status read on connect also
    // reaches both groups.
    g.oven.subscribe();
    g.cal.subscribe();
    QVERIFY(ReadyLink::connectReady(sim, proxy));
    QSignalSpy ovenChanged(&g.oven, &InstValue::valueChanged);
    QSignalSpy calChanged(&g.cal, &InstValue::valueChanged);

    // The link's read-back of the rate completes the group.
    QVERIFY(g.oven.setOvenSetting(41, 55.5f, 2));
    QVERIFY(ovenChanged.wait());
    float start = 0, stop = 0, rate = 0;
    QVERIFY(g.oven.getOvenSetting(start, stop, rate));
    QCOMPARE(start, 41.0f);
    QCOMPARE(stop, 55.5f);
    QCOMPARE(rate, 2.0f);

    // The status read reaches "$COI" 2 before it asks for "$CPN", so the
    // group's own first read may still report a change; an equal read after
    // it emits valueAvailable only, a changed point valueChanged.
    QSignalSpy calAvailable(&g.cal, &InstValue::valueAvailable);
    QVERIFY(g.cal.requestValue());
    QVERIFY(calAvailable.wait());
    // Changes seen up to the group's own first read are dropped; only the two reads below count.
    calChanged.clear();
    QVERIFY(g.cal.requestValue());
    QVERIFY(calAvailable.wait());
    QCOMPARE(calChanged.count(), 0);
    // Changing one measured point makes the next read report a change.
    sim.setValue("$COI", 1, "0.75");
    QVERIFY(g.cal.requestValue());
    QVERIFY(calChanged.wait());
    // Three requests, three deliveries.
    QCOMPARE(calAvailable.count(), 3);
}

void TestInstValue::countedSubscription()
{
    Simulator sim;
    MessageProxy proxy;
    Groups g(&proxy);
    QVERIFY(ReadyLink::connectReady(sim, proxy));
    QSignalSpy available(&g.name, &InstValue::valueAvailable);

    // Two subscriptions are counted, yet the value is delivered only once per read.
    g.name.subscribe();
    g.name.subscribe();
    QCOMPARE(g.name.subscriberCount(), 2);
    QVERIFY(g.name.requestValue());
    QVERIFY(SimLink::drain(proxy));
    QCOMPARE(available.count(), 1);   // connected once, delivered once

    // Another group's completing reply is not this group's.
    QVERIFY(g.sample.requestValue());
    QVERIFY(SimLink::drain(proxy));
    QCOMPARE(available.count(), 1);

    // One subscription remains, so reads are still delivered.
    g.name.unsubscribe();
    QVERIFY(g.name.requestValue());
    QVERIFY(SimLink::drain(proxy));
    QCOMPARE(available.count(), 2);

    // A third unsubscribe after two subscribes leaves the count at 0 rather than below it.
    g.name.unsubscribe();
    g.name.unsubscribe();
    QCOMPARE(g.name.subscriberCount(), 0);
    // With no subscriber a read is sent but nothing is delivered.
    QVERIFY(g.name.requestValue());
    QVERIFY(SimLink::drain(proxy));
    QCOMPARE(available.count(), 2);
}

void TestInstValue::notReady()
{
    Simulator sim;
    MessageProxy proxy;
    Groups g(&proxy);
    QVERIFY(ReadyLink::connectReady(sim, proxy));
    // Disconnecting makes the link not ready, so every call below must refuse.
    proxy.disconnectFromInstrument();

    float f = 0;
    int i = 0;
    QByteArray bytes;
    QString text;
    QRect window;
    // Filled beforehand to show that a refused getDetectorRects leaves the vector untouched.
    QVector<QRect> rects{QRect(1, 2, 3, 4)};
    QVector<float> points;
    QVERIFY(!g.oven.requestValue());
    QVERIFY(!g.oven.getOvenSetting(f, f, f));
    QVERIFY(!g.oven.setOvenSetting(40, 50, 1));
    QVERIFY(!g.sample.getSample(bytes, bytes, text));
    QVERIFY(!g.sample.setSample("A", "B", "notes"));
    QVERIFY(!g.thresholds.getThresholds(i, i, i));
    QVERIFY(!g.thresholds.setThresholds(1, 2, 3));
    QVERIFY(!g.results.requestValue());
    QVERIFY(!g.name.getName(bytes));
    QVERIFY(!g.name.setName("X"));
    QVERIFY(!g.camera.exposure()->getExposure(i));
    QVERIFY(!g.camera.exposure()->setExposure(50));
    QVERIFY(!g.camera.imageSetting()->getImageWindow(window));
    QVERIFY(!g.camera.imageSetting()->setImageWindow(QRect(0, 0, 100, 100)));
    QVERIFY(!g.camera.detectorSetting()->getDetectorRects(rects));
    QCOMPARE(rects, QVector<QRect>{QRect(1, 2, 3, 4)});
    QVERIFY(!g.camera.detectorSetting()->setDetectorRects(areas(20, 76, {{30, 50}, {70, 90}, {110, 130}}), false));
    // The calibration getters return 0 instead of a flag when the link is not ready.
    QCOMPARE(g.cal.getCalDate(), 0u);
    QCOMPARE(g.cal.getCalExpiredDate(), 0u);
    QCOMPARE(g.cal.getCalInterval(), 0u);
    QVERIFY(!g.cal.getCalPoints(points, points));
    QVERIFY(!g.cal.setCalDate(740000));
    QVERIFY(!g.cal.setCalInterval(30));
    QVERIFY(!g.cal.setCalPoints({1, 2, 3}));

    // Nothing was kept for later: the next connection sees only its own
    // status read, and the notes of the refused sample were not taken.
    sim.clearObservations();
    QSignalSpy full(&proxy, &MessageProxy::fullStatusAvailable);
    QVERIFY(SimLink::connectSerial(sim, proxy));
    // The reconnect's full status read must complete within 10 seconds.
    QVERIFY(full.wait(10000));
    QVERIFY(SimLink::drain(proxy));
    // The only set commands the status read itself sends.
    const QByteArrayList statusSets{"$DIA1", "MENU0", "$DIA0"};
    for (const QByteArray& line : sim.receivedCommands()) {
        if (!line.contains('?') && !statusSets.contains(line))
            QFAIL(qPrintable("set after reconnecting: " + QString::fromLatin1(line)));
    }
    QVERIFY(g.sample.getSample(bytes, bytes, text));
    // Empty, so the refused setSample did not store its "notes" either.
    QVERIFY(text.isEmpty());
}

QTEST_GUILESS_MAIN(TestInstValue)
#include "tst_instvalue.moc"
