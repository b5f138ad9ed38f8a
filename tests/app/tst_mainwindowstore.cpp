// The main window's records in database mode, on the throw-away server and
// the simulator: finished runs stored as documents (method, calibration,
// results, images, the automatic audit comments and the kept file of a run
// that was not stored), a stopped run stored with its results whatever the
// user does while they are awaited, the export on melting, and the sign-out
// when the server closes the connection.

#include "datamanager.h"
#include "eventwait.h"
#include "datatabledialog.h"
#include "export.h"
#include "exportprofile.h"
#include "filemanager.h"
#include "kalvetor.h"
#include "messageproxy.h"
#include "readylink.h"
#include "settingkeys.h"
#include "signinexdialog.h"
#include "simulator.h"
#include "storetestsupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace AccountTest;
using namespace StoreTest;

namespace {

const QString managerLogin = QStringLiteral("st_manager");
const QString managerPassword = QStringLiteral("St-Manager-Pw1");
const QString password = QStringLiteral("St-User-Pw2x");
// May view, operate and calibrate; the others may not calibrate, or may
// only operate.
const QString operatorLogin = QStringLiteral("st_oper");
const QString noCalibrateLogin = QStringLiteral("st_nocal");
const QString operateOnlyLogin = QStringLiteral("st_oponly");

const QString incompleteNote = QStringLiteral("The run was incomplete. The kalvetor did not reach the Stop Temperature.");
const QString abortedNote = QStringLiteral("Kalvetor communication was interrupted. Data acquisition was aborted.");

// Onset, clear and single of the left, centre and right capillary, inside
// the recorded run's 40 to 50 degrees.
const float GoodResults[9] = { 42.0f, 43.0f, 44.0f, 45.0f, 46.0f, 47.0f, 43.5f, 44.5f, 45.5f };

// The database whose look-up of a document's creation row fails the first
// times, as when the server writes it late.
class LateAuditDb : public PostgreSQLdb
{
public:
    LateAuditDb(int misses) : PostgreSQLdb(QStringLiteral("Korvalin")), misses(misses) {}

    bool getDocumentAuditBy(int docId, AuditRecord& record) override
    {
        if (++lookups <= misses) {
            qInfo("The creation row is not there yet");
            return false;
        }
        return PostgreSQLdb::getDocumentAuditBy(docId, record);
    }

    const int misses;
    int lookups = 0;
};

QString keptText(const QString& path)
{
    return QStringLiteral("The run was not stored in the database. Its data file is kept as %1.")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace

class TestMainWindowStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void storing_data();
    void storing();
    void lateAuditRow_data();
    void lateAuditRow();
    void missingCommentRight();
    void leavingWhileResultsAwaited_data();
    void leavingWhileResultsAwaited();
    void exportOnMelting_data();
    void exportOnMelting();
    void connectionClosedByServer_data();
    void connectionClosedByServer();

private:
    std::unique_ptr<MainWindow> signedInWindow(const QString& login, Korvalindb* database = nullptr)
    {
        auto window = StoreTest::signedInWindow(modal, login, password, database);
        modal.clear();
        return window;
    }
    // A calibration of the serial stored as the manager.
    bool storeCalibration(int serial);
    // Records a run through the window's data manager and finishes it with
    // the results, or aborts it without; the temporary file.
    QString recordRun(MainWindow& window, int serial, const QString& batch, int frames, const float* results);
    // The same run, its file still open for the results.
    QString recordUnfinishedRun(MainWindow& window, int serial, const QString& batch, int frames);

    QTemporaryDir work;
    QString dataFolder;
    QString chemical;
    int knownSerial = 0;
    int previousMethodId = -1;
    ModalHelper modal;
};

void TestMainWindowStore::initTestCase()
{
    QVERIFY(work.isValid());
    redirectUserStore(work);
    dataFolder = work.filePath(QStringLiteral("data"));
    const QString error = prepare(managerLogin, managerPassword);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const auto& user : { qMakePair(operatorLogin, PermViewData | PermOperate | PermCalibrate),
                              qMakePair(noCalibrateLogin, PermViewData | PermOperate),
                              qMakePair(operateOnlyLogin, int(PermOperate)) }) {
        QString createError;
        QVERIFY2(PgTestServer::createUser(user.first, password, user.second, &createError) > 0,
                 qPrintable(createError));
    }
    // A method of this run's own, so that the first run has to add it.
    chemical = QStringLiteral("Vanillin %1").arg(QDateTime::currentMSecsSinceEpoch());
    knownSerial = freshSerial();
    QVERIFY(storeCalibration(knownSerial));
}

void TestMainWindowStore::init()
{
    userStore()->clear();
    userStore()->setValue(QLatin1String(SettingKeys::DataSaveDirectory), dataFolder);
    userStore()->setValue(QLatin1String(SettingKeys::NotifyExpiredTempCal), false);
    userStore()->setValue(QLatin1String(SettingKeys::ServerIpAddress), PgTestServer::host());
    userStore()->setValue(QLatin1String(SettingKeys::ServerPortNumber), PgTestServer::port());
    modal.clear();
}

void TestMainWindowStore::cleanup()
{
    QCOMPARE(modal.pendingAnswers(), 0);
}

void TestMainWindowStore::cleanupTestCase()
{
    QSqlDatabase::database(QStringLiteral("superuser")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("superuser"));
}

bool TestMainWindowStore::storeCalibration(int serial)
{
    PostgreSQLdb db(QStringLiteral("Korvalin"));
    if (!db.connect(PgTestServer::host(), PgTestServer::port()) || !db.signin(managerLogin, managerPassword, QString()))
        return false;
    CalibrationRecord calibration;
    calibration.deviceSerial = serial;
    calibration.deviceName = QStringLiteral("KALVETOR-SIM");
    calibration.calibratedBy = db.getUserId(managerLogin);
    const bool added = db.addCalibration(calibration);
    db.signout(QString());
    db.disconnect();
    return added;
}

QString TestMainWindowStore::recordUnfinishedRun(MainWindow& window, int serial, const QString& batch, int frames)
{
    DataManager& data = *window.dataManager();
    data.parameters.serialNumber = serial;
    data.parameters.onsetThreshold = 10;
    data.parameters.singleThreshold = 50;
    data.parameters.clearThreshold = 90;
    data.parameters.rampRate = 1.0f;
    data.parameters.notes = QStringLiteral("dried 2 h");
    ::recordRun(data, frames, chemical, batch);
    return window.fileManager()->tempFilePath();
}

QString TestMainWindowStore::recordRun(MainWindow& window, int serial, const QString& batch, int frames,
                                       const float* results)
{
    DataManager& data = *window.dataManager();
    const QString file = recordUnfinishedRun(window, serial, batch, frames);
    if (results) {
        float all[9];
        std::copy(results, results + 9, all);
        finishRun(data, all);
    } else {
        emit data.dataAcquisitionAborted();
    }
    return file;
}

void TestMainWindowStore::storing_data()
{
    QTest::addColumn<bool>("knownInstrument");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("centreOnset");   // 0: the good result; -1: an aborted run
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<int>("commentAfterMs");

    const QString rejected = QStringLiteral("Some acquired measurements failed integrity check: center Onset 55 C. "
                                            "Their values were rejected by the system.");
    QTest::newRow("first run adds the method") << true << 30 << 0 << false << true << QStringList() << "" << 0;
    QTest::newRow("an equal run reuses it") << true << 30 << 0 << false << true << QStringList() << "" << 0;
    QTest::newRow("no calibration") << false << 30 << 0 << false << false << QStringList{ "Error" } << "" << 0;
    QTest::newRow("centre onset outside") << true << 30 << 55 << false << true << QStringList{ "Data Error" }
                                          << rejected << 1300;
    QTest::newRow("below the stop temperature") << true << 10 << 0 << false << true << QStringList() << incompleteNote
                                                << 1000;
    QTest::newRow("aborted") << true << 5 << -1 << false << true << QStringList{ "Error" } << abortedNote << 1000;
    QTest::newRow("insert refused") << true << 30 << 0 << true << false << QStringList{ "Error" } << "" << 0;
}

void TestMainWindowStore::storing()
{
    QFETCH(bool, knownInstrument);
    QFETCH(int, frames);
    QFETCH(int, centreOnset);
    QFETCH(bool, refused);
    QFETCH(bool, stored);
    QFETCH(QStringList, titles);
    QFETCH(QString, comment);
    QFETCH(int, commentAfterMs);

    auto window = signedInWindow(operatorLogin);
    const int before = lastDocId();
    float results[9];
    std::copy(std::begin(GoodResults), std::end(GoodResults), results);
    if (centreOnset > 0)
        results[1] = float(centreOnset);
    if (refused)
        QVERIFY(superExec(QStringLiteral("REVOKE INSERT ON Documents FROM operaterole")));
    const QString batch = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 0, 1);
    const QString file = recordRun(*window, knownInstrument ? knownSerial : freshSerial(), batch, frames,
                                   centreOnset < 0 ? nullptr : results);
    QElapsedTimer sinceStored;
    sinceStored.start();
    if (refused)
        QVERIFY(superExec(QStringLiteral("GRANT INSERT ON Documents TO operaterole")));
    QVERIFY(modal.waitForBoxes(titles.size() - 1));
    QVERIFY(handleQueuedEvents());
    QStringList shown = modal.titles();
    shown.removeAll(QStringLiteral("Error"));
    QStringList expected = titles;
    expected.removeAll(QStringLiteral("Error"));
    QCOMPARE(shown, expected);

    const int docId = lastDocId();
    QCOMPARE(docId > before, stored);
    const QString klv = QFileInfo(file).path() + QLatin1Char('/') + QFileInfo(file).completeBaseName()
        + QStringLiteral(".klv");
    if (!stored) {
        // The run is kept as a data file beside the others, shown from there,
        // and stays when the next full status comes.
        QCOMPARE(modal.lastBox().title, QStringLiteral("Error"));
        QVERIFY2(modal.lastBox().text.endsWith(keptText(klv)), qPrintable(modal.lastBox().text));
        QCOMPARE(window->fileManager()->currentFileName(), klv);
        emit window->dataManager()->fullStatusAvailable();
        QVERIFY(QFileInfo::exists(klv));
        QVERIFY(!QFileInfo::exists(file));
        // A note would be written by a timer of at most 1.3 s.
        QVERIFY(handleTimersDueWithin(1500));
        QCOMPARE(docComments(before + 1), QStringList());
        return;
    }

    QCOMPARE(superValue(QStringLiteral("SELECT fileName FROM Documents WHERE docId = ?"), { docId }).toString(), file);
    const int methodId = superValue(QStringLiteral("SELECT methodId FROM Documents WHERE docId = ?"), { docId }).toInt();
    if (QByteArray(QTest::currentDataTag()) == "an equal run reuses it")
        QCOMPARE(methodId, previousMethodId);
    previousMethodId = methodId;
    QCOMPARE(superValue(QStringLiteral("SELECT count(*) FROM Methods WHERE methodName = ?"), { chemical }).toInt(), 1);

    // A result outside the run has no value and no picture; the plots are drawn.
    const QString images = superValue(QStringLiteral(
        "SELECT concat_ws(' ', centerOnset, length(centerOnsetImg) > 0, length(leftOnsetImg) > 0, "
        "length(rightClearImg) > 0, length(leftPlotImg) > 0, length(centerPlotImg) > 0, length(rightPlotImg) > 0, "
        "notes) FROM Documents WHERE docId = ?"), { docId }).toString();
    if (centreOnset < 0)
        QCOMPARE(images, QStringLiteral("-200 t t t dried 2 h"));
    else if (centreOnset > 0)
        QCOMPARE(images, QStringLiteral("-200 t t t t t dried 2 h"));
    else
        QCOMPARE(images, QStringLiteral("43 t t t t t t dried 2 h"));
    // The run stored is discarded with the next full status.
    emit window->dataManager()->fullStatusAvailable();
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(!QFileInfo::exists(klv));

    if (comment.isEmpty()) {
        // A note would be written by a timer of at most 1.3 s.
        QVERIFY(handleTimersDueWithin(1600));
        QCOMPARE(docComments(docId), QStringList());
        return;
    }
    QVERIFY(QTest::qWaitFor([&] { return !docComments(docId).isEmpty(); }, 5000));
    QVERIFY2(sinceStored.elapsed() >= commentAfterMs - 50, qPrintable(QString::number(sinceStored.elapsed())));
    QCOMPARE(docComments(docId), QStringList{ bySystem(comment) });
}

// The creation row looked for three times, 500 ms apart.
void TestMainWindowStore::lateAuditRow_data()
{
    QTest::addColumn<int>("misses");
    QTest::addColumn<bool>("commented");

    QTest::newRow("found at the third attempt") << 2 << true;
    QTest::newRow("never found") << 3 << false;
}

void TestMainWindowStore::lateAuditRow()
{
    QFETCH(int, misses);
    QFETCH(bool, commented);

    auto* db = new LateAuditDb(misses);
    auto window = signedInWindow(operatorLogin, db);
    const int logBefore = logLines().size();
    recordRun(*window, knownSerial, QStringLiteral("late%1").arg(misses), 10, GoodResults);
    const int docId = lastDocId();
    const QString failure = QStringLiteral("Failed to add comments '%1' to Documents_audit record %2 by vkdsystemuser")
                                .arg(incompleteNote)
                                .arg(docId);
    // The look-ups end with the comment written or with the failure logged.
    QVERIFY(QTest::qWaitFor(
        [&] { return !docComments(docId).isEmpty() || logLines().mid(logBefore).contains(failure); }, 10000));
    QVERIFY(handleQueuedEvents());
    QCOMPARE(db->lookups, 3);
    if (commented) {
        QCOMPARE(docComments(docId), QStringList{ bySystem(incompleteNote) });
    } else {
        QCOMPARE(docComments(docId), QStringList());
        QVERIFY(logLines().mid(logBefore).contains(failure));
    }
}

void TestMainWindowStore::missingCommentRight()
{
    auto window = signedInWindow(operatorLogin);
    const int logBefore = logLines().size();
    QVERIFY(superExec(QStringLiteral("REVOKE INSERT ON AuditComments FROM isystemrole")));
    recordRun(*window, knownSerial, QStringLiteral("noright"), 10, GoodResults);
    const int docId = lastDocId();
    const bool boxShown = modal.waitForBoxes(0, 3000);
    QVERIFY(superExec(QStringLiteral("GRANT INSERT ON AuditComments TO isystemrole")));
    QVERIFY(boxShown);
    QCOMPARE(modal.lastBox().title, QStringLiteral("Missing Privileges"));
    QCOMPARE(modal.lastBox().text, QStringLiteral("It looks like the system user does not have the required database "
                                                  "access privileges. We recommend updating the server to take "
                                                  "advantage of the software’s latest capabilities."));
    bool logged = false;
    for (const QString& line : logLines().mid(logBefore))
        logged = logged || line.startsWith(QStringLiteral("The system user doesn't have privileges to Documents_audit AND/OR AuditComments."));
    QVERIFY(logged);
    QCOMPARE(docComments(docId), QStringList());
}

// While a stopped run's results are awaited its file stays open: leaving
// waits until the run is stored with them, opening something else or a new
// measurement refuses and says why, and a reconnect leaves the file alone.
// The run is stored once, with its results, and never renamed meanwhile.
void TestMainWindowStore::leavingWhileResultsAwaited_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("waits");
    QTest::addColumn<QStringList>("audit");   // the user's sign-out

    QTest::newRow("close") << "close" << true << QStringList{ "Log-out st_oper ok Exit application" };
    QTest::newRow("sign out") << "sign out" << true << QStringList{ "Log-out st_oper ok" };
    QTest::newRow("lock's log out") << "lock's log out" << true
                                    << QStringList{ "Log-out st_oper ok Unlocked by others" };
    QTest::newRow("open stored run") << "open stored run" << false << QStringList();
    QTest::newRow("new measurement") << "new measurement" << false << QStringList();
    QTest::newRow("reconnect") << "reconnect" << false << QStringList();
}

void TestMainWindowStore::leavingWhileResultsAwaited()
{
    QFETCH(QString, action);
    QFETCH(bool, waits);
    QFETCH(QStringList, audit);

    auto window = signedInWindow(operatorLogin);
    const int before = lastDocId();
    const int auditBefore = lastLoginAuditId();
    const QString file = recordUnfinishedRun(*window, knownSerial, QStringLiteral("awaited"), 30);
    QVERIFY(window->fileManager()->isRecording());
    const QString klv = QFileInfo(file).path() + QLatin1Char('/') + QFileInfo(file).completeBaseName()
        + QStringLiteral(".klv");

    // The results come while a waiting action waits; the file stays as it
    // was until then.
    bool untouched = false;
    const auto results = [&] {
        untouched = QFileInfo::exists(file) && !QFileInfo::exists(klv) && window->fileManager()->isRecording();
        finishRun(*window->dataManager(), GoodResults);
    };
    if (waits)
        QTimer::singleShot(300, window.get(), results);

    if (action == QLatin1String("close")) {
        QVERIFY(window->close());
    } else if (action == QLatin1String("sign out")) {
        modal.rejectNext();
        childNamed<QToolButton>(window.get(), "signInOutButton")->click();
    } else if (action == QLatin1String("lock's log out")) {
        modal.onNext([](QDialog* lock) { childNamed<QPushButton>(lock, "logoutButton")->click(); });
        modal.rejectNext();
        actionNamed(window.get(), QStringLiteral("actionLockScreen"))->trigger();
    } else if (action == QLatin1String("open stored run")) {
        window->loadDataFromDb(work.filePath(QStringLiteral("measurement-1.klv")));
    } else if (action == QLatin1String("new measurement")) {
        actionNamed(window.get(), QStringLiteral("actionNew"))->trigger();
    } else {
        emit window->dataManager()->fullStatusAvailable();
    }
    QCOMPARE(lastDocId() > before, waits);
    // The sign-in that follows a sign-out.
    QVERIFY(QTest::qWaitFor([this] { return modal.pendingAnswers() == 0; }, 5000));
    if (!waits) {
        QStringList expected;
        if (action != QLatin1String("reconnect"))
            expected << QStringLiteral("Warning");
        QCOMPARE(modal.titles(), expected);
        if (!expected.isEmpty())
            QCOMPARE(modal.lastBox().text, FileManager::resultsAwaitedText());
        results();
    }
    QVERIFY(untouched);

    const int docId = lastDocId();
    QCOMPARE(docId, before + 1);
    QCOMPARE(superValue(QStringLiteral("SELECT fileName || ' ' || centerOnset FROM Documents WHERE docId = ?"),
                        { docId }).toString(),
             file + QStringLiteral(" 43"));
    QVERIFY(!QFileInfo::exists(klv));
    QCOMPARE(loginAuditSince(auditBefore), audit);
}

// The export on melting writes the new document alone, by its profile; a
// user who may not view data gets one box that names the missing right.
void TestMainWindowStore::exportOnMelting_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("exported");

    QTest::newRow("may view data") << operatorLogin << true;
    QTest::newRow("may not view data") << operateOnlyLogin << false;
}

void TestMainWindowStore::exportOnMelting()
{
    QFETCH(QString, login);
    QFETCH(bool, exported);

    const QString folder = work.filePath(QStringLiteral("exports-") + login);
    ExportProfile profile;
    profile.exportPath = folder;
    profile.fileNamePrefix = QStringLiteral("melt-");
    profile.timestampFormat = QStringLiteral("yyyyMMdd-hhmmsszzz");
    profile.fileFormats = Export::CSV;
    profile.columns = { { Export::MeasurementId, QString() }, { Export::Batch, QString() } };
    const QString profileFile = work.filePath(QStringLiteral("melting.json"));
    QVERIFY(profile.save(profileFile));
    userStore()->setValue(QStringLiteral("Export/OnMelting/Enabled"), true);
    userStore()->setValue(QStringLiteral("Export/OnMelting/ProfileFileName"), profileFile);

    auto window = signedInWindow(login);
    const int before = lastDocId();
    recordRun(*window, knownSerial, QStringLiteral("exported"), 30, GoodResults);
    const int docId = lastDocId();
    QCOMPARE(docId, before + 1);
    QStringList files = QDir(folder).entryList({ QStringLiteral("melt-*.csv") }, QDir::Files);
    if (!exported) {
        QVERIFY(modal.waitForBoxes(0));
        QVERIFY(handleQueuedEvents());
        QCOMPARE(modal.titles(), QStringList{ "Error" });
        QCOMPARE(modal.lastBox().text, QStringLiteral("The run was stored, but it was not exported: exporting needs "
                                                      "the 'View Data' permission."));
        QCOMPARE(files, QStringList());
        return;
    }
    QCOMPARE(modal.boxes().size(), 0);
    QCOMPARE(files.size(), 1);
    QFile file(QDir(folder).filePath(files.first()));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(1).startsWith(QString::number(docId)) && lines.at(1).contains(QLatin1String("exported")),
             qPrintable(lines.at(1)));
}

// The server ends the program's sessions, as a restore does. The next use of
// the database tells the user once, in one box, and signs out; the sign-in
// comes back when the box is closed. A run whose results are awaited ends
// and its store is tried first: its file is kept, and the box names it.
void TestMainWindowStore::connectionClosedByServer_data()
{
    QTest::addColumn<bool>("run");
    QTest::addColumn<bool>("usedBeforeTheRunEnds");

    QTest::newRow("no run") << false << true;
    QTest::newRow("run stored after") << true << false;
    QTest::newRow("results awaited") << true << true;
}

void TestMainWindowStore::connectionClosedByServer()
{
    QFETCH(bool, run);
    QFETCH(bool, usedBeforeTheRunEnds);

    auto window = signedInWindow(operatorLogin);
    auto* userLabel = childNamed<QLabel>(window.get(), "userLabel");
    const int before = lastDocId();
    const QString file = run ? recordUnfinishedRun(*window, knownSerial, QStringLiteral("closed"), 30) : QString();
    QVERIFY(endProgramSessions());
    // The box, then the sign-in that comes back once it is closed. However
    // late the box comes, it comes after the run has ended.
    bool runEnded = !run;
    bool runOverAtBox = false;
    modal.onNext([&](QDialog* box) {
        runOverAtBox = runEnded;
        ModalHelper::press(box, QMessageBox::Ok);
    });
    modal.rejectNext();

    if (usedBeforeTheRunEnds) {
        // Failures in a row are one loss; nothing opens on a closed connection.
        for (int attempt = 0; attempt < 3; ++attempt)
            actionNamed(window.get(), QStringLiteral("actionBrowseData"))->trigger();
        QVERIFY(window->findChildren<DataTableDialog*>().isEmpty());
    }
    if (run && usedBeforeTheRunEnds) {
        // Signed in until the run has ended, but not as if nothing happened.
        QVERIFY(handleQueuedEvents());
        QCOMPARE(modal.boxes().size(), 0);
        QVERIFY(MainWindow::userFlags() & MainWindow::SignedInFlag);
        QVERIFY2(userLabel->text().contains(QLatin1String("Database connection closed")), qPrintable(userLabel->text()));
    }
    if (run) {
        runEnded = true;
        finishRun(*window->dataManager(), GoodResults);
    }

    QVERIFY(QTest::qWaitFor([this] { return modal.pendingAnswers() == 0; }, 10000));
    QVERIFY(runOverAtBox);
    QCOMPARE(modal.dialogClasses(), (QStringList{ "QMessageBox", "SigninExDialog" }));
    QCOMPARE(modal.lastBox().title, QStringLiteral("Database Connection Closed"));
    QCOMPARE(modal.lastBox().icon, QMessageBox::Critical);
    QString text = Korvalindb::connectionLostText();
    const QString klv = QFileInfo(file).path() + QLatin1Char('/') + QFileInfo(file).completeBaseName()
        + QStringLiteral(".klv");
    if (run)
        text += QStringLiteral("\n\n") + keptText(klv);
    QCOMPARE(modal.lastBox().text, text);
    QCOMPARE(MainWindow::userFlags(), 0);
    QCOMPARE(userLabel->text(), QStringLiteral("Not logged in"));
    QCOMPARE(lastDocId(), before);
    if (run) {
        QVERIFY(QFileInfo::exists(klv));
        QVERIFY(!QFileInfo::exists(file));
    }
    QVERIFY(handleQueuedEvents());
    QCOMPARE(modal.boxes().size(), 1);
}

QTEST_MAIN(TestMainWindowStore)
#include "tst_mainwindowstore.moc"
