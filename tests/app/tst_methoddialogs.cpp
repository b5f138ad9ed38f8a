// The oven, threshold, sample and system name dialogs against the simulated
// instrument: what OK sends, "Default", the sample's characters, the system
// name's wait, refreshes and a refused write.
#include "dialogtestsupport.h"
#include "widgetlookup.h"
#include "modalhelper.h"

#include "ovensettingdialog.h"
#include "samplesetting.h"
#include "samplesettingdialog.h"
#include "systemnamesetting.h"
#include "systemnamesettingdialog.h"
#include "thresholdsettingdialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using DialogMaker = std::function<QDialog*(Kalvetor*)>;
using FormChange = std::function<void(QDialog*)>;

// Threshold fields are QSpinBox and oven fields QDoubleSpinBox, so one helper serves both: the
// double box is tried by name first, and otherwise the value is truncated to int, so 1.5 would
// become 1.
void setNumber(QDialog* dialog, const char* name, double value)
{
    if (auto* box = dialog->findChild<QDoubleSpinBox*>(QLatin1String(name)))
        box->setValue(value);
    else
        childNamed<QSpinBox>(dialog, name)->setValue(int(value));
}

void setText(QDialog* dialog, const char* name, const QString& text)
{
    childNamed<QLineEdit>(dialog, name)->setText(text);
}

// The standard button of the dialog's box named "buttonBox", so a test clicks OK or Cancel as a
// user would.
QPushButton* button(QDialog* dialog, QDialogButtonBox::StandardButton which)
{
    return childNamed<QDialogButtonBox>(dialog, "buttonBox")->button(which);
}

} // namespace

// Registering the two std::function types lets okSends_data put dialog makers and form edits into
// data columns that QFETCH reads back.
Q_DECLARE_METATYPE(DialogMaker)
Q_DECLARE_METATYPE(FormChange)

class TestMethodDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void okSends_data();
    void okSends();
    void thresholdDefault();
    void answerOverwritesTypedField();
    void refusedWriteKeepsDialogOpen();
    void changedNameWaitsThenRecords();

private:
    // One rig for every test: connected once in initTestCase and given known instrument values
    // again before each test in init.
    DialogRig rig;
};

void TestMethodDialogs::initTestCase()
{
    QVERIFY(rig.connect());
}

void TestMethodDialogs::init()
{
    // Every test starts from a start temperature of 40 and the name KALVETOR-SIM;
    // answerOverwritesTypedField expects the 40, and the unchanged-name row expects the name back.
    rig.sim.setValue("INIT", "40");
    rig.sim.setValue("NAME", "KALVETOR-SIM");
    // As each test does again before its action, so that rig.sent() afterwards holds only what
    // that action wrote.
    rig.lines();
}

void TestMethodDialogs::okSends_data()
{
    QTest::addColumn<DialogMaker>("make");
    QTest::addColumn<FormChange>("change");
    QTest::addColumn<QByteArrayList>("expected");

    // The expected list fixes the order as well as the values: FINT 400 leads the group, the start
    // goes out as INIT 50 and the stop as FINT 120.
    QTest::newRow("oven") << DialogMaker([](Kalvetor* d) { return new OvenSettingDialog(d); })
                          << FormChange([](QDialog* d) {
                                 setNumber(d, "startTemperatureDSB", 50.0);
                                 setNumber(d, "stopTemperatureDSB", 120.0);
                                 setNumber(d, "heatingRateDSB", 1.5);
                             })
                          << QByteArrayList{"FINT 400", "INIT 50", "FINT 120", "FRRA 1.5"};
    // Sent in the order clear, onset, single, not in the order the form was filled.
    QTest::newRow("thresholds") << DialogMaker([](Kalvetor* d) { return new ThresholdSettingDialog(d); })
                                << FormChange([](QDialog* d) {
                                       setNumber(d, "onsetSB", 15);
                                       setNumber(d, "singleSB", 55);
                                       setNumber(d, "clearSB", 85);
                                   })
                                << QByteArrayList{"CPTP 85", "OPTP 15", "SPTP 55"};
    // A slash and a blank are not the instrument's characters.
    QTest::newRow("sample") << DialogMaker([](Kalvetor* d) { return new SampleSettingDialog(d); })
                            << FormChange([](QDialog* d) {
                                   // Upper-cased with the slash and blank dropped, "Benzoic
                                   // acid/2" goes out as CHEM BENZOICACID2 and "b 7" as BTCH B7,
                                   // batch first; the notes are not sent.
                                   setText(d, "chemicalNameLineEdit", QStringLiteral("Benzoic acid/2"));
                                   setText(d, "batchNumberLineEdit", QStringLiteral("b 7"));
                                   childNamed<QPlainTextEdit>(d, "notesTextEdit")->setPlainText(QStringLiteral("dried"));
                               })
                            << QByteArrayList{"BTCH B7", "CHEM BENZOICACID2"};
    // With nothing edited, OK still writes the current name back.
    QTest::newRow("system name unchanged")
        << DialogMaker([](Kalvetor* d) { return new SystemNameSettingDialog(d); }) << FormChange([](QDialog*) {})
        << QByteArrayList{"NAME KALVETOR-SIM"};
}

void TestMethodDialogs::okSends()
{
    QFETCH(DialogMaker, make);
    QFETCH(FormChange, change);
    QFETCH(QByteArrayList, expected);

    // Every row expects no nameModified, the unchanged name included; a changed name is tested in
    // changedNameWaitsThenRecords.
    QSignalSpy renamed(rig.device.systemNameSetting(), &SystemNameSetting::nameModified);
    std::unique_ptr<QDialog> dialog(make(&rig.device));
    // The form is edited only after the instrument has answered, since an answer overwrites typed
    // values, as answerOverwritesTypedField shows.
    QVERIFY(answered(rig));
    rig.lines();
    change(dialog.get());
    button(dialog.get(), QDialogButtonBox::Ok)->click();
    // Closed at once.
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    // OK leaves no wait cursor behind for any of these dialogs.
    QVERIFY(noOverrideCursor());
    auto* sample = qobject_cast<SampleSettingDialog*>(dialog.get());
    // The field keeps the text as typed; only the command carries the instrument's characters.
    if (sample)
        QCOMPARE(childNamed<QLineEdit>(sample, "chemicalNameLineEdit")->text(), QStringLiteral("Benzoic acid/2"));
    QCOMPARE(rig.sent(), expected);
    QCOMPARE(renamed.count(), 0);

    if (sample) {
        QByteArray chemical, batch;
        QString notes;
        // The notes never go to the instrument but are kept in the sample setting.
        QVERIFY(rig.device.sampleSetting()->getSample(chemical, batch, notes));
        QCOMPARE(notes, QStringLiteral("dried"));
    }
}

// "Default" writes the factory thresholds and stays open; the instrument's
// answer refreshes the form like every report, and OK then sends the form.
void TestMethodDialogs::thresholdDefault()
{
    ThresholdSettingDialog dialog(&rig.device);
    QVERIFY(answered(rig));
    rig.lines();
    auto* defaults = childNamed<QPushButton>(&dialog, "defaultButton");
    QCOMPARE(defaults->text(), QStringLiteral("Default"));
    defaults->click();
    // The factory values go out as clear 10, onset 70, single 50, and the result stays Rejected,
    // so Default does not accept the dialog.
    QCOMPARE(rig.sent(), QByteArrayList({"CPTP 10", "OPTP 70", "SPTP 50"}));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The onset field shows 70 because the instrument's answer refreshed the form.
    QCOMPARE(childNamed<QSpinBox>(&dialog, "onsetSB")->value(), 70);

    setNumber(&dialog, "singleSB", 45);
    dialog.accept();
    // Only the three lines of this accept are seen, not the Default lines compared above; the
    // single threshold carries the 45 typed after the refresh.
    QCOMPARE(rig.sent(), QByteArrayList({"CPTP 10", "OPTP 70", "SPTP 45"}));
}

void TestMethodDialogs::answerOverwritesTypedField()
{
    OvenSettingDialog dialog(&rig.device);
    // Typed before the instrument has answered the dialog's queries.
    setNumber(&dialog, "startTemperatureDSB", 99.0);
    QVERIFY(answered(rig));
    // The answer replaced the typed 99 with the 40 that init gave the simulator.
    QCOMPARE(childNamed<QDoubleSpinBox>(&dialog, "startTemperatureDSB")->value(), 40.0);
}

// The command table stops the start at 396: nothing of the group goes out,
// and the dialog says so and stays open.
void TestMethodDialogs::refusedWriteKeepsDialogOpen()
{
    // Records the message boxes the dialog raises, so the error is read without a user closing it.
    ModalHelper modals;
    OvenSettingDialog dialog(&rig.device);
    // Shown so that isVisible below can tell an open dialog from a closed one.
    dialog.show();
    QVERIFY(answered(rig));
    rig.lines();
    setNumber(&dialog, "startTemperatureDSB", 398.0);
    button(&dialog, QDialogButtonBox::Ok)->click();
    QVERIFY(modals.waitForBoxes(0));
    QCOMPARE(modals.lastBox().title, QStringLiteral("Error"));
    // The error names the refused command with its value.
    QVERIFY2(modals.lastBox().text.contains(QStringLiteral("INIT 398")), qPrintable(modals.lastBox().text));
    QVERIFY(dialog.isVisible());
    // Not even the FINT 400 that leads the oven group in okSends is written.
    QVERIFY(rig.sent().isEmpty());
}

// A changed name is recorded 2 s after OK, once, and the dialog waits for it
// whatever is pressed meanwhile; a dialog destroyed while it waits leaves no
// wait cursor.
void TestMethodDialogs::changedNameWaitsThenRecords()
{
    QSignalSpy renamed(rig.device.systemNameSetting(), &SystemNameSetting::nameModified);
    SystemNameSettingDialog dialog(&rig.device);
    // A second dialog on the heap, to be deleted while its OK is still waiting.
    auto* destroyed = new SystemNameSettingDialog(&rig.device);
    dialog.show();
    QVERIFY(answered(rig));
    rig.lines();
    setText(&dialog, "systemNameLineEdit", QStringLiteral("LAB 7"));
    setText(destroyed, "systemNameLineEdit", QStringLiteral("LAB 8"));

    QElapsedTimer clock;
    clock.start();
    // The order of the two accepts is the order of the NAME lines compared at the end.
    destroyed->accept();
    dialog.accept();
    QVERIFY(QApplication::overrideCursor());
    delete destroyed;
    // Deleting one waiting dialog does not remove the wait cursor while the other still waits.
    QVERIFY(QApplication::overrideCursor());
    QVERIFY(handleTimersDueWithin(300));
    // Cancel, Escape and close are all ignored while the name waits to be recorded.
    button(&dialog, QDialogButtonBox::Cancel)->click();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    QVERIFY(dialog.isVisible());

    // QTRY_VERIFY_WITH_TIMEOUT runs the event loop until the dialog closes itself, for at most 5
    // s.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 5000);
    QVERIFY(clock.elapsed() >= 2000);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // One nameModified arrives although two dialogs were accepted with changed names, the deleted
    // one included.
    QCOMPARE(renamed.count(), 1);
    QVERIFY(noOverrideCursor());
    QCOMPARE(rig.sent(), QByteArrayList({"NAME LAB 8", "NAME LAB 7"}));
}

QTEST_MAIN(TestMethodDialogs)
#include "tst_methoddialogs.moc"
