#ifndef USERSPANEL_H
#define USERSPANEL_H

#include <QFrame>
#include <QModelIndex>
#include <QString>

QT_BEGIN_NAMESPACE
class QAction;
QT_END_NAMESPACE

class Korvalindb;
class UserDataModel;
class UserDataProxyModel;
class UserInfoPanel;

namespace Ui {
class UsersPanel;
}

// The users page: every user's login name with a state icon and a search,
// the editor of the selected user beside it, and a second editor for a new
// user, empty or copied from the selected one.
class UsersPanel : public QFrame
{
    Q_OBJECT

public:
    UsersPanel(Korvalindb* db, QWidget* parent = nullptr);
    ~UsersPanel() override;

    // After each sign-in and sign-out: reloads the list, or empties and
    // disables the page.
    void updateConnectionState();
    // Each time the page shows: a dead connection empties and disables it.
    void checkConnection();
    // The row of that login name, else the first row, becomes current.
    void selectUser(const QString& loginName);

private slots:
    void onRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void showUserInfo(const QString& username);
    void addUser();
    void duplicateUser();
    void on_searchButton_clicked();
    void on_searchEdit_returnPressed();
    void on_refreshButton_clicked();

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void closeConnection();
    void endAddition();

    Ui::UsersPanel* ui;
    UserInfoPanel* userInfoPanel = nullptr;
    UserInfoPanel* newUserInfoPanel = nullptr;
    Korvalindb* db;
    UserDataModel* model;
    UserDataProxyModel* proxyModel;
    QAction* addNewUserAction;
    QAction* copyFromUserAction;
};

#endif // USERSPANEL_H
