// The management tool's window on the test server: sign-in through its
// dialog, its title and status after sign-in and sign-out, maintenance only
// for a local server, nobody left signed in behind a cancelled sign-in, the
// inactivity time-out from the system configuration, the backup reminder,
// closing with and without a user, the guard of sign-out and exit while
// maintenance work runs, the tray menu, the log file, the sign-out of a
// restore, the users page from the start, the system page made on first use
// with its inactivity time-out, and the pages' context help.
#include "admintestsupport.h"
#include "audittrailpanel.h"
#include "fakehelpviewer.h"
#include "helpmapper.h"
#include "securitycfgpanel.h"
#include "systempanel.h"
#include "userspanel.h"
#include "modalhelper.h"
#include "messagehandler.h"
#include "picturesupport.h"
#include "urlrecorder.h"
#include "utilities.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QSpinBox>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace AdminTest;

namespace {

// Credentials of the account that prepareServer creates in initTestCase and that every signing-in
// test uses.
const char Login[] = "winadmin";
const char Password[] = "Window-pw-1";
// A second account, created in initTestCase, that refusedUserCancelled expects to be refused for
// lacking the 'Manage Users' permission.
const char ViewerLogin[] = "winviewer";
const char ViewerPassword[] = "Viewer-pw-2";

} // namespace

// Each test slot starts from init with a freshly built, shown, signed-out window whose maintenance
// jobs are the test's own jobs object; cleanup ends that window again.
class TestAdminWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void titleAndMaintenance();
    void refusedUserCancelled();
    void inactivityTimeout_data();
    void inactivityTimeout();
    void backupReminder();
    void closeWithNobodySignedIn();
    void closeSignedIn();
    void busyQuestion_data();
    void busyQuestion();
    void busyAnswers_data();
    void busyAnswers();
    void closeIntoTheBackground();
    void trayMenu();
    void viewLogs();
    void signOutForRestore();
    void auditPage();
    void helpOnTheAuditPage();
    void usersPage();
    void systemPage();
    void helpOnTheSystemPages();

private:
    // Searches all descendants of the window by object name; a misspelt name yields null, and the
    // click that follows would crash the test.
    QToolButton* sidebarButton(const char* name) const
    {
        return window->findChild<QToolButton*>(QLatin1String(name));
    }
    // Runs the application's event loop until the window quits it; its result.
    int closeAndRunUntilQuit();

    // Temporary directory that holds the redirected user store for the whole run and serves as a
    // directory for log files and the search path; it is removed with the test object.
    QTemporaryDir store;
    std::unique_ptr<MainWindow> window;
    ModalHelper modals;
    // The window keeps the address of this object through setMaintenanceJobs, so tests reset it by
    // assignment in place rather than replacing it, and the pointer stays valid.
    FakeJobs jobs;
};

// Runs once before all tests: the user store is redirected before anything reads settings,
// prepareServer reports failure as non-empty error text, and createUser returns a positive value
// on success.
void TestAdminWindow::initTestCase()
{
    redirectUserStore(store);
    QString error = prepareServer(QLatin1String(Login), QLatin1String(Password), 32);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(FakeHelpViewer::install());
    QVERIFY2(PgTestServer::createUser(QLatin1String(ViewerLogin), QLatin1String(ViewerPassword), 1, &error) > 0,
             qPrintable(error));
}

// Clearing the user store drops geometry and backup mode left by an earlier test; modals is
// cleared again after showing so each test counts only its own boxes, and waiting for exposure
// makes later visibility and focus checks meaningful.
void TestAdminWindow::init()
{
    userStore()->clear();
    modals.clear();
    jobs = FakeJobs();
    window = windowSignedOut(modals);
    window->setMaintenanceJobs(&jobs);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    modals.clear();
}

void TestAdminWindow::cleanup()
{
    endWindow(window);
}

void TestAdminWindow::cleanupTestCase()
{
    closeSuperuser();
}

// Before any sign-in the title is the bare tool name; the audit id taken first limits
// loginAuditSince to rows written by this test.
void TestAdminWindow::titleAndMaintenance()
{
    QCOMPARE(window->windowTitle(), QStringLiteral("VKD Korvalin-Admin"));
    QVERIFY(window->statusBar()->currentMessage().isEmpty());

    const int auditBefore = AccountTest::lastLoginAuditId();
    QSignalSpy signedIn(window.get(), &MainWindow::signedIn);
    answerSignIn(modals, QLatin1String(Login), QLatin1String(Password));
    // answerSignIn has already prepared the dialog's answers, so the click completes the whole
    // sign-in synchronously and the signal count can be checked at once.
    sidebarButton("signInOutButton")->click();
    QCOMPARE(signedIn.count(), 1);
    QCOMPARE(window->database()->currentLoginName(), QLatin1String(Login));
    QCOMPARE(window->windowTitle(), QStringLiteral("Logged in to 127.0.0.1 - VKD Korvalin-Admin"));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Logged in to 127.0.0.1"));
    QVERIFY(sidebarButton("maintenanceButton")->isEnabled());
    QVERIFY(sidebarButton("usersButton")->isEnabled());
    // Lets pending paint events run so the saved picture shows the signed-in state.
    QCoreApplication::processEvents();
    savePicture(window.get(), QStringLiteral("admin-window-signed-in"));

    // The same sidebar button signs out when a user is signed in, and the audit then holds exactly
    // one log-in and one log-out row.
    sidebarButton("signInOutButton")->click();
    QVERIFY(window->database()->currentLoginName().isEmpty());
    QCOMPARE(window->windowTitle(), QStringLiteral("Not logged in - VKD Korvalin-Admin"));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Not logged in"));
    QVERIFY(!sidebarButton("usersButton")->isEnabled());
    QCOMPARE(AccountTest::loginAuditSince(auditBefore),
             (QStringList{ QStringLiteral("Log-in winadmin ok"), QStringLiteral("Log-out winadmin ok") }));

    // A host name is never this computer's address, even when it is.
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password), QStringLiteral("localhost")));
    // Maintenance is enabled only for the numeric loopback address seen above, while the users
    // page stays available.
    QCOMPARE(window->windowTitle(), QStringLiteral("Logged in to localhost - VKD Korvalin-Admin"));
    QVERIFY(!sidebarButton("maintenanceButton")->isEnabled());
    QVERIFY(sidebarButton("usersButton")->isEnabled());
}

// The viewer account passes the password check but lacks the permission, so the window shows an
// Error box; the callback rejects the sign-in dialog, ending the attempt without a user.
void TestAdminWindow::refusedUserCancelled()
{
    const int auditBefore = AccountTest::lastLoginAuditId();
    QSignalSpy signedIn(window.get(), &MainWindow::signedIn);
    answerSignIn(modals, QLatin1String(ViewerLogin), QLatin1String(ViewerPassword),
                 [](QDialog* dialog) { dialog->reject(); });
    window->signin();
    QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Error") });
    QCOMPARE(modals.lastBox().text, QStringLiteral("User 'winviewer' doesn't have 'Manage Users' permission"));
    QCOMPARE(signedIn.count(), 0);
    QVERIFY(window->database()->currentLoginName().isEmpty());
    QCOMPARE(window->windowTitle(), QStringLiteral("VKD Korvalin-Admin"));
    // The audit shows the server session was opened and then closed with the reason text, so the
    // refusal happens after a real connection.
    QVERIFY(AccountTest::loginAuditSince(auditBefore).contains(QStringLiteral("Log-out winviewer ok Insufficient permission")));
    // No session of that user stays on the server.
    QTRY_COMPARE(AccountTest::superValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = ?"),
                                         { QLatin1String(ViewerLogin) })
                     .toInt(),
                 0);
}

// A missing, zero or negative stored value falls back to 900; otherwise minutes become ticks, as
// in 2 × 60 = 120.
void TestAdminWindow::inactivityTimeout_data()
{
    QTest::addColumn<QVariant>("minutes");
    QTest::addColumn<int>("limit");
    QTest::newRow("none stored") << QVariant() << 900;
    QTest::newRow("0") << QVariant(0) << 900;
    QTest::newRow("-3") << QVariant(-3) << 900;
    QTest::newRow("2") << QVariant(2) << 120;
}

void TestAdminWindow::inactivityTimeout()
{
    // The newest stored value is saved first and written back right after the sign-in, before
    // signedIn is checked, so a failed sign-in still leaves the configuration as it was.
    QFETCH(QVariant, minutes);
    QFETCH(int, limit);
    const QVariant before = AccountTest::superValue(QStringLiteral("SELECT inactivityTimeout FROM SystemConfig "
                                                                   "ORDER BY systemCfgId DESC LIMIT 1"));
    QVERIFY(AccountTest::superExec(QStringLiteral("UPDATE SystemConfig SET inactivityTimeout = ?"),
                                   { minutes.isValid() ? minutes : QVariant(QVariant::Int) }));
    const bool signedIn = signIn(*window, QLatin1String(Login), QLatin1String(Password));
    QVERIFY(AccountTest::superExec(QStringLiteral("UPDATE SystemConfig SET inactivityTimeout = ?"),
                                   { before.isNull() ? QVariant(QVariant::Int) : before }));
    QVERIFY(signedIn);

    QSignalSpy locked(window.get(), &MainWindow::screenLocked);
    // Exactly limit ticks must not lock; one more must lock once and leave a lock dialog open.
    tick(*window, limit);
    QCOMPARE(locked.count(), 0);
    tick(*window, 1);
    QCOMPARE(locked.count(), 1);
    QVERIFY(lockDialog());
}

// Backup mode 1 brings no box at sign-in or sign-out; mode 2 brings the scheduled-backup reminder
// at sign-in.
void TestAdminWindow::backupReminder()
{
    userStore()->setValue(QStringLiteral("Admin/Maintenance/BackupMode"), 1);
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    QVERIFY(window->signOut(QString()));
    QVERIFY(modals.boxes().isEmpty());

    userStore()->setValue(QStringLiteral("Admin/Maintenance/BackupMode"), 2);
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Reminder") });
    QCOMPARE(modals.lastBox().text,
             QStringLiteral("Backup was previously set as \"scheduled\". To keep the scheduled backup active, "
                            "start the backup, stay logged in, and keep the application open or run it in the "
                            "background."));
}

// Closing is queued so it runs inside exec; a window that never quits ends the loop with 99
// instead of hanging, and the local timer dies on return so it cannot fire in a later test.
int TestAdminWindow::closeAndRunUntilQuit()
{
    QTimer stopper;
    stopper.setSingleShot(true);
    connect(&stopper, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    stopper.start(10000);
    QTimer::singleShot(0, window.get(), &QWidget::close);
    return QCoreApplication::exec();
}

// With nobody signed in, closing quits with 0, writes no log-out row at all, and saves the
// window's geometry in the user store.
void TestAdminWindow::closeWithNobodySignedIn()
{
    const int logouts = AccountTest::superValue(QStringLiteral("SELECT count(*) FROM Logins_audit "
                                                               "WHERE action = 'Log-out'"))
                            .toInt();
    window->setGeometry(100, 120, 700, 900);
    QCOMPARE(closeAndRunUntilQuit(), 0);
    QVERIFY(!window->isVisible());
    QCOMPARE(AccountTest::superValue(QStringLiteral("SELECT count(*) FROM Logins_audit WHERE action = 'Log-out'"))
                 .toInt(),
             logouts);
    QCOMPARE(userStore()->value(QStringLiteral("Admin/Geometry/MainWindow")).toRect(), window->geometry());
}

// Closing with a user signs out once with the "Exit application" comment, closes the database and
// stores the geometry.
void TestAdminWindow::closeSignedIn()
{
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    const int auditBefore = AccountTest::lastLoginAuditId();
    QSignalSpy signedOut(window.get(), &MainWindow::signedOut);
    QCOMPARE(closeAndRunUntilQuit(), 0);
    QCOMPARE(signedOut.count(), 1);
    QVERIFY(window->database()->currentLoginName().isEmpty());
    QVERIFY(!window->database()->isOpen());
    QCOMPARE(AccountTest::loginAuditSince(auditBefore),
             QStringList{ QStringLiteral("Log-out winadmin ok Exit application") });
    QCOMPARE(userStore()->value(QStringLiteral("Admin/Geometry/MainWindow")).toRect(), window->geometry());

    // The saved place comes back with the next window, on the screen.
    QRect saved = window->geometry();
    // Assigning the new window destroys the closed one; cleanup later ends this new window.
    window = windowSignedOut(modals);
    // Before it is shown, when its layout may still make it larger.
    keepRectOnScreen(window.get(), saved);
    QCOMPARE(window->geometry(), saved);
}

// Restore is named before Scheduled Backup and that before Backup; the hint is added only when
// scheduled work runs; the comment "Exit application" gives the Exit wording, and any other, empty
// included, gives Logout.
void TestAdminWindow::busyQuestion_data()
{
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("scheduled");
    QTest::addColumn<bool>("restore");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("text");

    const QString hint = QStringLiteral(" To keep the backup active, consider to run app in the background.");
    QTest::newRow("backup, log out") << true << false << false << QString()
                                     << QStringLiteral("Backup is in progress. Logout will terminate the Backup process.");
    QTest::newRow("schedule, exit")
        << false << true << false << QStringLiteral("Exit application")
        << QStringLiteral("Scheduled Backup is in progress. Exit will terminate the Scheduled Backup process.") + hint;
    QTest::newRow("backup of the schedule")
        << true << true << false << QString()
        << QStringLiteral("Scheduled Backup is in progress. Logout will terminate the Scheduled Backup process.") + hint;
    QTest::newRow("restore named last")
        << true << true << true << QStringLiteral("Exit application")
        << QStringLiteral("Restore is in progress. Exit will terminate the Restore process.") + hint;
    QTest::newRow("restore, another comment")
        << false << false << true << QStringLiteral("Unlocked by others")
        << QStringLiteral("Restore is in progress. Logout will terminate the Restore process.");
}

// The box is inspected from inside its own modal loop and then cancelled with Escape, for which
// confirmMaintenanceStop returns 1 and no job is stopped.
void TestAdminWindow::busyQuestion()
{
    QFETCH(bool, backup);
    QFETCH(bool, scheduled);
    QFETCH(bool, restore);
    QFETCH(QString, comment);
    QFETCH(QString, text);
    jobs.backup = backup;
    jobs.scheduled = scheduled;
    jobs.restore = restore;
    // The box title and the stop button's text both follow this same choice of word.
    const QString action = comment == QLatin1String("Exit application") ? QStringLiteral("Exit")
                                                                         : QStringLiteral("Logout");

    QStringList buttons;
    QString defaultButton;
    QString tip;
    modals.onNext([&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        defaultButton = box->defaultButton()->text();
        tip = box->button(QMessageBox::Reset)->toolTip();
        // Escape is Cancel.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QCOMPARE(window->confirmMaintenanceStop(comment), 1);
    QCOMPARE(modals.titles(), QStringList{ action });
    QCOMPARE(modals.lastBox().text, text);
    QCOMPARE(modals.lastBox().icon, QMessageBox::Warning);
    // Sorted because the order of message box buttons depends on the platform's style; sorted, it
    // reads Cancel, the action, then the background button.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{ QStringLiteral("Cancel"), action, QStringLiteral("Run App In Background") }));
    QCOMPARE(defaultButton, QStringLiteral("Cancel"));
    QCOMPARE(tip, QStringLiteral("Run the application in the background. It can be restored from the system tray"));
    QCOMPARE(jobs.stops, 0);
}

// Ok stops the work and signs out; Cancel keeps the user and the window; Reset keeps the user but
// hides the window into the tray.
void TestAdminWindow::busyAnswers_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("visible");

    QTest::newRow("stop") << int(QMessageBox::Ok) << true << false << true;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << true << true;
    QTest::newRow("background") << int(QMessageBox::Reset) << false << true << false;
}

void TestAdminWindow::busyAnswers()
{
    QFETCH(int, button);
    QFETCH(bool, result);
    QFETCH(bool, signedIn);
    QFETCH(bool, visible);
    // The audit id is taken after the sign-in, so only a sign-out row can appear.
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    const int auditBefore = AccountTest::lastLoginAuditId();
    jobs.backup = true;

    modals.answerNext(QMessageBox::StandardButton(button));
    QCOMPARE(window->signOut(QString()), result);
    QCOMPARE(modals.boxes().size(), 1);
    // Only the answer that signs out stops the work, and before the sign-out.
    QCOMPARE(jobs.stops, result ? 1 : 0);
    // Stopping clears the fake backup flag, so it stays set exactly when signOut returned false.
    QCOMPARE(jobs.backup, !result);
    QCOMPARE(!window->database()->currentLoginName().isEmpty(), signedIn);
    QCOMPARE(AccountTest::loginAuditSince(auditBefore),
             signedIn ? QStringList() : QStringList{ QStringLiteral("Log-out winadmin ok") });
    QCOMPARE(window->isVisible(), visible);

    // Nothing running: no question.
    jobs = FakeJobs();
    // In the stop row the user is already signed out here, and signOut still returns true without
    // asking.
    QVERIFY(window->signOut(QString()));
    QCOMPARE(modals.boxes().size(), 1);
}

// Scheduled work makes close ask first; Reset refuses the close, hides the window and keeps the
// session and the work.
void TestAdminWindow::closeIntoTheBackground()
{
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    jobs.scheduled = true;
    modals.answerNext(QMessageBox::Reset);
    QVERIFY(!window->close());
    QVERIFY(!window->isVisible());
    QVERIFY(jobs.scheduled);
    QCOMPARE(window->database()->currentLoginName(), QLatin1String(Login));
    QVERIFY(window->database()->isOpen());

    // Exit with the work stopped ends the tool.
    jobs.scheduled = true;
    // Shown again so the close in closeAndRunUntilQuit starts from the visible window, as a user's
    // exit would.
    modals.answerNext(QMessageBox::Ok);
    window->show();
    QCOMPARE(closeAndRunUntilQuit(), 0);
    QCOMPARE(modals.lastBox().title, QStringLiteral("Exit"));
    QCOMPARE(jobs.stops, 1);
    QVERIFY(window->database()->currentLoginName().isEmpty());
    QVERIFY(!window->database()->isOpen());
}

// Menu order is Open, Background, Lock, separator, Exit, separator, View Logs, About; the bold
// Open entry is the tray's main action.
void TestAdminWindow::trayMenu()
{
    auto* tray = window->findChild<QSystemTrayIcon*>();
    QVERIFY(tray);
    QCOMPARE(tray->toolTip(), QStringLiteral("VKD Korvalin-Admin"));
    QMenu* menu = tray->contextMenu();
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, (QStringList{ QStringLiteral("&Open VKD Korvalin-Admin"), QStringLiteral("Run In &Background"),
                                  QStringLiteral("&Lock Screen"), QStringLiteral("-"), QStringLiteral("&Exit"),
                                  QStringLiteral("-"), QStringLiteral("&View Logs"), QStringLiteral("&About") }));
    const QList<QAction*> actions = menu->actions();
    QVERIFY(actions.at(0)->font().bold());

    // Emitting aboutToShow makes the window refresh the entries' enabled states; the two
    // separators are left out of the list.
    const auto enabled = [&] {
        emit menu->aboutToShow();
        return QList<bool>{ actions.at(0)->isEnabled(), actions.at(1)->isEnabled(), actions.at(2)->isEnabled(),
                            actions.at(4)->isEnabled(), actions.at(6)->isEnabled(), actions.at(7)->isEnabled() };
    };
    // Signed out, only Background and Lock are disabled; after sign-in every entry is enabled.
    QCOMPARE(enabled(), (QList<bool>{ true, false, false, true, true, true }));
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    QCOMPARE(enabled(), (QList<bool>{ true, true, true, true, true, true }));

    // Into the background and back: the way back asks for the password.
    actions.at(1)->trigger();
    QVERIFY(!window->isVisible());
    QVERIFY(!lockDialog());
    actions.at(0)->trigger();
    QVERIFY(window->isVisible());
    QVERIFY(lockDialog());
    QCOMPARE(lockDialog()->findChild<QLabel*>(QStringLiteral("message"))->text(),
             QStringLiteral("Application screen is locked."));
}

// While the recorder exists it receives each URL the window asks to open; with no log path set,
// View Logs shows an Error box and opens nothing.
void TestAdminWindow::viewLogs()
{
    auto recorder = std::make_unique<UrlRecorder>();
    auto* tray = window->findChild<QSystemTrayIcon*>();
    QAction* viewLogs = tray->contextMenu()->actions().at(6);

    setLogFilePath(QString());
    viewLogs->trigger();
    QVERIFY(modals.waitForBoxes(0));
    QCOMPARE(modals.lastBox().title, QStringLiteral("Error"));
    QCOMPARE(modals.lastBox().text, QStringLiteral("No log file is found."));
    QVERIFY(recorder->urls.isEmpty());

    // Only the path is set; the file is never created here.
    const QString path = store.filePath(QStringLiteral("kvadmin-2031-01-02-pid7.log"));
    setLogFilePath(path);
    viewLogs->trigger();
    QCOMPARE(recorder->urls, QList<QUrl>{ QUrl::fromLocalFile(path) });
    QCOMPARE(modals.boxes().size(), 1);

    // No program opens it (nor a browser on the search path): the user is
    // told where it is.
    recorder.reset();
    const QByteArray searchPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(store.path()));
    viewLogs->trigger();
    qputenv("PATH", searchPath);
    QVERIFY(modals.waitForBoxes(1));
    QCOMPARE(modals.lastBox().title, QStringLiteral("View Logs"));
    QCOMPARE(modals.lastBox().text,
             QStringLiteral("No program is set up to open the log file. The log is the file\n") + path);
    // Cleared so later tests find no log file path.
    setLogFilePath(QString());
}

// With a user signed in it signs out with the "Database restoring" comment and updates the title
// like any other sign-out.
void TestAdminWindow::signOutForRestore()
{
    // Nobody signed in: nothing to do.
    QSignalSpy signedOut(window.get(), &MainWindow::signedOut);
    window->signOutForRestore();
    QCOMPARE(signedOut.count(), 0);

    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    const int auditBefore = AccountTest::lastLoginAuditId();
    window->signOutForRestore();
    QCOMPARE(signedOut.count(), 1);
    QVERIFY(window->database()->currentLoginName().isEmpty());
    QCOMPARE(AccountTest::loginAuditSince(auditBefore),
             QStringList{ QStringLiteral("Log-out winadmin ok Database restoring") });
    QCOMPARE(window->windowTitle(), QStringLiteral("Not logged in - VKD Korvalin-Admin"));
}

// The audit page is built on its first click, and one instance then follows every sign-out and
// sign-in.
void TestAdminWindow::auditPage()
{
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    sidebarButton("auditButton")->click();
    QCOMPARE(window->findChildren<AuditTrailPanel*>().size(), 1);
    AuditTrailPanel* page = window->findChild<AuditTrailPanel*>();
    QVERIFY(page->isVisible());
    QVERIFY(page->isEnabled());
    QCoreApplication::processEvents();
    savePicture(window.get(), QStringLiteral("admin-window-audit-trail"));

    // Made once; it follows every sign-out and sign-in.
    QVERIFY(window->signOut(QString()));
    QVERIFY(!page->isEnabled());
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    QVERIFY(page->isEnabled());
    sidebarButton("auditButton")->click();
    QCOMPARE(window->findChildren<AuditTrailPanel*>().size(), 1);
    QVERIFY(page->isVisible());
}

// The window must be active so that F1 reaches the audit page, which takes focus after the click.
void TestAdminWindow::helpOnTheAuditPage()
{
    FakeHelpViewer viewer;
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    sidebarButton("auditButton")->click();
    QTRY_COMPARE(window->focusWidget(), window->findChild<AuditTrailPanel*>());

    QTest::keyClick(window.get(), Qt::Key_F1);
    // The viewer is started with the collection file from the application's doc folder and with
    // remote control enabled, and is then told the page's identifier.
    QTRY_COMPARE(viewer.sentLines(), QStringList{ QStringLiteral("activateIdentifier AuditPanel") });
    QCOMPARE(viewer.arguments(),
             (QStringList{ QStringLiteral("-collectionFile"),
                           QCoreApplication::applicationDirPath() + QStringLiteral("/doc/korvalin-admin.qhc"),
                           QStringLiteral("-enableRemoteControl") }));
}

// On sign-out the users list is emptied as well as disabled.
void TestAdminWindow::usersPage()
{
    // Made with the window, shown until another page is chosen.
    auto* page = window->findChild<UsersPanel*>();
    QVERIFY(page);
    QVERIFY(page->isVisible());
    QVERIFY(!page->isEnabled());
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    QVERIFY(page->isEnabled());
    QVERIFY(childNamed<QListView>(page, "listView")->model()->rowCount() > 0);
    QCoreApplication::processEvents();
    savePicture(window.get(), QStringLiteral("admin-window-users"));

    sidebarButton("auditButton")->click();
    QVERIFY(!page->isVisible());
    sidebarButton("usersButton")->click();
    QVERIFY(page->isVisible());
    QVERIFY(window->signOut(QString()));
    QVERIFY(!page->isEnabled());
    QCOMPARE(childNamed<QListView>(page, "listView")->model()->rowCount(), 0);
}

// The system page does not exist before its first click.
void TestAdminWindow::systemPage()
{
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    QVERIFY(!window->findChild<SystemPanel*>());
    sidebarButton("systemButton")->click();
    auto* page = window->findChild<SystemPanel*>();
    QVERIFY(page);
    QVERIFY(page->isVisible());
    QVERIFY(page->isEnabled());
    QVERIFY(!window->findChild<UsersPanel*>()->isVisible());
    QCoreApplication::processEvents();
    savePicture(window.get(), QStringLiteral("admin-window-system"));

    // A time-out applied on the security page becomes the window's limit.
    const QVariant before = AccountTest::superValue(QStringLiteral("SELECT inactivityTimeout FROM SystemConfig "
                                                                   "ORDER BY systemCfgId DESC LIMIT 1"));
    childNamed<QSpinBox>(page, "inactivityTimeoutBox")->setValue(2);
    childNamed<QPushButton>(page->findChild<SecurityCfgPanel*>(), "applyButton")->click();
    QVERIFY(AccountTest::superExec(QStringLiteral("UPDATE SystemConfig SET inactivityTimeout = ?"), { before }));
    QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Success") });
    QSignalSpy locked(window.get(), &MainWindow::screenLocked);
    tick(*window, 120);
    QCOMPARE(locked.count(), 0);
    tick(*window, 1);
    QCOMPARE(locked.count(), 1);
    delete lockDialog();

    // Sign-out disables it and brings back the defaults; made only once.
    QVERIFY(window->signOut(QString()));
    QVERIFY(!page->isEnabled());
    // Signed out, the box shows the default 15; after the next sign-in it shows the stored value
    // again.
    QCOMPARE(childNamed<QSpinBox>(page, "inactivityTimeoutBox")->value(), 15);
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    QVERIFY(page->isEnabled());
    QCOMPARE(childNamed<QSpinBox>(page, "inactivityTimeoutBox")->value(), before.toInt());
    sidebarButton("usersButton")->click();
    sidebarButton("systemButton")->click();
    // Changing pages and coming back reuses the one system page.
    QCOMPARE(window->findChildren<SystemPanel*>().size(), 1);
}

// Focus first lands on the page list; for the list itself indexOf gives -1, so row 0 is chosen,
// while page k selects row k.
void TestAdminWindow::helpOnTheSystemPages()
{
    FakeHelpViewer viewer;
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    sidebarButton("systemButton")->click();
    auto* list = window->findChild<QListWidget*>(QStringLiteral("itemList"));
    QTRY_COMPARE(window->focusWidget(), list);

    QList<QWidget*> focused{ list };
    auto* stack = window->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    for (int row = 0; row < stack->count(); ++row)
        focused << stack->widget(row);
    for (QWidget* widget : qAsConst(focused)) {
        list->setCurrentRow(qMax(0, stack->indexOf(widget)));
        widget->setFocus(Qt::OtherFocusReason);
        // Each F1 adds one identifier line, so after the n-th widget the count is n.
        QTRY_COMPARE(window->focusWidget(), widget);
        QTest::keyClick(window.get(), Qt::Key_F1);
        QTRY_VERIFY(viewer.sentLines().count(QStringLiteral("activateIdentifier SystemPanel"))
                    == focused.indexOf(widget) + 1);
        // The viewer is told an identifier again only after another page.
        HelpMapper::assistant()->showPage(QStringLiteral("index.html"));
    }
    // Every line sent is either the system page identifier or a SetSource line from showPage.
    for (const QString& line : viewer.sentLines())
        QVERIFY2(line == QLatin1String("activateIdentifier SystemPanel") || line.startsWith(QLatin1String("SetSource ")),
                 qPrintable(line));
}

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because the
// Q_OBJECT class lives in this file.
QTEST_MAIN(TestAdminWindow)
#include "tst_mainwindow.moc"
