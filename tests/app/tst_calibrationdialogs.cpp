// The oven temperature calibration and camera auto-alignment dialogs and the
// instrument clock check against the simulated instrument: the form, what OK
// writes and when, the clock resync, and the waits that cannot be cancelled.
#include "dialogtestsupport.h"
#include "widgetlookup.h"
#include "modalhelper.h"

#include "camera.h"
#include "cameraautoaligndialog.h"
#include "instrumentclock.h"
#include "korvalindb.h"
#include "ovencaldialog.h"
#include "parameters.h"
#include "settings.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

namespace {

// QDialogButtonBox::button gives nullptr when the box lacks that standard button.
QPushButton* button(QDialog* dialog, QDialogButtonBox::StandardButton which)
{
    return childNamed<QDialogButtonBox>(dialog, "buttonBox")->button(which);
}

// Cancel, Escape and the close button, none of which may end the dialog now.
bool refusesToClose(QDialog* dialog)
{
    // Three ways of closing, tried in turn; true only if the dialog is still visible after all of
    // them.
    button(dialog, QDialogButtonBox::Cancel)->click();
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->close();
    return dialog->isVisible();
}

QByteArray dayNumber(const QDate& date)
{
    // The day number as Korvalindb counts days, in the decimal text the simulator values take.
    return QByteArray::number(Korvalindb::fromQDate(date));
}

} // namespace

class TestCalibrationDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void clockCheck_data();
    void clockCheck();
    void ovenCalForm();
    void noCorrectionWritesNothing();
    void ovenCalWrites();
    void alignmentsAndResync();

private:
    // One simulated instrument and device connection shared by all tests; init resets the values
    // they read.
    DialogRig rig;
};

void TestCalibrationDialogs::initTestCase()
{
    QVERIFY(rig.connect());
}

void TestCalibrationDialogs::init()
{
    // $OCD and $OCE are set as day numbers; ovenCalWrites shows a new $OCE written as a start day
    // plus the interval in days, the value CINT holds.
    rig.sim.setValue("CINT", "182");
    rig.sim.setValue("$OCD", dayNumber(QDate(2026, 2, 1)));
    rig.sim.setValue("$OCE", dayNumber(QDate(2026, 8, 1)));
    // The instrument's clock from the computer's (the host's without a window).
    rig.device.setInstrumentDateTime();
    // Lets the date command go out before the test starts.
    QVERIFY(handleTimersDueWithin(100));
    // Takes the lines received so far, so setup traffic stays out of each test's checks.
    rig.lines();
}

// Seconds from the host's clock to the instrument's.
void TestCalibrationDialogs::clockCheck_data()
{
    // The limit is 300 s either way: at 300 nothing happens, at 301 the clock is resynced.
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("resync");
    QTest::newRow("300 s ahead") << 300 << false;
    QTest::newRow("300 s behind") << -300 << false;
    QTest::newRow("301 s ahead") << 301 << true;
    QTest::newRow("301 s behind") << -301 << true;
}

void TestCalibrationDialogs::clockCheck()
{
    QFETCH(int, offset);
    QFETCH(bool, resync);
    ModalHelper modals;
    rig.device.requestDateTime();
    // Waits for the instrument's answer before its time is read back.
    QVERIFY(answered(rig));
    rig.lines();
    Parameters instrument;
    rig.device.fillParameters(instrument, false);
    // acquisitionTime then holds the instrument's own date and time.
    instrument.updateDateTime();
    QVERIFY(instrument.acquisitionTime.isValid());

    // The host time passed is the instrument's minus the offset, so a positive offset has the
    // instrument ahead; the call returns whether it resynced.
    QCOMPARE(checkInstrumentClock(&rig.device, instrument.acquisitionTime.addSecs(-offset), nullptr), resync);
    QCOMPARE(modals.boxes().size(), resync ? 1 : 0);
    const QByteArrayList sent = rig.sent();
    if (resync) {
        QCOMPARE(modals.lastBox().title, QStringLiteral("Time Changed"));
        QCOMPARE(modals.lastBox().text,
                 QStringLiteral("The instrument time has been changed since connected. "
                                "It's now synced to the host time."));
        // A resync sends the DATE command first; without one nothing goes out at all.
        QVERIFY(!sent.isEmpty() && sent.first().startsWith("DATE "));
    } else {
        QVERIFY(sent.isEmpty());
    }
}

void TestCalibrationDialogs::ovenCalForm()
{
    // Before 2000-01-01 there are no day numbers.
    rig.sim.setValue("$OCE", "720000");
    OvenCalDialog dialog(&rig.device);
    QPushButton* const ok = button(&dialog, QDialogButtonBox::Ok);
    // OK stays disabled until the instrument has answered the dialog's reads.
    QVERIFY(!ok->isEnabled());
    QVERIFY(answered(rig));
    QVERIFY(ok->isEnabled());

    // Measuring points and offsets exactly as the labels show them, padding and sign included.
    const QStringList expected = {"     50.0 °C   ", "   150.0 °C   ", "   250.0 °C   ",
                                  " 0.1 °C   ",      "-0.0 °C   ",     " 0.3 °C   "};
    const char* const labels[] = {"lowMPLabel", "middleMPLabel", "highMPLabel",
                                  "lowOffsetLabel", "middleOffsetLabel", "highOffsetLabel"};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(childNamed<QLabel>(&dialog, labels[i])->text(), expected.at(i));
    const QString firstDay = Settings::formatDate(QDate(2000, 1, 1), QLocale::LongFormat);
    QVERIFY(firstDay.contains(QStringLiteral("2000")));
    // With $OCE below the day-number range the date label shows the first day, in the long format
    // Settings::formatDate gives.
    QCOMPARE(childNamed<QLabel>(&dialog, "calDate")->text(), firstDay);
    QCOMPARE(childNamed<QDoubleSpinBox>(&dialog, "lowCorrectionDSB")->suffix(), QStringLiteral(" °C   "));

    auto* interval = childNamed<QSpinBox>(&dialog, "calIntSpinBox");
    auto* edit = childNamed<QToolButton>(&dialog, "calIntEditButton");
    QCOMPARE(interval->value(), 182);
    // The interval is locked until the edit button is clicked, and locks again on a second click.
    QVERIFY(!interval->isEnabled());
    edit->click();
    QVERIFY(interval->isEnabled());
    edit->click();
    QVERIFY(!interval->isEnabled());
}

// No correction and the same interval: OK closes right after the clock
// check, and no calibration command goes out.
void TestCalibrationDialogs::noCorrectionWritesNothing()
{
    QSignalSpy calibrated(&rig.device, &Kalvetor::ovenCalibrated);
    OvenCalDialog dialog(&rig.device);
    QVERIFY(answered(rig));
    rig.lines();
    dialog.accept();
    // Polled, as OK only finishes once the clock check has answered.
    QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(noOverrideCursor());
    // Same values as read: no calibration command and no record.
    QCOMPARE(rig.sent(), QByteArrayList());
    QCOMPARE(calibrated.count(), 0);
}

// A correction and an interval change written by two dialogs at once, so the
// 4 s wait is paid once. The host's clock is a day ahead of the computer's:
// new corrections are dated with the host's day.
void TestCalibrationDialogs::ovenCalWrites()
{
    ShiftedHost host(24 * 3600);
    // Syncs the instrument to the shifted host again, so the check at OK finds no difference over
    // 300 s and no box interrupts.
    rig.device.setInstrumentDateTime();
    QVERIFY(handleTimersDueWithin(100));

    QSignalSpy calibrated(&rig.device, &Kalvetor::ovenCalibrated);
    // The $OCD? re-reads counted when the first record arrives; -1 until then.
    int rereadsAtRecord = -1;
    connect(&rig.device, &Kalvetor::ovenCalibrated, this, [&] {
        if (rereadsAtRecord < 0)
            rereadsAtRecord = rig.sim.receivedCommands().count("$OCD?");
    });
    OvenCalDialog correction(&rig.device);
    // Both dialogs share one device, so their writes go out one after the other.
    OvenCalDialog interval(&rig.device);
    correction.show();
    interval.show();
    QVERIFY(answered(rig));
    rig.lines();
    childNamed<QDoubleSpinBox>(&correction, "lowCorrectionDSB")->setValue(0.1);
    // The interval spin box only takes a value once unlocked.
    childNamed<QToolButton>(&interval, "calIntEditButton")->click();
    childNamed<QSpinBox>(&interval, "calIntSpinBox")->setValue(90);

    correction.accept();
    interval.accept();
    // The busy cursor marks the fixed wait that both writes share.
    QTRY_VERIFY(QApplication::overrideCursor());
    QVERIFY(handleTimersDueWithin(200));
    QVERIFY(refusesToClose(&correction));
    QVERIFY(refusesToClose(&interval));

    // Six seconds leave room for the single 4 s wait.
    QTRY_COMPARE_WITH_TIMEOUT(calibrated.count(), 2, 6000);
    // Both dialogs re-read $OCD before either record is emitted.
    QCOMPARE(rereadsAtRecord, 2);
    QTRY_VERIFY(!correction.isVisible() && !interval.isVisible());
    QCOMPARE(correction.result(), int(QDialog::Accepted));
    QCOMPARE(interval.result(), int(QDialog::Accepted));
    QVERIFY(noOverrideCursor());
    // The correction records an empty text; only the interval change carries a message.
    QCOMPARE(calibrated.at(0).at(0).toString(), QString());
    QCOMPARE(calibrated.at(1).at(0).toString(), QStringLiteral("Calibration interval is changed from 182 to 90 days"));

    // One day ahead, matching the shifted host.
    const QDate hostToday = QDateTime::currentDateTime().addDays(1).date();
    // Each write is bracketed by $DIA1 and $DIA0: the three $CPM points with $CPS, then $OCE as
    // the host's day plus the unchanged 182, then CINT 90 and $OCE as the $OCD day plus 90.
    QCOMPARE(rig.sent(), QByteArrayList({"$DIA1", "$CPM 0, 0.1", "$CPM 1, 0", "$CPM 2, 0", "$CPS", "$DIA0",
                                         "$DIA1", "$OCE " + QByteArray::number(Korvalindb::fromQDate(hostToday) + 182),
                                         "$DIA0",
                                         "CINT 90",
                                         "$DIA1", "$OCE " + QByteArray::number(Korvalindb::fromQDate(QDate(2026, 2, 1)) + 90),
                                         "$DIA0",
                                         // the two re-reads' brackets
                                         "$DIA1", "$DIA0", "$DIA1", "$DIA0"}));
}

// Three dialogs at once, so each fixed wait is paid once: Restore Defaults
// in one auto-alignment; OK twice in another with the instrument's clock
// 1000 s off (one "Time Changed", one calibration, 5 s after the box); and an
// oven calibration cancelled during its clock resync.
void TestCalibrationDialogs::alignmentsAndResync()
{
    // 1000 s is past the 300 s limit, so each OK that checks the clock gets a Time Changed box.
    ShiftedHost host(1000);
    ModalHelper modals;
    QElapsedTimer clock;
    qint64 boxClosedAt = -1;
    qint64 calibrationSentAt = -1;
    // The first box records when it closed; the second is answered with OK as it comes.
    modals.onNext([&](QDialog* box) {
        boxClosedAt = clock.elapsed();
        ModalHelper::press(box, QMessageBox::Ok);
    });
    modals.answerNext(QMessageBox::Ok);
    // Notes the time $CDR reaches the simulator, to measure the wait after the box.
    connect(&rig.sim, &Simulator::lineReceived, this, [&](const QByteArray& line) {
        if (line == "$CDR")
            calibrationSentAt = clock.elapsed();
    });
    QSignalSpy recorded(rig.device.camera(), &Camera::cameraCalibrated);
    QSignalSpy ovenRecorded(&rig.device, &Kalvetor::ovenCalibrated);

    CameraAutoAlignDialog reset(&rig.device);
    CameraAutoAlignDialog calibrate(&rig.device);
    OvenCalDialog cancelled(&rig.device);
    for (QDialog* dialog : {static_cast<QDialog*>(&reset), static_cast<QDialog*>(&calibrate),
                            static_cast<QDialog*>(&cancelled)})
        dialog->show();
    QVERIFY(answered(rig));
    rig.lines();
    QCOMPARE(childNamed<QLabel>(&reset, "instructionLabel")->text(),
             QStringLiteral("\n\n Fill 3 capillaries with white powder 3 mm high.\n\n Insert the capillaries into the "
                            "Kalvetor.\n\n Press OK to calibrate automatically. \n\n Press Cancel to abort.\n\nPress "
                            "Restore Defaults for factory default alignment.\n\n"));
    // A correction, so the cancelled dialog's OK has something to write.
    childNamed<QDoubleSpinBox>(&cancelled, "lowCorrectionDSB")->setValue(0.1);

    clock.start();
    button(&reset, QDialogButtonBox::RestoreDefaults)->click();
    button(&calibrate, QDialogButtonBox::Ok)->click();
    // The second OK on the same dialog; the lines below show a single $CDR.
    button(&calibrate, QDialogButtonBox::Ok)->click();
    button(&cancelled, QDialogButtonBox::Ok)->click();

    // Two boxes, from the alignment's and the oven calibration's clock checks; Restore Defaults
    // raises none.
    QTRY_COMPARE_WITH_TIMEOUT(modals.boxes().size(), 2, 5000);
    QCOMPARE(modals.titles(), QStringList({"Time Changed", "Time Changed"}));
    QVERIFY(refusesToClose(&reset));
    // Cancel during the clock resync still closes.
    QTRY_VERIFY(cancelled.isVisible());
    button(&cancelled, QDialogButtonBox::Cancel)->click();
    QVERIFY(!cancelled.isVisible());
    QCOMPARE(cancelled.result(), int(QDialog::Rejected));

    QTRY_VERIFY_WITH_TIMEOUT(!reset.isVisible(), 6000);
    // Restore Defaults finishes no earlier than 4 s after the clicks.
    QVERIFY(clock.elapsed() >= 4000);
    QCOMPARE(reset.result(), int(QDialog::Accepted));
    QCOMPARE(recorded.count(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(calibrationSentAt >= 0, 8000);
    // $CDR goes out at least 5 s after the box closed.
    QVERIFY2(calibrationSentAt >= boxClosedAt + 5000,
             qPrintable(QStringLiteral("box closed at %1 ms, $CDR at %2 ms").arg(boxClosedAt).arg(calibrationSentAt)));
    QVERIFY(refusesToClose(&calibrate));
    QTRY_VERIFY_WITH_TIMEOUT(!calibrate.isVisible(), 9000);
    // The dialog closes no earlier than 6.9 s after $CDR.
    QVERIFY(clock.elapsed() >= calibrationSentAt + 6900);
    QCOMPARE(calibrate.result(), int(QDialog::Accepted));
    QCOMPARE(recorded.count(), 2);
    QVERIFY(noOverrideCursor());
    // The cancelled oven calibration recorded nothing.
    QCOMPARE(ovenRecorded.count(), 0);

    const QByteArrayList lines = rig.lines();
    QVERIFY(holdsInOrder(lines, {"$DIA1", "$WCC", "$DIA0"}));
    QVERIFY(holdsInOrder(lines, {"$DIA1", "$CDR", "$DIA0"}));
    QCOMPARE(lines.count("$WCC"), 1);
    QCOMPARE(lines.count("$CDR"), 1);
    // No $CPM at all: the cancelled correction was never written.
    QVERIFY(startingWith(lines, "$CPM").isEmpty());
    // Both alignments re-read the window and the detector areas.
    QCOMPARE(lines.count("$CRV?10"), 2);
    QCOMPARE(lines.count("$CYB?"), 2);
}

QTEST_MAIN(TestCalibrationDialogs)
#include "tst_calibrationdialogs.moc"
