// The maintenance page in the tool's window on the test server: restores
// with scripts the test writes (the administrator's sessions gone before
// the script runs, a stop that waits for the script to finish safely, the
// audit rows kept in a file and written by the next sign-in, after a
// restart of the tool too, and the end row of a script the tool's exit
// cut short), the operation list after a restore, and the window's busy
// guard with a running job.
#include "adminconstants.h"
#include "admintestsupport.h"
#include "dbbackuppanel.h"
#include "dbrestorepanel.h"
#include "eventwait.h"
#include "filetestsupport.h"
#include "keptmaintenanceaudit.h"
#include "maintenancepanel.h"
#include "maintenancetestsupport.h"
#include "picturesupport.h"
#include "scriptprocess.h"

#include <QLabel>
#include <QListWidget>
#include <QLockFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace AdminTest;
using namespace MaintenanceTest;

namespace {

// The administrator that prepareServer creates; every sign-in of the window uses it.
const char Login[] = "rsadmin";
const char Password[] = "Restore-pw-1";

// A restore script that first asks the server, as the superuser, for the
// administrator's sessions.
QString sessionsQuery()
{
    // The script gets host, port and superuser as $2 to $4, and -w stops psql from prompting, so
    // the password comes from the environment. The count is printed into the log, where
    // restoreSignsOutFirst expects 0.
    return QStringLiteral("n=$(psql -X -q -t -A -w -h \"$2\" -p \"$3\" -U \"$4\" -d postgres -c "
                          "\"SELECT count(*) FROM pg_stat_activity WHERE usename = '%1'\")\n"
                          "echo \"sessions of the administrator: $n\"\n")
        .arg(QLatin1String(Login));
}

} // namespace

// Tests through a whole MainWindow. init signs a fresh window in, and cleanup stops any
// maintenance job before ending it, so a running script or armed timer never outlives its test.
class TestMaintenanceWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void restoreSignsOutFirst();
    void relativeLocationRefused();
    void restoreStopFinishesSafely();
    void keptRowsOutliveTheTool();
    void exitBeforeTheScriptEnds_data();
    void exitBeforeTheScriptEnds();
    void restoreOutcome_data();
    void restoreOutcome();
    void busyGuard_data();
    void busyGuard();
    void backgroundAndLockedExit();

private:
    // Clicks the sidebar's maintenance button; returns nullptr if the queued events could not be
    // handled, so callers check the result.
    MaintenancePanel* openMaintenance();
    // Fills the restore page and confirms; returns once the run has ended.
    void runRestore(const QString& location);
    // Searched anywhere under the window; it exists only once the maintenance page has been
    // opened.
    DbRestorePanel* restorePage() const { return window->findChild<DbRestorePanel*>(); }
    void armSchedule();

    QTemporaryDir store;
    QTemporaryDir out;
    // Replaced by a new window to act as a restart of the tool.
    std::unique_ptr<MainWindow> window;
    ModalHelper modals;
};

void TestMaintenanceWindow::initTestCase()
{
    captureLog();
    redirectUserStore(store);
    const QString error = prepareServer(QLatin1String(Login), QLatin1String(Password), 32);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    AccountTest::configureSystemPassword();
}

void TestMaintenanceWindow::init()
{
    userStore()->clear();
    // Removes rows kept by an earlier test, which the sign-in below would otherwise store.
    QFile::remove(KeptMaintenanceAudit::filePath());
    window = windowSignedOut(modals);
    window->show();
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    // Cleared after the sign-in, so each test counts only its own boxes.
    modals.clear();
}

void TestMaintenanceWindow::cleanup()
{
    // Stops a running script or armed schedule first, so the window can end without its busy guard
    // asking.
    if (MaintenancePanel* panel = window->findChild<MaintenancePanel*>())
        panel->stopAll();
    // Boxes shown while the window ends close themselves instead of blocking cleanup.
    modals.setAutoClose(true);
    endWindow(window);
}

void TestMaintenanceWindow::cleanupTestCase()
{
    closeSuperuser();
}

MaintenancePanel* TestMaintenanceWindow::openMaintenance()
{
    window->findChild<QToolButton*>(QStringLiteral("maintenanceButton"))->click();
    auto* panel = window->findChild<MaintenancePanel*>();
    // The sidebar's connections come a turn later.
    if (panel && !handleQueuedEvents())
        return nullptr;
    return panel;
}

void TestMaintenanceWindow::runRestore(const QString& location)
{
    MaintenancePanel* panel = openMaintenance();
    QVERIFY(panel);
    // Row 1 of the list is the restore page.
    childNamed<QListWidget>(panel, "itemList")->setCurrentRow(1);
    DbRestorePanel* page = restorePage();
    QVERIFY(page->isVisible());
    childNamed<QLineEdit>(page, "passwordEdit")->setText(PgTestServer::superPassword());
    childNamed<QLineEdit>(page, "locationEdit")->setText(location);
    modals.answerNext(QMessageBox::Ok); // Continue
    const int boxes = modals.boxes().size();
    childNamed<QPushButton>(page, "startButton")->click();
    // Waits for at least two new boxes, the Continue confirmation and the outcome. The last box's
    // text is printed if the wait fails.
    QTRY_VERIFY2_WITH_TIMEOUT(modals.boxes().size() > boxes + 1, qPrintable(modals.lastBox().text), 20000);
    QVERIFY(!page->restoring());
}

void TestMaintenanceWindow::restoreSignsOutFirst()
{
    QVERIFY(writeScript(QStringLiteral("irestore.sh"),
                        sessionsQuery() + QStringLiteral("echo \"***SUCCESS: Database restored from $1\"")));
    const int before = lastMaintenanceId();
    const int loginsBefore = AccountTest::lastLoginAuditId();
    const QString location = out.path() + QStringLiteral("/Nightly-20240306-010000");
    runRestore(location);

    DbRestorePanel* page = restorePage();
    QVERIFY(childNamed<QTextEdit>(page, "logsTextEdit")->toPlainText().contains(
        QStringLiteral("sessions of the administrator: 0")));
    QCOMPARE(modals.lastBox().title, QStringLiteral("Success"));
    QCOMPARE(modals.lastBox().text, QStringLiteral("Restoring is complete.\nDatabase restored from %1").arg(location));
    // One sign-out row, with the comment "Database restoring", is written before the script runs;
    // the script's count of 0 sessions agrees.
    QCOMPARE(AccountTest::loginAuditSince(loginsBefore),
             QStringList{QStringLiteral("Log-out rsadmin ok Database restoring")});
    // Nobody signed in: the rows wait.
    QCOMPARE(maintenanceSince(before), QStringList());

    // Signed out; only the sign-in is offered, the list stays closed.
    QVERIFY(window->database()->currentLoginName().isEmpty());
    QVERIFY(window->findChild<QToolButton*>(QStringLiteral("signInOutButton"))->isEnabled());
    QVERIFY(!window->findChild<QToolButton*>(QStringLiteral("maintenanceButton"))->isEnabled());
    auto* list = window->findChild<QListWidget*>(QStringLiteral("itemList"));
    QVERIFY(!list->isEnabled());
    QVERIFY(!childNamed<QWidget>(page, "locationGroupBox")->isEnabled());
    savePicture(window.get(), QStringLiteral("maintenance-restore-done"));
    // This sign-in is what stores the kept rows and opens the list again.
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    QVERIFY(list->isEnabled());
    QVERIFY(childNamed<QWidget>(page, "locationGroupBox")->isEnabled());
    // One target on both rows, written by the sign-in.
    const QStringList rows = maintenanceSince(before);
    QCOMPARE(rows.size(), 2);
    // The start row has flag 0, and its notes say the row was kept and name the login and start
    // time.
    QVERIFY2(rows.at(0).startsWith(QStringLiteral("Restore-Start rsadmin 0 %1 Kept by the management tool: login "
                                                  "rsadmin, started ").arg(location)),
             qPrintable(rows.at(0)));
    QVERIFY2(rows.at(1).startsWith(QStringLiteral("Restore-End rsadmin 10001 %1 Kept by").arg(location)),
             qPrintable(rows.at(1)));
    // Both rows name the same location as their target.
    const QString target = AccountTest::superValue(
        QStringLiteral("SELECT count(DISTINCT target) FROM Maintenance_audit WHERE auditId > ?"), {before}).toString();
    QCOMPARE(target, QStringLiteral("1"));
    // The file is deleted once all its rows are stored.
    QVERIFY(!QFile::exists(KeptMaintenanceAudit::filePath()));
}

void TestMaintenanceWindow::relativeLocationRefused()
{
    // If the script ran, it would leave a file beside itself; the last check finds none.
    QVERIFY(writeScript(QStringLiteral("irestore.sh"), QStringLiteral("touch \"$0.ran\"")));
    MaintenancePanel* panel = openMaintenance();
    QVERIFY(panel);
    childNamed<QListWidget>(panel, "itemList")->setCurrentRow(1);
    DbRestorePanel* page = restorePage();
    childNamed<QLineEdit>(page, "passwordEdit")->setText(PgTestServer::superPassword());
    childNamed<QLineEdit>(page, "locationEdit")->setText(QStringLiteral("backups/Nightly-20240306-010000"));
    childNamed<QPushButton>(page, "startButton")->click();
    // Only the refusal box appears: the check comes before the Continue confirmation.
    QCOMPARE(modals.boxes().size(), 1);
    QCOMPARE(modals.lastBox().text, QStringLiteral("Please specify the directory to restore from as a full path, "
                                                   "such as /home/lab/backups/Backup-20240306-010000."));
    QVERIFY(!page->restoring());
    // Still signed in, because the sign-out happens only after the inputs pass.
    QVERIFY(!window->database()->currentLoginName().isEmpty());
    QVERIFY(!QFile::exists(ScriptProcess::scriptPath(QStringLiteral("irestore.sh.ran"))));
}

void TestMaintenanceWindow::restoreStopFinishesSafely()
{
    // The script finishes after a stop only when the test allows it.
    const QString release = ScriptProcess::scriptPath(QStringLiteral("irestore.sh.release"));
    QFile::remove(release);
    QVERIFY(writeScript(QStringLiteral("irestore.sh"),
                        QStringLiteral("trap 'stopped=1' TERM\n"
                                       "echo 'Restoring the database...'\n"
                                       "while [ -z \"${stopped:-}\" ]; do sleep 0.05; done\n"
                                       "echo 'Putting the database back...'\n"
                                       "while [ ! -e \"$0.release\" ]; do sleep 0.05; done\n"
                                       "echo 'ERROR: Stopped: The database is as it was before.'\n"
                                       "exit 143")));
    MaintenancePanel* panel = openMaintenance();
    QVERIFY(panel);
    childNamed<QListWidget>(panel, "itemList")->setCurrentRow(1);
    DbRestorePanel* page = restorePage();
    childNamed<QLineEdit>(page, "passwordEdit")->setText(PgTestServer::superPassword());
    childNamed<QLineEdit>(page, "locationEdit")->setText(out.path());
    auto* button = childNamed<QPushButton>(page, "startButton");
    auto* log = childNamed<QTextEdit>(page, "logsTextEdit");
    modals.answerNext(QMessageBox::Ok); // Continue
    button->click();
    QTRY_VERIFY(log->toPlainText().contains(QStringLiteral("Restoring the database...")));
    QCOMPARE(button->text(), QStringLiteral("Stop Restore"));

    // The stop asks for its own confirmation; together with the start's confirmation that makes
    // the two boxes counted while stopping.
    modals.answerNext(QMessageBox::Ok); // Continue stopping
    button->click();
    QCOMPARE(page->state(), DbRestorePanel::State::Stopping);
    QCOMPARE(button->text(), QStringLiteral("Stopping..."));
    QVERIFY(!button->isEnabled());
    auto* message = childNamed<QLabel>(page, "messageLabel");
    QVERIFY(message->isVisible());
    QCOMPARE(message->text(), QStringLiteral("The restore is stopping safely. Please wait until it has finished..."));
    QTRY_VERIFY(log->toPlainText().contains(QStringLiteral("Putting the database back...")));
    savePicture(window.get(), QStringLiteral("maintenance-restore-stopping"));
    // Runs every timer due in the next 4 s; the restore is still Stopping, so no wait of that
    // length ends it.
    QVERIFY(handleTimersDueWithin(4000));
    QCOMPARE(page->state(), DbRestorePanel::State::Stopping);
    QVERIFY(page->restoring());
    QCOMPARE(modals.boxes().size(), 2);

    // Lets the script finish; the third box is its failure.
    QFile(release).open(QIODevice::WriteOnly);
    QTRY_VERIFY(!page->restoring());
    QTRY_COMPARE(modals.boxes().size(), 3);
    QCOMPARE(modals.lastBox().text, QStringLiteral("Restoring is not successful. Please check the logs."));
    QVERIFY(!message->isVisible());
    QVERIFY(log->toPlainText().endsWith(QStringLiteral("ERROR: Stopped: The database is as it was before.")));
    QFile::remove(release);
}

void TestMaintenanceWindow::keptRowsOutliveTheTool()
{
    // Kept before: a backup's end row of this server, and one of another
    // server, which waits in the file for a sign-in there.
    const QDateTime started = QDateTime::currentDateTime().addSecs(-60);
    MaintenanceAuditRecord backupEnd;
    backupEnd.action = QStringLiteral("Backup-End");
    // endpoint gives this server's target, so a sign-in here stores this row and leaves the one
    // for the other target.
    backupEnd.target = Korvalindb::endpoint(PgTestServer::host(), PgTestServer::port());
    backupEnd.loginName = QStringLiteral("nightly");
    backupEnd.eventTime = started.addSecs(5);
    backupEnd.flag = 10001;
    // keep writes the record and its start time to the file; it needs no signed-in user.
    QVERIFY(KeptMaintenanceAudit(window->database()).keep(backupEnd, started));
    MaintenanceAuditRecord elsewhere = backupEnd;
    elsewhere.target = QStringLiteral("192.0.2.7:5432");
    QVERIFY(KeptMaintenanceAudit(window->database()).keep(elsewhere, started));

    QVERIFY(writeScript(QStringLiteral("irestore.sh"), QStringLiteral("echo 'ERROR: no'\nexit 1")));
    const int before = lastMaintenanceId();
    // The restore signs the administrator out before the script runs, so its failing rows join the
    // kept ones in the file.
    runRestore(out.path());
    QFile kept(KeptMaintenanceAudit::filePath());
    // Only the owner may read or write the file: no group or other bits.
    QCOMPARE(kept.permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                     | QFileDevice::WriteUser);
    const QByteArray keptRows = FileTest::readFile(KeptMaintenanceAudit::filePath());
    QVERIFY(!keptRows.isEmpty());

    // The tool ends and starts again. While another program is in its step
    // on the kept rows (this process holding their lock here), a sign-in
    // waits a while, then leaves them as they are.
    endWindow(window);
    window = windowSignedOut(modals);
    window->show();
    // The same lock file name the tool uses for the kept rows; tryLock(0) takes it at once or
    // fails.
    QLockFile otherProgram(KeptMaintenanceAudit::filePath() + QStringLiteral(".lock"));
    QVERIFY(otherProgram.tryLock(0));
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    modals.clear();
    QCOMPARE(maintenanceSince(before), QStringList());
    // Compared byte for byte: the blocked sign-in changed nothing.
    QCOMPARE(FileTest::readFile(KeptMaintenanceAudit::filePath()), keptRows);
    otherProgram.unlock();

    // The next sign-in stores the rows in the order they happened, each
    // with what it captured.
    endWindow(window);
    window = windowSignedOut(modals);
    window->show();
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    modals.clear();
    // Three rows, ordered by when they happened: the backup's end (55 s ago) before the restore's
    // two rows. Each row names the administrator who signed in, while the captured login stays in
    // the notes.
    const QStringList rows = maintenanceSince(before);
    QCOMPARE(rows.size(), 3);
    // The times in the notes are written as UTC timestamps.
    const QString time = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC");
    const QString location = QRegularExpression::escape(out.path());
    const QStringList expected{
        QStringLiteral("^Backup-End rsadmin 10001  Kept by the management tool: login nightly, started %1, "
                       "ended %1, flag 10001\\.$").arg(time),
        QStringLiteral("^Restore-Start rsadmin 0 %2 Kept by the management tool: login rsadmin, started %1, "
                       "flag 0\\.$").arg(time, location),
        QStringLiteral("^Restore-End rsadmin 10002 %2 Kept by the management tool: login rsadmin, started %1, "
                       "ended %1, flag 10002\\. ERROR: no$").arg(time, location),
    };
    for (int i = 0; i < rows.size(); ++i)
        QVERIFY2(QRegularExpression(expected.at(i)).match(rows.at(i)).hasMatch(), qPrintable(rows.at(i)));
    // Only the other server's row is left.
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QByteArray left = kept.readAll();
    // The other server's row stays in the file for a sign-in there.
    QVERIFY(left.contains("192.0.2.7:5432"));
    QVERIFY(!left.contains(backupEnd.target.toUtf8()));
}

void TestMaintenanceWindow::exitBeforeTheScriptEnds_data()
{
    // Each row names which script runs and the line it prints once stopped.
    QTest::addColumn<bool>("restore");
    QTest::addColumn<QString>("cleanUp");
    QTest::newRow("restore undoing") << true << "Putting the database back...";
    QTest::newRow("backup removing its folder") << false << "Removing the partial backup...";
}

void TestMaintenanceWindow::exitBeforeTheScriptEnds()
{
    QFETCH(bool, restore);
    QFETCH(QString, cleanUp);
    // Stopped, the script cleans up for longer than the tool waits; the
    // shell's notice of the sleep the stop ended is no report of its own.
    QVERIFY(writeScript(restore ? QStringLiteral("irestore.sh") : QStringLiteral("ibackup.sh"),
                        QStringLiteral("exec 2>/dev/null\n"
                                       "trap 'stopped=1' TERM\n"
                                       "echo 'Working...'\n"
                                       "while [ -z \"${stopped:-}\" ]; do sleep 0.05; done\n"
                                       "echo '%1'\n"
                                       "while :; do sleep 0.05; done")
                            .arg(cleanUp)));
    const int before = lastMaintenanceId();
    MaintenancePanel* panel = openMaintenance();
    QVERIFY(panel);
    QWidget* page = panel->backupPanel();
    // A restore needs the Continue confirmation; a backup runs at once with any password, since
    // this script ignores it.
    if (restore) {
        childNamed<QListWidget>(panel, "itemList")->setCurrentRow(1);
        page = restorePage();
        childNamed<QLineEdit>(page, "passwordEdit")->setText(PgTestServer::superPassword());
        modals.answerNext(QMessageBox::Ok); // Continue
    } else {
        childNamed<QRadioButton>(page, "nowRadioButton")->setChecked(true);
        childNamed<QLineEdit>(page, "passwordEdit")->setText(QStringLiteral("pw"));
    }
    childNamed<QLineEdit>(page, "locationEdit")->setText(out.path());
    auto* button = childNamed<QPushButton>(page, "startButton");
    auto* log = childNamed<QTextEdit>(page, "logsTextEdit");
    button->click();
    QTRY_VERIFY(log->toPlainText().contains(QStringLiteral("Working...")));
    if (restore)
        modals.answerNext(QMessageBox::Ok); // Continue stopping
    button->click();
    QTRY_VERIFY(log->toPlainText().contains(cleanUp));
    // The script's pid, read while it runs, is used after the exit to wait until its group is
    // gone.
    const pid_t group = pid_t(page->findChild<ScriptProcess*>()->processId());

    // Exit, confirmed: the tool waits a while for the script, then quits.
    modals.answerNext(QMessageBox::Ok);
    QTimer stopper;
    stopper.setSingleShot(true);
    // After 60 s the loop is ended with 99, so exec returning 0 shows the window quit on its own
    // within that time.
    connect(&stopper, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    stopper.start(60000);
    // Queued, so the close runs only after exec has started the loop below.
    QTimer::singleShot(0, window.get(), &QWidget::close);
    QCOMPARE(QCoreApplication::exec(), 0);
    // Still busy: the tool quit while the script was running.
    QVERIFY(panel->isBusy());
    // Only the backup's start row could be stored: its user was signed in.
    QCOMPARE(maintenanceSince(before).size(), restore ? 0 : 1);
    // Ending the window ends the script's group too.
    endWindow(window);
    QTRY_COMPARE(liveInGroup(group), 0);

    // A restart and sign-in store the end row with flag 10002. It says the tool closed before the
    // script ended and names the script's last report.
    window = windowSignedOut(modals);
    window->show();
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    modals.clear();
    const QStringList rows = maintenanceSince(before);
    QCOMPARE(rows.size(), 2);
    const QString end = QStringLiteral("^%1-End rsadmin 10002 %2.* Kept by the management tool: login rsadmin, "
                                       "started [^,]+, ended [^,]+, flag 10002\\. ERROR: The management tool closed "
                                       "before the script had ended; its last report was: %3$")
                            .arg(restore ? QStringLiteral("Restore") : QStringLiteral("Backup"),
                                 QRegularExpression::escape(out.path()), QRegularExpression::escape(cleanUp));
    QVERIFY2(QRegularExpression(end).match(rows.at(1)).hasMatch(), qPrintable(rows.at(1)));
    QVERIFY(!QFile::exists(KeptMaintenanceAudit::filePath()));
}

void TestMaintenanceWindow::restoreOutcome_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("notes");
    // The role line does not fail a restore, and nothing is kept as notes.
    QTest::newRow("role line, success, exit 0")
        << "echo 'psql: ERROR:  role \"dbrole\" already exists'\necho 'NOTES: kept'\necho '***SUCCESS: restored'"
        << true << "";
    // Exit 1 fails the run despite the success marker; the NOTES and WARNING lines are joined with
    // no separator into the notes.
    QTest::newRow("success, exit 1") << "echo 'NOTES: kept'\necho 'WARNING: slow'\necho '***SUCCESS: restored'\nexit 1"
                                     << false << "NOTES: keptWARNING: slow";
}

void TestMaintenanceWindow::restoreOutcome()
{
    QFETCH(QString, body);
    QFETCH(bool, success);
    QFETCH(QString, notes);
    QVERIFY(writeScript(QStringLiteral("irestore.sh"), body));
    const int before = lastMaintenanceId();
    runRestore(out.path());
    QCOMPARE(modals.lastBox().title, success ? QStringLiteral("Success") : QStringLiteral("Error"));
    // The restore signed the administrator out; only this sign-in stores its rows.
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    const QStringList rows = maintenanceSince(before);
    QCOMPARE(rows.size(), 2);
    QVERIFY2(rows.at(1).startsWith(QStringLiteral("Restore-End rsadmin %1 %2 Kept by")
                                       .arg(QString::number(success ? 10001 : 10002), out.path())),
             qPrintable(rows.at(1)));
    // The row ends with ", flag" and the flag, then a blank and the notes if there are any.
    QVERIFY2(rows.at(1).endsWith(QStringLiteral(", flag %1.%2")
                                     .arg(QString::number(success ? 10001 : 10002),
                                          notes.isEmpty() ? QString() : QLatin1Char(' ') + notes)),
             qPrintable(rows.at(1)));
}

void TestMaintenanceWindow::armSchedule()
{
    auto store = userStore();
    // The start is an hour ahead, so the schedule stays armed, without firing, for the rest of the
    // test.
    store->setValue(QLatin1String(AdminConstants::BackupStart), QDateTime::currentDateTime().addSecs(3600));
    store->setValue(QLatin1String(AdminConstants::BackupRecurrence), 2);
    store->setValue(QLatin1String(AdminConstants::BackupNDays), 1);
    store->sync();
    MaintenancePanel* panel = openMaintenance();
    DbBackupPanel* page = panel->backupPanel();
    childNamed<QLineEdit>(page, "passwordEdit")->setText(QStringLiteral("pw"));
    childNamed<QLineEdit>(page, "locationEdit")->setText(out.path());
    childNamed<QRadioButton>(page, "scheduledRadioButton")->setChecked(true);
    childNamed<QPushButton>(page, "startButton")->click();
}

void TestMaintenanceWindow::busyGuard_data()
{
    // Whether a schedule or a running backup makes the window busy, the comment passed to the
    // guard (empty for Logout), the box's button to press, the guard's expected return, and the
    // box text.
    QTest::addColumn<bool>("scheduled");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("text");
    const QString running = QStringLiteral("Backup is in progress. %1 will terminate the Backup process.");
    const QString armed = QStringLiteral("Scheduled Backup is in progress. %1 will terminate the Scheduled Backup "
                                         "process. To keep the backup active, consider to run app in the background.");
    QTest::newRow("backup, exit, go on") << false << "Exit application" << int(QMessageBox::Ok) << 0
                                         << running.arg(QStringLiteral("Exit"));
    QTest::newRow("backup, logout, cancel") << false << "" << int(QMessageBox::Cancel) << 1
                                            << running.arg(QStringLiteral("Logout"));
    // Reset is the button that keeps the tool running in the background; the guard returns 2 for
    // it.
    QTest::newRow("schedule, exit, background") << true << "Exit application" << int(QMessageBox::Reset) << 2
                                                << armed.arg(QStringLiteral("Exit"));
    QTest::newRow("schedule, logout, escape") << true << "" << int(QMessageBox::Cancel) << 1
                                              << armed.arg(QStringLiteral("Logout"));
}

void TestMaintenanceWindow::busyGuard()
{
    QFETCH(bool, scheduled);
    QFETCH(QString, comment);
    QFETCH(int, button);
    QFETCH(int, answer);
    QFETCH(QString, text);
    // With nothing running, the guard returns 0.
    QCOMPARE(window->confirmMaintenanceStop(comment), 0);
    if (scheduled) {
        armSchedule();
    } else {
        QVERIFY(writeScript(QStringLiteral("ibackup.sh"), QStringLiteral("sleep 30")));
        MaintenancePanel* panel = openMaintenance();
        childNamed<QLineEdit>(panel->backupPanel(), "passwordEdit")->setText(QStringLiteral("pw"));
        childNamed<QLineEdit>(panel->backupPanel(), "locationEdit")->setText(out.path());
        childNamed<QRadioButton>(panel->backupPanel(), "nowRadioButton")->setChecked(true);
        childNamed<QPushButton>(panel->backupPanel(), "startButton")->click();
        // While a backup runs, the window disables the users button.
        QVERIFY(!window->findChild<QToolButton*>(QStringLiteral("usersButton"))->isEnabled());
    }
    MaintenancePanel* panel = window->findChild<MaintenancePanel*>();
    QVERIFY(panel->isBusy());
    modals.answerNext(QMessageBox::StandardButton(button));
    // Ok returns 0, Cancel 1 and Reset 2. The title and text follow the comment, Exit for "Exit
    // application" and Logout when it is empty.
    QCOMPARE(window->confirmMaintenanceStop(QObject::tr(qPrintable(comment))), answer);
    QCOMPARE(modals.lastBox().text, text);
    QCOMPARE(modals.lastBox().title, comment.isEmpty() ? QStringLiteral("Logout") : QStringLiteral("Exit"));
    // The guard only asks; whatever the answer, the job keeps running.
    QVERIFY(panel->isBusy());
}

void TestMaintenanceWindow::backgroundAndLockedExit()
{
    armSchedule();
    MaintenancePanel* panel = window->findChild<MaintenancePanel*>();
    QVERIFY(panel->isScheduledBackupActive());
    // Logout, then "Run App In Background": hidden, signed in, still armed.
    modals.answerNext(QMessageBox::Reset);
    // signOut returns false when the background is chosen; the window hides, but the user stays
    // signed in and the schedule armed.
    QVERIFY(!window->signOut(QString()));
    QVERIFY(!window->isVisible());
    QVERIFY(!window->database()->currentLoginName().isEmpty());
    QVERIFY(panel->isScheduledBackupActive());

    // Back from the tray the window is locked; the tray's Exit then stops
    // nothing and asks nothing.
    QMetaObject::invokeMethod(window.get(), "showWindow");
    QVERIFY(lockDialog());
    modals.clear();
    // With the window locked, the tray's Exit leaves the window shown and the schedule armed, and
    // shows no box.
    QMetaObject::invokeMethod(window.get(), "onTrayExit");
    QVERIFY(window->isVisible());
    QVERIFY(panel->isScheduledBackupActive());
    QVERIFY(modals.boxes().isEmpty());
}

QTEST_MAIN(TestMaintenanceWindow)
#include "tst_maintenancewindow.moc"
