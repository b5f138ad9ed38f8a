// The inactivity lock of the management tool's window on the test server:
// the tick and what resets it, one dialog at a time, the lock dialog's
// unlock and log-out, and, while maintenance work runs, the tray's Exit and
// the log-out that stop nothing without the password; with nothing running
// the tray's Exit ends the tool, locked or not.
#include "admintestsupport.h"
#include "eventwait.h"
#include "modalhelper.h"
#include "picturesupport.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace AdminTest;

namespace {

const char Login[] = "lockadmin";
const char Password[] = "Lock-pw-1";

} // namespace

// Each slot gets a fresh signed-out window from init, with an empty ModalHelper and a fresh
// FakeJobs. The user store and the server account set up in initTestCase serve every slot.
class TestScreenLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void inactivityLocksOnce();
    void nobodySignedIn();
    void activityResetsTheCount();
    void dialogCannotBeClosed();
    void wrongThenRightPassword();
    void trayExitWhileLocked();
    void trayExitWhileLockedAndIdle();
    void logOut();
    void logOutWhileWorkRuns();
    void newPasswordUnlocks();

private:
    // Fills the password field of the open lock dialog and clicks the button with the given object
    // name. A failed QVERIFY returns only from this helper, so the calling test goes on after the
    // failure is recorded.
    void typeAndPress(const QString& password, const char* button);

    // Holds the redirected user store for the whole run, so it must outlive every window the slots
    // create.
    QTemporaryDir store;
    // Recreated in init and handed to endWindow in cleanup, so no lock state carries from one slot
    // to the next.
    std::unique_ptr<MainWindow> window;
    // Records the message boxes and dialogs the window raises; tests compare its titles and texts,
    // and it can answer the next box.
    ModalHelper modals;
    // The window keeps a pointer to this member, so resetting it in init changes the jobs of the
    // new window too. The backup and restore flags mark work as running, and stops counts the stop
    // calls.
    FakeJobs jobs;
};

void TestScreenLock::initTestCase()
{
    // Starts capturing log output before any window exists, so logLines later holds the unlock
    // failures.
    AccountTest::captureLog();
    // The store must be redirected before prepareServer writes anything into it.
    redirectUserStore(store);
    // An empty string means success; any other text is the error shown by the check below.
    const QString error = prepareServer(QLatin1String(Login), QLatin1String(Password), 32);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestScreenLock::init()
{
    modals.clear();
    jobs = FakeJobs();
    // The window is built against the helper, so boxes it raises are recorded rather than shown.
    window = windowSignedOut(modals);
    // Gives the window the fake jobs, so tests can mark work as running without starting a script.
    window->setMaintenanceJobs(&jobs);
    // As the tool's start does: the window sees every event of the process.
    qApp->installEventFilter(window.get());
    window->show();
    // Waiting for exposure before any tick or event keeps event delivery the same on slow
    // machines.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Cleared again so boxes raised while showing do not count in the tests' box counts.
    modals.clear();
}

void TestScreenLock::cleanup()
{
    endWindow(window);
}

void TestScreenLock::cleanupTestCase()
{
    closeSuperuser();
}

void TestScreenLock::typeAndPress(const QString& password, const char* button)
{
    ScreenLockDialog* dialog = lockDialog();
    QVERIFY(dialog);
    // Widgets are found by object name; a renamed field gives a null pointer here and a crash.
    dialog->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(password);
    dialog->findChild<QPushButton*>(QLatin1String(button))->click();
}

void TestScreenLock::inactivityLocksOnce()
{
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    QSignalSpy locked(window.get(), &MainWindow::screenLocked);
    // Together with the next tick this pins the bound: 900 ticks after sign-in leave the window
    // unlocked and the 901st locks it.
    tick(*window, 900);
    QVERIFY(!lockDialog());
    tick(*window, 1);
    QCOMPARE(locked.count(), 1);
    ScreenLockDialog* dialog = lockDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // Window-modal, so the dialog blocks only the main window.
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("message"))->text(),
             QStringLiteral("Application screen is locked due to inactivity."));
    // The user name is prefilled with the signed-in login and cannot be edited.
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("userNameEdit"))->text(), QLatin1String(Login));
    QVERIFY(!dialog->findChild<QLineEdit*>(QStringLiteral("userNameEdit"))->isEnabled());
    savePicture(dialog, QStringLiteral("admin-screen-lock"));

    // Later ticks and other lock requests find it open.
    tick(*window, 5);
    // Called by name through the meta-object, so this works only while manualLockScreen stays
    // invokable. invokeMethod's return value is not checked.
    QMetaObject::invokeMethod(window.get(), "manualLockScreen");
    QCOMPARE(locked.count(), 1);
    // Counting every top-level ScreenLockDialog also catches a second dialog that was created but
    // never shown.
    int dialogs = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        dialogs += qobject_cast<ScreenLockDialog*>(widget) ? 1 : 0;
    QCOMPARE(dialogs, 1);
}

void TestScreenLock::nobodySignedIn()
{
    QSignalSpy locked(window.get(), &MainWindow::screenLocked);
    // 1000 ticks is past the 901 that lock a signed-in window, yet nothing locks. The manual slot
    // and a direct lockScreen call likewise do nothing while signed out.
    tick(*window, 1000);
    QMetaObject::invokeMethod(window.get(), "manualLockScreen");
    window->lockScreen(QStringLiteral("Application screen is locked."));
    QCOMPARE(locked.count(), 0);
    QVERIFY(!lockDialog());
}

void TestScreenLock::activityResetsTheCount()
{
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    QSignalSpy locked(window.get(), &MainWindow::screenLocked);
    // Sent with sendEvent, so it passes the application event filter that init installs, as a real
    // move would.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Each run of 900 ticks stays one short of the bound because a move or a key press comes in
    // between. That makes 2700 ticks in all with no lock.
    tick(*window, 900);
    QApplication::sendEvent(window.get(), &move);
    tick(*window, 900);
    QTest::keyClick(window.get(), Qt::Key_A);
    tick(*window, 900);
    QCOMPARE(locked.count(), 0);
    // A click without a move does not count.
    QTest::mouseClick(window.get(), Qt::LeftButton);
    // The last reset was the key press, and the click did not reset the count. 900 ticks plus this
    // one reach the bound.
    tick(*window, 1);
    QCOMPARE(locked.count(), 1);
    QVERIFY(lockDialog());
}

void TestScreenLock::dialogCannotBeClosed()
{
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    window->lockScreen(QStringLiteral("Application screen is locked."));
    ScreenLockDialog* dialog = lockDialog();
    QVERIFY(dialog);
    QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
    // Escape would normally reject a QDialog; here it must leave the dialog open.
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Nor does the window system close it (a close key stroke, the task bar).
    QVERIFY(!dialog->windowHandle()->close());
    // Delivers anything posted by the Escape key or the close before the checks below.
    QVERIFY(handleQueuedEvents());
    // The same pointer, so the dialog was not replaced by a new one.
    QCOMPARE(lockDialog(), dialog);
    QVERIFY(dialog->isVisible());
    // Typing in the dialog is activity too.
    tick(*window, 900);
    QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("passwordEdit")), Qt::Key_B);
    // Created after the lock, so the spy counts only locks that come later.
    QSignalSpy locked(window.get(), &MainWindow::screenLocked);
    // The dialog is removed without an unlock. The 900 ticks that follow are short of the bound
    // only because the keystroke in the password field reset the count.
    delete dialog;
    tick(*window, 900);
    QCOMPARE(locked.count(), 0);
}

void TestScreenLock::wrongThenRightPassword()
{
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    QSignalSpy unlocked(window.get(), &MainWindow::screenUnlocked);
    window->lockScreen(QStringLiteral("Application screen is locked."));
    // Cleared so the failure counts below come from this lock alone.
    AccountTest::logLines().clear();

    typeAndPress(QStringLiteral("Lock-pw-2"), "unlockButton");
    QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Error") });
    QCOMPARE(modals.lastBox().text, QStringLiteral("Authentication failed. Please try again."));
    QVERIFY(lockDialog());
    // A failed attempt empties the password field.
    QVERIFY(lockDialog()->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->text().isEmpty());
    QCOMPARE(unlocked.count(), 0);
    // Kept for review with the login and the count, never the text typed.
    QVERIFY2(AccountTest::logLines().contains(QStringLiteral("Screen unlock failed for user lockadmin - failed attempts: 1")),
             qPrintable(AccountTest::logLines().join(QLatin1Char('\n'))));
    // This password differs from the right one only in the case of its first letter. It still
    // fails and the count goes to 2, so the comparison is case-sensitive.
    typeAndPress(QStringLiteral("lock-pw-1"), "unlockButton");
    QVERIFY(AccountTest::logLines().contains(QStringLiteral("Screen unlock failed for user lockadmin - failed attempts: 2")));
    // Neither typed password shows up in any log line, checked through the fragment they share
    // with the real one.
    for (const QString& line : AccountTest::logLines())
        QVERIFY2(!line.contains(QStringLiteral("ock-pw-")), qPrintable(line));

    typeAndPress(QLatin1String(Password), "unlockButton");
    // QTRY, since the dialog may be removed after the click returns.
    QTRY_VERIFY(!lockDialog());
    QCOMPARE(unlocked.count(), 1);
    // Still the two error boxes: a successful unlock raises none.
    QCOMPARE(modals.boxes().size(), 2);
    QCOMPARE(window->database()->currentLoginName(), QLatin1String(Login));
}

void TestScreenLock::trayExitWhileLocked()
{
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    // Tray entries are picked by position, so reordering the tray menu changes what these tests
    // trigger.
    QAction* background = window->findChild<QSystemTrayIcon*>()->contextMenu()->actions().at(1);
    QAction* exit = window->findChild<QSystemTrayIcon*>()->contextMenu()->actions().at(4);
    // A restore marked as running makes Exit refuse to end the tool.
    jobs.restore = true;
    window->lockScreen(QStringLiteral("Application screen is locked."));
    background->trigger();
    QVERIFY(!window->isVisible());

    // Exit only brings the locked window back; nobody is signed out and the
    // work goes on.
    exit->trigger();
    QVERIFY(window->isVisible());
    QVERIFY(lockDialog());
    QVERIFY(lockDialog()->isVisible());
    // A second Exit while already shown and locked changes nothing either.
    exit->trigger();
    QVERIFY(window->isVisible());
    QCOMPARE(window->database()->currentLoginName(), QLatin1String(Login));
    QVERIFY(modals.boxes().isEmpty());

    // From the background without a lock, Exit comes back locked while work
    // runs.
    typeAndPress(QLatin1String(Password), "unlockButton");
    QTRY_VERIFY(!lockDialog());
    background->trigger();
    // Unlocked and hidden, Exit with a restore running locks the window instead of quitting. It
    // does not stop the restore, which is still marked as running.
    exit->trigger();
    QVERIFY(window->isVisible());
    QVERIFY(lockDialog());
    QVERIFY(modals.boxes().isEmpty());
    QCOMPARE(jobs.stops, 0);
    QVERIFY(jobs.restore);
    QCOMPARE(window->database()->currentLoginName(), QLatin1String(Login));
}

void TestScreenLock::trayExitWhileLockedAndIdle()
{
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    QAction* background = window->findChild<QSystemTrayIcon*>()->contextMenu()->actions().at(1);
    QAction* exit = window->findChild<QSystemTrayIcon*>()->contextMenu()->actions().at(4);
    window->lockScreen(QStringLiteral("Application screen is locked."));
    background->trigger();
    // Only audit rows written after this id are compared below.
    const int auditBefore = AccountTest::lastLoginAuditId();

    // With no work running, Exit ends the tool as it does unlocked: the tool
    // quits with the user signed out.
    QTimer stopper;
    // A fallback after ten seconds ends the loop with 99, so a hang fails the comparison instead
    // of blocking the run.
    stopper.setSingleShot(true);
    connect(&stopper, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    stopper.start(10000);
    // Queued so Exit runs inside the loop started next; ending the tool then returns 0 from exec.
    QTimer::singleShot(0, exit, &QAction::trigger);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(modals.boxes().isEmpty());
    QVERIFY(window->database()->currentLoginName().isEmpty());
    // Exit both signs the user out and closes the database.
    QVERIFY(!window->database()->isOpen());
    QCOMPARE(AccountTest::loginAuditSince(auditBefore),
             QStringList{ QStringLiteral("Log-out lockadmin ok Exit application") });
}

void TestScreenLock::logOut()
{
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    const int auditBefore = AccountTest::lastLoginAuditId();
    QSignalSpy unlocked(window.get(), &MainWindow::screenUnlocked);
    QSignalSpy signedOut(window.get(), &MainWindow::signedOut);
    window->lockScreen(QStringLiteral("Application screen is locked."));
    // With no work running, log-out needs no password: an empty field is enough.
    typeAndPress(QString(), "logoutButton");
    QTRY_VERIFY(!lockDialog());
    // The lock ends with an unlock signal as well as the sign-out.
    QCOMPARE(unlocked.count(), 1);
    QCOMPARE(signedOut.count(), 1);
    QVERIFY(window->database()->currentLoginName().isEmpty());
    QCOMPARE(AccountTest::loginAuditSince(auditBefore),
             QStringList{ QStringLiteral("Log-out lockadmin ok Unlocked by others") });
    // The title goes back to the signed-out form.
    QCOMPARE(window->windowTitle(), QStringLiteral("Not logged in - VKD Korvalin-Admin"));
}

void TestScreenLock::logOutWhileWorkRuns()
{
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    const int auditBefore = AccountTest::lastLoginAuditId();
    jobs.backup = true;
    // Both kinds of work are marked as running.
    jobs.restore = true;
    window->lockScreen(QStringLiteral("Application screen is locked."));

    // Without the password the log-out asks nothing and stops nothing.
    typeAndPress(QStringLiteral("guess"), "logoutButton");
    QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Error") });
    QCOMPARE(modals.lastBox().text, QStringLiteral("Authentication failed. Please try again."));
    QVERIFY(lockDialog());
    // A failed log-out counts as a failed unlock in the log.
    QVERIFY(AccountTest::logLines().contains(QStringLiteral("Screen unlock failed for user lockadmin - failed attempts: 1")));

    // With it, the question; Cancel keeps everything.
    modals.clear();
    typeAndPress(QLatin1String(Password), "logoutButton");
    QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Logout") });
    // With both kinds of work marked, the question names only the Restore.
    QCOMPARE(modals.lastBox().text, QStringLiteral("Restore is in progress. Logout will terminate the Restore process."));
    QVERIFY(lockDialog());
    QCOMPARE(jobs.stops, 0);
    QCOMPARE(window->database()->currentLoginName(), QLatin1String(Login));

    // Ok stops the work, then signs out.
    modals.answerNext(QMessageBox::Ok);
    typeAndPress(QLatin1String(Password), "logoutButton");
    QTRY_VERIFY(!lockDialog());
    // One stop call, though two kinds of work were marked.
    QCOMPARE(jobs.stops, 1);
    QVERIFY(window->database()->currentLoginName().isEmpty());
    // The audit reason is the same as for a log-out with nothing running.
    QCOMPARE(AccountTest::loginAuditSince(auditBefore),
             QStringList{ QStringLiteral("Log-out lockadmin ok Unlocked by others") });
}

void TestScreenLock::newPasswordUnlocks()
{
    const QString newPassword = QStringLiteral("LockPwNew77x");
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    // Runs on the next dialog the window opens, filling the password change form and confirming
    // it.
    modals.onNext([&](QDialog* dialog) {
        QCOMPARE(childNamed<QLineEdit>(dialog, "usernameEdit")->text(), QLatin1String(Login));
        childNamed<QLineEdit>(dialog, "oldPwdEdit")->setText(QLatin1String(Password));
        childNamed<QLineEdit>(dialog, "newPwdEdit")->setText(newPassword);
        childNamed<QLineEdit>(dialog, "confirmPwdEdit")->setText(newPassword);
        childNamed<QPushButton>(dialog, "okButton")->click();
        // A refused password would leave it open.
        if (dialog->isVisible())
            dialog->reject();
    });
    // Also called by name, so this depends on changePassword staying invokable.
    QMetaObject::invokeMethod(window.get(), "changePassword");
    // The first dialog recorded must be the password change form, not something opened before it.
    QCOMPARE(modals.dialogClasses().first(), QStringLiteral("PasswordChangeDialog"));
    QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Password Update") });
    QCOMPARE(modals.lastBox().text, QStringLiteral("Your password is successfully updated."));

    window->lockScreen(QStringLiteral("Application screen is locked."));
    // The old password no longer unlocks; the lock checks against the updated one.
    typeAndPress(QLatin1String(Password), "unlockButton");
    QVERIFY(lockDialog());
    typeAndPress(newPassword, "unlockButton");
    QTRY_VERIFY(!lockDialog());
}

// QTEST_MAIN creates a QApplication, which the widgets and the tray icon need.
QTEST_MAIN(TestScreenLock)
#include "tst_screenlock.moc"
