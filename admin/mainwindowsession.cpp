// The management tool's window: sign-in, sign-out, the busy guard and the
// inactivity lock.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "adminconstants.h"
#include "adminhelp.h"
#include "adminutilities.h"
#include "helpmapper.h"
#include "keptmaintenanceaudit.h"
#include "korvalindb.h"
#include "maintenancepanel.h"
#include "maintenancejobs.h"
#include "passwordchangedialog.h"
#include "screenlockdialog.h"
#include "settingkeys.h"
#include "sidebar.h"
#include "signinexdialog.h"

#include <QAbstractButton>
#include <QDebug>
#include <QEvent>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

void MainWindow::signin()
{
    // Only users who may manage users get in.
    SigninExDialog dialog(db, this, PermManageUsers);
    HelpMapper::installHelpFilter(&dialog, AdminHelp::HelpId::LoginDialog);
    // Only an accepted dialog counts; onSignedIn runs through the signedIn connection made in
    // makeConnections.
    if (dialog.exec() == QDialog::Accepted) {
        emit signedIn();
        return;
    }
    // Nobody stays signed in behind a dialog that was not accepted.
    if (!db->currentLoginName().isEmpty())
        db->signout(QStringLiteral("Sign-in cancelled"));
}

void MainWindow::onSignedIn()
{
    // Maintenance rows kept for this server (a restore's, or any that found
    // no connection) are stored first, in the order they happened.
    KeptMaintenanceAudit(db).writeKept();
    // The status text shows the server address from the settings, not the host the database object
    // reports.
    showSignInState(tr("Logged in to ")
                    + QSettings().value(QLatin1String(SettingKeys::ServerIpAddress)).toString());
    // isLocalAddress on the connection's host decides whether maintenance is offered.
    sidebar->setMaintenanceAllowed(isLocalAddress(db->host()));
    sidebar->updateContent();
    updatePagesConnectionState();
    // Maintenance only for a server on this computer.
    if (maintenancePanel) {
        // A maintenance page made in an earlier session follows the new connection only when the
        // server is local; otherwise it stays disabled.
        if (sidebar->isMaintenanceAllowed())
            maintenancePanel->updateConnectionState();
        else
            maintenancePanel->setEnabled(false);
    }

    SystemCfgRecord config;
    // If the system configuration can't be read, the previous idle limit is kept.
    if (db->getSystemCfg(config)) {
        updateInactivityTimeout(config.inactivityTimeout);
        qInfo().noquote() << "Database schema version:" << config.schemaRevision;
    }

    const QVariant backupMode = QSettings().value(QLatin1String(AdminConstants::BackupMode));
    // The reminder shows at every sign-in while the stored backup mode is scheduled, whether or
    // not a schedule is armed now.
    if (backupMode.isValid() && backupMode.toInt() == AdminConstants::ScheduledBackupMode) {
        QMessageBox::information(this, tr("Reminder"),
                                 tr("Backup was previously set as \"scheduled\". To keep the scheduled backup "
                                    "active, start the backup, stay logged in, and keep the application open or "
                                    "run it in the background."));
    }
}

void MainWindow::onSignedOut()
{
    showSignInState(tr("Not logged in"));
    sidebar->updateContent();
    updatePagesConnectionState();
    if (maintenancePanel)
        maintenancePanel->updateConnectionState();
}

void MainWindow::showSignInState(const QString& text)
{
    statusBar()->showMessage(text);
    setWindowTitle(QStringLiteral("%1 - %2").arg(text, appDisplayName()));
}

void MainWindow::changePassword()
{
    if (db->currentLoginName().isEmpty())
        return;
    PasswordChangeDialog dialog(db, db->currentLoginName(), QString(),
                                tr("Please enter your old and new password"), this);
    if (dialog.exec() == QDialog::Accepted)
        QMessageBox::information(this, tr("Password Update"), tr("Your password is successfully updated."));
}

bool MainWindow::isMaintenanceBusy() const
{
    return maintenanceJobs && maintenanceJobs->isBusy();
}

QString MainWindow::maintenanceJobWord() const
{
    // Later checks win: with a backup running and the schedule armed the word is "Scheduled
    // Backup", and a running restore gives "Restore" over both.
    QString job = tr("Maintenance");
    // Called only after isMaintenanceBusy returned true, so maintenanceJobs is set.
    if (maintenanceJobs->isBackupRunning())
        job = tr("Backup");
    if (maintenanceJobs->isScheduledBackupActive())
        job = tr("Scheduled Backup");
    if (maintenanceJobs->isRestoreRunning())
        job = tr("Restore");
    return job;
}

int MainWindow::confirmMaintenanceStop(const QString& comment)
{
    if (!isMaintenanceBusy())
        return 0;
    // Compared with the same translated text that closeEvent passes; any other comment, the empty
    // one included, counts as Logout.
    const QString action = comment == QObject::tr("Exit application") ? tr("Exit") : tr("Logout");
    QString text = tr("%1 is in progress. %2 will terminate the %1 process.").arg(maintenanceJobWord(), action);
    if (maintenanceJobs->isScheduledBackupActive())
        text += tr(" To keep the backup active, consider to run app in the background.");

    QMessageBox box(QMessageBox::Warning, action, text,
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Reset, this);
    box.button(QMessageBox::Ok)->setText(action);
    // The Reset button is relabelled as Run App In Background, and its click maps to return value
    // 2.
    QAbstractButton* background = box.button(QMessageBox::Reset);
    background->setText(tr("Run App In Background"));
    background->setToolTip(tr("Run the application in the background. It can be restored from the system tray"));
    // Cancel is both the default and the escape button, so Enter or Escape returns 1 and leaves
    // the jobs running.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return 0;
    case QMessageBox::Reset:
        return 2;
    default:
        return 1;
    }
}

bool MainWindow::signOut(const QString& comment)
{
    // Cancel (1) changes nothing; background (2) hides the window with the jobs still running; in
    // both cases the caller is told not to close.
    switch (confirmMaintenanceStop(comment)) {
    case 1:
        return false;
    case 2:
        runAppInBackground();
        return false;
    default:
        break;
    }
    // Jobs are stopped only after the user chose to go on; stopAll can wait about 10 s per job.
    if (isMaintenanceBusy())
        maintenanceJobs->stopAll();
    // With nobody signed in, nothing is signed out, but the result is still true, so an exit can
    // go on.
    if (!db->currentLoginName().isEmpty()) {
        db->signout(comment);
        emit signedOut();
    }
    return true;
}

void MainWindow::signOutForRestore()
{
    // Checks the open connection rather than the login name, and signs out with a fixed comment
    // and no busy question.
    if (db->isOpen()) {
        db->signout(QStringLiteral("Database restoring"));
        emit signedOut();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only mouse moves and key presses reset the count.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::KeyPress)
        idleSeconds = 0;
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::checkIdleTime()
{
    ++idleSeconds;
    // Example: with a limit of 300 s and no input, the lock comes on the 301st tick; while the
    // lock dialog is open, each later tick returns early in lockScreen.
    if (idleSeconds > inactivityLimit)
        lockScreen(tr("Application screen is locked due to inactivity."));
}

void MainWindow::updateInactivityTimeout(int value)
{
    inactivityLimit = SystemCfgRecord::inactivityLimitSeconds(value);
}

void MainWindow::manualLockScreen()
{
    lockScreen(tr("Application screen is locked."));
}

void MainWindow::lockScreen(const QString& message)
{
    if (db->currentLoginName().isEmpty() || lockDialog)
        return;
    emit screenLocked();
    // The dialog is given the login and the current password to check the unlock against.
    lockDialog = new ScreenLockDialog(message, db->currentLoginName(), db->currentPassword(), this);
    // Only acceptance emits screenUnlocked; open() returns at once, so timers and jobs keep
    // running behind the dialog.
    connect(lockDialog, &QDialog::accepted, this, &MainWindow::screenUnlocked);
    lockDialog->open();
}

bool MainWindow::logoutLockedUser()
{
    // The lock dialog lets only the signed-in user's password this far
    // while work runs.
    if (isMaintenanceBusy()) {
        const QString action = tr("Logout");
        // Parented to the lock dialog when there is one, so the question appears above it.
        QMessageBox box(QMessageBox::Warning, action,
                        tr("%1 is in progress. %2 will terminate the %1 process.").arg(maintenanceJobWord(), action),
                        QMessageBox::Ok | QMessageBox::Cancel,
                        lockDialog ? static_cast<QWidget*>(lockDialog) : this);
        box.button(QMessageBox::Ok)->setText(action);
        box.setDefaultButton(QMessageBox::Cancel);
        if (box.exec() != QMessageBox::Ok)
            return false;
        // Reached only after Ok; Cancel returns false and leaves the jobs and the session as they
        // were.
        maintenanceJobs->stopAll();
    }
    if (!db->currentLoginName().isEmpty()) {
        db->signout(QObject::tr("Unlocked by others"));
        emit signedOut();
    }
    return true;
}
