#ifndef SIGNINEXDIALOG_H
#define SIGNINEXDIALOG_H

#include <QDialog>

QT_BEGIN_NAMESPACE
class QSettings;
QT_END_NAMESPACE

class Korvalindb;

namespace Ui {
class SigninExDialog;
}

// Signs a user in to the database server: user name, password and the
// server's address and port (in a section that folds away). A user whose
// password must be renewed changes it here and is signed in with the new one.
// Accepted exactly when a user is signed in on the database object and holds
// one of the required permission bits (0 asks for none); the caller reads the
// user from the database object.
class SigninExDialog : public QDialog
{
    Q_OBJECT

public:
    SigninExDialog(Korvalindb* db, QWidget* parent, int requiredPermissions);
    ~SigninExDialog() override;

private slots:
    void on_okButton_clicked();
    void on_usernameEdit_editingFinished();
    void on_expandCollapseButton_clicked();
    void on_SigninExDialog_accepted();
    void on_SigninExDialog_finished(int result);
    void on_cancelButton_clicked();

private:
    // Signs in after a refusal that asks for a new password; false with no
    // error when the user cancelled the change.
    bool renewPasswordAndSignIn(const QString& userName, const QString& password,
                                QString& error);
    // Empty when the signed-in user may use the program, else the refusal.
    QString permissionRefusal(const QString& userName);
    void setServerFolded(bool folded);

    Ui::SigninExDialog* ui;
    Korvalindb* db;
    const int requiredPermissions;
    QSettings* settings;
};

#endif // SIGNINEXDIALOG_H
