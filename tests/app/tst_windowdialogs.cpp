// The main window's instrument settings commands, and the instrument's
// calibration set back from a stored record, against the simulator.
#include "dialogtestsupport.h"
#include "eventwait.h"
#include "windowtestsupport.h"

#include "helpeventfilter.h"
#include "helpmapper.h"
#include "ovencal.h"
#include "parameters.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A record of a camera window 200 x 120 at (100, 60) with three areas in it,
// exposure 45, and an oven calibration.
Parameters storedRecord()
{
    Parameters p;
    p.exposure = 45;
    p.windowLeft = 100;
    p.windowTop = 60;
    p.windowWidth = 200;
    p.windowHeight = 120;
    p.detectorTop = 20;
    p.detectorBottom = 80;
    // The areas lie apart: area 0 ends at 50 and area 1 starts at 90. The touching case below
    // moves area 1's left edge to 50.
    p.detectorLeft0 = 30;
    p.detectorRight0 = 50;
    p.detectorLeft1 = 90;
    p.detectorRight1 = 110;
    p.detectorLeft2 = 150;
    p.detectorRight2 = 170;
    // Three oven correction points. The out-of-range case raises point 1 to 4.0.
    p.userOvenCal[0] = 1.0f;
    p.userOvenCal[1] = -0.5f;
    p.userOvenCal[2] = 0.25f;
    p.ovenCalDate = 739000;
    return p;
}

} // namespace

class TestWindowDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commandsOpenDialogs_data();
    void commandsOpenDialogs();
    void calibrationFromRecord();

private:
    // Holds the redirected user store for the whole run. initTestCase stops the run when the
    // folder could not be made.
    QTemporaryDir work;
    std::unique_ptr<ModalHelper> modals;
    std::unique_ptr<MainWindow> window;
};

void TestWindowDialogs::initTestCase()
{
    QVERIFY(work.isValid());
    redirectUserStore(work);
}

void TestWindowDialogs::init()
{
    // Each test starts from an empty store, so settings saved by one test's window don't reach the
    // next one's.
    userStore()->clear();
    modals = std::make_unique<ModalHelper>();
    window = makeStandAloneWindow(*modals);
    // Forgets the start-up dialog that makeStandAloneWindow rejected, so dialogClasses later lists
    // only the dialog a command opens.
    modals->clear();
}

void TestWindowDialogs::cleanup()
{
    // The window goes first, while the helper it was made with still exists.
    window.reset();
    modals.reset();
}

// Each row gives the action's object name, the class of the dialog it must open, and the help
// identifier that F1 must send from that dialog.
void TestWindowDialogs::commandsOpenDialogs_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("helpId");
    QTest::newRow("Sample Info") << "actionSetupSample" << "SampleSettingDialog" << "SampleInfoDialog";
    QTest::newRow("Oven") << "actionSetupOven" << "OvenSettingDialog" << "OvenSettingDialog";
    QTest::newRow("Thresholds") << "actionThresholds" << "ThresholdSettingDialog" << "ThresholdDialog";
    QTest::newRow("System Name") << "actionSystemName" << "SystemNameSettingDialog" << "SystemNameDialog";
    QTest::newRow("Auto Align") << "actionAutoAlign" << "CameraAutoAlignDialog" << "AutoCameraAlignDialog";
    QTest::newRow("Exposure") << "actionExposure" << "ExposureDialog" << "ExposureDialog";
    QTest::newRow("Image Offset") << "actionImgeOffset" << "ImageSettingDialog" << "ImageSettingDialog";
    QTest::newRow("Detector Offset") << "actionDetectorOffset" << "DetectorSettingDialog" << "DetectorSettingDialog";
    QTest::newRow("Calibrate Temperature") << "actionCalibrateThermometer" << "OvenCalDialog"
                                           << "CalibrateTemperatureDialog";
}

void TestWindowDialogs::commandsOpenDialogs()
{
    QFETCH(QString, action);
    QFETCH(QString, dialog);
    QFETCH(QString, helpId);
    // A help mapper is made only when none exists yet, so later rows reuse the first one.
    if (!HelpMapper::assistant())
        new HelpMapper(window.get(), qApp, HelpMapper::mainProgramCollection());
    QString parentClass;
    QVariantList helpAsked;
    // Runs on the next modal dialog while trigger below is still inside it. It records the
    // dialog's parent and F1 request, then rejects the dialog so trigger returns.
    modals->onNext([&](QDialog* shown) {
        parentClass = QString::fromLatin1(shown->parent()->metaObject()->className());
        // F1 names the dialog's help page (the viewer itself is not started here).
        auto* filter = shown->findChild<HelpEventFilter*>(QString(), Qt::FindDirectChildrenOnly);
        if (filter) {
            // Cut from the assistant so that F1 only emits helpIdKeyPressed to the spy.
            filter->disconnect(HelpMapper::assistant());
            QSignalSpy asked(filter, &HelpEventFilter::helpIdKeyPressed);
            QTest::keyClick(shown, Qt::Key_F1);
            // Takes the first emission's arguments. With no filter, or no signal, helpAsked stays
            // empty and the last comparison fails.
            if (!asked.isEmpty())
                helpAsked = asked.first();
        }
        shown->reject();
    });
    QAction* command = actionNamed(window.get(), action);
    QVERIFY(command);
    command->trigger();
    // Exactly one dialog, of the row's class, must have been shown.
    QCOMPARE(modals->dialogClasses(), QStringList{dialog});
    QCOMPARE(parentClass, QStringLiteral("MainWindow"));
    QCOMPARE(helpAsked, QVariantList{helpId});
}

// Invalid records are refused before anything is sent; a valid camera record
// goes out in its timed steps, an oven record at once; an oven record whose
// correction lies beyond what the instrument takes sends nothing.
void TestWindowDialogs::calibrationFromRecord()
{
    Simulator sim;
    Kalvetor* const device = window->device();
    // 24 * 3600 * 1000 ms is one day.
    device->setIntervalsForTesting(24 * 3600 * 1000, 1);
    // Connects, runs the timers due within 100 ms and drains the link. The observations are then
    // cleared, so later checks see only what the calibration calls send to a polling device.
    QVERIFY(ReadyLink::connectReady(sim, *device->link()));
    QVERIFY(handleTimersDueWithin(100));
    QVERIFY(SimLink::drain(*device->link()));
    sim.clearObservations();
    QVERIFY(device->isPolling());

    Parameters noWindow = storedRecord();
    noWindow.windowLeft = 0;
    Parameters touching = storedRecord();
    touching.detectorLeft1 = 50;
    Parameters beyondRange = storedRecord();
    beyondRange.userOvenCal[1] = 4.0f;
    // Each one is refused: no window (left at 0), area 1 starting where area 0 ends (50), and an
    // oven point of 4.0.
    QVERIFY(!window->calibrateCameraFromParameters(noWindow));
    QVERIFY(!window->calibrateCameraFromParameters(touching));
    QVERIFY(!window->calibrateOvenFromParameters(beyondRange));
    QVERIFY(noOverrideCursor());
    // Nothing reached the simulator and polling went on, so each refusal happens before any
    // command.
    QCOMPARE(ReadyLink::received(sim, *device->link()).size(), 0);
    QVERIFY(device->isPolling());
    sim.clearObservations();

    QElapsedTimer clock;
    QList<QPair<QByteArray, qint64>> arrivals;
    // Stamps each line the simulator receives with the milliseconds since clock started.
    connect(&sim, &Simulator::lineReceived, this,
            [&](const QByteArray& line) { arrivals.append({line, clock.elapsed()}); });
    // Gives the time of the line's first arrival, or -1 when it never came; -1 fails every >=
    // check below.
    const auto firstArrival = [&](const QByteArray& line) -> qint64 {
        for (const auto& arrival : arrivals) {
            if (arrival.first == line)
                return arrival.second;
        }
        return -1;
    };
    Parameters record = storedRecord();
    clock.start();
    QVERIFY(window->calibrateCameraFromParameters(record));
    // While the camera steps run, the busy cursor shows and polling stops.
    QVERIFY(QApplication::overrideCursor());
    QVERIFY(!device->isPolling());
    // The oven record is accepted while the camera run is still going.
    QVERIFY(window->calibrateOvenFromParameters(record));
    // Waits past the 7 s end for the busy cursor to go; polling must then be back.
    QTRY_VERIFY_WITH_TIMEOUT(noOverrideCursor(), 9000);
    const qint64 doneAt = clock.elapsed();
    QVERIFY(device->isPolling());

    // The exposure at once; the window at 500 ms; the areas in it, kept in
    // flash, at 3 s; the re-read at 5 s; done at 7 s.
    const QByteArrayList sent = ReadyLink::received(sim, *device->link());
    QVERIFY(firstArrival("$CRV 19, 45") >= 0 && firstArrival("$CRV 19, 45") < 500);
    QVERIFY(firstArrival("$CRV 10, 17") >= 500);
    // Each write is followed by its read-back, in this order.
    QVERIFY(holdsInOrder(sent, {"$CRV 10, 17", "$CRV?10", "$CRV 11, 32", "$CRV?11", "$CRV 12, 46", "$CRV?12",
                                "$CRV 13, 81", "$CRV?13"}));
    QVERIFY(firstArrival("$CXT 0, 130") >= 3000);
    // Each area bound is the record's value plus the window's offset. For example left 30 + 100 =
    // 130, right 170 + 100 = 270, top 20 + 60 = 80 and bottom 80 + 60 = 140.
    QVERIFY(holdsInOrder(sent, {"$CXT 0, 130", "$CXT?0", "$CXB 0, 150", "$CXB?0", "$CXT 1, 190", "$CXT?1",
                                "$CXB 1, 210", "$CXB?1", "$CXT 2, 250", "$CXT?2", "$CXB 2, 270", "$CXB?2",
                                "$CYT 80", "$CYT?", "$CYB 140", "$CYB?", "$SCF"}));
    QVERIFY(firstArrival("$CCD?") >= 5000);
    // $CCD? is sent exactly twice in the whole run.
    QCOMPARE(sent.count("$CCD?"), 2);
    QVERIFY(doneAt >= 7000);

    // The oven: each point's stored offset less the one in force (as read,
    // 0.001 above the instrument's), then the record's dates.
    const QByteArray expiry = QByteArray::number(739000 + device->ovenCal()->getCalInterval());
    // The three offsets and $CPS share one $DIA1 … $DIA0 pair. The date and the expiry each get a
    // pair of their own.
    QVERIFY(holdsInOrder(sent, {"$DIA1", "$CPM 0, 0.879", "$CPM?0", "$CPM 1, -0.451", "$CPM?1", "$CPM 2, -0.051",
                                "$CPM?2", "$CPS", "$DIA0", "$DIA1", "$OCD 739000", "$OCD?", "$DIA0", "$DIA1",
                                "$OCE " + expiry, "$OCE?", "$DIA0"}));
    // Its re-read at 2 s.
    QVERIFY(firstArrival("$COI?0") >= 2000);
}

QTEST_MAIN(TestWindowDialogs)
#include "tst_windowdialogs.moc"
