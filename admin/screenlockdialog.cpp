#include "screenlockdialog.h"
#include "ui_screenlockdialog.h"

#include "commonconstants.h"
#include "mainwindow.h"

#include <QDebug>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>

ScreenLockDialog::ScreenLockDialog(const QString& message, const QString& loginName,
                                   const QString& password, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::ScreenLockDialog)
    , password(password)
{
    ui->setupUi(this);
    ui->message->setText(message);
    ui->userNameEdit->setText(loginName);
    setWindowFlags(windowFlags() & ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint));
    setAttribute(Qt::WA_DeleteOnClose);
}

ScreenLockDialog::~ScreenLockDialog()
{
    delete ui;
}

void ScreenLockDialog::keyPressEvent(QKeyEvent* event)
{
    // Only the password or a log-out ends the lock.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ScreenLockDialog::closeEvent(QCloseEvent* event)
{
    // Without a close button the window system may still close it (a close
    // key stroke, the task bar), which would unlock without the password.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool ScreenLockDialog::checkPassword()
{
    if (ui->passwordEdit->text() == password)
        return true;
    // Each failure is kept for review, never what was typed.
    ++failedAttempts;
    qWarning().noquote() << "Screen unlock failed for user" << ui->userNameEdit->text()
                         << "- failed attempts:" << failedAttempts;
    ui->passwordEdit->clear();
    QMessageBox::critical(this, CommonConstants::errorTitle(), tr("Authentication failed. Please try again."));
    return false;
}

void ScreenLockDialog::on_unlockButton_clicked()
{
    if (checkPassword())
        accept();
}

void ScreenLockDialog::on_logoutButton_clicked()
{
    MainWindow* window = MainWindow::instance();
    if (!window)
        return;
    // Logging out stops a running backup, schedule or restore: that takes
    // the signed-in user's password, not a passer-by.
    if (window->isMaintenanceBusy() && !checkPassword())
        return;
    if (window->logoutLockedUser())
        accept();
}
