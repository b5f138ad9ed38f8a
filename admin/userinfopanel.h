#ifndef USERINFOPANEL_H
#define USERINFOPANEL_H

#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QString>

QT_BEGIN_NAMESPACE
class QCheckBox;
QT_END_NAMESPACE

class Korvalindb;
struct UserRecord;

namespace Ui {
class UserInfoPanel;
}

// The editor of one user account: names, e-mail, job title, notes, the lock
// and validity limit, the permission bits with their pairs kept consistent,
// the signing reasons the user may sign with, the password expiry and a
// temporary password. In ExistingUser mode it shows the user chosen in the
// list and saves with Apply; in NewUser mode it adds a user with Add User.
class UserInfoPanel : public QFrame
{
    Q_OBJECT

public:
    static constexpr int ExistingUser = 0;
    static constexpr int NewUser = 1;

    UserInfoPanel(Korvalindb* db, int mode, QWidget* parent = nullptr);
    ~UserInfoPanel() override;

    int mode() const { return panelMode; }

    void showUser(const QString& loginName);
    // Fills a new user's form from an existing user, named "<login>copy".
    void copyFromUser(const QString& loginName);
    void clearForm();
    void prepareNewUser();
    // Lower-cases the typed name, keeps only a-z, digits and "_", and shows
    // whether it may be used.
    void checkUserName();
    void fillUserRecord(UserRecord& record) const;
    // Rebuilds one box per active signing reason while Sign is checked.
    void loadSigningReasons(int signingPermissions);
    void connectPermissionToggles();
    void disconnectPermissionToggles();

signals:
    void userUpdated(const QString& username);
    void newUserAdded(const QString& username);
    void newUserCancelled();

public slots:
    void applyChanges();
    void addNewUser();
    void onPermissionToggle(bool checked);
    void on_expirePwdButton_clicked();
    void on_generatePwdButton_clicked();

private:
    QList<QCheckBox*> permissionBoxes() const;
    QList<QCheckBox*> signingReasonBoxes() const;
    // The stored lock, validity limit, permissions and signing reasons of a
    // user, with the toggles' rules held off.
    void showAccountState(const UserRecord& user);
    void setPermissions(int permissions);
    // The validity limit shown; null while the editor is blank.
    QDateTime validUntil() const;
    // The password expiry shown; null while the editor is blank.
    QDate shownPasswordExpiry() const;
    void showError(const QString& text);
    // A warning with the two buttons; true when the user goes on.
    bool confirm(const QString& title, const QString& text, bool continueCancel);
    // The lock, the temporary password and the validity limit, after the
    // user's row is written; false once a step failed and was shown.
    bool saveAccountSettings(const UserRecord& record);

    Ui::UserInfoPanel* ui;
    Korvalindb* db;
    int panelMode;
    // The loaded user's password expiry and what the editor made of it: none
    // shows blank, a date past the editor's latest shows as that. Left as
    // shown, the stored date is saved back as it was.
    QDate storedPasswordExpiry;
    QDate storedPasswordExpiryShown;
};

#endif // USERINFOPANEL_H
