/*
 * Wraps one fixed query of the Users table run on the signed-in connection; load must succeed
 * before the model has any rows. Every role comes straight from the query except the decoration of
 * the login name column. That icon is worked out from the lock flag, the account's validity limit
 * asked from the server for the row, and the password expiry date.
 */
#include "userdatamodel.h"

#include "korvalindb.h"

#include <QDateTime>
#include <QDebug>
#include <QIcon>
#include <QSqlError>

UserDataModel::UserDataModel(Korvalindb* db, QObject* parent)
    : QSqlQueryModel(parent)
    , db(db)
{
}

bool UserDataModel::load()
{
    if (!db->isOpen())
        return false;
    setQuery(QStringLiteral("SELECT loginName, locked, passwordExpiredDate FROM Users ORDER BY loginName"),
             db->sqlDb());
    // setQuery keeps a failure in lastError; it is logged and reported as false.
    if (lastError().isValid()) {
        qCritical().noquote() << "UserDataModel::load" << lastError().text();
        return false;
    }
    return true;
}

QVariant UserDataModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role != Qt::DecorationRole || index.column() != LoginNameColumn)
        return QSqlQueryModel::data(index, role);

    const QString login = QSqlQueryModel::data(index).toString();
    const QDateTime validUntil = db->userValidUntil(login);
    // A null limit means the account never runs out.
    const bool current = validUntil.isNull() || QDateTime::currentDateTime() < validUntil;
    const int locked = QSqlQueryModel::data(index.siblingAtColumn(LockedColumn)).toInt();
    const QDate passwordExpires = QSqlQueryModel::data(index.siblingAtColumn(PasswordExpiredColumn)).toDate();

    // Precedence is lock, then validity, then password: a locked user with an expired password
    // shows only the lock icon.
    if (locked == 1)
        return QIcon(QStringLiteral(":/images/locked-darkgray.png"));
    if (!current)
        return QIcon(QStringLiteral(":/images/time-locked-darkgray.png"));
    // No stored expiry date counts as expired.
    if (!passwordExpires.isValid() || passwordExpires < QDate::currentDate())
        return QIcon(QStringLiteral(":/images/password-alert-darkgray.png"));
    return QIcon(QStringLiteral(":/images/user-darkgray.png"));
}
