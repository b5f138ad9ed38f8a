#ifndef PASSWORDCHANGEDIALOG_H
#define PASSWORDCHANGEDIALOG_H

#include <QDialog>

class Korvalindb;

namespace Ui {
class PasswordChangeDialog;
}

// Sets a new password for a database user. The new password is checked here
// against the configured strength level and the allowed characters before the
// database changes it (which also renews it). With an old password given, the
// old password field is filled in and locked, as after a sign-in that asked
// for a new password. Accepted exactly when the database changed the password.
class PasswordChangeDialog : public QDialog
{
    Q_OBJECT

public:
    PasswordChangeDialog(Korvalindb* db, const QString& loginName, const QString& oldPassword,
                         const QString& message, QWidget* parent);
    ~PasswordChangeDialog() override;

    QString newPassword() const;

private slots:
    void on_okButton_clicked();
    void on_confirmPwdEdit_editingFinished();
    void on_cancelButton_clicked();

private:
    // Connected by hand to both password fields: as a slot its name would
    // send the by-name connection looking for an object it does not have.
    void on_newPwdEdited(const QString& text);
    void probeConnection();

    Ui::PasswordChangeDialog* ui;
    Korvalindb* db;
};

#endif // PASSWORDCHANGEDIALOG_H
