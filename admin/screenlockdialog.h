#ifndef SCREENLOCKDIALOG_H
#define SCREENLOCKDIALOG_H

#include <QDialog>
#include <QString>

namespace Ui {
class ScreenLockDialog;
}

// Covers the management tool's window while it is locked. The signed-in
// user's password (as the database object keeps it, so it works with the
// server down) unlocks it; anyone may instead log that user out through the
// main window, but while maintenance work runs only with that password too,
// as the log-out stops the work. It cannot be closed otherwise (neither Escape nor the window
// system closes it), and deletes itself when it closes.
class ScreenLockDialog : public QDialog
{
    Q_OBJECT

public:
    ScreenLockDialog(const QString& message, const QString& loginName, const QString& password,
                     QWidget* parent);
    ~ScreenLockDialog() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_unlockButton_clicked();
    void on_logoutButton_clicked();

private:
    // True for the right password; otherwise counts and logs the failure,
    // clears the field and says so.
    bool checkPassword();

    Ui::ScreenLockDialog* ui;
    const QString password;
    int failedAttempts = 0;
};

#endif // SCREENLOCKDIALOG_H
