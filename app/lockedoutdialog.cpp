#include "lockedoutdialog.h"
#include "ui_lockedoutdialog.h"

#include "commonconstants.h"
#include "mainwindow.h"

#include <QCloseEvent>
#include <QDebug>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>

LockedOutDialog::LockedOutDialog(const QString& message, const QString& loginName,
                                 const QString& password, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::LockedOutDialog)
    , password(password)
{
    ui->setupUi(this);
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint)
                   & ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint));
    ui->message->setText(message);
    ui->userNameEdit->setText(loginName);
    adjustSize();
    ui->unlockButton->setFocus();

    connect(ui->logoutButton, &QPushButton::clicked, this, &LockedOutDialog::onLogoutButtonClicked);
    connect(ui->unlockButton, &QPushButton::clicked, this, &LockedOutDialog::onUnlockButtonClicked);
}

LockedOutDialog::~LockedOutDialog()
{
    delete ui;
}

void LockedOutDialog::keyPressEvent(QKeyEvent* event)
{
    // The lock is not to be dismissed from the keyboard.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LockedOutDialog::closeEvent(QCloseEvent* event)
{
    // Nor by the window system (a close key stroke, the task bar): only the
    // password or a log-out ends the lock.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void LockedOutDialog::onUnlockButtonClicked()
{
    if (ui->passwordEdit->text() == password) {
        accept();
        return;
    }
    // Any number of tries, each one in the log for review; the typed text
    // never is, and is not left in the field.
    ++failedAttempts;
    ui->passwordEdit->clear();
    qWarning().noquote() << "Screen unlock failed for user" << ui->userNameEdit->text()
                         << "- failed attempts:" << failedAttempts;
    QMessageBox::critical(this, CommonConstants::errorTitle(),
                          tr("Authentication failed. Please try again."));
}

void LockedOutDialog::onLogoutButtonClicked()
{
    auto* window = qobject_cast<MainWindow*>(parentWidget());
    if (!window)
        return;
    // A stopped run whose results are still coming is waited for by the sign-out.
    if (window->runActivity() == MainWindow::RunActivity::Melting) {
        QMessageBox::warning(this, tr("Melting in Progress"),
                             tr("Wait until the measurement is finished."));
        return;
    }
    QPointer<LockedOutDialog> self(this);
    window->signOut(QString::fromLatin1(MainWindow::UnlockedByOthers));
    if (self)
        accept();
}
