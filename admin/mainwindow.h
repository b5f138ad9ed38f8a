#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "records.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

QT_BEGIN_NAMESPACE
class QAction;
class QHBoxLayout;
class QMenu;
class QTimer;
QT_END_NAMESPACE

class AuditTrailPanel;
class HelpMapper;
class Korvalindb;
class MaintenanceJobs;
class MaintenancePanel;
class ScreenLockDialog;
class Sidebar;
class SystemPanel;
class UsersPanel;

namespace Ui {
class MainWindow;
}

// The management tool's only window: the sidebar and one page at a time, the
// one database object of the process, sign-in and sign-out, the tray icon
// with its menu, the guard of sign-out and exit while a backup or restore
// runs, and the inactivity lock. It lives in the tray: closing it is the
// only way the tool ends.
//
// Its source is split by concern: construction, pages, tray and closing
// (mainwindow.cpp), sign-in, sign-out and the lock (mainwindowsession.cpp).
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The application's main window, found once among the top-level widgets.
    static MainWindow* instance();

    // The database object every page shares.
    Korvalindb* database() const { return db; }

    // Signs the current user out; false when the user cancels or chooses to
    // run in the background.
    bool signOut(const QString& comment);
    // The busy guard: 0 go on, 1 cancel, 2 run in the background. Asks only
    // while maintenance work runs.
    int confirmMaintenanceStop(const QString& comment);
    // The maintenance page hands over what the busy guard asks about when the
    // window makes it; null until then.
    void setMaintenanceJobs(MaintenanceJobs* jobs) { maintenanceJobs = jobs; }
    bool isMaintenanceBusy() const;
    // A restore begins: the signed-in user goes first.
    void signOutForRestore();

    // Covers the window with the lock dialog while a user is signed in and
    // no lock dialog is open.
    void lockScreen(const QString& message);
    // The lock dialog's log-out; false when the user cancels.
    bool logoutLockedUser();

public slots:
    // Runs the sign-in dialog; only users with Manage Users get in.
    void signin();

signals:
    void signedIn();
    void signedOut();
    void screenLocked();
    void screenUnlocked();

protected:
    // Mouse moves and key presses anywhere in the tool reset the idle count.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void checkIdleTime();
    void manualLockScreen();
    void updateInactivityTimeout(int value);
    void onSignedIn();
    void onSignedOut();
    void changePassword();
    void openLogFile();
    void activateUsersPanel();
    void activateSystemPanel();
    void activateAuditPanel();
    void activateMaintenancePanel();
    void showWindow();
    void runAppInBackground();
    void onTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void onTrayLockScreen();
    void onTrayExit();
    void onTrayAbout();

private:
    void createTray();
    void makeConnections();
    void restoreGeometry();
    void logStartUp();
    void showSignInState(const QString& text);
    // Adds a page made on first use to the window.
    void addPage(QWidget* page);
    // Hides the other pages, shows this one and gives it the focus.
    void showPage(QWidget* page);
    // Each page made so far follows a sign-in or sign-out.
    void updatePagesConnectionState();
    // "Backup", "Scheduled Backup" or "Restore", the last that applies.
    QString maintenanceJobWord() const;

    Ui::MainWindow* ui;
    Sidebar* sidebar = nullptr;
    // The maintenance page joins with its own issue; until then its button
    // shows nothing.
    UsersPanel* usersPanel = nullptr;
    SystemPanel* systemPanel = nullptr;
    AuditTrailPanel* auditPanel = nullptr;
    MaintenanceJobs* maintenanceJobs = nullptr;
    MaintenancePanel* maintenancePanel = nullptr;
    QList<QWidget*> pages;
    QHBoxLayout* centralLayout = nullptr;
    Korvalindb* db = nullptr;
    HelpMapper* helpMapper = nullptr;
    QTimer* inactivityTimer = nullptr;
    int idleSeconds = 0;
    int inactivityLimit = SystemCfgRecord::inactivityLimitSeconds(SystemCfgRecord::DefaultInactivityTimeout);
    QSystemTrayIcon* trayIcon = nullptr;
    QMenu* trayMenu = nullptr;
    QAction* openAction = nullptr;
    QAction* backgroundAction = nullptr;
    QAction* lockScreenAction = nullptr;
    QAction* exitAction = nullptr;
    QAction* viewLogsAction = nullptr;
    QAction* aboutAction = nullptr;
    QPointer<ScreenLockDialog> lockDialog;
    // What went to the background with the window, to come back with it.
    QList<QPointer<QWidget>> hiddenWithWindow;
};

#endif // MAINWINDOW_H
