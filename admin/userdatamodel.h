#ifndef USERDATAMODEL_H
#define USERDATAMODEL_H

#include <QSqlQueryModel>

class Korvalindb;

// Every user's login name, lock flag and password expiry date, in login name
// order, read through the signed-in administrator's connection. Column 0
// carries an icon of the account's state.
class UserDataModel : public QSqlQueryModel
{
    Q_OBJECT

public:
    enum Column { LoginNameColumn = 0, LockedColumn = 1, PasswordExpiredColumn = 2 };

    explicit UserDataModel(Korvalindb* db, QObject* parent = nullptr);

    // Runs the query; false when nobody is signed in or the query fails.
    bool load();

    // Locked, account no longer valid, password expired, or a plain user.
    // Each icon asks the server for the account's validity limit.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    Korvalindb* db;
};

#endif // USERDATAMODEL_H
