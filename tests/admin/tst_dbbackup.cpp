// The backup page on the test server with scripts the test writes: what the
// script gets and what it never gets, the check of the base name, the
// classification of its lines, a stop that waits for the script to finish
// safely, showing so, a one-time schedule that runs once, and a schedule that survives
// the loss of the administrator's session. The administrator was made
// without Back Up, as the user editor makes them.
#include "dbbackuppanel.h"
#include "adminconstants.h"
#include "eventwait.h"
#include "maintenancepanel.h"
#include "maintenancetestsupport.h"
#include "modalhelper.h"
#include "picturesupport.h"
#include "postgresqldb.h"
#include "settingstestsupport.h"
#include "widgetlookup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <signal.h>

using namespace MaintenanceTest;

namespace {

const char Login[] = "bkadmin";
const char Password[] = "Backup-pw-1";
// Everything a shell or a command line would take apart.
const char SuperPassword[] = "s3cr'et \"$(touch /tmp/no)\" ;x";

// Builds the path of a file that the scripts written here drop into the folder exported as
// KORVALIN_TEST_OUT, so the test can read afterwards what the script saw.
QString outFile(const QTemporaryDir& dir, const char* name)
{
    return dir.filePath(QLatin1String(name));
}

} // namespace

// Tests the backup page alone inside a MaintenancePanel, with an ibackup.sh that each test writes
// through writeScript. init gives every test a freshly signed-in connection and panel, and cleanup
// drops both, so no state but the server's rows carries over.
class TestDbBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void argumentsAndPassword();
    void inputsRefused();
    void output_data();
    void output();
    void stopFinishesSafely();
    void oneTimeSchedule();
    void scheduleOutlivesTheSession();

private:
    // Reaches the page through the panel, so it is usable only between init and cleanup, while
    // panel exists.
    DbBackupPanel* page() const { return panel->backupPanel(); }
    void fill(const QString& location);
    // Reads a named line edit of the page; scheduleOutlivesTheSession uses it to show that the
    // inputs survive a lost session.
    QString text(const char* name) const { return childNamed<QLineEdit>(page(), name)->text(); }
    QPushButton* startButton() const { return childNamed<QPushButton>(page(), "startButton"); }

    // store holds the redirected user settings for the whole run; out is the folder the scripts
    // write into and the backup location most tests use.
    QTemporaryDir store;
    QTemporaryDir out;
    // db must outlive panel, which is built on db.get(); cleanup resets panel first, and the
    // declaration order keeps the same order on destruction.
    std::unique_ptr<PostgreSQLdb> db;
    std::unique_ptr<MaintenancePanel> panel;
    // Records every message box the code under test shows and answers them, so checks read boxes()
    // and lastBox() instead of blocking on a dialog.
    ModalHelper modals;
};

void TestDbBackup::initTestCase()
{
    // Started before anything logs, so that logged() can later find the masked lines of a run.
    captureLog();
    // Redirected before the application names are set, so no test touches the real user's
    // settings.
    redirectUserStore(store);
    // The store the tool's window names: the main program's.
    QCoreApplication::setOrganizationName(QStringLiteral("Vaskerundorlemquistabylon"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvalin2"));
    QString error;
    QVERIFY2(PgTestServer::load(&error), qPrintable(error));
    AccountTest::configureSystemPassword();
    QVERIFY(PgTestServer::openAsSuperuser(QStringLiteral("superuser")).isOpen());
    // createUser returns a positive value on success and fills error otherwise.
    QVERIFY2(PgTestServer::createUser(QLatin1String(Login), QLatin1String(Password), 32, &error) > 0,
             qPrintable(error));
    // Set once for the process; each script the page starts inherits it, which is how every
    // written script knows where to leave its files.
    qputenv("KORVALIN_TEST_OUT", out.path().toUtf8());
}

void TestDbBackup::init()
{
    modals.clear();
    // Cleared so schedule values from an earlier test cannot arm this one; BackupMode is then set
    // again because the clear removes it too.
    userStore()->clear();
    userStore()->setValue(QLatin1String(AdminConstants::BackupMode), 1);
    db = std::make_unique<PostgreSQLdb>(QStringLiteral("Korvalin-Admin"));
    // A new connection per test, so scheduleOutlivesTheSession can kill its session without
    // affecting later tests.
    QVERIFY(db->connect(PgTestServer::host(), PgTestServer::port()));
    QVERIFY2(db->signin(QLatin1String(Login), QLatin1String(Password), QString()), qPrintable(db->lastError()));
    panel = std::make_unique<MaintenancePanel>(db.get());
    // Called before show so the panel's enabled state already matches the signed-in connection.
    panel->updateConnectionState();
    panel->show();
}

void TestDbBackup::cleanup()
{
    // The panel goes first because it holds db.get(); signout then ends the session before the
    // connection is destroyed.
    panel.reset();
    db->signout(QString());
    db.reset();
}

void TestDbBackup::cleanupTestCase()
{
    QSqlDatabase::database(QStringLiteral("superuser")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("superuser"));
}

void TestDbBackup::fill(const QString& location)
{
    // Sets all four inputs to values that pass the page's checks; tests change single fields
    // afterwards. "Nightly_db-1" uses only letters, digits, "_" and "-", the characters
    // inputsRefused shows are allowed.
    childNamed<QLineEdit>(page(), "superuserEdit")->setText(QStringLiteral("postgres"));
    childNamed<QLineEdit>(page(), "passwordEdit")->setText(QLatin1String(SuperPassword));
    childNamed<QLineEdit>(page(), "baseNameEdit")->setText(QStringLiteral("Nightly_db-1"));
    childNamed<QLineEdit>(page(), "locationEdit")->setText(location);
}

void TestDbBackup::argumentsAndPassword()
{
    // The script writes each argument on its own line, the password with no newline, and its /proc
    // cmdline with NULs turned into newlines. It then echoes the password, to check masking, and
    // ends with the success marker.
    QVERIFY(writeScript(QStringLiteral("ibackup.sh"),
                        QStringLiteral("printf '%s\\n' \"$@\" > \"$KORVALIN_TEST_OUT/args\"\n"
                                       "printf '%s' \"$PGPASSWORD\" > \"$KORVALIN_TEST_OUT/password\"\n"
                                       "tr '\\0' '\\n' < /proc/$$/cmdline > \"$KORVALIN_TEST_OUT/cmdline\"\n"
                                       "echo \"connecting with $PGPASSWORD\"\n"
                                       "echo \"***SUCCESS: Backup saved to $1\"")));
    // A blank and folders that do not exist yet in the location check that the argument arrives as
    // one piece.
    const QString location = out.path() + QStringLiteral("/with blanks/backups");
    fill(location);
    // Taken before the run, so maintenanceSince returns only this run's rows.
    const int before = lastMaintenanceId();
    startButton()->click();
    // The button reads "Start Backup" again only once the run has ended.
    QTRY_COMPARE_WITH_TIMEOUT(startButton()->text(), QStringLiteral("Start Backup"), 10000);
    QVERIFY(modals.waitForBoxes(0));

    QFile args(outFile(out, "args"));
    QVERIFY(args.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four arguments, as $1 to $4: the target folder, host, port and superuser.
    QCOMPARE(lines.size(), 4);
    // The target is the location, "/" and the base name followed by "-" and a suffix the page
    // adds; only the prefix is fixed.
    QVERIFY2(lines.at(0).startsWith(location + QStringLiteral("/Nightly_db-1-")), qPrintable(lines.at(0)));
    QCOMPARE(lines.mid(1), (QStringList{PgTestServer::host(), QString::number(PgTestServer::port()),
                                        QStringLiteral("postgres")}));
    QFile password(outFile(out, "password"));
    QVERIFY(password.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(password.readAll()), QString::fromUtf8(SuperPassword));
    QFile cmdline(outFile(out, "cmdline"));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    const QByteArray commandLine = cmdline.readAll();
    // The process is /bin/sh with the script from the scripts folder beside the application as its
    // first argument.
    QVERIFY(commandLine.startsWith(
        "/bin/sh\n" + (QCoreApplication::applicationDirPath() + QStringLiteral("/scripts/ibackup.sh\n")).toUtf8()));
    // The password is not on the command line, which /proc lets other local users read; it reaches
    // the script only through PGPASSWORD.
    QVERIFY(!commandLine.contains(SuperPassword));

    // Shown and logged masked; nowhere in the log or the server's log.
    QVERIFY(childNamed<QTextEdit>(page(), "logsTextEdit")->toPlainText().contains(QStringLiteral("connecting with ********")));
    QVERIFY(logged(QtInfoMsg, QStringLiteral("connecting with ********")));
    QCOMPARE(AccountTest::linesWithSecrets({QString::fromUtf8(SuperPassword)}), QStringList());

    QCOMPARE(modals.lastBox().title, QStringLiteral("Success"));
    // The box repeats the script's success line without its "***SUCCESS: " marker; the saved
    // folder is the same target the script got as $1.
    QCOMPARE(modals.lastBox().text,
             QStringLiteral("The backup is complete.\nBackup saved to %1").arg(lines.at(0)));
    // Written on the administrator's own connection, though not a Back Up member.
    QCOMPARE(maintenanceSince(before),
             (QStringList{QStringLiteral("Backup-Start bkadmin 0 %1").arg(lines.at(0)),
                          QStringLiteral("Backup-End bkadmin 10001 %1").arg(lines.at(0))}));
    savePicture(panel.get(), QStringLiteral("maintenance-backup-done"));
}

void TestDbBackup::inputsRefused()
{
    // Any run would leave the "ran" file, which the end of the test checks is absent.
    QVERIFY(writeScript(QStringLiteral("ibackup.sh"), QStringLiteral("touch \"$KORVALIN_TEST_OUT/ran\"")));
    fill(out.path());
    childNamed<QLineEdit>(page(), "baseNameEdit")->setText(QStringLiteral("a'b"));
    // The last failing check wins, the base name's after the location's.
    childNamed<QLineEdit>(page(), "locationEdit")->clear();
    startButton()->click();
    QCOMPARE(modals.lastBox().title, QStringLiteral("Error"));
    QCOMPARE(modals.lastBox().text, QStringLiteral("Base name may only hold letters, digits, \"_\" and \"-\"."));
    // "../up" fails the same check. The location is valid again, so only the base name fails, and
    // the count of two shows one box per click.
    childNamed<QLineEdit>(page(), "baseNameEdit")->setText(QStringLiteral("../up"));
    childNamed<QLineEdit>(page(), "locationEdit")->setText(out.path());
    startButton()->click();
    QCOMPARE(modals.boxes().size(), 2);
    QCOMPARE(modals.lastBox().text, QStringLiteral("Base name may only hold letters, digits, \"_\" and \"-\"."));
    // A location the tool's working folder would decide.
    childNamed<QLineEdit>(page(), "baseNameEdit")->setText(QStringLiteral("Nightly"));
    // Each form, including "~", which is not expanded, gets the full-path box.
    for (const char* relative : {"backups", "./backups", "~/backups"}) {
        childNamed<QLineEdit>(page(), "locationEdit")->setText(QLatin1String(relative));
        startButton()->click();
        QCOMPARE(modals.lastBox().text,
                 QStringLiteral("Please specify the backup location as a full path, such as /home/lab/backups."));
    }
    // The two base-name boxes plus the three location boxes; the page never left Idle and the
    // script never ran.
    QCOMPARE(modals.boxes().size(), 5);
    QCOMPARE(page()->state(), DbBackupPanel::State::Idle);
    QVERIFY(!QFile::exists(outFile(out, "ran")));
}

void TestDbBackup::output_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("colours");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("notes");
    // Each row holds a script body, the colours of the shown lines in order, whether the run
    // counts as a success, and the text the end row must end with.
    QTest::newRow("success") << "echo 'Backing up'\necho '***SUCCESS: Backup saved'"
                             << QStringList{"#000000", "#008000"} << true << "";
    // A line on stderr is shown too; exit 1 fails the run, and the error line becomes the notes.
    QTest::newRow("error") << "echo 'ERROR: disk full' >&2\nexit 1" << QStringList{"#ff0000"} << false
                           << "ERROR: disk full";
    QTest::newRow("warning") << "echo 'WARNING: slow disk'\necho '***SUCCESS: done'"
                             << QStringList{"#800000", "#008000"} << true << "";
    // A success marker does not outweigh a later error line. The sleep fixes the order of the
    // lines from the two channels.
    QTest::newRow("success plus error") << "echo '***SUCCESS: done'\nsleep 0.3\necho 'pg_dump: FATAL: gone' >&2"
                                        << QStringList{"#008000", "#ff0000"} << false << "pg_dump: FATAL: gone";
    // The "role ... already exists" error is shown grey, is not counted as an error and leaves the
    // run a success.
    QTest::newRow("role line") << "echo 'ERROR:  role \"postgres\" already exists' >&2\nsleep 0.3\necho '***SUCCESS: done'"
                               << QStringList{"#808080", "#008000"} << true << "";
    // The pieces "ERR" and "OR: late" arrive 0.4 s apart and are joined before they are
    // classified, giving one red ERROR line. "next", with no newline, is still shown once the
    // script exits.
    QTest::newRow("line in two pieces") << "printf 'ERR'\nsleep 0.4\nprintf 'OR: late\\nnext'\nexit 2"
                                        << QStringList{"#ff0000", "#000000"} << false << "ERROR: late";
    // Exit 0 alone is not enough: with no success marker the run fails and no notes are kept.
    QTest::newRow("exit 0 without success") << "echo 'copied'" << QStringList{"#000000"} << false << "";
}

void TestDbBackup::output()
{
    QFETCH(QString, body);
    QFETCH(QStringList, colours);
    QFETCH(bool, success);
    QFETCH(QString, notes);
    QVERIFY(writeScript(QStringLiteral("ibackup.sh"), body));
    fill(out.path());
    // Cleared so logged() can only match lines of this run.
    logEntries().clear();
    const int before = lastMaintenanceId();
    startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(startButton()->text(), QStringLiteral("Start Backup"), 10000);

    const auto lines = viewLines(childNamed<QTextEdit>(page(), "logsTextEdit"));
    QStringList shown;
    for (const auto& line : lines) {
        // name() gives "#rrggbb", the form the data rows use.
        shown << line.second.name();
        // Each line logged on its own at its level.
        const QtMsgType level = line.second == QColor(Qt::red)       ? QtCriticalMsg
                                : line.second == QColor(Qt::darkRed) ? QtWarningMsg
                                                                     : QtInfoMsg;
        QVERIFY2(logged(level, line.first), qPrintable(line.first));
    }
    QCOMPARE(shown, colours);
    QCOMPARE(modals.lastBox().title, success ? QStringLiteral("Success") : QStringLiteral("Error"));
    if (!success)
        QCOMPARE(modals.lastBox().text, QStringLiteral("The backup is not successful. Please check the logs."));
    const QStringList rows = maintenanceSince(before);
    QCOMPARE(rows.size(), 2);
    // The end row's flag is 10001 for a success and 10002 for a failure.
    QVERIFY2(rows.at(1).startsWith(QStringLiteral("Backup-End bkadmin %1 ").arg(success ? 10001 : 10002)),
             qPrintable(rows.at(1)));
    // The error lines are appended at the end of the row; an empty notes value matches any row.
    QVERIFY2(rows.at(1).endsWith(notes), qPrintable(rows.at(1)));
}

void TestDbBackup::stopFinishesSafely()
{
    // The script finishes after a stop only when the test allows it.
    QVERIFY(writeScript(QStringLiteral("ibackup.sh"),
                        QStringLiteral("trap 'stopped=1' TERM\n"
                                       "echo $$ > \"$KORVALIN_TEST_OUT/group\"\n"
                                       "echo started\n"
                                       "while [ -z \"${stopped:-}\" ]; do sleep 0.05; done\n"
                                       "echo 'Removing the partial backup...'\n"
                                       "while [ ! -e \"$KORVALIN_TEST_OUT/release\" ]; do sleep 0.05; done\n"
                                       "echo 'ERROR: Stopped: Nothing of the backup was kept.'\n"
                                       "exit 143")));
    fill(out.path());
    const int before = lastMaintenanceId();
    startButton()->click();
    QTRY_VERIFY(childNamed<QTextEdit>(page(), "logsTextEdit")->toPlainText().contains(QStringLiteral("started")));
    QCOMPARE(startButton()->text(), QStringLiteral("Stop Backup"));
    QFile groupFile(outFile(out, "group"));
    QVERIFY(groupFile.open(QIODevice::ReadOnly));
    const pid_t group = pid_t(groupFile.readAll().trimmed().toInt());
    QVERIFY(group > 0);
    // The script's pid is also its process group's id, so liveInGroup(group) counts the script and
    // any program it started.
    QCOMPARE(::getpgid(group), group);

    // The page says it is stopping and waits, well past the old 3 s, with
    // its event loop running.
    startButton()->click();
    QCOMPARE(page()->state(), DbBackupPanel::State::Stopping);
    QCOMPARE(startButton()->text(), QStringLiteral("Stopping..."));
    QVERIFY(!startButton()->isEnabled());
    auto* message = childNamed<QLabel>(page(), "messageLabel");
    QVERIFY(message->isVisible());
    QCOMPARE(message->text(), QStringLiteral("The backup is stopping and removes what it wrote. Please wait..."));
    QTRY_VERIFY(childNamed<QTextEdit>(page(), "logsTextEdit")->toPlainText().contains(
        QStringLiteral("Removing the partial backup...")));
    savePicture(panel.get(), QStringLiteral("maintenance-backup-stopping"));
    // Runs every timer due in the next 4 s. The page is then still Stopping and the group still
    // lives, so no wait of that length gives up on the script.
    QVERIFY(handleTimersDueWithin(4000));
    QCOMPARE(page()->state(), DbBackupPanel::State::Stopping);
    QVERIFY(panel->isBusy());
    QVERIFY(liveInGroup(group) > 0);
    // No box appears while the stop is pending; the only one comes after the script ends.
    QCOMPARE(modals.boxes().size(), 0);

    // Creating the file lets the script print its error and exit.
    QFile(outFile(out, "release")).open(QIODevice::WriteOnly);
    QTRY_COMPARE(page()->state(), DbBackupPanel::State::Idle);
    QCOMPARE(startButton()->text(), QStringLiteral("Start Backup"));
    QVERIFY(!message->isVisible());
    QTRY_COMPARE(liveInGroup(group), 0);
    QCOMPARE(modals.lastBox().text, QStringLiteral("The backup is not successful. Please check the logs."));
    // The stopped run is ended with flag 10002, and its last ERROR line becomes the notes.
    QVERIFY2(maintenanceSince(before).value(1).startsWith(QStringLiteral("Backup-End bkadmin 10002")),
             qPrintable(maintenanceSince(before).join(QLatin1Char('\n'))));
    QVERIFY(maintenanceSince(before).value(1).endsWith(QStringLiteral("ERROR: Stopped: Nothing of the backup was kept.")));
    // Removed so a later script in this folder starts without them.
    QFile::remove(outFile(out, "group"));
    QFile::remove(outFile(out, "release"));
}

void TestDbBackup::oneTimeSchedule()
{
    QVERIFY(writeScript(QStringLiteral("ibackup.sh"),
                        QStringLiteral("echo run >> \"$KORVALIN_TEST_OUT/runs\"\necho '***SUCCESS: Backup saved to x'")));
    auto store = userStore();
    // The start is 2 s ahead; the recurrence value 1 goes with the single run that the end of the
    // test expects.
    store->setValue(QLatin1String(AdminConstants::BackupStart), QDateTime::currentDateTime().addSecs(2));
    store->setValue(QLatin1String(AdminConstants::BackupRecurrence), 1);
    // Synced so the page reads these values from the store when the schedule is armed.
    store->sync();
    fill(out.path());
    childNamed<QRadioButton>(page(), "scheduledRadioButton")->setChecked(true);
    startButton()->click();
    // Once armed, the button offers only the stop, the time settings are locked and the panel
    // reports itself busy.
    QCOMPARE(startButton()->text(), QStringLiteral("Stop Scheduled Backup"));
    QVERIFY(page()->scheduledMode());
    QVERIFY(!childNamed<QWidget>(page(), "timeGroupBox")->isEnabled());
    QVERIFY(panel->isBusy());
    savePicture(panel.get(), QStringLiteral("maintenance-backup-armed"));

    // Waits past the start time for the run's single box.
    QTRY_COMPARE_WITH_TIMEOUT(modals.boxes().size(), 1, 15000);
    QCOMPARE(modals.lastBox().title, QStringLiteral("Success"));
    QCOMPARE(startButton()->text(), QStringLiteral("Start Backup"));
    QVERIFY(!page()->scheduledMode());
    QVERIFY(!panel->isBusy());
    // No second run follows.
    QVERIFY(handleTimersDueWithin(1500));
    QFile runs(outFile(out, "runs"));
    QVERIFY(runs.open(QIODevice::ReadOnly));
    QCOMPARE(runs.readAll(), QByteArray("run\n"));
}

void TestDbBackup::scheduleOutlivesTheSession()
{
    QVERIFY(writeScript(QStringLiteral("ibackup.sh"), QStringLiteral("echo '***SUCCESS: Backup saved to x'")));
    auto store = userStore();
    // The start is an hour ahead, so the timer stays armed throughout and never fires during the
    // test.
    store->setValue(QLatin1String(AdminConstants::BackupStart), QDateTime::currentDateTime().addSecs(3600));
    store->setValue(QLatin1String(AdminConstants::BackupRecurrence), 5);
    store->setValue(QLatin1String(AdminConstants::BackupNHours), 6);
    store->sync();
    fill(out.path());
    childNamed<QRadioButton>(page(), "scheduledRadioButton")->setChecked(true);
    startButton()->click();
    QVERIFY(page()->isTimerArmed());
    QTRY_VERIFY(childNamed<QLabel>(page(), "messageLabel")->text().startsWith(QStringLiteral("Next backup will start in ")));

    // The superuser ends the administrator's session: the page is found
    // without a connection, but the schedule and its inputs stay.
    QVERIFY(AccountTest::superExec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                                  "WHERE usename = ?"),
                                   {QLatin1String(Login)}));
    // Makes the panel find the connection dead now instead of on its own timer.
    panel->checkConnection();
    QVERIFY(!panel->isEnabled());
    QVERIFY(page()->isTimerArmed());
    QCOMPARE(text("superuserEdit"), QStringLiteral("postgres"));
    QCOMPARE(text("passwordEdit"), QString::fromUtf8(SuperPassword));
    QCOMPARE(text("locationEdit"), out.path());
    QCOMPARE(startButton()->text(), QStringLiteral("Stop Scheduled Backup"));

    // Ending the schedule by hand clears the scheduled mode, and the panel is no longer busy.
    page()->stopSchedule();
    QVERIFY(!page()->scheduledMode());
    QVERIFY(!panel->isBusy());
}

QTEST_MAIN(TestDbBackup)
#include "tst_dbbackup.moc"
