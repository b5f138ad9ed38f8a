// The main window in database mode on the throw-away server, signed in through
// its own dialog: the rights of each user, the user's name, the inactivity
// lock, signing out (also from the lock and while melting on the simulator),
// the user information, the password change and loading measurements handed
// out by the database.

#include "../database/accounttestsupport.h"
#include "datamanager.h"
#include "eventwait.h"
#include "filemanager.h"
#include "instrumentregistration.h"
#include "keptsignoutaudit.h"
#include "kalvetor.h"
#include "lockedoutdialog.h"
#include "messageproxy.h"
#include "passwordchangedialog.h"
#include "picturesupport.h"
#include "readylink.h"
#include "settingkeys.h"
#include "signinexdialog.h"
#include "widgetlookup.h"
#include "windowtestsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace AccountTest;

namespace {

// Exercises the main window against a database test server by driving its modal dialogs through a
// ModalHelper. The helper holds queued answers, records every dialog class and box it meets, and
// each test must use up its answers, which cleanup checks. initTestCase builds a shared work
// directory, a good and a damaged data file and one database user per entry of Users; init resets
// the redirected user store before each test. signedInWindow queues the sign-in answer before it
// creates the window, which then signs in by itself. Tests that change SystemConfig or grants on
// the server put them back right after the step that needs them.
const QString managerLogin = QStringLiteral("ses_manager");
const QString managerPassword = QStringLiteral("Ses-Manager-Pw1");
// Every user of this test has this password, but the one who changes it.
const QString password = QStringLiteral("Ses-User-Pw2x");
const QString changedPassword = QStringLiteral("SesChanged3y");
const QString unlockedByOthers = QStringLiteral("Unlocked by others");

// One account to create: its login name and the permission bits passed to
// PgTestServer::createUser.
struct TestUser
{
    const char* login;
    int permissions;
};
// Each entry gets its own account with the shared password; ses_noname then loses its first name,
// and ses_pwd's password changes during passwordChange.
const TestUser Users[] = {
    { "ses_view", PermViewData },  { "ses_sign", PermSign },
    { "ses_opcal", PermOperate | PermCalibrate }, { "ses_audit", PermViewData | PermViewAudit },
    { "ses_noname", PermViewData }, { "ses_lock", PermViewData }, { "ses_pwd", PermViewData },
    { "ses_close", PermViewData },
};

// Looks first for an action with this object name, then for a child widget, so menus, buttons and
// actions can be listed together in the test data.
bool enabled(QWidget* window, const char* name)
{
    QAction* action = actionNamed(window, QLatin1String(name));
    return action ? action->isEnabled() : childNamed<QWidget>(window, name)->isEnabled();
}

// findChild returns null when the window has no timer of that name.
QTimer* inactivityTimer(MainWindow* window)
{
    return window->findChild<QTimer*>(QStringLiteral("inactivityTimer"));
}

// A mouse move over the window, as the application hands it to its filters.
void moveMouse(MainWindow* window)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once, so the idle count has restarted when this returns; the window
    // only sees the event through the application-wide filter that signedInWindow installs.
    QApplication::sendEvent(window, &move);
}

// Stops the window's inactivity timer and starts its count afresh: from
// here on only the ticks the test sends count, however slow the machine.
void takeOverInactivityTicks(MainWindow* window)
{
    inactivityTimer(window)->stop();
    // The stop comes first, so no timer tick can fall between the restarted count and the first
    // tick the test sends.
    moveMouse(window);
}

} // namespace

// Slots run in the order declared; noPasswordLogged comes last so it searches the log lines
// written by every earlier test.
class TestMainWindowSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // init and cleanup run around every test function and every data row.
    void init();
    void cleanup();
    void cleanupTestCase();

    void rightsAndName_data();
    void rightsAndName();
    void inactivityLock();
    void defaultTimeout_data();
    void defaultTimeout();
    void signOutClosesDialogs();
    void closingSignsOut();
    void lockLogOutWhileMelting();
    void exitSignsOutWhileMelting();
    void connectionClosedWhileMelting();
    void connectionClosedKeepsSignOutRow();
    void userInformation_data();
    void userInformation();
    void passwordChange();
    void loadDataFromDb_data();
    void loadDataFromDb();
    void noPasswordLogged();

private:
    // The answer waits in the helper's queue and is used on the next modal dialog, so it must be
    // queued before whatever opens that dialog.
    void queueSignIn(const QString& login, const QString& userPassword = password);
    // Returns the window even when signing in failed; only a warning is printed and the caller's
    // later checks fail.
    std::unique_ptr<MainWindow> signedInWindow(const QString& login, bool operate = false);
    bool waitSignedIn();
    // Connects the window's instrument to the simulator and sets it melting.
    bool startMelting(MainWindow* window, Simulator& sim);

    // Holds the redirected user store and both data files for the whole run; it is removed with
    // the test object.
    QTemporaryDir work;
    QString dataFile;
    // A file with a .klv name but content that is not a measurement, used for the failed-load row.
    QString badFile;
    // Answers modal dialogs in the order the answers were queued and records the dialogs and boxes
    // it met, until clear is called.
    ModalHelper modal;
};

void TestMainWindowSession::initTestCase()
{
    QVERIFY(work.isValid());
    // Comes first, so every setting written from here on goes to the store in the temporary
    // directory.
    redirectUserStore(work);
    // Before the database mode is set: the file manager rig sets its own.
    dataFile = writeDataFile(work.filePath(QStringLiteral("saved")));
    QVERIFY(!dataFile.isEmpty());
    badFile = work.filePath(QStringLiteral("saved/damaged.klv"));
    QFile bad(badFile);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a measurement");
    bad.close();

    // prepare returns an empty text on success and the error text otherwise, which QVERIFY2
    // prints.
    const QString error = prepare(managerLogin, managerPassword);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // createUser must return a value above zero for each account; the first failure stops the test
    // case with its error text.
    for (const TestUser& user : Users) {
        QString createError;
        QVERIFY2(PgTestServer::createUser(QLatin1String(user.login), password, user.permissions,
                                          &createError) > 0,
                 qPrintable(createError));
    }
    // With an empty first name the window has to show the login name instead; the "no first name"
    // row checks this.
    QVERIFY(superExec(QStringLiteral("UPDATE UserAccounts SET firstName = '' WHERE loginName = 'ses_noname'")));
    // The melts run on an instrument that the database knows.
    Simulator sim;
    QVERIFY(registerInstrument(sim, managerLogin, managerPassword));
}

// Every test starts from an empty store, then points the program at the data directory and the
// test server and turns off the expired temperature calibration notice, so no unqueued box
// appears.
void TestMainWindowSession::init()
{
    userStore()->clear();
    userStore()->setValue(QLatin1String(SettingKeys::DataSaveDirectory), work.filePath(QStringLiteral("data")));
    userStore()->setValue(QLatin1String(SettingKeys::NotifyExpiredTempCal), false);
    userStore()->setValue(QLatin1String(SettingKeys::ServerIpAddress), PgTestServer::host());
    userStore()->setValue(QLatin1String(SettingKeys::ServerPortNumber), PgTestServer::port());
    // Drops answers and records left over by the previous test, so counts like
    // dialogClasses().first() start afresh.
    modal.clear();
}

void TestMainWindowSession::cleanup()
{
    // A leftover answer means a dialog the test expected never opened.
    QCOMPARE(modal.pendingAnswers(), 0);
}

void TestMainWindowSession::cleanupTestCase()
{
    // Puts back the 15-minute limit the single tests also restore, in case a test stopped before
    // restoring it.
    QVERIFY(superExec(QStringLiteral("UPDATE SystemConfig SET inactivityTimeout = 15")));
    QSqlDatabase::database(QStringLiteral("superuser")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("superuser"));
}

void TestMainWindowSession::queueSignIn(const QString& login, const QString& userPassword)
{
    // The lambda runs later, when the dialog opens, so it captures login and password by value.
    modal.onNext([login, userPassword](QDialog* dialog) {
        // Any other dialog is rejected with a warning instead of being filled in, so a wrong order
        // fails the test rather than leaving it waiting on the dialog.
        if (!qobject_cast<SigninExDialog*>(dialog)) {
            qWarning("Expected the sign-in dialog, got %s", dialog->metaObject()->className());
            dialog->reject();
            return;
        }
        childNamed<QLineEdit>(dialog, "usernameEdit")->setText(login);
        childNamed<QLineEdit>(dialog, "pwdEdit")->setText(userPassword);
        childNamed<QPushButton>(dialog, "okButton")->click();
    });
}

bool TestMainWindowSession::waitSignedIn()
{
    // Both conditions are needed: the answer must have been used and the window must report a
    // signed-in user; after 10 s this returns false.
    return QTest::qWaitFor([this] { return modal.pendingAnswers() == 0
                                           && (MainWindow::userFlags() & MainWindow::SignedInFlag); },
                           10000);
}

// The window as the program makes it, its sign-in dialog answered 100 ms on.
std::unique_ptr<MainWindow> TestMainWindowSession::signedInWindow(const QString& login, bool operate)
{
    // The answer is queued before the window exists, since the sign-in dialog opens as part of
    // making the window.
    queueSignIn(login);
    // A user who may operate gets the connection dialog at once.
    if (operate)
        modal.rejectNext();
    auto window = makeWindow();
    // An application-wide filter sees events sent to any object, so input anywhere, such as
    // moveMouse's, reaches the window.
    qApp->installEventFilter(window.get());
    if (!waitSignedIn())
        qWarning("Not signed in as %s", qPrintable(login));
    return window;
}

bool TestMainWindowSession::startMelting(MainWindow* window, Simulator& sim)
{
    // No reminder of an expired oven calibration (5 s after connecting)
    // comes between the boxes, however long a test takes.
    sim.setValue("$OCE", QByteArray::number(Korvalindb::fromQDate(QDate::currentDate().addYears(1))));
    // Returns false when the simulator cannot be brought to a ready link with the window's device.
    if (!ReadyLink::connectReady(sim, *window->device()->link()))
        return false;
    sim.setRunState(4);
    // After the run state change the device has up to 10 s to report Melting; otherwise
    // startMelting returns false.
    return QTest::qWaitFor([window] { return window->device()->state() == MpaState::Melting; }, 10000);
}

void TestMainWindowSession::rightsAndName_data()
{
    // login signs in; flags is the whole expected value of userFlags; shownName is the name in the
    // user label; on and off list controls by object name.
    QTest::addColumn<QString>("login");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QStringList>("on");
    QTest::addColumn<QStringList>("off");

    // The controls every signed-in user gets, whatever the rights.
    const QStringList session{ "actionChangePassword", "actionUserInfo", "actionLockScreen", "menuOperate",
                               "actionExportSetup" };
    // Each row gives the expected flag word as one number and compares it whole, not bit by bit.
    QTest::newRow("view data only") << "ses_view" << 0x09 << "Test"
                                    << session + QStringList{ "actionBrowseData", "openButton" }
                                    << QStringList{ "actionBrowseAuditLogs", "actionConnect", "actionPrint" };
    // Signing alone opens no browser.
    QTest::newRow("sign only") << "ses_sign" << 0x11 << "Test" << session
                               << QStringList{ "actionBrowseData", "actionBrowseAuditLogs", "actionConnect" };
    QTest::newRow("view data and audit") << "ses_audit" << 0x89 << "Test"
                                         << session + QStringList{ "actionBrowseData", "actionBrowseAuditLogs" }
                                         << QStringList{ "actionConnect" };
    QTest::newRow("operate and calibrate") << "ses_opcal" << 0x25 << "Test"
                                           << session + QStringList{ "actionConnect" }
                                           << QStringList{ "actionBrowseData", "actionBrowseAuditLogs" };
    // Only data browsing is checked here; the point of this row is the shown name, which falls
    // back to the login.
    QTest::newRow("no first name") << "ses_noname" << 0x09 << "ses_noname" << QStringList{ "actionBrowseData" }
                                   << QStringList();
}

void TestMainWindowSession::rightsAndName()
{
    QFETCH(QString, login);
    QFETCH(int, flags);
    QFETCH(QString, shownName);
    QFETCH(QStringList, on);
    QFETCH(QStringList, off);

    // Only the log lines written from here on are searched, so older sign-ins cannot satisfy the
    // schema check.
    const int logBefore = logLines().size();
    // The OperateFlag test turns into the bool that makes signedInWindow reject the connection
    // dialog that opens for operators.
    auto window = signedInWindow(login, flags & MainWindow::OperateFlag);
    QCOMPARE(MainWindow::userFlags(), flags);
    QCOMPARE(modal.dialogClasses().first(), QStringLiteral("SigninExDialog"));
    if (flags & MainWindow::OperateFlag)
        QCOMPARE(modal.dialogClasses().value(1), QStringLiteral("SerialConnection"));
    for (const QString& name : on)
        QVERIFY2(enabled(window.get(), qPrintable(name)), qPrintable(name + " is off"));
    for (const QString& name : off)
        QVERIFY2(!enabled(window.get(), qPrintable(name)), qPrintable(name + " is on"));

    // Each row saves its own picture, named after the data tag.
    savePicture(window.get(), QStringLiteral("session-%1").arg(QTest::currentDataTag()));
    QCOMPARE(childNamed<QLabel>(window.get(), "userLabel")->text(),
             QStringLiteral("Logged in as<br><strong><font color=\"#6495ed\" size=\"6\">%1</font></strong>")
                 .arg(shownName));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Logged in to 127.0.0.1"));
    QCOMPARE(childNamed<QToolButton>(window.get(), "signInOutButton")->text(), QStringLiteral("Log Out"));
    QVERIFY(logLines().mid(logBefore).contains(QStringLiteral("Database schema version: 2")));
    // A one-second interval means a one-minute limit lasts 60 ticks, which inactivityLock relies
    // on.
    QCOMPARE(inactivityTimer(window.get())->interval(), 1000);
    QVERIFY(inactivityTimer(window.get())->isActive());

    // While connecting, operate and calibrate open the method and calibration menus.
    window->showState(MpaState::Connecting);
    // The method and calibration menus must follow the calibrate flag alone, on for ses_opcal and
    // off for the others.
    const bool calibrate = flags & MainWindow::CalibrateFlag;
    QCOMPARE(enabled(window.get(), "menuMethod"), calibrate);
    QCOMPARE(enabled(window.get(), "menuCalibration"), calibrate);
}

// A limit of one minute locks on the 61st tick without input; a mouse move
// restarts the count; one lock dialog at a time, whatever asks for another.
void TestMainWindowSession::inactivityLock()
{
    // The limit is read at sign-in, so it is set before the window is made and put back right
    // after.
    QVERIFY(superExec(QStringLiteral("UPDATE SystemConfig SET inactivityTimeout = 1")));
    auto window = signedInWindow(QStringLiteral("ses_lock"));
    QVERIFY(superExec(QStringLiteral("UPDATE SystemConfig SET inactivityTimeout = 15")));
    takeOverInactivityTicks(window.get());
    QSignalSpy locked(window.get(), &MainWindow::UILocked);
    QSignalSpy unlocked(window.get(), &MainWindow::UIUnlocked);
    // Clears the sign-in record so that dialogClasses below lists only the lock dialog.
    modal.clear();

    // Sixty ticks, a mouse move, then sixty more: neither run reaches the 61st tick, so nothing
    // locks.
    for (int tick = 0; tick < 60; ++tick)
        window->checkIdleTime();
    moveMouse(window.get());
    for (int tick = 0; tick < 60; ++tick)
        window->checkIdleTime();
    QCOMPARE(locked.size(), 0);

    QString message, shownLogin;
    // The answer also sends more ticks and a manual lock while the dialog is open; a second dialog
    // there would have no queued answer and would break the comparisons below.
    modal.onNext([&](QDialog* dialog) {
        message = childNamed<QLabel>(dialog, "message")->text();
        shownLogin = childNamed<QLineEdit>(dialog, "userNameEdit")->text();
        // Further ticks and a manual lock change nothing while it is open.
        for (int tick = 0; tick < 5; ++tick)
            window->checkIdleTime();
        window->lockScreen(QStringLiteral("Another lock"));
        childNamed<QLineEdit>(dialog, "passwordEdit")->setText(password);
        childNamed<QPushButton>(dialog, "unlockButton")->click();
    });
    // This is the 61st tick since the mouse move, so the lock dialog opens here and the queued
    // answer unlocks it.
    window->checkIdleTime();
    QCOMPARE(modal.dialogClasses(), QStringList{ "LockedOutDialog" });
    QCOMPARE(message, QStringLiteral("Application screen is locked due to inactivity."));
    QCOMPARE(shownLogin, QStringLiteral("ses_lock"));
    QCOMPARE(locked.size(), 1);
    QCOMPARE(unlocked.size(), 1);
    // After unlocking, no lock dialog is left among the window's children.
    QVERIFY(window->findChildren<LockedOutDialog*>().isEmpty());

    // The lock command, with its own message.
    modal.clear();
    modal.onNext([&](QDialog* dialog) {
        message = childNamed<QLabel>(dialog, "message")->text();
        childNamed<QLineEdit>(dialog, "passwordEdit")->setText(password);
        childNamed<QPushButton>(dialog, "unlockButton")->click();
    });
    // The lock action opens the same dialog with a different message; the locked count rises to 2.
    actionNamed(window.get(), QStringLiteral("actionLockScreen"))->trigger();
    QCOMPARE(message, QStringLiteral("Application screen is locked."));
    QCOMPARE(locked.size(), 2);
}

void TestMainWindowSession::defaultTimeout_data()
{
    QTest::addColumn<QString>("stored");
    // An empty text stands for a limit that cannot be read at all: the test then revokes read
    // access to SystemConfig instead of storing a value.
    QTest::newRow("unreadable") << QString();
    QTest::newRow("NULL") << QStringLiteral("NULL");
    QTest::newRow("0") << QStringLiteral("0");
    QTest::newRow("below 0") << QStringLiteral("-5");
}

// Without a usable time-out the user stays signed in, locked after 15 minutes.
void TestMainWindowSession::defaultTimeout()
{
    QFETCH(QString, stored);
    const QString revoke = QStringLiteral("REVOKE SELECT ON SystemConfig FROM dbrole");
    // Either revokes the read right or stores the given text as the limit, before the window signs
    // in.
    QVERIFY(superExec(stored.isEmpty() ? revoke
                                       : QStringLiteral("UPDATE SystemConfig SET inactivityTimeout = ") + stored));
    const int logBefore = logLines().size();
    auto window = signedInWindow(QStringLiteral("ses_view"));
    // Undoes whichever change was made, right after signing in, so later tests see the usual
    // table.
    QVERIFY(superExec(stored.isEmpty() ? QStringLiteral("GRANT SELECT ON SystemConfig TO dbrole")
                                       : QStringLiteral("UPDATE SystemConfig SET inactivityTimeout = 15")));
    QCOMPARE(MainWindow::userFlags(), 0x09);
    // With SystemConfig unreadable the window logs schema version 0 instead of 2.
    if (stored.isEmpty())
        QVERIFY(logLines().mid(logBefore).contains(QStringLiteral("Database schema version: 0")));

    takeOverInactivityTicks(window.get());
    modal.clear();
    int tick = 0;
    int lockedAt = 0;
    // The answer records the tick that opened the lock dialog; tick is still the value of the
    // current pass, because the loop increments it only after its body.
    modal.onNext([&](QDialog* dialog) {
        lockedAt = tick;
        childNamed<QLineEdit>(dialog, "passwordEdit")->setText(password);
        childNamed<QPushButton>(dialog, "unlockButton")->click();
    });
    // Ticks stop at the lock or after 901; with no lock lockedAt stays 0 and the check below
    // fails. 15 minutes are 900 ticks, so the lock comes on the 901st.
    for (tick = 1; tick <= 901 && !lockedAt; ++tick)
        window->checkIdleTime();
    QCOMPARE(lockedAt, 901);
    QCOMPARE(modal.dialogClasses(), QStringList{ "LockedOutDialog" });
}

// The dialogs the user had open close with the sign-out; the sign-in shows again.
void TestMainWindowSession::signOutClosesDialogs()
{
    auto window = signedInWindow(QStringLiteral("ses_view"));
    // A child of the window that deletes itself on close; the QPointer turns null once it has been
    // deleted.
    auto* own = new QDialog(window.get());
    own->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QDialog> ownGuard(own);
    own->show();
    // A dialog without a parent lives on the stack, so it can only be hidden by the sign-out,
    // never deleted.
    QDialog other;
    other.show();
    const int auditBefore = lastLoginAuditId();
    modal.clear();
    // Rejects the sign-in dialog that opens again after signing out.
    modal.rejectNext();

    childNamed<QToolButton>(window.get(), "signInOutButton")->click();
    // The sign-in may open after the click returns, so the test waits for its answer to be used.
    QVERIFY(QTest::qWaitFor([this] { return modal.pendingAnswers() == 0; }, 5000));
    QCOMPARE(modal.dialogClasses(), QStringList{ "SigninExDialog" });
    QVERIFY(!ownGuard);
    QVERIFY(!other.isVisible());
    // Exactly one audit row is written, with no comment after the result.
    QCOMPARE(loginAuditSince(auditBefore), QStringList{ "Log-out ses_view ok" });
    QCOMPARE(MainWindow::userFlags(), 0);
    QCOMPARE(childNamed<QLabel>(window.get(), "userLabel")->text(), QStringLiteral("Not logged in"));
    QCOMPARE(childNamed<QToolButton>(window.get(), "signInOutButton")->text(), QStringLiteral("Log In"));
    // Signed out, the inactivity timer stops, so no lock can come while nobody is signed in.
    QVERIFY(!inactivityTimer(window.get())->isActive());

    // The sign-in action signs in again.
    queueSignIn(QStringLiteral("ses_view"));
    actionNamed(window.get(), QStringLiteral("actionSignIn"))->trigger();
    QVERIFY(waitSignedIn());
}

void TestMainWindowSession::closingSignsOut()
{
    auto window = signedInWindow(QStringLiteral("ses_close"));
    const int auditBefore = lastLoginAuditId();
    // close returns true when the window accepted the close.
    QVERIFY(window->close());
    // The exit's sign-out writes its reason into the audit row's comment.
    QCOMPARE(loginAuditSince(auditBefore), QStringList{ "Log-out ses_close ok Exit application" });
    // An exit shows no sign-in again.
    QVERIFY(handleQueuedEvents());
    // The first entry is the sign-in of signedInWindow, hence mid(1).
    QVERIFY(!modal.dialogClasses().mid(1).contains(QStringLiteral("SigninExDialog")));
}

// While melting, neither the sign-out command nor the lock's log-out signs
// out; once the melt is over, the lock's log-out does.
void TestMainWindowSession::lockLogOutWhileMelting()
{
    auto window = signedInWindow(QStringLiteral("ses_lock"));
    Simulator sim;
    QVERIFY(startMelting(window.get(), sim));
    const int auditBefore = lastLoginAuditId();
    modal.clear();

    // Signing out during a melt only shows one box; the user stays signed in.
    childNamed<QToolButton>(window.get(), "signInOutButton")->click();
    QCOMPARE(modal.boxes().size(), 1);
    QCOMPARE(modal.lastBox().title, QStringLiteral("Melting in Progress"));
    QCOMPARE(modal.lastBox().text, QStringLiteral("Measurement must be stopped before logout."));
    QVERIFY(MainWindow::userFlags() & MainWindow::SignedInFlag);

    bool refused = false, meltEnded = false;
    // The first log-out click must be refused: the dialog stays open, a second box says why, and
    // the user is still signed in. The melt then ends and the second click goes through.
    modal.onNext([&](QDialog* dialog) {
        auto* logOut = childNamed<QPushButton>(dialog, "logoutButton");
        logOut->click();
        refused = dialog->isVisible() && modal.lastBox().title == QLatin1String("Melting in Progress")
            && modal.lastBox().text == QLatin1String("Wait until the measurement is finished.")
            && (MainWindow::userFlags() & MainWindow::SignedInFlag);
        sim.setRunState(5);
        meltEnded = QTest::qWaitFor([&] { return window->device()->state() != MpaState::Melting; }, 10000);
        // The sign-in that follows the log-out.
        modal.rejectNext();
        logOut->click();
    });
    // The lock action opens the dialog that the answer above works through, inside this call.
    actionNamed(window.get(), QStringLiteral("actionLockScreen"))->trigger();
    QVERIFY(refused);
    QVERIFY(meltEnded);
    QVERIFY(QTest::qWaitFor([this] { return modal.pendingAnswers() == 0; }, 5000));
    // The boxes from the sign-out button and the refused log-out sit around the lock dialog, then
    // the sign-in follows.
    QCOMPARE(modal.dialogClasses(),
             (QStringList{ "QMessageBox", "LockedOutDialog", "QMessageBox", "SigninExDialog" }));
    QCOMPARE(MainWindow::userFlags(), 0);
    // Signing out from the lock dialog writes the unlockedByOthers comment.
    QCOMPARE(loginAuditSince(auditBefore), QStringList{ "Log-out ses_lock ok " + unlockedByOthers });
    QVERIFY(window->findChildren<LockedOutDialog*>().isEmpty());
}

// The exit's sign-out goes through a melt; it neither shows the sign-in again
// nor keeps the instrument connected.
void TestMainWindowSession::exitSignsOutWhileMelting()
{
    auto window = signedInWindow(QStringLiteral("ses_view"));
    Simulator sim;
    QVERIFY(startMelting(window.get(), sim));
    const int auditBefore = lastLoginAuditId();
    modal.clear();

    // Called directly with the exit reason; it goes through although the device is melting.
    window->signOut(QStringLiteral("Exit application"));
    QCOMPARE(loginAuditSince(auditBefore), QStringList{ "Log-out ses_view ok Exit application" });
    QCOMPARE(MainWindow::userFlags(), 0);
    // The exit also drops the instrument link.
    QVERIFY(!window->device()->link()->isReady());
    QVERIFY(handleQueuedEvents());
    // Nothing is shown afterwards: no box, and no sign-in dialog.
    QCOMPARE(modal.dialogClasses(), QStringList());
}

// The server ends the sessions during a melt: the program says nothing and
// stays signed in until the melt has ended, then signs out with one box.
void TestMainWindowSession::connectionClosedWhileMelting()
{
    auto window = signedInWindow(QStringLiteral("ses_view"));
    Simulator sim;
    QVERIFY(startMelting(window.get(), sim));
    modal.clear();
    // However late a box comes, it must come after the melt.
    bool meltEnded = false;
    // Set by the box's answer, so it tells what held at the moment the box appeared, however late
    // that is.
    bool meltOverAtBox = false;
    modal.onNext([&](QDialog* box) {
        meltOverAtBox = meltEnded && window->device()->state() != MpaState::Melting;
        ModalHelper::press(box, QMessageBox::Ok);
    });
    // Rejects the sign-in that follows the connection-lost box.
    modal.rejectNext();
    // The server ends the program's database sessions while the device still melts.
    QVERIFY(endProgramSessions());
    // A data browse during the melt must not bring up a box either.
    actionNamed(window.get(), QStringLiteral("actionBrowseData"))->trigger();
    QVERIFY(handleQueuedEvents());
    QCOMPARE(modal.boxes().size(), 0);
    QVERIFY(MainWindow::userFlags() & MainWindow::SignedInFlag);
    // The window is still flagged signed in, but the label no longer says Logged in as.
    QCOMPARE(childNamed<QLabel>(window.get(), "userLabel")->text().contains(QLatin1String("Logged in as")), false);
    savePicture(window.get(), QStringLiteral("session-connection-closed"));

    // Set before the run state changes, so an answer running any time afterwards sees it as true.
    meltEnded = true;
    sim.setRunState(5);
    // The box and the sign-in may come well after the melt, hence the longer wait.
    QVERIFY(QTest::qWaitFor([this] { return modal.pendingAnswers() == 0; }, 30000));
    QVERIFY(meltOverAtBox);
    QCOMPARE(modal.dialogClasses(), (QStringList{ "QMessageBox", "SigninExDialog" }));
    // The box text starts with the database library's connection-lost text; on failure the whole
    // text is printed.
    QVERIFY2(modal.lastBox().text.startsWith(Korvalindb::connectionLostText()), qPrintable(modal.lastBox().text));
    QCOMPARE(window->device()->state() == MpaState::Melting, false);
    QCOMPARE(MainWindow::userFlags(), 0);
    QCOMPARE(childNamed<QLabel>(window.get(), "userLabel")->text(), QStringLiteral("Not logged in"));
}

// The server ends the sessions: the sign-out's row cannot be written then. It
// is kept, and stored once by the next sign-in that can store it, stamped by
// the server then, with the time it happened in its comments.
void TestMainWindowSession::connectionClosedKeepsSignOutRow()
{
    auto window = signedInWindow(QStringLiteral("ses_close"));
    // A kept row left by an earlier run would make the checks below pass without this sign-out.
    QFile::remove(KeptSignOutAudit::filePath());
    const int auditBefore = lastLoginAuditId();
    // Whole seconds: the comment gives the time to the second.
    const QDateTime closedFrom = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    QVERIFY(endProgramSessions());
    // The first sign-in after it cannot write to the login audit at all.
    QVERIFY(superExec(QStringLiteral("REVOKE INSERT ON Logins_audit FROM isystemrole")));
    modal.clear();
    // The queue answers the connection-lost box first, then the sign-in dialog.
    modal.answerNext(QMessageBox::Ok);
    queueSignIn(QStringLiteral("ses_view"));
    // Browsing data is the step after which the box and the sign-in appear.
    actionNamed(window.get(), QStringLiteral("actionBrowseData"))->trigger();
    const bool signedInAgain = waitSignedIn();
    // The upper bound for the kept sign-out time, taken once signed in again.
    const QDateTime closedTo = QDateTime::currentDateTime();
    // The right is given back before signedInAgain is checked, so a failed sign-in does not leave
    // it revoked for the tests that follow.
    QVERIFY(superExec(QStringLiteral("GRANT INSERT ON Logins_audit TO isystemrole")));
    QVERIFY(signedInAgain);
    QCOMPARE(modal.dialogClasses(), (QStringList{ "QMessageBox", "SigninExDialog" }));
    // Nothing reached the audit: neither the sign-out of ses_close nor the new sign-in.
    QCOMPARE(loginAuditSince(auditBefore), QStringList());
    QVERIFY2(QFile::exists(KeptSignOutAudit::filePath()), "the sign-out row was not kept");

    // The next sign-in stores it, after its own row.
    queueSignIn(QStringLiteral("ses_view"));
    // Clicking while signed in signs out first, then the queued answer signs in again, so two new
    // rows come before the kept one.
    childNamed<QToolButton>(window.get(), "signInOutButton")->click();
    QVERIFY(waitSignedIn());
    const QStringList rows = loginAuditSince(auditBefore);
    QCOMPARE(rows.size(), 3);
    // The kept row comes third, after the new log-out and log-in rows.
    QCOMPARE(rows.mid(0, 2), (QStringList{ "Log-out ses_view ok", "Log-in ses_view ok" }));
    const QRegularExpressionMatch kept
        = QRegularExpression(QStringLiteral("^Log-out ses_close ok Kept by the main program: signed out "
                                            "(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) UTC\\. "
                                            "Database connection closed$"))
              .match(rows.at(2));
    QVERIFY2(kept.hasMatch(), qPrintable(rows.at(2)));
    // The comment gives the time without a zone but says UTC, so the parsed time is marked UTC
    // before it is compared with the bounds.
    QDateTime signedOut = QDateTime::fromString(kept.captured(1), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    signedOut.setTimeSpec(Qt::UTC);
    // The time in the comment must fall between losing the sessions and signing in again.
    QVERIFY2(signedOut >= closedFrom && signedOut <= closedTo, qPrintable(kept.captured(1)));
    // Stamped by the server when it was stored, not when it happened.
    const QString eventTime = QStringLiteral("SELECT eventTime FROM Logins_audit WHERE auditId = ?");
    // The newest audit row is the kept one, and the row just before it is the new log-in.
    const int keptId = lastLoginAuditId();
    // The kept row's eventTime is not earlier than the log-in stored just before it, so the server
    // stamped it when it was stored.
    QVERIFY(superValue(eventTime, { keptId }).toDateTime() >= superValue(eventTime, { keptId - 1 }).toDateTime());
    // Once stored, the kept row's file is removed.
    QVERIFY(!QFile::exists(KeptSignOutAudit::filePath()));

    // Stored once: a later sign-in has nothing more to store.
    queueSignIn(QStringLiteral("ses_view"));
    childNamed<QToolButton>(window.get(), "signInOutButton")->click();
    QVERIFY(waitSignedIn());
    // Only the two rows of this sign-out and sign-in follow the kept row.
    QCOMPARE(loginAuditSince(keptId), (QStringList{ "Log-out ses_view ok", "Log-in ses_view ok" }));
}

void TestMainWindowSession::userInformation_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("text");

    // The expected text lists the rights in a fixed order, with CAN or CANNOT for each.
    QTest::newRow("view data") << "ses_view"
                               << "User 'ses_view' \nCAN\t view data from database,\n"
                                  "CANNOT\t operate an instrument,\nCANNOT\t sign off on measurements,\n"
                                  "CANNOT\t calibrate an instrument,\nCANNOT\t view audit logs,\n"
                                  "CANNOT\t manage users.";
    QTest::newRow("sign") << "ses_sign"
                          << "User 'ses_sign' \nCANNOT\t view data from database,\n"
                             "CANNOT\t operate an instrument,\nCAN\t sign off on measurements,\n"
                             "CANNOT\t calibrate an instrument,\nCANNOT\t view audit logs,\n"
                             "CANNOT\t manage users.";
}

void TestMainWindowSession::userInformation()
{
    QFETCH(QString, login);
    QFETCH(QString, text);

    auto window = signedInWindow(login);
    // Drops the sign-in record, so the box count below covers only the information box.
    modal.clear();
    actionNamed(window.get(), QStringLiteral("actionUserInfo"))->trigger();
    QCOMPARE(modal.boxes().size(), 1);
    QCOMPARE(modal.lastBox().title, QStringLiteral("User Information"));
    QCOMPARE(modal.lastBox().icon, QMessageBox::Information);
    QCOMPARE(modal.lastBox().text, text);
}

void TestMainWindowSession::passwordChange()
{
    auto window = signedInWindow(QStringLiteral("ses_pwd"));
    modal.clear();
    QString shownMessage, shownUser;
    bool oldOpen = false;
    // The answer records what the dialog shows, checks that the old password field is open and
    // empty, then changes the password to changedPassword.
    modal.onNext([&](QDialog* dialog) {
        shownMessage = childNamed<QLabel>(dialog, "message")->text();
        shownUser = childNamed<QLineEdit>(dialog, "usernameEdit")->text();
        auto* old = childNamed<QLineEdit>(dialog, "oldPwdEdit");
        oldOpen = old->isEnabled() && old->text().isEmpty();
        old->setText(password);
        childNamed<QLineEdit>(dialog, "newPwdEdit")->setText(changedPassword);
        childNamed<QLineEdit>(dialog, "confirmPwdEdit")->setText(changedPassword);
        childNamed<QPushButton>(dialog, "okButton")->click();
    });
    actionNamed(window.get(), QStringLiteral("actionChangePassword"))->trigger();
    QVERIFY(modal.waitForBoxes(0));
    QCOMPARE(modal.dialogClasses().first(), QStringLiteral("PasswordChangeDialog"));
    QCOMPARE(shownMessage, QStringLiteral("Please enter your old and new password"));
    QCOMPARE(shownUser, QStringLiteral("ses_pwd"));
    QVERIFY(oldOpen);
    QCOMPARE(modal.lastBox().title, QStringLiteral("Password Update"));
    QCOMPARE(modal.lastBox().text, QStringLiteral("Your password is successfully updated"));
    // The dialog is gone from the window's children after the change.
    QVERIFY(window->findChildren<PasswordChangeDialog*>().isEmpty());
    // The server has to accept the new password for ses_pwd.
    QVERIFY(canOpen(QStringLiteral("ses_pwd"), changedPassword));
}

void TestMainWindowSession::loadDataFromDb_data()
{
    // acquiring sets the data manager to Acquiring; shownFirst is loaded before the step;
    // checkOnly calls mayLoadDataFromDb instead of loading; box is "title|text" or empty for no
    // box; loaded is whether the saved file ends up open.
    QTest::addColumn<bool>("acquiring");
    QTest::addColumn<QString>("shownFirst");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("checkOnly");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("loaded");

    // Placeholders for the two files, whose paths exist only after initTestCase; the test turns
    // them into paths.
    const QString saved = QStringLiteral("<saved>");
    const QString damaged = QStringLiteral("<damaged>");
    const QString melting = QStringLiteral("Melting in Progress|Wait until the current measurement is "
                                           "finished.\nOr Browse Data with New window.");
    const QString alreadyOpen = QStringLiteral("Open|Measurement data is already open.");
    QTest::newRow("acquiring") << true << "" << saved << false << melting << false;
    QTest::newRow("already open") << false << saved << saved << false << alreadyOpen << true;
    // The %1 stands for the error code, which the test takes from the first word of the box text.
    QTest::newRow("damaged file") << false << "" << damaged << false
                                  << "Error|%1 : Failed to load measurement data from Server" << false;
    QTest::newRow("loaded") << false << "" << saved << false
                            << "Open|Measurement data is successfully loaded from Server." << true;
    // The browser asks before it writes the file: nothing is opened then.
    QTest::newRow("asked, acquiring") << true << "" << saved << true << melting << false;
    QTest::newRow("asked, already open") << false << saved << saved << true << alreadyOpen << true;
    // No box expected: mayLoadDataFromDb must return true, and nothing is opened because only the
    // check ran.
    QTest::newRow("asked, may load") << false << "" << saved << true << "" << false;
}

void TestMainWindowSession::loadDataFromDb()
{
    QFETCH(bool, acquiring);
    QFETCH(QString, shownFirst);
    QFETCH(QString, file);
    QFETCH(bool, checkOnly);
    QFETCH(QString, box);
    QFETCH(bool, loaded);
    // Swaps the placeholders for the files made by initTestCase and leaves any other name as it
    // is.
    const auto path = [this](const QString& name) {
        return name == QLatin1String("<saved>") ? dataFile : name == QLatin1String("<damaged>") ? badFile : name;
    };

    // Nobody needs to be signed in for this. The mode file stays: it also
    // holds the internal role's password.
    modal.rejectNext();
    auto window = makeWindow();
    QVERIFY(QTest::qWaitFor([this] { return modal.pendingAnswers() == 0; }, 5000));
    // Loads the saved file first, for the rows that expect it to be open already.
    if (!shownFirst.isEmpty()) {
        window->loadDataFromDb(path(shownFirst));
        QVERIFY(modal.waitForBoxes(0));
    }
    // Only the boxes of the step under test count.
    modal.clear();
    const int logBefore = logLines().size();
    // The state is set directly, with no instrument connected.
    if (acquiring)
        window->dataManager()->acquisitionState = DataManager::Acquiring;

    if (checkOnly)
        QCOMPARE(window->mayLoadDataFromDb(path(file)), box.isEmpty());
    else
        window->loadDataFromDb(path(file));
    // Put back to Idle right after the call, so the forced state does not outlast the step under
    // test.
    window->dataManager()->acquisitionState = DataManager::Idle;
    if (box.isEmpty()) {
        // Runs the queued events first, so a late box would be counted.
        QVERIFY(handleQueuedEvents());
        QCOMPARE(modal.boxes().size(), 0);
    } else {
        QVERIFY(modal.waitForBoxes(0));
        QCOMPARE(modal.boxes().size(), 1);
        const QString shown = modal.lastBox().title + QLatin1Char('|') + modal.lastBox().text;
        if (box.contains(QLatin1String("%1"))) {
            // The first word of the box text is the error code, which must also appear in the log
            // line.
            const QString code = modal.lastBox().text.section(QLatin1Char(' '), 0, 0);
            QCOMPARE(shown, box.arg(code));
            QVERIFY(logLines().mid(logBefore).contains(
                QStringLiteral("Failed to load measurement data from Server - Error code: ") + code));
        } else {
            QCOMPARE(shown, box);
        }
    }
    // Either the saved file is open or no file is.
    QCOMPARE(window->fileManager()->currentFileName(), loaded ? dataFile : QString());
    if (loaded)
        QCOMPARE(window->device()->state(), MpaState::ViewingSavedData);
}

void TestMainWindowSession::noPasswordLogged()
{
    // Searches the log for any of the three passwords used in the run; each line found is printed.
    const QStringList found = linesWithSecrets({ managerPassword, password, changedPassword });
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestMainWindowSession)
#include "tst_mainwindowsession.moc"
