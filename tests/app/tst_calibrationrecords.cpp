// The instrument's calibration records on the throw-away server and the
// simulator: a calibration registered with its comment, nothing stored while
// the link is down, and the check after every full status (an unknown
// instrument registered or disconnected, a changed calibration reverted part
// by part, a revert the instrument cannot take, one question at a time).

#include "datamanager.h"
#include "instrumentregistration.h"
#include "kalvetor.h"
#include "messageproxy.h"
#include "settingkeys.h"
#include "simulator.h"
#include "storetestsupport.h"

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

private:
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
    connectWindow(*window, sim);
    QVERIFY(modal.waitForBoxes(titles.size() - 1, 10000));
    QCOMPARE(modal.titles(), titles);
    QCOMPARE(window->device()->link()->isReady(), connected);
    QCOMPARE(calibrationCount(serial), calibrations);
    if (change == QLatin1String("far oven"))
        QCOMPARE(modal.lastBox().text, QStringLiteral("The instrument's calibration could not be reverted."));

    // The revert's commands: the camera's last step comes 3 s after the first.
    QTest::qWait(change.isEmpty() ? 200 : 3500);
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
    QTest::qWait(300);
    QCOMPARE(modal.titles(), QStringList{ syncTitle });
    QVERIFY(!window->device()->link()->isReady());
}

QTEST_MAIN(TestCalibrationRecords)
#include "tst_calibrationrecords.moc"
