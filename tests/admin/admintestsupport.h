#ifndef ADMINTESTSUPPORT_H
#define ADMINTESTSUPPORT_H

// Shared by the management tool's window and page tests: its window on a
// settings store of the test's own, its sign-in dialog answered, its database
// object signed in on the test server as a finished sign-in leaves it, a
// database object of the pages signed in through the library, the lock
// dialog and maintenance work standing in for the maintenance page's.

#include "accounttestsupport.h"
#include "korvalindb.h"
#include "maintenancejobs.h"
#include "mainwindow.h"
#include "modalhelper.h"
#include "pgtestserver.h"
#include "screenlockdialog.h"
#include "settingkeys.h"
#include "settingstestsupport.h"
#include "widgetlookup.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <memory>

namespace AdminTest {

// Loads the test server's facts, points the tool at its system password,
// opens the superuser connection named "superuser" and creates the test's
// user; the reason when that fails.
inline QString prepareServer(const QString& login, const QString& password, int permissions)
{
    QString error;
    if (!PgTestServer::load(&error))
        return error;
    AccountTest::configureSystemPassword();
    QSqlDatabase super = PgTestServer::openAsSuperuser(QStringLiteral("superuser"));
    if (!super.isOpen())
        return super.lastError().text();
    if (PgTestServer::createUser(login, password, permissions, &error) < 1)
        return error;
    return QString();
}

inline void closeSuperuser()
{
    QSqlDatabase::database(QStringLiteral("superuser")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("superuser"));
}

// The window's one-second inactivity timer.
inline QTimer* inactivityTimer(MainWindow& window)
{
    return window.findChild<QTimer*>(QStringLiteral("inactivityTimer"));
}

// A window, not shown yet, whose first sign-in dialog, 100 ms after it is
// made, has been cancelled. Its inactivity timer is stopped before it ever
// ticks: the tests count only the ticks they send, however slow the machine.
inline std::unique_ptr<MainWindow> windowSignedOut(ModalHelper& modals)
{
    modals.rejectNext();
    auto window = std::make_unique<MainWindow>();
    QTimer* timer = inactivityTimer(*window);
    if (!timer || !timer->isActive() || timer->interval() != 1000)
        qFatal("The window's inactivity timer does not tick every second");
    timer->stop();
    if (!QTest::qWaitFor([&] { return modals.dialogClasses().contains(QStringLiteral("SigninExDialog")); }))
        qFatal("The window's first sign-in dialog did not show");
    return window;
}

// Fills the sign-in dialog of the server, presses OK and, when given, runs
// what follows there.
inline void answerSignIn(ModalHelper& modals, const QString& login, const QString& password,
                         const ModalHelper::Action& then = ModalHelper::Action())
{
    modals.onNext([=](QDialog* dialog) {
        childNamed<QLineEdit>(dialog, "hostEdit")->setText(PgTestServer::host());
        childNamed<QLineEdit>(dialog, "portEdit")->setText(QString::number(PgTestServer::port()));
        childNamed<QLineEdit>(dialog, "usernameEdit")->setText(login);
        childNamed<QLineEdit>(dialog, "pwdEdit")->setText(password);
        childNamed<QPushButton>(dialog, "okButton")->click();
        if (then)
            then(dialog);
    });
}

// Signs the window's database object in as the sign-in dialog does,
// remembering the server, and tells the window.
inline bool signIn(MainWindow& window, const QString& login, const QString& password,
                   const QString& host = PgTestServer::host())
{
    Korvalindb* db = window.database();
    if (!db->connect(host, PgTestServer::port()) || !db->signin(login, password, QString()))
        return false;
    userStore()->setValue(QLatin1String(SettingKeys::ServerIpAddress), host);
    emit window.signedIn();
    return true;
}

// The lock dialog that is open, if any.
inline ScreenLockDialog* lockDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<ScreenLockDialog*>(widget))
            return dialog;
    }
    return nullptr;
}

// Closes the lock dialog, signs out whoever is signed in and ends the window.
inline void endWindow(std::unique_ptr<MainWindow>& window)
{
    delete lockDialog();
    if (!window->database()->currentLoginName().isEmpty())
        window->database()->signout(QString());
    window.reset();
}

// Maintenance work as the window sees it, set by the test; stopping it ends
// all of it.
class FakeJobs : public MaintenanceJobs
{
public:
    bool isBusy() const override { return backup || scheduled || restore; }
    bool isBackupRunning() const override { return backup; }
    bool isScheduledBackupActive() const override { return scheduled; }
    bool isRestoreRunning() const override { return restore; }
    void stopAll() override
    {
        ++stops;
        backup = scheduled = restore = false;
    }

    bool backup = false;
    bool scheduled = false;
    bool restore = false;
    int stops = 0;
};

// A database object of the tool's kind, signed in as the given user through
// the library; null when that fails.
inline std::unique_ptr<PostgreSQLdb> signedInDatabase(const QString& login, const QString& password)
{
    auto db = std::make_unique<PostgreSQLdb>(QStringLiteral("Korvalin-Admin"));
    if (!db->connect(PgTestServer::host(), PgTestServer::port()) || !db->signin(login, password, QString()))
        return nullptr;
    return db;
}

// Calls the window's one-second inactivity tick this many times.
inline void tick(MainWindow& window, int times)
{
    for (int i = 0; i < times; ++i)
        QMetaObject::invokeMethod(&window, "checkIdleTime");
}

} // namespace AdminTest

#endif // ADMINTESTSUPPORT_H
