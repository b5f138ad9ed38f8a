// The instrument's calibration records on the throw-away server and the
// simulator: a calibration registered with its comment, nothing stored while
// the link is down, the check after every full status (an unknown
// instrument registered or disconnected, a changed calibration reverted part
// by part, a revert the instrument cannot take, a look-up the server
// refuses, one question at a time), and the same questions asked by the
// start check, held open while the link goes on, answered each way.

#include "eventwait.h"
#include "checkstartdialog.h"
#include "datamanager.h"
#include "instrumentregistration.h"
#include "kalvetor.h"
#include "messageproxy.h"
#include "settingkeys.h"
#include "simulator.h"
#include "storetestsupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

using namespace AccountTest;
using namespace StoreTest;

namespace {

const QString managerLogin = QStringLiteral("cr_manager");
const QString managerPassword = QStringLiteral("Cr-Manager-Pw1");
const QString password = QStringLiteral("Cr-User-Pw2x");
const QString calibrateLogin = QStringLiteral("cr_oper");
const QString noCalibrateLogin = QStringLiteral("cr_nocal");
const int PollMs = 200;

const QString syncTitle = QStringLiteral("Sync Calibration Data");
const QString revokeCalibrations = QStringLiteral("REVOKE SELECT ON Calibrations FROM dbrole");
const QString grantCalibrations = QStringLiteral("GRANT SELECT ON Calibrations TO dbrole");

// How long the start check's boxes stay open, and how soon a link that
// stopped handling replies would give up meanwhile: twelve reply time-outs.
const int HoldMs = 20000;
const int HeldReplyTimeoutMs = 1000;

// Presses a message box's button by its text.
ModalHelper::Action pressText(const QString& text)
{
    return [text](QDialog* box) {
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            if (button->text().remove(QLatin1Char('&')) == text) {
                button->click();
                return;
            }
        }
        qWarning("No button %s", qPrintable(text));
    };
}

bool isCameraCommand(const QByteArray& line)
{
    return line.startsWith("$CRV ") || line.startsWith("$CYT ") || line.startsWith("$CXT ")
        || line.startsWith("$CYB ") || line.startsWith("$CXB ");
}

bool isOvenCommand(const QByteArray& line)
{
    return line.startsWith("$CPM ") || line == "$CPS" || line.startsWith("$OCD ") || line.startsWith("$OCE ");
}

} // namespace

class TestCalibrationRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void registerCalibration();
    void fullStatusCheck_data();
    void fullStatusCheck();
    void oneQuestionAtATime();
    void startCheckQuestionsHeldOpen();
    void startCheckAnswers_data();
    void startCheckAnswers();

private:
    // The window signed in and connected to an instrument it knows, ready to
    // start a run once its calibration is made unknown or changed.
    std::unique_ptr<MainWindow> readyToStart(Simulator& sim, int serial);
    // Runs the start check through the window's Start command; whether it
    // requested the run.
    bool startRun(MainWindow& window);
    // Keeps the box open, watching that the link goes on and nothing starts,
    // then presses the button; what went wrong meanwhile goes to problems.
    ModalHelper::Action holdThenPress(MainWindow* window, Simulator* sim, const QString& title,
                                      const QString& button, QStringList* problems);

    // Connects the window to the simulator; the full status that follows
    // runs the check. False when the link did not stay up.
    bool connectWindow(MainWindow& window, Simulator& sim)
    {
        window.device()->setIntervalsForTesting(PollMs, 5);
        MessageProxy* link = window.device()->link();
        link->setIntervalsForTesting(Communication::ReplyTimeoutMs, Communication::HeartBeatMs,
                                     ReadyLink::ShortSendPumpMs);
        // The simulator's log keeps what the check sent.
        return SimLink::connectAndReadStatus(sim, *link);
    }

    QTemporaryDir work;
    ModalHelper modal;
};

void TestCalibrationRecords::initTestCase()
{
    QVERIFY(work.isValid());
    redirectUserStore(work);
    const QString error = prepare(managerLogin, managerPassword);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const auto& user : { qMakePair(calibrateLogin, PermViewData | PermOperate | PermCalibrate),
                              qMakePair(noCalibrateLogin, PermViewData | PermOperate) }) {
        QString createError;
        QVERIFY2(PgTestServer::createUser(user.first, password, user.second, &createError) > 0,
                 qPrintable(createError));
    }
}

void TestCalibrationRecords::init()
{
    userStore()->clear();
    userStore()->setValue(QLatin1String(SettingKeys::DataSaveDirectory), work.filePath(QStringLiteral("data")));
    userStore()->setValue(QLatin1String(SettingKeys::NotifyExpiredTempCal), false);
    userStore()->setValue(QLatin1String(SettingKeys::ServerIpAddress), PgTestServer::host());
    userStore()->setValue(QLatin1String(SettingKeys::ServerPortNumber), PgTestServer::port());
    modal.clear();
}

void TestCalibrationRecords::cleanupTestCase()
{
    QSqlDatabase::database(QStringLiteral("superuser")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("superuser"));
}

// A calibration event stores the instrument's values with the event's
// comment on its creation row; with the link down nothing is stored.
void TestCalibrationRecords::registerCalibration()
{
    Simulator sim;
    const int serial = freshSerial();
    sim.setValue("SNUM", QByteArray::number(serial));
    QVERIFY(registerInstrument(sim, managerLogin, managerPassword));
    auto window = signedInWindow(modal, calibrateLogin, password);
    QVERIFY(connectWindow(*window, sim));
    modal.clear();

    QVERIFY(window->registerCalibration(QStringLiteral("Oven calibrated")));
    QCOMPARE(calibrationCount(serial), 2);
    const int calibrationId = superValue(QStringLiteral("SELECT max(calibrationId) FROM Calibrations "
                                                        "WHERE deviceSerial = ?"), { serial }).toInt();
    QCOMPARE(superValue(QStringLiteral("SELECT u.loginName FROM Calibrations c JOIN UserAccounts u "
                                       "ON u.userId = c.calibratedBy WHERE c.calibrationId = ?"),
                        { calibrationId }).toString(),
             calibrateLogin);
    QVERIFY(QTest::qWaitFor([&] { return !calibrationComments(calibrationId).isEmpty(); }, 5000));
    QCOMPARE(calibrationComments(calibrationId),
             QStringList{ bySystem(QStringLiteral("Oven calibrated by cr_oper in this operation.")) });
    QCOMPARE(modal.boxes().size(), 0);

    window->device()->link()->disconnectFromInstrument();
    QVERIFY(QTest::qWaitFor([&] { return !window->device()->link()->isReady(); }, 5000));
    QVERIFY(!window->registerCalibration(QStringLiteral("Camera calibrated")));
    QCOMPARE(calibrationCount(serial), 2);
    // The box comes once the caller has returned.
    QVERIFY(modal.waitForBoxes(0));
    QCOMPARE(modal.titles(), QStringList{ "Error" });
}

// The check that follows a connection, one row per answer.
void TestCalibrationRecords::fullStatusCheck_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QString>("change");     // what the instrument changed since
    QTest::addColumn<QString>("answer");     // the question's button pressed
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("calibrations");   // stored for the serial afterwards
    QTest::addColumn<QString>("sent");       // the calibration commands: "camera", "oven" or none

    const QStringList newInstrument{ "New Instrument" };
    QTest::newRow("unknown, registered") << calibrateLogin << false << "" << "Yes" << newInstrument << true << 1 << "";
    QTest::newRow("unknown, not registered") << calibrateLogin << false << "" << "No"
                                             << QStringList{ "New Instrument", "Warning" } << false << 0 << "";
    QTest::newRow("unknown, may not calibrate") << noCalibrateLogin << false << "" << "" << newInstrument << false
                                                << 0 << "";
    QTest::newRow("same calibration") << noCalibrateLogin << true << "" << "" << QStringList() << true << 1 << "";
    QTest::newRow("camera changed") << calibrateLogin << true << "camera" << "Update Calibration"
                                    << QStringList{ syncTitle } << true << 1 << "camera";
    QTest::newRow("oven changed") << calibrateLogin << true << "oven" << "Update Calibration"
                                  << QStringList{ syncTitle } << true << 1 << "oven";
    QTest::newRow("correction out of range") << calibrateLogin << true << "far oven" << "Update Calibration"
                                             << QStringList{ syncTitle, "Error" } << false << 1 << "";
    QTest::newRow("disconnect chosen") << calibrateLogin << true << "camera" << "Disconnect"
                                       << QStringList{ syncTitle } << false << 1 << "";
    QTest::newRow("look-up refused") << calibrateLogin << true << "look-up refused" << ""
                                     << QStringList{ "Error" } << true << 1 << "";
}

void TestCalibrationRecords::fullStatusCheck()
{
    QFETCH(QString, login);
    QFETCH(bool, registered);
    QFETCH(QString, change);
    QFETCH(QString, answer);
    QFETCH(QStringList, titles);
    QFETCH(bool, connected);
    QFETCH(int, calibrations);
    QFETCH(QString, sent);

    Simulator sim;
    const int serial = freshSerial();
    sim.setValue("SNUM", QByteArray::number(serial));
    if (registered)
        QVERIFY(registerInstrument(sim, managerLogin, managerPassword));
    if (change == QLatin1String("camera"))
        sim.setValue("$CYT", QByteArray::number(sim.value("$CYT").toInt() + 4));
    else if (change == QLatin1String("oven"))
        sim.setValue("$COI", 0, "0.5");
    else if (change == QLatin1String("far oven"))
        sim.setValue("$COI", 0, "4.5");

    auto window = signedInWindow(modal, login, password);
    modal.clear();
    if (!answer.isEmpty())
        modal.onNext(pressText(answer));
    const bool refused = change == QLatin1String("look-up refused");
    if (refused)
        QVERIFY(superExec(revokeCalibrations));
    connectWindow(*window, sim);
    const bool shown = modal.waitForBoxes(titles.size() - 1, 10000);
    if (refused)
        QVERIFY(superExec(grantCalibrations));
    QVERIFY(shown);
    QCOMPARE(modal.titles(), titles);
    QCOMPARE(window->device()->link()->isReady(), connected);
    QCOMPARE(calibrationCount(serial), calibrations);
    if (change == QLatin1String("far oven"))
        QCOMPARE(modal.lastBox().text, QStringLiteral("The instrument's calibration could not be reverted."));
    if (refused)
        QVERIFY2(modal.lastBox().text.contains(QLatin1String("permission denied for table calibrations")),
                 qPrintable(modal.lastBox().text));

    // The revert's commands: the camera's last step ("$CYT") comes 3 s after
    // the first, the oven's ends with "$CPS". Without a revert, whatever the
    // check sent reaches the simulator before the answer to the link's query.
    const auto received = [&](const QByteArray& command) {
        const QByteArrayList lines = sim.receivedCommands();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QByteArray& line) { return line == command || line.startsWith(command + ' '); });
    };
    if (sent == QLatin1String("camera"))
        QVERIFY(QTest::qWaitFor([&] { return received("$CYT"); }, 10000));
    else if (sent == QLatin1String("oven"))
        QVERIFY(QTest::qWaitFor([&] { return received("$CPS"); }, 10000));
    else if (connected)
        QVERIFY(SimLink::drain(*window->device()->link()));
    const QByteArrayList lines = sim.receivedCommands();
    const bool camera = std::any_of(lines.begin(), lines.end(), isCameraCommand);
    const bool oven = std::any_of(lines.begin(), lines.end(), isOvenCommand);
    QCOMPARE(camera, sent == QLatin1String("camera"));
    QCOMPARE(oven, sent == QLatin1String("oven"));
    if (sent == QLatin1String("oven")) {
        // The stored 0.12 over the instrument's 0.5 (and the 0.001 the
        // measured points carry).
        QVERIFY2(lines.contains("$CPM 0, -0.381"), lines.join(' ').constData());
        QVERIFY(lines.contains("$CPS"));
    }
    if (sent == QLatin1String("camera"))
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QByteArray& l) { return l.startsWith("$CYT "); }));
}

// A full status that comes while the question of an earlier one is open
// asks nothing more.
void TestCalibrationRecords::oneQuestionAtATime()
{
    Simulator sim;
    sim.setValue("SNUM", QByteArray::number(freshSerial()));
    QVERIFY(registerInstrument(sim, managerLogin, managerPassword));
    sim.setValue("$COI", 0, "0.5");
    auto window = signedInWindow(modal, calibrateLogin, password);
    modal.clear();
    MainWindow* shown = window.get();
    modal.onNext([shown](QDialog* box) {
        emit shown->dataManager()->fullStatusAvailable();
        pressText(QStringLiteral("Disconnect"))(box);
    });
    connectWindow(*window, sim);
    QVERIFY(QTest::qWaitFor([&] { return modal.pendingAnswers() == 0 && !window->device()->link()->isReady(); },
                            10000));
    QVERIFY(handleQueuedEvents());
    QCOMPARE(modal.titles(), QStringList{ syncTitle });
}

std::unique_ptr<MainWindow> TestCalibrationRecords::readyToStart(Simulator& sim, int serial)
{
    sim.setValue("SNUM", QByteArray::number(serial));
    sim.setValue("CHEM", "VANILLIN");
    sim.setValue("BTCH", "B7");
    // No reminder of an expired oven calibration comes between the boxes.
    sim.setValue("$OCE", QByteArray::number(Korvalindb::fromQDate(QDate::currentDate().addYears(1))));
    if (!registerInstrument(sim, managerLogin, managerPassword))
        return nullptr;
    auto window = signedInWindow(modal, calibrateLogin, password);
    if (!connectWindow(*window, sim)
        || !QTest::qWaitFor([&] { return actionNamed(window.get(), QStringLiteral("actionStart"))->isEnabled(); },
                            10000))
        return nullptr;
    modal.clear();
    sim.clearObservations();
    return window;
}

bool TestCalibrationRecords::startRun(MainWindow& window)
{
    // The check dialog itself is caught first; the answers queued after it
    // go to its boxes.
    actionNamed(&window, QStringLiteral("actionStart"))->trigger();
    return window.device()->requestedState() == MpaState::Melting;
}

ModalHelper::Action TestCalibrationRecords::holdThenPress(MainWindow* window, Simulator* sim, const QString& title,
                                                         const QString& button, QStringList* problems)
{
    return [=](QDialog* box) {
        if (box->windowTitle() != title)
            *problems << QStringLiteral("%1 shown for %2").arg(box->windowTitle(), title);
        MessageProxy* link = window->device()->link();
        QSignalSpy linkErrors(link, &Communication::error);
        const int pollsBefore = sim->receivedCommands().count("MPST?");
        const auto polls = [=] { return sim->receivedCommands().count("MPST?") - pollsBefore; };
        // Held at least as long, and for as many polls as a machine at ease
        // would make in half that time, however slow this one is.
        QElapsedTimer held;
        held.start();
        const bool polled = QTest::qWaitFor(
            [&] { return held.elapsed() >= HoldMs && polls() >= HoldMs / PollMs / 2; }, 3 * HoldMs);
        const QByteArrayList received = sim->receivedCommands();
        if (!link->isReady() || !linkErrors.isEmpty())
            *problems << QStringLiteral("the link gave up while %1 was open").arg(title);
        if (!polled)
            *problems << QStringLiteral("%1 polls while %2 was open").arg(polls()).arg(title);
        if (received.contains("MPST1") || received.contains("MPST3")
            || window->device()->requestedState() == MpaState::Melting)
            *problems << QStringLiteral("a run was requested while %1 was open").arg(title);
        auto* check = window->findChild<CheckStartDialog*>();
        if (!check || !check->isVisible())
            *problems << QStringLiteral("the check ended while %1 was open").arg(title);
        pressText(button)(box);
    };
}

// The start check's questions and its "Time Changed" box, each left open
// longer than a stalled link would take to give up: the link goes on polling
// and nothing starts until the answer; the run is requested after the
// answers that allow it and never after "Disconnect".
void TestCalibrationRecords::startCheckQuestionsHeldOpen()
{
    Simulator sim;
    const int serial = freshSerial();
    auto window = readyToStart(sim, serial);
    QVERIFY(window);
    window->device()->link()->setIntervalsForTesting(HeldReplyTimeoutMs, Communication::HeartBeatMs,
                                                     ReadyLink::ShortSendPumpMs);
    // The instrument unknown again, and its clock two hours ahead.
    QVERIFY(superExec(QStringLiteral("DELETE FROM Calibrations WHERE deviceSerial = ?"), { serial }));
    window->device()->setInstrumentDateTime(QDateTime::currentDateTime().addSecs(7200));
    QVERIFY(SimLink::drain(*window->device()->link()));

    QStringList problems;
    modal.onNext([](QDialog*) {});
    modal.onNext(holdThenPress(window.get(), &sim, QStringLiteral("New Instrument"), QStringLiteral("Yes"),
                               &problems));
    modal.onNext(holdThenPress(window.get(), &sim, QStringLiteral("Time Changed"), QStringLiteral("OK"),
                               &problems));
    QVERIFY(startRun(*window));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    QCOMPARE(modal.titles(), (QStringList{ "New Instrument", "Time Changed" }));
    QCOMPARE(calibrationCount(serial), 1);

    // The run given up again; the instrument's oven calibration changed since.
    window->device()->requestState(MpaState::OvenOff);
    QVERIFY(QTest::qWaitFor([&] { return window->device()->state() == MpaState::OvenOff
                                         && window->device()->requestedState() != MpaState::OvenOff; }, 10000));
    sim.setValue("$COI", 0, "0.5");
    sim.clearObservations();
    modal.clear();
    modal.onNext([](QDialog*) {});
    modal.onNext(holdThenPress(window.get(), &sim, syncTitle, QStringLiteral("Disconnect"), &problems));
    QVERIFY(!startRun(*window));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    QCOMPARE(modal.titles(), QStringList{ syncTitle });
    QVERIFY(!window->device()->link()->isReady());
    QVERIFY(!sim.receivedCommands().contains("MPST1"));
}

// The start check's other answers: none starts a run.
void TestCalibrationRecords::startCheckAnswers_data()
{
    QTest::addColumn<QString>("answer");      // to the question: "No", "link lost", or none for no question
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("lastText");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("calibrations");

    QTest::newRow("not registered") << "No" << QStringList{ "New Instrument", "Warning" }
                                    << "An instrument is not usable if it's not registered." << false << 0;
    QTest::newRow("link lost while asked") << "link lost"
                                           << QStringList{ "New Instrument", "Communication Error", "Error" }
                                           << "The instrument is not connected. Its calibration was not registered."
                                           << false << 0;
    // A look-up the server refuses is no unknown instrument: no question,
    // nothing registered or disconnected.
    QTest::newRow("look-up refused") << "" << QStringList{ "Error" } << "permission denied for table calibrations"
                                     << true << 1;
}

void TestCalibrationRecords::startCheckAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, titles);
    QFETCH(QString, lastText);
    QFETCH(bool, connected);
    QFETCH(int, calibrations);

    Simulator sim;
    const int serial = freshSerial();
    auto window = readyToStart(sim, serial);
    QVERIFY(window);
    modal.onNext([](QDialog*) {});
    if (answer.isEmpty()) {
        QVERIFY(superExec(revokeCalibrations));
    } else {
        QVERIFY(superExec(QStringLiteral("DELETE FROM Calibrations WHERE deviceSerial = ?"), { serial }));
        if (answer == QLatin1String("link lost")) {
            modal.onNext([&sim, &window](QDialog* box) {
                sim.hangUp();
                if (!QTest::qWaitFor([&] { return !window->device()->link()->isReady(); }, 5000))
                    qWarning("The link stayed up");
                pressText(QStringLiteral("Yes"))(box);
            });
        } else {
            modal.onNext(pressText(answer));
        }
    }
    const bool started = startRun(*window);
    if (answer.isEmpty())
        QVERIFY(superExec(grantCalibrations));
    QVERIFY(!started);
    QVERIFY(modal.waitForBoxes(titles.size() - 1));
    QCOMPARE(modal.titles(), titles);
    QVERIFY2(modal.lastBox().text.contains(lastText), qPrintable(modal.lastBox().text));
    QCOMPARE(window->device()->link()->isReady(), connected);
    QCOMPARE(calibrationCount(serial), calibrations);
    QVERIFY(!sim.receivedCommands().contains("MPST1"));
}

QTEST_MAIN(TestCalibrationRecords)
#include "tst_calibrationrecords.moc"
