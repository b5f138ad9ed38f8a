// The management tool's window on the test server: sign-in through its
// dialog, its title and status after sign-in and sign-out, maintenance only
// for a local server, nobody left signed in behind a cancelled sign-in, the
// inactivity time-out from the system configuration, the backup reminder,
// closing with and without a user, the tray menu, the log file, the
// sign-out of a restore, and the audit trail page with its context help.
#include "admintestsupport.h"
#include "audittrailpanel.h"
#include "fakehelpviewer.h"
#include "modalhelper.h"
#include "messagehandler.h"
#include "picturesupport.h"
#include "urlrecorder.h"
#include "utilities.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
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

const char Login[] = "winadmin";
const char Password[] = "Window-pw-1";
const char ViewerLogin[] = "winviewer";
const char ViewerPassword[] = "Viewer-pw-2";

} // namespace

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
    void trayMenu();
    void viewLogs();
    void signOutForRestore();
    void auditPage();
    void helpOnTheAuditPage();

private:
    QToolButton* sidebarButton(const char* name) const
    {
        return window->findChild<QToolButton*>(QLatin1String(name));
    }
    // Runs the application's event loop until the window quits it; its result.
    int closeAndRunUntilQuit();

    QTemporaryDir store;
    std::unique_ptr<MainWindow> window;
    ModalHelper modals;
};

void TestAdminWindow::initTestCase()
{
    redirectUserStore(store);
    QString error = prepareServer(QLatin1String(Login), QLatin1String(Password), 32);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(FakeHelpViewer::install());
    QVERIFY2(PgTestServer::createUser(QLatin1String(ViewerLogin), QLatin1String(ViewerPassword), 1, &error) > 0,
             qPrintable(error));
}

void TestAdminWindow::init()
{
    userStore()->clear();
    modals.clear();
    window = windowSignedOut(modals);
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

void TestAdminWindow::titleAndMaintenance()
{
    QCOMPARE(window->windowTitle(), QStringLiteral("VKD Korvalin-Admin"));
    QVERIFY(window->statusBar()->currentMessage().isEmpty());

    const int auditBefore = AccountTest::lastLoginAuditId();
    QSignalSpy signedIn(window.get(), &MainWindow::signedIn);
    answerSignIn(modals, QLatin1String(Login), QLatin1String(Password));
    sidebarButton("signInOutButton")->click();
    QCOMPARE(signedIn.count(), 1);
    QCOMPARE(window->database()->currentLoginName(), QLatin1String(Login));
    QCOMPARE(window->windowTitle(), QStringLiteral("Logged in to 127.0.0.1 - VKD Korvalin-Admin"));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Logged in to 127.0.0.1"));
    QVERIFY(sidebarButton("maintenanceButton")->isEnabled());
    QVERIFY(sidebarButton("usersButton")->isEnabled());
    QCoreApplication::processEvents();
    savePicture(window.get(), QStringLiteral("admin-window-signed-in"));

    sidebarButton("signInOutButton")->click();
    QVERIFY(window->database()->currentLoginName().isEmpty());
    QCOMPARE(window->windowTitle(), QStringLiteral("Not logged in - VKD Korvalin-Admin"));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Not logged in"));
    QVERIFY(!sidebarButton("usersButton")->isEnabled());
    QCOMPARE(AccountTest::loginAuditSince(auditBefore),
             (QStringList{ QStringLiteral("Log-in winadmin ok"), QStringLiteral("Log-out winadmin ok") }));

    // A host name is never this computer's address, even when it is.
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password), QStringLiteral("localhost")));
    QCOMPARE(window->windowTitle(), QStringLiteral("Logged in to localhost - VKD Korvalin-Admin"));
    QVERIFY(!sidebarButton("maintenanceButton")->isEnabled());
    QVERIFY(sidebarButton("usersButton")->isEnabled());
}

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
    QVERIFY(AccountTest::loginAuditSince(auditBefore).contains(QStringLiteral("Log-out winviewer ok Insufficient permission")));
    // No session of that user stays on the server.
    QTRY_COMPARE(AccountTest::superValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = ?"),
                                         { QLatin1String(ViewerLogin) })
                     .toInt(),
                 0);
}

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
    tick(*window, limit);
    QCOMPARE(locked.count(), 0);
    tick(*window, 1);
    QCOMPARE(locked.count(), 1);
    QVERIFY(lockDialog());
}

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

int TestAdminWindow::closeAndRunUntilQuit()
{
    QTimer stopper;
    stopper.setSingleShot(true);
    connect(&stopper, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    stopper.start(10000);
    QTimer::singleShot(0, window.get(), &QWidget::close);
    return QCoreApplication::exec();
}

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
    window = windowSignedOut(modals);
    // Before it is shown, when its layout may still make it larger.
    keepRectOnScreen(window.get(), saved);
    QCOMPARE(window->geometry(), saved);
}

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

    const auto enabled = [&] {
        emit menu->aboutToShow();
        return QList<bool>{ actions.at(0)->isEnabled(), actions.at(1)->isEnabled(), actions.at(2)->isEnabled(),
                            actions.at(4)->isEnabled(), actions.at(6)->isEnabled(), actions.at(7)->isEnabled() };
    };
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

void TestAdminWindow::viewLogs()
{
    UrlRecorder recorder;
    auto* tray = window->findChild<QSystemTrayIcon*>();
    QAction* viewLogs = tray->contextMenu()->actions().at(6);

    setLogFilePath(QString());
    viewLogs->trigger();
    QVERIFY(modals.waitForBoxes(0));
    QCOMPARE(modals.lastBox().title, QStringLiteral("Error"));
    QCOMPARE(modals.lastBox().text, QStringLiteral("No log file is found."));
    QVERIFY(recorder.urls.isEmpty());

    const QString path = store.filePath(QStringLiteral("kvadmin-2031-01-02-pid7.log"));
    setLogFilePath(path);
    viewLogs->trigger();
    QCOMPARE(recorder.urls, QList<QUrl>{ QUrl::fromLocalFile(path) });
    setLogFilePath(QString());
}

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

void TestAdminWindow::helpOnTheAuditPage()
{
    FakeHelpViewer viewer;
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    sidebarButton("auditButton")->click();
    QTRY_COMPARE(window->focusWidget(), window->findChild<AuditTrailPanel*>());

    QTest::keyClick(window.get(), Qt::Key_F1);
    QTRY_COMPARE(viewer.sentLines(), QStringList{ QStringLiteral("activateIdentifier AuditPanel") });
    QCOMPARE(viewer.arguments(),
             (QStringList{ QStringLiteral("-collectionFile"),
                           QCoreApplication::applicationDirPath() + QStringLiteral("/doc/korvalin-admin.qhc"),
                           QStringLiteral("-enableRemoteControl") }));
}

QTEST_MAIN(TestAdminWindow)
#include "tst_mainwindow.moc"
