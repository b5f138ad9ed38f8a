#ifndef LOCKEDOUTDIALOG_H
#define LOCKEDOUTDIALOG_H

#include <QDialog>

namespace Ui {
class LockedOutDialog;
}

// Covers the main program while its screen is locked. The signed-in user
// unlocks it with the password; anybody else can only log that user out
// (through the main window, its parent), which is refused while melting.
// Accepted after either; nothing else closes it.
class LockedOutDialog : public QDialog
{
    Q_OBJECT

public:
    LockedOutDialog(const QString& message, const QString& loginName, const QString& password,
                    QWidget* parent);
    ~LockedOutDialog() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onLogoutButtonClicked();
    void onUnlockButtonClicked();

private:
    Ui::LockedOutDialog* ui;
    const QString password;
    int failedAttempts = 0;
};

#endif // LOCKEDOUTDIALOG_H
