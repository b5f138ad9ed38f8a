// The controls panel on the simulated instrument: the start and stop
// corrections, what each edit and button sends, the enabling per state, and
// the instrument's values shown without being sent back.
#include "controlsframe.h"
#include "eventwait.h"
#include "kalvetor.h"
#include "mainwindow.h"
#include "messageproxy.h"
#include "modalhelper.h"
#include "picturesupport.h"
#include "readylink.h"
#include "samplesetting.h"
#include "ovensetting.h"
#include "simulator.h"
#include "widgetlookup.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

const int NoPollMs = 24 * 3600 * 1000;

// The panel's enabled widgets as one text: groups, HEAT, START, HALT, OVEN OFF.
QString enabling(ControlsFrame& panel)
{
    // The letters follow the fixed order of the names below, one per widget, so "11100" means the
    // sample group, HEAT and START are enabled and HALT and OVEN OFF are not; the data rows of
    // enablingPerState are written in this order.
    QString text;
    for (const char* name : { "sampleInformationGB", "heatButton", "startButton", "haltButton", "ovenOffButton" })
        text += panel.findChild<QWidget*>(QLatin1String(name))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

// Types into a spin box and ends the edit as the user does.
void enter(QDoubleSpinBox* box, double value)
{
    // Setting the value alone sends nothing; the explicit editingFinished is what makes the panel
    // send, as the set commands compared after each call show.
    box->setValue(value);
    emit box->editingFinished();
}

} // namespace

class TestControlsFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void form();
    void corrections_data();
    void corrections();
    void heatingRateSendsAllThree();
    void sampleSends();
    void enablingPerState_data();
    void enablingPerState();
    void runButtons();
    void instrumentValuesSendNothing();

private:
    // The set commands the instrument received; the link reads each one back.
    QByteArrayList received()
    {
        // Every line the simulator received since the last clearing, queries and sets alike.
        QByteArrayList sets = ReadyLink::received(*sim, *device->link());
        // Queries end in '?', so dropping them leaves only the set commands the panel sent.
        sets.erase(std::remove_if(sets.begin(), sets.end(), [](const QByteArray& line) { return line.endsWith('?'); }),
                   sets.end());
        // Clearing here makes each call report only what was sent since the previous call, so
        // sampleSends sees the names sent a second time rather than four accumulated lines.
        sim->clearObservations();
        return sets;
    }

    std::unique_ptr<Simulator> sim;
    std::unique_ptr<Kalvetor> device;
    std::unique_ptr<ControlsFrame> panel;
    ModalHelper modals;
};

void TestControlsFrame::initTestCase()
{
    // Every right is granted by default; the tests that take the right to operate away lower the
    // flags themselves, and cleanup grants them all again.
    MainWindow::setUserFlagsForTesting(MainWindow::AllFlags);
}

void TestControlsFrame::init()
{
    sim = std::make_unique<Simulator>();
    // Start 41, stop 51 and rate 0.5 are what form expects the editors to show and what HEAT and a
    // rate edit send back.
    sim->setValue("INIT", "41");
    sim->setValue("FINT", "51");
    sim->setValue("FRRA", "0.5");
    sim->setValue("CHEM", "VANILLIN");
    sim->setValue("BTCH", "B7");
    device = std::make_unique<Kalvetor>();
    // Requests stay as the buttons leave them: the poll never runs, and the
    // clock's correction after connecting is over at once.
    device->setIntervalsForTesting(NoPollMs, 1);
    QVERIFY(ReadyLink::connectReady(*sim, *device->link()));
    QVERIFY(handleTimersDueWithin(100));
    // Built only after the link is ready, so its own queries are answered by the drain that
    // follows.
    panel = std::make_unique<ControlsFrame>(device.get());
    // The panel's own queries, answered.
    QVERIFY(SimLink::drain(*device->link()));
    // From here on the simulator's observations hold only what a test itself causes.
    sim->clearObservations();
    modals.clear();
}

void TestControlsFrame::cleanup()
{
    // Destroyed in the reverse order of building: the panel was built on the device, and the
    // device on the simulator's link.
    panel.reset();
    device.reset();
    sim.reset();
    MainWindow::setUserFlagsForTesting(MainWindow::AllFlags);
}

void TestControlsFrame::form()
{
    auto* start = childNamed<QDoubleSpinBox>(panel.get(), "startTemperatureDSB");
    auto* stop = childNamed<QDoubleSpinBox>(panel.get(), "stopTemperatureDSB");
    auto* rate = childNamed<QDoubleSpinBox>(panel.get(), "heatingRateDSB");
    QCOMPARE(start->suffix(), QStringLiteral(" °C      "));
    QCOMPARE(rate->suffix(), QStringLiteral(" °C/min"));
    const auto range = [](QDoubleSpinBox* box) { return QStringLiteral("%1..%2").arg(box->minimum()).arg(box->maximum()); };
    // The start box stops 4 below the stop box's maximum of 400, and the stop box starts 4 above
    // the start box's minimum of -20.
    QCOMPARE(range(start), QStringLiteral("-20..396"));
    QCOMPARE(range(stop), QStringLiteral("-16..400"));
    QCOMPARE(range(rate), QStringLiteral("0.1..20"));
    QCOMPARE(childNamed<QPushButton>(panel.get(), "ovenOffButton")->text(), QStringLiteral("OVEN\nOFF"));
    // The instrument's values fill the editors once they arrive.
    QCOMPARE(childNamed<QLineEdit>(panel.get(), "chemicalNameLineEdit")->text(), QStringLiteral("VANILLIN"));
    QCOMPARE(start->value(), 41.0);
    QCOMPARE(stop->value(), 51.0);
    QCOMPARE(rate->value(), 0.5);
    // Before any state change every widget is disabled.
    QCOMPARE(enabling(*panel), QStringLiteral("00000"));
    // Oven off enables the group, HEAT and START for the picture.
    panel->onMpaStateChanged(MpaState::OvenOff);
    panel->resize(327, 431);
    savePicture(panel.get(), QStringLiteral("controlsframe"));
}

void TestControlsFrame::corrections_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("stop");
    QTest::addColumn<bool>("editStart");
    QTest::addColumn<double>("entered");
    QTest::addColumn<QByteArrayList>("sent");

    // Each oven edit sends four commands in this order: FINT 400 first, then the start, the stop
    // and the rate, which stays 0.5 from init.
    const auto oven = [](const char* start, const char* stop) {
        return QByteArrayList{ "FINT 400", QByteArray("INIT ") + start, QByteArray("FINT ") + stop, "FRRA 0.5" };
    };
    // When the start reaches the stop, the stop is raised to the start plus 15, capped at 400: 396
    // + 15 = 411 gives 400, and 150 + 15 gives 165.
    QTest::newRow("start 396 over stop 380") << 100.0 << 380.0 << true << 396.0 << oven("396", "400");
    QTest::newRow("start equal to stop") << 100.0 << 150.0 << true << 150.0 << oven("150", "165");
    QTest::newRow("start below stop") << 100.0 << 150.0 << true << 120.0 << oven("120", "150");
    // When the stop reaches the start, the start is lowered to the stop less 15, floored at -20:
    // -16 - 15 = -31 gives -20, and 60 - 15 gives 45.
    QTest::newRow("stop -16 under start 0") << 0.0 << 100.0 << false << -16.0 << oven("-20", "-16");
    QTest::newRow("stop equal to start") << 60.0 << 100.0 << false << 60.0 << oven("45", "60");
    QTest::newRow("stop above start") << 60.0 << 100.0 << false << 90.0 << oven("60", "90");
}

void TestControlsFrame::corrections()
{
    QFETCH(double, start);
    QFETCH(double, stop);
    QFETCH(bool, editStart);
    QFETCH(double, entered);
    QFETCH(QByteArrayList, sent);

    // Setting both boxes without ending an edit sends nothing, so only the four lines from the
    // entered value are compared.
    childNamed<QDoubleSpinBox>(panel.get(), "startTemperatureDSB")->setValue(start);
    childNamed<QDoubleSpinBox>(panel.get(), "stopTemperatureDSB")->setValue(stop);
    enter(childNamed<QDoubleSpinBox>(panel.get(), editStart ? "startTemperatureDSB" : "stopTemperatureDSB"), entered);
    QCOMPARE(received(), sent);
}

void TestControlsFrame::heatingRateSendsAllThree()
{
    enter(childNamed<QDoubleSpinBox>(panel.get(), "heatingRateDSB"), 2.5);
    // A rate edit sends the start and stop from init again with the new rate.
    QCOMPARE(received(), (QByteArrayList{ "FINT 400", "INIT 41", "FINT 51", "FRRA 2.5" }));
}

// Names pass the instrument's character filter; the notes stay here, and
// leaving them sends the names again.
void TestControlsFrame::sampleSends()
{
    auto* chemical = childNamed<QLineEdit>(panel.get(), "chemicalNameLineEdit");
    chemical->setText(QStringLiteral("Benzoic acid (pure)"));
    emit chemical->editingFinished();
    // The batch is sent before the chemical; the name is upper-cased and its spaces dropped, while
    // the parentheses stay.
    QCOMPARE(received(), (QByteArrayList{ "BTCH B7", "CHEM BENZOICACID(PURE)" }));

    panel->show();
    auto* notes = childNamed<QPlainTextEdit>(panel.get(), "notesTextEdit");
    notes->setPlainText(QStringLiteral("dried 2 h"));
    QFocusEvent focusOut(QEvent::FocusOut);
    // Focus-out of the notes sends the same two names again and nothing for the notes.
    QApplication::sendEvent(notes, &focusOut);
    QCOMPARE(received(), (QByteArrayList{ "BTCH B7", "CHEM BENZOICACID(PURE)" }));
    QByteArray name, batch;
    QString kept;
    // The notes are kept in the device's sample setting, not sent to the instrument.
    QVERIFY(device->sampleSetting()->getSample(name, batch, kept));
    QCOMPARE(kept, QStringLiteral("dried 2 h"));
}

void TestControlsFrame::enablingPerState_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("pendingStart");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<bool>("operate");

    const int oven = int(MpaState::OvenOff);
    // Zero means no state is set before the tested one.
    const int none = 0;
    QTest::newRow("viewing saved") << oven << int(MpaState::ViewingSavedData) << false << "00000" << true;
    QTest::newRow("disconnected") << oven << int(MpaState::Disconnected) << false << "00000" << true;
    QTest::newRow("connecting") << oven << int(MpaState::Connecting) << false << "00000" << true;
    QTest::newRow("oven off") << none << oven << false << "11100" << true;
    QTest::newRow("heating") << none << int(MpaState::HeatingUp) << false << "10101" << true;
    // A pending start takes the sample group and HEAT away, leaving only OVEN OFF in heating and
    // HALT with OVEN OFF in ready.
    QTest::newRow("heating, start pending") << none << int(MpaState::HeatingUp) << true << "00001" << true;
    QTest::newRow("ready") << none << int(MpaState::Ready) << false << "10101" << true;
    QTest::newRow("ready, start pending") << none << int(MpaState::Ready) << true << "00101" << true;
    QTest::newRow("melting") << oven << int(MpaState::Melting) << false << "00010" << true;
    QTest::newRow("cooling down") << oven << int(MpaState::CoolingDown) << false << "10000" << true;
    // Passing states keep what the state before them enabled.
    QTest::newRow("stabilizing after ready") << int(MpaState::Ready) << int(MpaState::Stabilizing) << false << "10101" << true;
    QTest::newRow("busy after melting") << int(MpaState::Melting) << int(MpaState::Busy) << false << "00010" << true;
    QTest::newRow("comm error after oven off") << oven << int(MpaState::CommError) << false << "11100" << true;
    // Minus one stands for the connectedDuringMelting signal instead of a state change.
    QTest::newRow("connected during melting") << oven << -1 << false << "00010" << true;
    // Without the right to operate, neither HEAT nor START, as the window's actions.
    QTest::newRow("oven off, no operate") << none << oven << false << "10000" << false;
    QTest::newRow("heating, no operate") << none << int(MpaState::HeatingUp) << false << "10001" << false;
    QTest::newRow("ready, no operate") << none << int(MpaState::Ready) << false << "10001" << false;
}

void TestControlsFrame::enablingPerState()
{
    QFETCH(int, before);
    QFETCH(int, state);
    QFETCH(bool, pendingStart);
    QFETCH(QString, enabled);
    QFETCH(bool, operate);

    if (!operate)
        MainWindow::setUserFlagsForTesting(MainWindow::SignedInFlag | MainWindow::ViewDataFlag);
    if (before)
        panel->onMpaStateChanged(MpaState(before));
    // A requested melting state stands for a start that is pending.
    if (pendingStart)
        device->requestState(MpaState::Melting);
    if (state < 0)
        emit device->connectedDuringMelting();
    else
        panel->onMpaStateChanged(MpaState(state));
    QCOMPARE(enabling(*panel), enabled);
}

void TestControlsFrame::runButtons()
{
    // Every button is enabled first, since a click on a disabled button does nothing and would
    // hide what the handlers do.
    panel->setControlsEnabled(true, true, true, true, true);
    // Without the right to operate, HEAT and START do nothing at all.
    MainWindow::setUserFlagsForTesting(MainWindow::SignedInFlag | MainWindow::ViewDataFlag);
    childNamed<QPushButton>(panel.get(), "heatButton")->click();
    childNamed<QPushButton>(panel.get(), "startButton")->click();
    QCOMPARE(device->requestedState(), Kalvetor::NoRequest);
    QCOMPARE(modals.dialogClasses(), QStringList());
    QCOMPARE(received(), QByteArrayList());
    childNamed<QPushButton>(panel.get(), "haltButton")->click();
    // HALT and OVEN OFF need no right to operate.
    QCOMPARE(device->requestedState(), MpaState::CoolingDown);
    childNamed<QPushButton>(panel.get(), "ovenOffButton")->click();
    QCOMPARE(device->requestedState(), MpaState::OvenOff);

    MainWindow::setUserFlagsForTesting(MainWindow::AllFlags);
    childNamed<QPushButton>(panel.get(), "heatButton")->click();
    QCOMPARE(device->requestedState(), MpaState::HeatingUp);
    // HEAT sends the names first, then the four oven commands, and requests heating.
    QCOMPARE(received(), (QByteArrayList{ "BTCH B7", "CHEM VANILLIN", "FINT 400", "INIT 41", "FINT 51", "FRRA 0.5" }));

    // A start whose check fails requests nothing.
    device->requestState(MpaState::None);
    childNamed<QLineEdit>(panel.get(), "batchNumberLineEdit")->clear();
    QSignalSpy errors(device.get(), &Kalvetor::error);
    childNamed<QPushButton>(panel.get(), "startButton")->click();
    // START runs the check dialog first; with the batch empty it reports EmptyBatchNumber, and no
    // state is requested.
    QCOMPARE(modals.dialogClasses(), QStringList{ "CheckStartDialog" });
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().at(0).value<MsgCode>(), MsgCode::EmptyBatchNumber);
    QCOMPARE(device->requestedState(), Kalvetor::NoRequest);

    childNamed<QLineEdit>(panel.get(), "batchNumberLineEdit")->setText(QStringLiteral("B8"));
    childNamed<QPushButton>(panel.get(), "startButton")->click();
    // The spy still holds the one earlier error: the second check adds none and the start requests
    // melting.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(device->requestedState(), MpaState::Melting);
}

void TestControlsFrame::instrumentValuesSendNothing()
{
    panel->show();
    // The chemical edit has the focus while the instrument's values arrive, and its text is still
    // replaced.
    childNamed<QLineEdit>(panel.get(), "chemicalNameLineEdit")->setFocus();
    sim->setValue("CHEM", "CAFFEINE");
    sim->setValue("INIT", "120");
    device->sampleSetting()->requestValue();
    device->ovenSetting()->requestValue();
    QVERIFY(QTest::qWaitFor([this] { return childNamed<QDoubleSpinBox>(panel.get(), "startTemperatureDSB")->value() == 120.0; }, 5000));
    QCOMPARE(childNamed<QLineEdit>(panel.get(), "chemicalNameLineEdit")->text(), QStringLiteral("CAFFEINE"));
    // Values shown from the instrument are not sent back to it.
    QCOMPARE(received(), QByteArrayList());
}

QTEST_MAIN(TestControlsFrame)
#include "tst_controlsframe.moc"
