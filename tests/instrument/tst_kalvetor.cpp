// The device object against the simulated instrument: the run state machine
// step by step, the poll, the clock, the run record it fills and the result
// check, the main window it finds, and one whole run end to end.
#include "settingstestsupport.h"
#include "eventwait.h"
#include "kalvetor.h"
#include "mainwindow.h"
#include "messageproxy.h"
#include "parameters.h"
#include "readylink.h"
#include "results.h"
#include "samplesetting.h"
#include "simlink.h"
#include "simulator.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The names sit in the order of MpaState's values. stateName indexes this array by the enum's int
// and stateNamed returns the matching index, so the data rows below name states by these strings.
const char* const StateNames[] = {
    "None", "ViewingSavedData", "ViewingNewData", "Disconnected", "Connecting", "OvenOff",
    "HeatingUp", "Ready", "Stabilizing", "Melting", "CoolingDown", "CoolingOff", "Stabilizing2",
    "Busy", "CommError"};

QString stateName(MpaState state)
{
    return QLatin1String(StateNames[int(state)]);
}

// This is a linear search over the names. A name that is not in the table ends the run through
// qFatal, so a misspelt state in a data row stops the test at once.
MpaState stateNamed(const QString& name)
{
    for (int i = 0; i < int(sizeof(StateNames) / sizeof(StateNames[0])); ++i) {
        if (name == QLatin1String(StateNames[i]))
            return MpaState(i);
    }
    qFatal("unknown state name");
}

// Collects the first argument of each stateChanged emission, in the order the spy recorded them.
QList<MpaState> notifications(const QSignalSpy& spy)
{
    QList<MpaState> states;
    for (const QList<QVariant>& args : spy)
        states.append(args.at(0).value<MpaState>());
    return states;
}

QStringList names(const QList<MpaState>& states)
{
    QStringList list;
    for (MpaState s : states)
        list.append(stateName(s));
    return list;
}

// Instrument values that differ from the simulator's defaults, so that the run
// record shows where each field came from. Window: left 76, top 112, 512 x 96.
const QList<QPair<QByteArray, QList<QByteArray>>> InstrumentValues = {
    {"SNUM", {"40817"}}, {"VRDT", {"Mar 04 2026 11:02:33"}}, {"CHEM", {"VANILLIN"}},
    {"BTCH", {"B-0042"}}, {"INIT", {"75.5"}}, {"FINT", {"90.25"}}, {"FRRA", {"1.5"}},
    {"OPTP", {"12"}}, {"SPTP", {"45"}}, {"CPTP", {"88"}}, {"THST", {"1800000"}},
    {"THCF", {"0.998"}}, {"PHTH", {"1"}}, {"MPBP", {"0"}}, {"AMDE", {"1"}}, {"AMRS", {"2"}},
    {"AMAV", {"1"}}, {"MPRA", {"1"}}, {"$ADC", {"-1234", "567"}},
    {"$COI", {"1.5", "-0.25", "0.125"}}, {"$FOC", {"1001", "-1002", "1003"}}, {"FREV", {"17"}},
    {"$RID", {"5120"}}, {"NAME", {"KV-LAB 3"}}, {"$OCD", {"739900"}}, {"$CCD", {"739850"}},
    {"$CYT", {"132"}}, {"$CYB", {"182"}}, {"$CXT", {"86", "176", "266"}},
    {"$CXB", {"146", "236", "326"}},
};

// A value with one element is set whole, and a list is set index by index, as for the two entries
// of $ADC or the three of $CXT.
void setInstrumentValues(Simulator& sim)
{
    for (const auto& entry : InstrumentValues) {
        if (entry.second.size() == 1) {
            sim.setValue(entry.first, entry.second.first());
        } else {
            for (int i = 0; i < entry.second.size(); ++i)
                sim.setValue(entry.first, i, entry.second.at(i));
        }
    }
    // These are camera registers. Registers 10 to 13 give the window: (26 − 7) × 4 = 76 left and
    // (30 − 2) × 4 = 112 top. Registers 19 and 20 hold the exposure's low and high bytes, 44 + 256
    // × 1 = 300, which fillParameters expects.
    const QPair<int, int> registers[] = {{10, 30}, {11, 26}, {12, 53}, {13, 153}, {19, 44}, {20, 1}};
    for (const auto& r : registers)
        sim.setValue("$CRV", r.first, QByteArray::number(r.second));
}

// Connects a device to the simulator and waits for the read-out that follows.
bool connectDevice(Simulator& sim, Kalvetor& device)
{
    // Returns false at the first step that fails: the serial connection, the 10 s wait for
    // Connecting, or draining what the device queued on its link.
    if (!SimLink::connectSerial(sim, *device.link()))
        return false;
    return QTest::qWaitFor([&] { return device.state() == MpaState::Connecting; }, 10000)
        && SimLink::drain(*device.link());
}

// The main window as the program makes it, with no file to open.
std::unique_ptr<MainWindow> makeWindow()
{
    // Static, so the argument array handed to the window stays valid after makeWindow returns.
    static char program[] = "korvalin";
    static char* argv[] = { program, nullptr };
    return std::make_unique<MainWindow>(1, argv);
}

} // namespace

// One simulator and one device serve every test from initTestCase on, and QtTest runs the slots in
// the order they are declared. Each test therefore starts from the state the one before it left.
// Tests that need a fresh start make their own Kalvetor or Simulator.
class TestKalvetor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void construction();
    void handleMpst_data();
    void handleMpst();
    void requestState_data();
    void requestState();
    void viewingAndPolling();
    void pollWaitsForTheQueue();
    void clock_data();
    void clock();
    void dateTimeTexts_data();
    void dateTimeTexts();
    void fillParameters();
    void instrumentDateTime();
    void validateResult_data();
    void validateResult();
    void mainWindowInstance();
    void fillResultsFollowsTheWindow();
    void runEndToEnd();

private:
    // Returns the commands the simulator received from the device's link since the previous call,
    // without queries. It clears the observations, so each call sees only what came after the one
    // before.
    QStringList sentSinceLastLook();

    // Holds the redirected per-user settings for as long as the test object lives, so they stay in
    // place for every window the tests create.
    QTemporaryDir userSettings;
    std::unique_ptr<Simulator> sim;
    std::unique_ptr<Kalvetor> device;
};

void TestKalvetor::initTestCase()
{
    // The main windows made here read and create the per-user settings.
    redirectUserStore(userSettings);
    // Starts in stand-alone mode, which the later tests restore after changing it.
    setDatabaseMode(false);
    sim = std::make_unique<Simulator>();
    setInstrumentValues(*sim);
    device = std::make_unique<Kalvetor>();
    // The state machine is driven by hand here: the instrument's own state
    // replies stay away from it and the poll does not run.
    device->setIntervalsForTesting(24 * 3600 * 1000, 5);
    disconnect(device->link(), &Communication::replyAvailable, device.get(), &Kalvetor::onReplyAvailable);
    // Connected before the first test, so that construction can check the state the read-out left.
    QVERIFY(connectDevice(*sim, *device));
    // Let the clock setting's delayed correction (due within 0.3 s) pass.
    QVERIFY(handleTimersDueWithin(400));
    QVERIFY(SimLink::drain(*device->link()));
    // Clears the commands sent by the connection and the clock correction, so the first test sees
    // none of them.
    sim->clearObservations();
}

void TestKalvetor::cleanupTestCase()
{
    // The device goes first, while the simulator its link is attached to still exists.
    device.reset();
    sim.reset();
    setDatabaseMode(false);
}

QStringList TestKalvetor::sentSinceLastLook()
{
    QStringList sent;
    for (const QByteArray& line : ReadyLink::received(*sim, *device->link())) {
        // Queries (the link's read-backs among them) are not what is checked here.
        if (!line.endsWith('?') && !line.contains("? "))
            sent.append(QString::fromLatin1(line));
    }
    sim->clearObservations();
    return sent;
}

void TestKalvetor::construction()
{
    // This device is never linked, so it shows the state before any connection.
    Kalvetor fresh;
    QCOMPARE(fresh.state(), MpaState::Disconnected);
    QCOMPARE(fresh.previousState(), MpaState::None);
    QCOMPARE(fresh.requestedState(), Kalvetor::NoRequest);
    QVERIFY(fresh.link() && fresh.camera() && fresh.sampleSetting() && fresh.systemNameSetting()
            && fresh.ovenSetting() && fresh.ovenCal() && fresh.thresholdSetting() && fresh.results());
    QVERIFY(!fresh.link()->isReady());

    // The connected device read the instrument out, set its clock and started.
    QCOMPARE(device->state(), MpaState::Connecting);
    QCOMPARE(device->previousState(), MpaState::None);
}

// Each row starts from a previous state P (None: the link just came up) and a
// request R (7: a start that a viewing state turned into Ready), then feeds
// replies. Each step reads "reply: commands sent / notifications / state".
void TestKalvetor::handleMpst_data()
{
    // previous is a name from StateNames, while request and requestAfter are MpaState ints. As the
    // row names show, 5 is OvenOff, 6 HeatingUp, 9 Melting (a start) and 10 CoolingDown (a halt).
    QTest::addColumn<QString>("previous");
    QTest::addColumn<int>("request");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("requestAfter");

    // The int the device reports when it keeps no request, the same value requestState expects for
    // every refused one.
    const int none = 13;
    // Rows share the device and run in order. Here the first 0 reply only re-announces Connecting,
    // and the second acts on the start.
    QTest::newRow("first reply after connecting only re-announces Connecting")
        << "None" << 9
        << QStringList{"0: - / Connecting / OvenOff", "0: MENU0 MPST1 / OvenOff / OvenOff"} << 9;
    // A whole start: the oven is switched on from OvenOff, MPST3 is sent once Ready is reached,
    // and the run melts, cools and returns to Ready. The request is then cleared.
    QTest::newRow("start from OvenOff")
        << "OvenOff" << 9
        << QStringList{"0: MENU0 MPST1 / - / OvenOff", "1: - / HeatingUp / HeatingUp",
                       "3: - / - / Stabilizing", "2: MPST3 / Ready / Ready",
                       "7: - / - / Stabilizing2", "4: - / Melting / Melting",
                       "5: - / CoolingDown / CoolingDown", "7: - / - / Stabilizing2",
                       "2: - / Ready / Ready"}
        << none;
    QTest::newRow("heat from OvenOff")
        << "OvenOff" << 6
        << QStringList{"0: MENU0 MPST1 / - / OvenOff", "1: - / HeatingUp / HeatingUp"} << none;
    QTest::newRow("oven off while off") << "OvenOff" << 5 << QStringList{"0: - / - / OvenOff"} << none;
    // Each repeated Melting reply resends MPST5, and MPST6 follows once CoolingDown is seen.
    QTest::newRow("oven off during Melting")
        << "Melting" << 5
        << QStringList{"4: MPST5 / - / Melting", "4: MPST5 / - / Melting",
                       "5: MPST6 / CoolingDown / CoolingDown", "5: - / - / CoolingDown"}
        << none;
    // A halt while melting sends MPST5, and the Stabilizing2 reply that follows is announced as
    // CoolingDown.
    QTest::newRow("halt during Melting")
        << "Melting" << 10
        << QStringList{"4: MPST5 / - / Melting", "7: - / CoolingDown / Stabilizing2",
                       "2: - / Ready / Ready"}
        << none;
    QTest::newRow("halt clears at CoolingDown")
        << "Melting" << 10 << QStringList{"5: - / CoolingDown / CoolingDown"} << none;
    QTest::newRow("oven off while heating")
        << "HeatingUp" << 5 << QStringList{"1: MPST6 / - / HeatingUp"} << none;
    QTest::newRow("heat while heating")
        << "HeatingUp" << 6 << QStringList{"1: - / - / HeatingUp"} << none;
    QTest::newRow("heating up announced once")
        << "Stabilizing" << none << QStringList{"1: - / HeatingUp / HeatingUp", "1: - / - / HeatingUp"}
        << none;
    QTest::newRow("oven off when Ready") << "Ready" << 5 << QStringList{"2: MPST6 / - / Ready"} << none;
    QTest::newRow("halt cleared when Ready") << "Ready" << 10 << QStringList{"2: - / - / Ready"} << none;
    QTest::newRow("start turned Ready by viewing")
        << "None" << 7 << QStringList{"2: - / Connecting / Ready", "2: - / Ready / Ready"} << none;
    // The start request survives Stabilizing replies untouched, since requestAfter stays 9.
    QTest::newRow("Stabilizing never notifies or acts")
        << "HeatingUp" << 9 << QStringList{"3: - / - / Stabilizing", "3: - / - / Stabilizing"} << 9;
    QTest::newRow("start request met in Melting")
        << "Ready" << 9 << QStringList{"4: - / Melting / Melting"} << none;
    QTest::newRow("Melting after another state")
        << "CoolingDown" << none << QStringList{"4: - / - / Melting"} << none;
    // Two Melting replies straight after connecting report that the device joined a running melt.
    // The report shows on the second reply's step.
    QTest::newRow("replies 4, 4 after connecting")
        << "None" << none
        << QStringList{"4: - / Connecting / Melting", "4: - / joined / Melting", "4: - / - / Melting"}
        << none;
    QTest::newRow("CoolingDown only after Melting")
        << "Ready" << none << QStringList{"5: - / - / CoolingDown"} << none;
    // Reply 6 is held as CoolingOff but announced as OvenOff. In the same way, Busy two rows below
    // is announced as HeatingUp.
    QTest::newRow("CoolingOff reads as OvenOff")
        << "Melting" << none << QStringList{"6: - / OvenOff / CoolingOff", "6: - / - / CoolingOff"}
        << none;
    QTest::newRow("heat from CoolingOff, no menu")
        << "CoolingOff" << 6 << QStringList{"6: MPST1 / - / CoolingOff"} << none;
    QTest::newRow("start from CoolingOff")
        << "CoolingOff" << 9 << QStringList{"6: MPST1 / - / CoolingOff", "1: - / HeatingUp / HeatingUp"}
        << 9;
    QTest::newRow("oven off in Stabilizing2 after Melting")
        << "Melting" << 5 << QStringList{"7: MPST6 / CoolingDown / Stabilizing2"} << none;
    QTest::newRow("Busy reads as HeatingUp")
        << "Ready" << 5 << QStringList{"8: MPST6 / HeatingUp / Busy", "8: - / - / Busy"} << none;
    // Non-numeric text, 9 and -1 all give CommError without a notification. The next valid reply
    // announces CommError and leaves Ready, and the one after acts on the start with MPST3.
    QTest::newRow("XYZ and 9 are CommError, then recovery")
        << "Ready" << 9
        << QStringList{"XYZ: - / - / CommError", "9: - / - / CommError", "-1: - / - / CommError",
                       "2: - / CommError / Ready", "2: MPST3 / Ready / Ready"}
        << none;
}

void TestKalvetor::handleMpst()
{
    QFETCH(QString, previous);
    QFETCH(int, request);
    QFETCH(QStringList, steps);
    QFETCH(int, requestAfter);

    // Clears any request left by the row before.
    device->requestState(MpaState::None);
    // Request 7 cannot be asked for directly: a start made while viewing new data is turned into
    // Ready, which the comparison proves before the steps.
    if (request == 7) {
        device->requestState(MpaState::Melting);
        device->setViewingState(true);
        QCOMPARE(device->requestedState(), MpaState::Ready);
    }
    // On a linked device this announces Connecting, as viewingAndPolling records. Rows with
    // previous None go on from here.
    device->updatePolling();
    const MpaState p = stateNamed(previous);
    if (p != MpaState::None) {
        // Through Stabilizing, which neither acts nor notifies.
        device->handleMpst("3");
        device->handleMpst("3");
        // Melting, for example, is reached with reply 4, since the rows read reply 0 as OvenOff.
        // Stabilizing itself needs no third reply.
        if (p != MpaState::Stabilizing)
            device->handleMpst(QByteArray::number(int(p) - MpstStateOffset));
        // The prelude must leave previousState() at the row's state before its steps begin.
        QCOMPARE(device->previousState(), p);
    }
    // Asked for only after the prelude, so the prelude's replies cannot act on the row's request.
    if (request != 7)
        device->requestState(MpaState(request));
    // Proves the prelude sent nothing, and clears the observations so the first step sees only its
    // own commands.
    QCOMPARE(sentSinceLastLook(), QStringList());

    QSignalSpy changes(device.get(), &Kalvetor::stateChanged);
    QSignalSpy joined(device.get(), &Kalvetor::connectedDuringMelting);
    QStringList actual;
    for (const QString& step : steps) {
        const QString reply = step.section(QLatin1Char(':'), 0, 0);
        // Both spies are cleared each step, so a step records only the notifications it caused.
        changes.clear();
        joined.clear();
        device->handleMpst(reply.toLatin1());
        // Joining a run is reported from the event loop, never from within.
        QVERIFY(joined.isEmpty());
        QStringList told = names(notifications(changes));
        // joined is read again only after this call, so a report the event loop delivers in
        // between appears in the row as "joined".
        const QStringList sent = sentSinceLastLook();
        if (!joined.isEmpty())
            told.append(QStringLiteral("joined"));
        // Uses the same text form as the rows, so the whole sequence is compared at once and a
        // failing row prints every step.
        actual.append(QStringLiteral("%1: %2 / %3 / %4")
                          .arg(reply, sent.isEmpty() ? QStringLiteral("-") : sent.join(QLatin1Char(' ')),
                               told.isEmpty() ? QStringLiteral("-") : told.join(QLatin1Char(' ')),
                               stateName(device->state())));
    }
    QCOMPARE(actual, steps);
    QCOMPARE(int(device->requestedState()), requestAfter);
    // The simulator found no violations in the commands it received.
    QVERIFY(sim->violations().isEmpty());
}

void TestKalvetor::requestState_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("kept");
    // Every value from 0 to 15, one past the last name, is tried. Only 5, 6, 9 and 10 are kept;
    // any other value leaves 13.
    for (int s = 0; s <= 15; ++s) {
        const bool request = s == 5 || s == 6 || s == 9 || s == 10;
        QTest::newRow(qPrintable(QString::number(s))) << s << (request ? s : 13);
    }
}

void TestKalvetor::requestState()
{
    QFETCH(int, asked);
    QFETCH(int, kept);
    Kalvetor fresh;
    // A kept OvenOff request comes first, so a refused value must clear it rather than leave 5 in
    // place.
    fresh.requestState(MpaState::OvenOff);
    fresh.requestState(MpaState(asked));
    QCOMPARE(int(fresh.requestedState()), kept);
}

void TestKalvetor::viewingAndPolling()
{
    QSignalSpy changes(device.get(), &Kalvetor::stateChanged);
    // Together with the next reply this gives the first two notifications, both Connecting, as in
    // the handleMpst rows.
    device->updatePolling();
    device->handleMpst("2");
    device->requestState(MpaState::CoolingDown);
    // Viewing saved data overrides the instrument's state, and the halt request is kept, unlike a
    // start.
    device->setViewingState(false);
    QCOMPARE(device->state(), MpaState::ViewingSavedData);
    QCOMPARE(device->requestedState(), MpaState::CoolingDown);   // only a start becomes Ready
    // Neither a Melting reply nor the invalid X, which would otherwise give CommError, changes the
    // viewing state or sends a command.
    device->handleMpst("4");
    device->handleMpst("X");
    QCOMPARE(device->state(), MpaState::ViewingSavedData);
    // Switching to new data changes only the viewing state, not the oven, so again nothing is
    // sent.
    device->setViewingState(true);
    QCOMPARE(sentSinceLastLook(), QStringList());
    QCOMPARE(names(notifications(changes)),
             (QStringList{"Connecting", "Connecting", "ViewingSavedData", "ViewingNewData"}));

    // Without a link the device is disconnected, and polling stays off.
    Kalvetor unlinked;
    QSignalSpy unlinkedChanges(&unlinked, &Kalvetor::stateChanged);
    // The only notification is Disconnected.
    unlinked.updatePolling();
    QCOMPARE(names(notifications(unlinkedChanges)), QStringList{"Disconnected"});
}

void TestKalvetor::pollWaitsForTheQueue()
{
    device->updatePolling();
    MessageProxy* link = device->link();
    // Five queued queries reach at least MaxQueuedForPoll, so the poll must hold back.
    for (int i = 0; i < 5; ++i)
        link->sendCommand("SNUM?");
    QVERIFY(link->queuedCount() >= Kalvetor::MaxQueuedForPoll);
    const int queued = link->queuedCount();
    QSignalSpy changes(device.get(), &Kalvetor::stateChanged);
    // With the queue that full, the poll queues nothing and the state drops to Disconnected
    // without a stateChanged signal.
    device->onPollingTimeout();
    QCOMPARE(link->queuedCount(), queued);
    QCOMPARE(device->state(), MpaState::Disconnected);
    QVERIFY(changes.isEmpty());

    QVERIFY(SimLink::drain(*link));
    sim->clearObservations();
    // With the queue empty, a poll sends exactly MPST? and $RCI?, in that order.
    device->onPollingTimeout();
    QCOMPARE(ReadyLink::received(*sim, *link), (QByteArrayList{"MPST?", "$RCI?"}));
    sim->clearObservations();

    // The next valid reply replaces the silent Disconnected as a normal step.
    device->handleMpst("3");
    QCOMPARE(device->state(), MpaState::Stabilizing);
    QVERIFY(changes.isEmpty());

    // A link that holds its queue back to resynchronise after a refused
    // reply is still connected: the poll waits without a word.
    const QByteArray serialNumber = sim->value("SNUM");
    sim->setValue("SNUM", "X");
    sim->dropReply("*IDN", 1);
    for (int i = 0; i < 5; ++i)
        link->sendCommand("SNUM?");
    // QTRY_VERIFY keeps the event loop running, so the replies arrive until the link is
    // resynchronising.
    QTRY_VERIFY(link->isResynchronising());
    QVERIFY(link->isReady());
    QVERIFY(link->queuedCount() >= Kalvetor::MaxQueuedForPoll);
    // The state stays Stabilizing with no notification: unlike the full queue above, a
    // resynchronising link does not drop the state to Disconnected.
    device->onPollingTimeout();
    QCOMPARE(device->state(), MpaState::Stabilizing);
    QVERIFY(changes.isEmpty());
    sim->setValue("SNUM", serialNumber);
    // Draining may take two reply timeouts while the held-back queue recovers, so the wait allows
    // those plus 2 s.
    QVERIFY(SimLink::drain(*link, 2 * Communication::ReplyTimeoutMs + 2000));
}

void TestKalvetor::clock_data()
{
    // first holds the commands sent at once, and correction those sent later, if any.
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QByteArrayList>("first");
    QTest::addColumn<QByteArrayList>("correction");

    const QDate march5(2026, 3, 5);
    // The texts use no leading zeros, an upper-case month and a two-digit year, so 9:07 goes out
    // as TIME 9:7.
    QTest::newRow("10:15:30") << QDateTime(march5, QTime(10, 15, 30))
                              << QByteArrayList{"DATE 5MAR26", "TIME 10:15"} << QByteArrayList{"TIME 10:16"};
    QTest::newRow("10:15:59") << QDateTime(march5, QTime(10, 15, 59))
                              << QByteArrayList{"DATE 5MAR26", "TIME 10:15"} << QByteArrayList();
    QTest::newRow("10:15:02") << QDateTime(march5, QTime(10, 15, 2))
                              << QByteArrayList{"DATE 5MAR26", "TIME 10:15"} << QByteArrayList();
    QTest::newRow("09:07:58 unpadded") << QDateTime(march5, QTime(9, 7, 58))
                                       << QByteArrayList{"DATE 5MAR26", "TIME 9:7"} << QByteArrayList{"TIME 9:8"};
    QTest::newRow("10:59:30 next hour") << QDateTime(march5, QTime(10, 59, 30))
                                        << QByteArrayList{"DATE 5MAR26", "TIME 10:59"}
                                        << QByteArrayList{"TIME 11:0"};
    // A correction that crosses midnight resends the date as well as the time, and the last row
    // also crosses into the next year.
    QTest::newRow("23:59:30 next day") << QDateTime(march5, QTime(23, 59, 30))
                                       << QByteArrayList{"DATE 5MAR26", "TIME 23:59"}
                                       << QByteArrayList{"DATE 6MAR26", "TIME 0:0"};
    QTest::newRow("new year") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 3))
                              << QByteArrayList{"DATE 31DEC26", "TIME 23:59"}
                              << QByteArrayList{"DATE 1JAN27", "TIME 0:0"};
}

void TestKalvetor::clock()
{
    QFETCH(QDateTime, now);
    QFETCH(QByteArrayList, first);
    QFETCH(QByteArrayList, correction);

    const int msPerSecond = 10;
    // Scales the clock to 10 ms per second, so at 10:15:30 the correction is due after (59 − 30) ×
    // 10 = 290 ms.
    device->setIntervalsForTesting(24 * 3600 * 1000, msPerSecond);
    // Keeps only the clock commands, in the order the simulator received them.
    const auto clockLines = [&] {
        QByteArrayList lines;
        for (const QByteArray& line : sim->receivedCommands()) {
            if (line.startsWith("DATE ") || line.startsWith("TIME "))
                lines.append(line);
        }
        return lines;
    };

    sim->clearObservations();
    QElapsedTimer elapsed;
    elapsed.start();
    device->setInstrumentDateTime(now);
    const QByteArrayList all = first + correction;
    const int delayMs = (59 - now.time().second()) * msPerSecond;
    // Waits up to 5 s past the due time for all the commands, keeping the event loop running
    // meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(clockLines(), all, delayMs + 5000);
    // Without a correction, every timer due within a scaled minute (59 × 10 + 200 ms) is allowed
    // to fire, and still only the first pair may be there.
    if (correction.isEmpty()) {
        QVERIFY(handleTimersDueWithin(59 * msPerSecond + 200));
        QCOMPARE(clockLines(), first);
    } else {
        // Found no sooner than the correction was due.
        QVERIFY(elapsed.elapsed() >= delayMs);
    }
    QVERIFY(sim->violations().isEmpty());
    sim->clearObservations();
}

void TestKalvetor::dateTimeTexts_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QByteArray>("time");
    QTest::newRow("5 March") << QDateTime(QDate(2026, 3, 5), QTime(9, 7, 41)) << QByteArray("05Mar26")
                             << QByteArray("09:07");
    QTest::newRow("December") << QDateTime(QDate(2026, 12, 8), QTime(14, 5)) << QByteArray("08Dec26")
                              << QByteArray("14:05");
    QTest::newRow("year 2009") << QDateTime(QDate(2009, 5, 31), QTime(0, 0)) << QByteArray("31May09")
                               << QByteArray("00:00");
}

void TestKalvetor::dateTimeTexts()
{
    QFETCH(QDateTime, now);
    QFETCH(QByteArray, date);
    QFETCH(QByteArray, time);

    // The instrument's month names are English, whatever the user's language.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Parameters p;
    Kalvetor::makeDateTimeTexts(p, now);
    // The locale is restored at once, so the comparisons and the later tests run under the C
    // locale.
    QLocale::setDefault(QLocale::c());
    // Record texts are zero-padded with a mixed-case month, such as 05Mar26 and 09:07, unlike the
    // instrument commands in clock_data.
    QCOMPARE(p.date, date);
    QCOMPARE(p.time, time);
    QCOMPARE(p.acquisitionTime, now);

    // Read back as a stored record would be, the texts give the same minute.
    Parameters copy = p;
    // Parsing the texts drops the seconds, so 9:07:41 comes back as 9:07:00.
    copy.updateDateTime();
    QCOMPARE(copy.acquisitionTime, QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())));
}

void TestKalvetor::fillParameters()
{
    // Sets chemical, batch and notes on the instrument, and the notes' non-ASCII character must
    // come back unchanged in p.notes.
    QVERIFY(device->sampleSetting()->setSample("VANILLIN", "B-0042", QStringLiteral("dried 2 h, Ölbad")));
    QVERIFY(SimLink::drain(*device->link()));

    Parameters p;
    // Set beforehand to show that fillParameters leaves results and extraText alone.
    p.results[4] = 61.5f;
    p.extraText = QStringLiteral("kept");
    // false keeps the instrument's date and time texts; the second call below passes true instead.
    device->fillParameters(p, false);

    // The values below come from InstrumentValues and the camera registers set in initTestCase.
    QCOMPARE(p.serialNumber, 40817);
    QCOMPARE(p.firmwareDateTime, QByteArray("Mar 04 2026 11:02:33"));
    QCOMPARE(p.chemical, QByteArray("VANILLIN"));
    QCOMPARE(p.batch, QByteArray("B-0042"));
    QCOMPARE(p.initialTemperature, 75.5f);
    QCOMPARE(p.finalTemperature, 90.25f);
    QCOMPARE(p.rampRate, 1.5f);
    QCOMPARE(p.onsetThreshold, qint16(12));
    QCOMPARE(p.singleThreshold, qint16(45));
    QCOMPARE(p.clearThreshold, qint16(88));
    // From registers 19 and 20: 44 + 256 × 1 = 300.
    QCOMPARE(p.exposure, qint16(300));
    QCOMPARE(p.windowTop, qint16(112));
    QCOMPARE(p.windowLeft, qint16(76));
    QCOMPARE(p.windowHeight, qint16(96));
    QCOMPARE(p.windowWidth, qint16(512));
    // Detector edges relative to the window.
    QCOMPARE(p.detectorTop, qint16(20));
    // $CYB 182 minus the window top of 112 gives 70. The columns are $CXT and $CXB minus the left
    // edge of 76, for example 86 − 76 = 10.
    QCOMPARE(p.detectorBottom, qint16(70));
    const qint16 columns[] = {p.detectorLeft0, p.detectorRight0, p.detectorLeft1,
                              p.detectorRight1, p.detectorLeft2, p.detectorRight2};
    const qint16 expectedColumns[] = {10, 70, 100, 160, 190, 250};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(columns[i], expectedColumns[i]);
    QVector<QRect> rects;
    // Three columns apart on shared rows pass the detector rule that detectorValidation tests.
    QVERIFY(p.detectorRects(rects));
    QCOMPARE(p.ovenTimeout, 1800000);
    QCOMPARE(p.correctionFactor, 0.998f);
    const qint8 switches[] = {p.correctionType, p.beep, p.autoDetect, p.displayType, p.averaging, p.autoPrint};
    const qint8 expectedSwitches[] = {1, 0, 1, 2, 1, 1};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(switches[i], expectedSwitches[i]);
    // The calibration lists keep the element order they were set in, index by index, in
    // setInstrumentValues.
    QCOMPARE(p.adcCal[0], -1234);
    QCOMPARE(p.adcCal[1], 567);
    // As stored, without the calibration dialog's 0.001.
    QCOMPARE(p.userOvenCal[0], 1.5f);
    QCOMPARE(p.userOvenCal[1], -0.25f);
    QCOMPARE(p.userOvenCal[2], 0.125f);
    QCOMPARE(p.factoryOvenCal[1], -1002);
    QCOMPARE(p.firmwareRevision, 17);
    QCOMPARE(p.settingsVersion, 2000);
    QCOMPARE(p.reportId, 5120);
    QCOMPARE(p.systemName, QByteArray("KV-LAB 3"));
    QCOMPARE(p.ovenCalDate, 739900);
    QCOMPARE(p.detectorCalDate, 739850);
    QCOMPARE(p.notes, QStringLiteral("dried 2 h, Ölbad"));
    // These are whatever date and time the link last stored, which come from the clock tests run
    // before this one.
    QCOMPARE(p.date, device->link()->storedValue(QStringLiteral("DATE")));
    QCOMPARE(p.time, device->link()->storedValue(QStringLiteral("TIME")));
    QVERIFY(!p.date.isEmpty() && !p.time.isEmpty());
    // Results and the fields the instrument does not fill stay as they were.
    QCOMPARE(p.results[4], 61.5f);
    QCOMPARE(p.extraText, QStringLiteral("kept"));

    // Stamped now: the host's clock in place of the instrument's texts.
    const QDateTime before = QDateTime::currentDateTime();
    device->fillParameters(p, true);
    const QDateTime after = QDateTime::currentDateTime();
    // The stamp is taken between the two reads of the host clock, so it is the host's time at the
    // call.
    QVERIFY(p.acquisitionTime >= before && p.acquisitionTime <= after);
    Parameters expected;
    // The texts must be what makeDateTimeTexts makes from that stamp, while the instrument fields
    // keep their values.
    Kalvetor::makeDateTimeTexts(expected, p.acquisitionTime);
    QCOMPARE(p.date, expected.date);
    QCOMPARE(p.time, expected.time);
    QCOMPARE(p.serialNumber, 40817);
}

void TestKalvetor::instrumentDateTime()
{
    // Discards earlier commands, so the final check sees only this test's clock commands.
    sentSinceLastLook();
    // Set at second 1 of the minute, and drained so the commands have gone out before replies are
    // watched.
    device->setInstrumentDateTime(QDateTime(QDate(2026, 12, 8), QTime(9, 5, 1)));
    QVERIFY(SimLink::drain(*device->link()));

    QSignalSpy times(device.get(), &Kalvetor::timeReceived);
    // Replies reach the device the way the program connects them.
    const auto connection = connect(device->link(), &Communication::replyAvailable, device.get(),
                                    [this](const QByteArray& cmd, int index, const QByteArray& reply) {
                                        // MPST replies are kept away, since the state machine is
                                        // still driven by hand.
                                        if (cmd != "MPST")
                                            device->onReplyAvailable(cmd, index, reply);
                                    });
    // Answered through the link: timeReceived fires exactly once, carrying the time the simulator
    // now holds, 09:05.
    device->requestDateTime();
    QVERIFY(times.wait(5000));
    disconnect(connection);
    QCOMPARE(times.count(), 1);
    QCOMPARE(times.first().first().toByteArray(), QByteArray("09:05"));

    Parameters p;
    device->fillParameters(p, false);
    // With false, the record takes the instrument's date text, zero-padded and mixed-case.
    QCOMPARE(p.date, QByteArray("08Dec26"));
    p.updateDateTime();
    QCOMPARE(p.acquisitionTime, QDateTime(QDate(2026, 12, 8), QTime(9, 5)));
    // These went out as instrument commands, unpadded and upper-case: DATE 8DEC26 and TIME 9:5.
    QCOMPARE(sentSinceLastLook(), (QStringList{"DATE 8DEC26", "TIME 9:5"}));
}

void TestKalvetor::validateResult_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("databaseMode");
    QTest::addColumn<float>("expected");
    QTest::addColumn<QString>("logged");   // the temperature named in the log; empty: none

    // The run's range is 40 to 50 degrees; values are 1/4096 degree.
    const auto raw = [](double celsius) { return QVariant(QByteArray::number(qRound(celsius * 4096))); };
    // Each case runs once per mode, and the mode is part of the row name so the names stay unique.
    for (bool db : {false, true}) {
        const QByteArray mode = db ? " (database)" : " (stand-alone)";
        QTest::newRow(QByteArray("start" + mode).constData()) << raw(40) << db << 40.0f << QString();
        QTest::newRow(QByteArray("stop" + mode).constData()) << raw(50) << db << 50.0f << QString();
        // 180225 / 4096 is about 44.0 degrees, inside the range.
        QTest::newRow(QByteArray("inside" + mode).constData())
            << QVariant(QByteArray("180225")) << db << float(180225 / 4096.0) << QString();
        // -200 and anything below it are taken as they are in both modes and log nothing.
        QTest::newRow(QByteArray("-200" + mode).constData()) << raw(-200) << db << -200.0f << QString();
        QTest::newRow(QByteArray("-250" + mode).constData()) << raw(-250) << db << -250.0f << QString();
        // -199 is above -200 but outside 40 to 50, so it is logged in both modes. Database mode
        // keeps it, and stand-alone mode replaces it with -200.
        QTest::newRow(QByteArray("-199" + mode).constData())
            << raw(-199) << db << (db ? -199.0f : -200.0f) << "-199";
        QTest::newRow(QByteArray("1 above stop" + mode).constData())
            << raw(51) << db << (db ? 51.0f : -200.0f) << "51";
        QTest::newRow(QByteArray("below start" + mode).constData())
            << raw(39.5) << db << (db ? 39.5f : -200.0f) << "39.5";
        // Unreadable, empty and missing values become -200 in both modes, and the log names -200.
        QTest::newRow(QByteArray("text" + mode).constData())
            << QVariant(QByteArray("n/a")) << db << -200.0f << "-200";
        QTest::newRow(QByteArray("empty" + mode).constData())
            << QVariant(QByteArray()) << db << -200.0f << "-200";
        QTest::newRow(QByteArray("missing" + mode).constData()) << QVariant() << db << -200.0f << "-200";
    }
}

void TestKalvetor::validateResult()
{
    QFETCH(QVariant, value);
    QFETCH(bool, databaseMode);
    QFETCH(float, expected);
    QFETCH(QString, logged);

    // Start and stop give the 40 to 50 range the rows assume.
    Kalvetor::ResultCheck context;
    context.start = 40.0f;
    context.stop = 50.0f;
    context.databaseMode = databaseMode;
    if (!logged.isEmpty()) {
        // QTest fails when an ignored message does not arrive, so this proves the critical line is
        // logged. The temperature is escaped because texts such as 39.5 contain a dot.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("^Invalid MPA results\\. Cmd: ACPT, index: 2, "
                                                               "raw variant: .*, raw value: -?\\d+, "
                                                               "converted temp: %1$")
                                                    .arg(QRegularExpression::escape(logged))));
        // Only stand-alone mode also logs the rejection at info level.
        if (!databaseMode)
            QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Invalid value %1 is rejected.").arg(logged)));
    }
    // ACPT and 2 appear in the log line as Cmd and index.
    QCOMPARE(Kalvetor::validateResult(context, value, "ACPT", 2), expected);
}

void TestKalvetor::mainWindowInstance()
{
    QVERIFY(!MainWindow::instance());
    {
        setDatabaseMode(false);
        const auto standAlone = makeWindow();
        QCOMPARE(MainWindow::instance(), standAlone.get());
        QVERIFY(!standAlone->databaseMode);
        // A stand-alone window takes the computer's clock, to within a second.
        const QDateTime now = standAlone->currentDateTime();
        QVERIFY(qAbs(now.secsTo(QDateTime::currentDateTime())) <= 1);

        // Found once: a second window does not replace it while it lives.
        setDatabaseMode(true);
        auto second = makeWindow();
        QVERIFY(second->databaseMode);
        QCOMPARE(MainWindow::instance(), standAlone.get());
        second.reset();
        // Destroying the second window leaves the first as the instance.
        QCOMPARE(MainWindow::instance(), standAlone.get());
    }
    // Destroying the first window clears the instance.
    QVERIFY(!MainWindow::instance());
    {
        // setDatabaseMode(true) from above still holds, so this window runs in database mode.
        const auto database = makeWindow();
        QCOMPARE(MainWindow::instance(), database.get());
        QVERIFY(database->databaseMode);
        // Without a server to ask, the computer's clock.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Database not open")));
        const QDateTime now = database->currentDateTime();
        QVERIFY(now.isValid());
        QVERIFY(qAbs(now.secsTo(QDateTime::currentDateTime())) <= 1);
    }
    QVERIFY(!MainWindow::instance());
    // Restored so the later tests start in stand-alone mode.
    setDatabaseMode(false);
}

void TestKalvetor::fillResultsFollowsTheWindow()
{
    // Onset, single and clear per capillary; centre clear lies above the stop.
    const qint32 onset[3] = {qRound(76.0 * 4096), qRound(77.25 * 4096), -200 * 4096};
    const qint32 single[3] = {qRound(80.5 * 4096), qRound(81.0 * 4096), -200 * 4096};
    const qint32 clear[3] = {qRound(85.0 * 4096), qRound(95.0 * 4096), -200 * 4096};
    for (int i = 0; i < 3; ++i) {
        sim->setValue("AOPT", i, QByteArray::number(onset[i]));
        sim->setValue("ASPT", i, QByteArray::number(single[i]));
        sim->setValue("ACPT", i, QByteArray::number(clear[i]));
    }
    // The report id differs from the 5120 set in initTestCase, so reportId shows that this read
    // took place.
    sim->setValue("$RID", "5121");
    Results* results = device->results();
    QSignalSpy available(results, &InstValue::valueAvailable);
    // The subscription lasts only for this one read, which is awaited through valueAvailable.
    results->subscribe();
    QVERIFY(results->requestValue());
    QVERIFY(available.wait(5000));
    results->unsubscribe();

    // Results are ordered onsets, clears, then singles, three of each, so index 4 is the second
    // clear, 95.
    const float expected[9] = {76.0f, 77.25f, -200.0f, 85.0f, 95.0f, -200.0f, 80.5f, 81.0f, -200.0f};
    const auto check = [&](bool keepsOutOfRange) {
        Parameters p;
        p.initialTemperature = 75.5f;
        p.finalTemperature = 90.25f;
        // The clear of 95 lies above the stop of 90.25, and it is logged in every mode.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Cmd: ACPT, index: 1")));
        if (!keepsOutOfRange)
            QTest::ignoreMessage(QtInfoMsg, "Invalid value 95 is rejected.");
        // p's 75.5 and 90.25 set the range that the 95 falls outside.
        device->fillResults(p);
        QCOMPARE(p.reportId, 5121);
        for (int i = 0; i < 9; ++i) {
            const float want = (i == 4 && !keepsOutOfRange) ? -200.0f : expected[i];
            QCOMPARE(p.results[i], want);
        }
    };

    // With no main window, the results follow stand-alone rules.
    check(false);   // no main window: stand-alone
    setDatabaseMode(false);
    {
        const auto window = makeWindow();
        check(false);
    }
    setDatabaseMode(true);
    {
        const auto window = makeWindow();
        // Only a database-mode window keeps the out-of-range 95.
        check(true);
    }
    setDatabaseMode(false);
}

void TestKalvetor::runEndToEnd()
{
    Simulator runSim;
    // Simulated time runs 200 times faster, so a 40 to 50 degree run at ramp 10 ends within the 30
    // s wait.
    runSim.setTimeScale(200);
    runSim.setValue("INIT", "40");
    runSim.setValue("FINT", "50");
    runSim.setValue("FRRA", "10");
    Kalvetor runDevice;
    // Polls every 40 ms at 5 ms per clock second, so here the state machine runs from real
    // replies.
    runDevice.setIntervalsForTesting(40, 5);
    QSignalSpy changes(&runDevice, &Kalvetor::stateChanged);
    QSignalSpy joined(&runDevice, &Kalvetor::connectedDuringMelting);
    QVERIFY(SimLink::connectSerial(runSim, *runDevice.link()));
    // Waits for the read-out to end in OvenOff. Unlike the shared device, this one receives the
    // instrument's state replies.
    QTRY_VERIFY_WITH_TIMEOUT(notifications(changes).contains(MpaState::OvenOff), 10000);
    QCOMPARE(runDevice.state(), MpaState::OvenOff);

    // A start is asked for with Melting, and the device carries it from OvenOff through heating
    // and Ready.
    runDevice.requestState(MpaState::Melting);
    // The run counts as finished once CoolingDown has been announced and the last notification is
    // Ready.
    const auto finished = [&] {
        const QList<MpaState> seen = notifications(changes);
        return seen.contains(MpaState::CoolingDown) && seen.last() == MpaState::Ready;
    };
    QTRY_VERIFY_WITH_TIMEOUT(finished(), 30000);
    // The read-out's own state query is answered while the device is still
    // Disconnected, so it is taken as a normal step before Connecting.
    QCOMPARE(names(notifications(changes)),
             (QStringList{"OvenOff", "Connecting", "Connecting", "OvenOff", "HeatingUp", "Ready",
                          "Melting", "CoolingDown", "Ready"}));
    // The start request is cleared once the run is back at Ready.
    QCOMPARE(runDevice.requestedState(), Kalvetor::NoRequest);
    QVERIFY(joined.isEmpty());

    const QList<SimMeltResult> melts = runSim.meltResults();
    // The simulator records exactly one melt, and that melt was not halted.
    QCOMPARE(melts.size(), 1);
    const SimMeltResult melt = melts.first();
    QVERIFY(!melt.halted);

    Results* results = runDevice.results();
    QSignalSpy available(results, &InstValue::valueAvailable);
    results->subscribe();
    // Reads the results once, as in fillResultsFollowsTheWindow.
    QVERIFY(results->requestValue());
    QVERIFY(available.wait(5000));
    results->unsubscribe();

    Parameters p;
    // true stamps the host's time, while the run's range comes back from the instrument.
    runDevice.fillParameters(p, true);
    QCOMPARE(p.initialTemperature, 40.0f);
    QCOMPARE(p.finalTemperature, 50.0f);
    runDevice.fillResults(p);
    QCOMPARE(p.reportId, melt.reportId);
    for (int i = 0; i < 3; ++i) {
        // Each result is the simulator's raw value divided by 4096.
        QCOMPARE(p.results[Parameters::OnsetResults + i], float(melt.onset[i] / 4096.0));
        QCOMPARE(p.results[Parameters::ClearResults + i], float(melt.clear[i] / 4096.0));
        QCOMPARE(p.results[Parameters::SingleResults + i], float(melt.single[i] / 4096.0));
        // Every onset lies above the start temperature of 40 degrees.
        QVERIFY(p.results[Parameters::OnsetResults + i] > 40.0f);
    }
    QVERIFY(runSim.violations().isEmpty());

    changes.clear();
    // Dropping the link gives exactly one notification, Disconnected.
    runDevice.link()->disconnectFromInstrument();
    QTRY_COMPARE(names(notifications(changes)), QStringList{"Disconnected"});
    QCOMPARE(runDevice.state(), MpaState::Disconnected);
}

QTEST_MAIN(TestKalvetor)
#include "tst_kalvetor.moc"
