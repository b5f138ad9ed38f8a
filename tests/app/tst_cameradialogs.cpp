// The camera settings dialogs against the simulated instrument: the dial,
// Preview and Cancel, OK with its re-read and record, the detector checks
// and the detector lines.
#include "dialogtestsupport.h"
#include "widgetlookup.h"
#include "windowtestsupport.h"

#include "camera.h"
#include "detectorsettingdialog.h"
#include "exposure.h"
#include "exposuredialog.h"
#include "imagesetting.h"
#include "imagesettingdialog.h"

#include <QDial>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using DialogMaker = std::function<QDialog*(Camera*)>;
using FormChange = std::function<void(QDialog*)>;

void setSpin(QDialog* dialog, const char* name, int value)
{
    childNamed<QSpinBox>(dialog, name)->setValue(value);
}

void click(QDialog* dialog, QDialogButtonBox::StandardButton which)
{
    childNamed<QDialogButtonBox>(dialog, "buttonBox")->button(which)->click();
}

// The set commands of the last diagnosis group in the lines.
QByteArrayList lastGroup(const QByteArrayList& sent)
{
    const int start = sent.lastIndexOf("$DIA1");
    return start < 0 ? QByteArrayList() : sent.mid(start + 1, sent.size() - start - 2);
}

// The simulator's camera as it starts: a 160 x 96 window at (80, 40),
// exposure 60, three detector areas side by side.
void setCameraDefaults(Simulator& sim)
{
    const QPair<int, int> registers[] = {{10, 12}, {11, 27}, {12, 35}, {13, 66}, {19, 60}, {20, 0}};
    for (const auto& r : registers)
        sim.setValue("$CRV", r.first, QByteArray::number(r.second));
    const char* const lefts[] = {"110", "150", "190"};
    const char* const rights[] = {"130", "170", "210"};
    for (int i = 0; i < 3; ++i) {
        sim.setValue("$CXT", i, lefts[i]);
        sim.setValue("$CXB", i, rights[i]);
    }
    sim.setValue("$CYT", "60");
    sim.setValue("$CYB", "116");
}

const QByteArrayList DefaultDetectorGroup = {"$CXT 0, 110", "$CXB 0, 130", "$CXT 1, 150", "$CXB 1, 170",
                                             "$CXT 2, 190", "$CXB 2, 210", "$CYT 60", "$CYB 116"};

} // namespace

Q_DECLARE_METATYPE(DialogMaker)
Q_DECLARE_METATYPE(FormChange)

class TestCameraDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void dial_data();
    void dial();
    void previewsThenCancel_data();
    void previewsThenCancel();
    void cancelBeforeFirstAnswer();
    void okWritesRereadsAndRecords();
    void invalidDetectorAreas();
    void detectorLines_data();
    void detectorLines();

private:
    QTemporaryDir work;
    DialogRig rig;
};

void TestCameraDialogs::initTestCase()
{
    QVERIFY(work.isValid());
    redirectUserStore(work);
    QVERIFY(rig.connect());
}

void TestCameraDialogs::init()
{
    setCameraDefaults(rig.sim);
    // The detector areas are read relative to the window the link holds.
    rig.device.camera()->imageSetting()->requestValue();
    QVERIFY(answered(rig));
    rig.lines();
}

// Dial positions in order, the spin box starting at 50: within 15 units of
// the registered position nothing happens; a step moves it to the dial.
void TestCameraDialogs::dial_data()
{
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<int>("expected");
    QTest::newRow("within 15") << QList<int>{5, 10, 15} << 50;
    QTest::newRow("16 forward") << QList<int>{16} << 51;
    QTest::newRow("re-registered at 16") << QList<int>{16, 31} << 51;
    QTest::newRow("two notches") << QList<int>{16, 32} << 52;
    QTest::newRow("16 back") << QList<int>{20, 4} << 50;
    QTest::newRow("15 back") << QList<int>{20, 5} << 51;
    QTest::newRow("down to 48") << QList<int>{99, 80, 60, 40} << 48;
}

void TestCameraDialogs::dial()
{
    QFETCH(QList<int>, positions);
    QFETCH(int, expected);
    Kalvetor unconnected;
    ExposureDialog dialog(unconnected.camera());
    setSpin(&dialog, "exposureSpinBox", 50);
    auto* dial = childNamed<QDial>(&dialog, "exposureDial");
    for (int position : positions)
        dial->setValue(position);
    QCOMPARE(childNamed<QSpinBox>(&dialog, "exposureSpinBox")->value(), expected);
}

// Previews write without closing; Cancel writes back what the instrument
// had when the dialog was first filled, also after a later refresh.
void TestCameraDialogs::previewsThenCancel_data()
{
    QTest::addColumn<DialogMaker>("make");
    QTest::addColumn<QList<FormChange>>("previews");
    QTest::addColumn<QByteArrayList>("firstPreview");
    QTest::addColumn<QByteArrayList>("restored");

    QTest::newRow("exposure")
        << DialogMaker([](Camera* c) { return new ExposureDialog(c); })
        << QList<FormChange>{[](QDialog* d) { setSpin(d, "exposureSpinBox", 70); },
                             [](QDialog* d) { setSpin(d, "exposureSpinBox", 75); },
                             [](QDialog* d) { setSpin(d, "exposureSpinBox", 80); }}
        << QByteArrayList{"$CRV 19, 70", "$CRV 20, 0"} << QByteArrayList{"$CRV 19, 60", "$CRV 20, 0"};
    QTest::newRow("image window")
        << DialogMaker([](Camera* c) { return new ImageSettingDialog(c); })
        << QList<FormChange>{[](QDialog* d) { setSpin(d, "xOffsetSpinBox", 100); },
                             [](QDialog* d) { setSpin(d, "widthSpinBox", 120); }}
        << QByteArrayList{"$CRV 10, 12", "$CRV 11, 32", "$CRV 12, 35", "$CRV 13, 71"}
        << QByteArrayList{"$CRV 10, 12", "$CRV 11, 27", "$CRV 12, 35", "$CRV 13, 66"};
    QTest::newRow("detector areas")
        << DialogMaker([](Camera* c) { return new DetectorSettingDialog(c); })
        << QList<FormChange>{[](QDialog* d) { setSpin(d, "centerLeftSpinBox", 60); },
                             [](QDialog* d) { setSpin(d, "topSpinBox", 10); }}
        << QByteArrayList{"$CXT 0, 110", "$CXB 0, 130", "$CXT 1, 140", "$CXB 1, 170",
                          "$CXT 2, 190", "$CXB 2, 210", "$CYT 60", "$CYB 116"}
        << DefaultDetectorGroup;
}

void TestCameraDialogs::previewsThenCancel()
{
    QFETCH(DialogMaker, make);
    QFETCH(QList<FormChange>, previews);
    QFETCH(QByteArrayList, firstPreview);
    QFETCH(QByteArrayList, restored);

    std::unique_ptr<QDialog> dialog(make(rig.device.camera()));
    QVERIFY(answered(rig));
    rig.lines();
    for (const FormChange& change : previews) {
        change(dialog.get());
        click(dialog.get(), QDialogButtonBox::Apply);
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        if (&change == &previews.first())
            QCOMPARE(lastGroup(rig.sent()), firstPreview);
    }
    // A later report refreshes the form but not the starting value.
    rig.sim.setValue("$CRV", 19, "33");
    rig.device.camera()->exposure()->requestValue();
    QVERIFY(answered(rig));
    rig.lines();

    click(dialog.get(), QDialogButtonBox::Cancel);
    QCOMPARE(lastGroup(rig.sent()), restored);
}

void TestCameraDialogs::cancelBeforeFirstAnswer()
{
    Camera* const camera = rig.device.camera();
    const QList<QDialog*> dialogs = {new ExposureDialog(camera), new ImageSettingDialog(camera),
                                     new DetectorSettingDialog(camera)};
    for (QDialog* dialog : dialogs) {
        dialog->reject();
        delete dialog;
    }
    QCOMPARE(rig.sent(), QByteArrayList({"$DIA1", "$DIA0", "$DIA1", "$DIA0", "$DIA1", "$DIA0"}));
}

// The three dialogs written at once, so their fixed wait is paid once: each
// closes 2 s after OK, once the instrument has been re-read, and records the
// calibration once; Cancel, Escape and the close button change nothing
// meanwhile; a dialog destroyed during its wait leaves no wait cursor.
void TestCameraDialogs::okWritesRereadsAndRecords()
{
    Camera* const camera = rig.device.camera();
    ExposureDialog exposure(camera);
    ImageSettingDialog image(camera);
    DetectorSettingDialog detector(camera);
    auto* destroyed = new ExposureDialog(camera);
    const QList<QDialog*> dialogs = {&detector, &image, &exposure};
    for (QDialog* dialog : dialogs)
        dialog->show();
    QVERIFY(answered(rig));
    rig.lines();

    setSpin(&exposure, "exposureSpinBox", 42);
    setSpin(destroyed, "exposureSpinBox", 42);
    setSpin(&image, "xOffsetSpinBox", 0);
    setSpin(&image, "widthSpinBox", 8);
    setSpin(&detector, "rightRightSpinBox", 135);

    int rereadsAtRecord = -1;
    QSignalSpy recorded(camera, &Camera::cameraCalibrated);
    connect(camera, &Camera::cameraCalibrated, this, [&] {
        if (rereadsAtRecord < 0)
            rereadsAtRecord = rig.sim.receivedCommands().count("$CCD?");
    });
    QElapsedTimer clock;
    clock.start();
    for (QDialog* dialog : dialogs)
        click(dialog, QDialogButtonBox::Ok);
    click(destroyed, QDialogButtonBox::Ok);
    QVERIFY(QApplication::overrideCursor());
    delete destroyed;

    QVERIFY(handleTimersDueWithin(500));
    for (QDialog* dialog : dialogs) {
        click(dialog, QDialogButtonBox::Cancel);
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->close();
        QVERIFY(dialog->isVisible());
    }

    QTRY_COMPARE_WITH_TIMEOUT(recorded.count(), 3, 5000);
    QVERIFY(clock.elapsed() >= 2000);
    QCOMPARE(rereadsAtRecord, 3);
    for (QDialog* dialog : dialogs) {
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }
    QVERIFY(noOverrideCursor());
    // No further record: the replies still on their way are in.
    QVERIFY(answered(rig));
    QVERIFY(handleQueuedEvents());
    QCOMPARE(recorded.count(), 3);

    const QByteArrayList sent = rig.sent();
    QCOMPARE(startingWith(sent, "$CRV 19"), QByteArrayList({"$CRV 19, 42", "$CRV 19, 42"}));
    QVERIFY2(sent.contains("$SCF"), sent.join(" | ").constData());
    // The narrowest window at the left edge reads back as it was written.
    QRect window;
    QVERIFY(camera->imageSetting()->getImageWindow(window));
    QCOMPARE(window.left(), 0);
    QCOMPARE(window.width(), 8);
    int exposureValue = 0;
    QVERIFY(camera->exposure()->getExposure(exposureValue));
    QCOMPARE(exposureValue, 42);
}

void TestCameraDialogs::invalidDetectorAreas()
{
    ModalHelper modals;
    DetectorSettingDialog detector(rig.device.camera());
    QVERIFY(answered(rig));
    rig.lines();

    // Left's right edge on Center's left edge.
    setSpin(&detector, "centerLeftSpinBox", 50);
    click(&detector, QDialogButtonBox::Apply);
    QVERIFY(modals.waitForBoxes(0));
    detector.accept();
    QVERIFY(modals.waitForBoxes(1));
    for (const ModalHelper::Box& box : modals.boxes()) {
        QCOMPARE(box.title, QStringLiteral("Error"));
        QCOMPARE(box.text, QStringLiteral("Invalid detector settings."));
    }
    QCOMPARE(detector.result(), int(QDialog::Rejected));
    QVERIFY(noOverrideCursor());
    QVERIFY(rig.sent().isEmpty());

    // Areas from the instrument that touch are still shown, after a warning.
    modals.clear();
    rig.sim.setValue("$CXT", 1, "130");
    DetectorSettingDialog fromInstrument(rig.device.camera());
    QVERIFY(answered(rig));
    QVERIFY(modals.waitForBoxes(0));
    QCOMPARE(modals.lastBox().text, QStringLiteral("Invalid detector settings from the instrument."));
    QCOMPARE(childNamed<QSpinBox>(&fromInstrument, "centerLeftSpinBox")->value(), 50);
}

void TestCameraDialogs::detectorLines_data()
{
    QTest::addColumn<bool>("shownBefore");
    QTest::newRow("hidden") << false;
    QTest::newRow("shown") << true;
}

void TestCameraDialogs::detectorLines()
{
    QFETCH(bool, shownBefore);
    ModalHelper modals;
    auto window = makeStandAloneWindow(modals);
    if (shownBefore)
        window->showDetectorLines();
    QAction* action = actionNamed(window.get(), QStringLiteral("actionShowDetectorLines"));
    {
        DetectorSettingDialog dialog(window->device()->camera(), window.get());
        QVERIFY(window->areDetectorLinesShown());
        QCOMPARE(action->text(), QStringLiteral("Hide Detector Lines"));
        dialog.reject();
    }
    QCOMPARE(window->areDetectorLinesShown(), shownBefore);
    QCOMPARE(action->text(), shownBefore ? QStringLiteral("Hide Detector Lines") : QStringLiteral("Show Detector Lines"));
}

QTEST_MAIN(TestCameraDialogs)
#include "tst_cameradialogs.moc"
