// Users rows: adding a user together with its login role, updating what
// changed, and the reads by login or id.

#include "postgresqldb.h"
#include "crypto.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// Text columns are always written, an unset text as an empty one.
QString text(const QString &value)
{
    // QStringLiteral("") is empty but not null, so the column gets an empty string rather than
    // NULL.
    return value.isNull() ? QStringLiteral("") : value;
}

// Logs error with a "PostgreSQLdb::tag" label and adds statement only when one is given.
void logFailure(const QString &error, const char *tag, const QString &statement = QString())
{
    if (statement.isEmpty())
        qCritical().noquote() << error << QStringLiteral("PostgreSQLdb::%1").arg(QLatin1String(tag));
    else
        qCritical().noquote() << error << statement
                              << QStringLiteral("PostgreSQLdb::%1").arg(QLatin1String(tag));
}
}

// Validates the login, then within one transaction makes or reuses the cluster role, inserts the
// Users row and sets the role's permissions; a failure at any step rolls the transaction back and
// returns false.
bool PostgreSQLdb::addUser(UserRecord &record)
{
    m_lastError.clear();
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    const QString login = record.loginName;
    if (!checkLogin(login)) {
        qWarning().noquote() << "Failed to add user." << m_lastError;
        return false;
    }
    // Reserved names are compared in lower case, so every spelling of a reserved name is refused.
    if (reservedRoleNames().contains(login.toLower())) {
        m_lastError = tr("%1 is a system reserved name").arg(login);
        qWarning().noquote() << "Failed to add user." << m_lastError;
        return false;
    }
    // Checked before the transaction begins; the result decides between reusing an existing role
    // and creating a new one.
    const bool exists = userExistsOnCluster(login);

    if (!beginTransaction(m_db, "PostgreSQLdb::addUser"))
        return false;
    // A negative permissions value counts as unset, so createRole is true only for a non-negative
    // value with the PermManageUsers bit set.
    const bool createRole = record.permissions >= 0 && (record.permissions & PermManageUsers);
    bool made;
    if (exists) {
        qWarning().noquote()
            << QStringLiteral("User %1 exists on cluster. Using it as a Korvalin new user.").arg(login);
        made = u_recyleUserOnCluster(login, createRole);
    } else {
        made = u_createUserOnCluster(login, createRole);
    }
    if (!made) {
        setStatementError(tr("Failed to create user %1.").arg(login));
        logFailure(m_lastError, "addUser");
        m_db.rollback();
        return false;
    }
    // setUser logs its own failure; a userId below 1 is also treated as a failed insert.
    if (!setUser(record) || record.userId < 1) {
        m_db.rollback();
        return false;
    }
    // Unset (negative) permissions are applied as 0.
    if (!u_setPermissionsOnCluster(login, qMax(record.permissions, 0))) {
        setStatementError(tr("Failed to set permissions."));
        logFailure(m_lastError, "addUser");
        m_db.rollback();
        return false;
    }
    return commitTransaction(m_db, "PostgreSQLdb::addUser");
}

// Inserts the Users row and writes the new userId into record; it neither checks the connection
// nor opens a transaction, which addUser does around it. An empty signatureKey is first replaced
// with a newly generated, encoded key that is written back into record.
bool PostgreSQLdb::setUser(UserRecord &record)
{
    if (record.signatureKey.isEmpty())
        record.signatureKey = Crypto::encodeKey(Crypto::generateSignatureKey(32));

    QVariantMap values{ { QStringLiteral(":employeeId"), text(record.employeeId) },
                        { QStringLiteral(":firstName"), text(record.firstName) },
                        { QStringLiteral(":lastName"), text(record.lastName) },
                        { QStringLiteral(":middleName"), text(record.middleName) },
                        { QStringLiteral(":email"), text(record.email) },
                        { QStringLiteral(":loginName"), record.loginName.toLower() },
                        { QStringLiteral(":jobTitle"), text(record.jobTitle) },
                        { QStringLiteral(":notes"), text(record.notes) },
                        { QStringLiteral(":signatureKey"), record.signatureKey } };
    // Each of these ints is written only when it is 0 or above; a negative value leaves the column
    // out of the INSERT entirely, so permissions -1 removes ":permissions" from both the column
    // and placeholder lists.
    const QList<QPair<QString, int>> optional{
        { QStringLiteral(":active"), record.active },
        { QStringLiteral(":locked"), record.locked },
        { QStringLiteral(":tempPassword"), record.tempPassword },
        { QStringLiteral(":permissions"), record.permissions },
        { QStringLiteral(":signingPermissions"), record.signingPermissions } };
    for (const auto &entry : optional) {
        if (entry.second >= 0)
            values.insert(entry.first, entry.second);
    }

    QSqlQuery query(m_db);
    // RETURNING userId makes the insert produce one row whose only value is the new id.
    if (!execRowInsert(query, QStringLiteral("INSERT INTO Users (%1) VALUES (%2) RETURNING userId"),
                       values)) {
        setLastError(tr("Failed to execute SQL to insert an user."), &query);
    } else if (!query.next()) {
        setLastError(tr("Failed to get the inserted user record ID."), &query);
    } else {
        record.userId = query.value(0).toInt();
        return true;
    }
    qCritical().noquote() << m_lastError << "- user:" << record.loginName
                          << QStringLiteral("PostgreSQLdb::setUser");
    return false;
}

// Finds the stored row by login, collects only the fields that differ and writes each one with its
// own UPDATE inside one transaction; when nothing differs it returns true without opening a
// transaction. The login is the lookup key and is never among the updated columns.
bool PostgreSQLdb::updateUser(UserRecord &record)
{
    m_lastError.clear();
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    if (!checkLogin(record.loginName))
        return false;
    UserRecord stored;
    if (!getUser(record.loginName, stored))
        return false;

    QMap<QString, QVariant> changes;
    const QList<QPair<QString, QPair<QString, QString>>> texts{
        { QStringLiteral("employeeId"), { record.employeeId, stored.employeeId } },
        { QStringLiteral("firstName"), { record.firstName, stored.firstName } },
        { QStringLiteral("lastName"), { record.lastName, stored.lastName } },
        { QStringLiteral("middleName"), { record.middleName, stored.middleName } },
        { QStringLiteral("email"), { record.email, stored.email } },
        { QStringLiteral("jobTitle"), { record.jobTitle, stored.jobTitle } },
        { QStringLiteral("notes"), { record.notes, stored.notes } },
        { QStringLiteral("signatureKey"), { record.signatureKey, stored.signatureKey } } };
    for (const auto &entry : texts) {
        // QString equality treats a null string and an empty one as equal, so clearing an unset
        // field counts as no change.
        if (entry.second.first != entry.second.second)
            changes.insert(entry.first, text(entry.second.first));
    }
    // An invalid date keeps the stored expiry date.
    if (record.passwordExpiredDate.isValid()
        && record.passwordExpiredDate != stored.passwordExpiredDate)
        changes.insert(QStringLiteral("passwordExpiredDate"), record.passwordExpiredDate);
    const QList<QPair<QString, QPair<int, int>>> ints{
        { QStringLiteral("active"), { record.active, stored.active } },
        { QStringLiteral("locked"), { record.locked, stored.locked } },
        { QStringLiteral("tempPassword"), { record.tempPassword, stored.tempPassword } },
        { QStringLiteral("permissions"), { record.permissions, stored.permissions } },
        { QStringLiteral("signingPermissions"),
          { record.signingPermissions, stored.signingPermissions } } };
    for (const auto &entry : ints) {
        // As in setUser, a negative int means unchanged.
        if (entry.second.first >= 0 && entry.second.first != entry.second.second)
            changes.insert(entry.first, entry.second.first);
    }
    if (changes.isEmpty())
        return true;

    if (!beginTransaction(m_db, "PostgreSQLdb::updateUser"))
        return false;
    // A change of rights can remove a user manager: it takes the managers'
    // guard before the user's row, as every such change on the server does,
    // so that two managers wait for each other instead of deadlocking.
    const bool rightsChange = changes.contains(QStringLiteral("permissions"));
    if (rightsChange
        && !execRoleFunction(QStringLiteral("SELECT takeUserManagerGuard()"), QVariantMap(),
                             QStringLiteral("Failed to take the user manager guard."),
                             "updateUser")) {
        setStatementError(tr("Failed to set permissions."));
        m_db.rollback();
        return false;
    }
    // changes is a QMap, so columns are updated in ascending key order, email before permissions;
    // the first failure rolls back every update made before it.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (!u_updateUserValue(record.loginName, it.key(), it.value())) {
            setStatementError(tr("Failed to update user information."));
            logFailure(m_lastError, "updateUser");
            m_db.rollback();
            return false;
        }
    }
    // The role's permissions are set after the row update; record.permissions is non-negative here
    // because it was collected as a change.
    if (rightsChange && !u_setPermissionsOnCluster(record.loginName, record.permissions)) {
        setStatementError(tr("Failed to set permissions."));
        logFailure(m_lastError, "updateUser");
        m_db.rollback();
        return false;
    }
    // A failed commit stores this text as the error instead of the driver's reason.
    return commitTransaction(m_db, "PostgreSQLdb::updateUser",
                             tr("Failed to commit user information update."));
}

// Updates one column of the row found by the lower-cased login; only Int, QString and QDate values
// are accepted, so a QDateTime is refused before any SQL runs. column goes into the SQL text as
// given, while value and login are bound.
bool PostgreSQLdb::u_updateUserValue(const QString &login, const QString &column,
                                     const QVariant &value)
{
    const int type = value.userType();
    if (type != QMetaType::Int && type != QMetaType::QString && type != QMetaType::QDate) {
        m_lastError = QStringLiteral("Internal error: unsupported variant type.");
        m_statementError = m_lastError;
        qCritical().noquote() << m_lastError << type
                              << QStringLiteral("PostgreSQLdb::u_updateUserValue");
        return false;
    }
    const QString statement =
        QStringLiteral("UPDATE Users SET %1 = :value WHERE loginName = :login").arg(column);
    QSqlQuery query(m_db);
    if (execBound(query, statement,
                  { { QStringLiteral(":value"), value },
                    { QStringLiteral(":login"), login.toLower() } })) {
        // m_statementError ends empty on success and holds the failed statement's text otherwise.
        m_statementError.clear();
        return true;
    }
    m_statementError = failedStatementText(query);
    logFailure(m_statementError, "u_updateUserValue", statement);
    return false;
}

// Wraps a single u_updateUserValue call in its own transaction, which is rolled back and logged if
// the update fails.
bool PostgreSQLdb::updateUserValue(const QString &login, const QString &column,
                                   const QVariant &value)
{
    if (!beginTransaction(m_db, "PostgreSQLdb::updateUserValue"))
        return false;
    if (!u_updateUserValue(login, column, value)) {
        setStatementError(tr("Failed to update user info."));
        logFailure(m_lastError, "updateUserValue");
        m_db.rollback();
        return false;
    }
    return commitTransaction(m_db, "PostgreSQLdb::updateUserValue");
}

// Returns -1 both for a failed query and when no row matches; m_lastError is cleared only in the
// second case, which tells the two apart.
int PostgreSQLdb::getUserId(const QString &login)
{
    const QString statement = QStringLiteral("SELECT userId FROM Users WHERE loginName = :login");
    QSqlQuery query(m_db);
    query.prepare(statement);
    query.bindValue(QStringLiteral(":login"), login.toLower());
    if (!query.exec()) {
        setLastError(tr("Failed to execute SQL to get userId."), &query);
        logFailure(m_lastError, "getUserId", statement);
        return -1;
    }
    m_lastError.clear();
    return query.next() ? query.value(0).toInt() : -1;
}

bool PostgreSQLdb::getUser(int userId, UserRecord &record)
{
    return execUserQuery(QStringLiteral("SELECT * FROM Users WHERE userId = :userId"), record,
                         { { QStringLiteral(":userId"), userId } });
}

// setUser stores logins in lower case, so the lookup lowers login as well.
bool PostgreSQLdb::getUser(const QString &login, UserRecord &record)
{
    return execUserQuery(QStringLiteral("SELECT * FROM Users WHERE loginName = :login"), record,
                         { { QStringLiteral(":login"), login.toLower() } });
}

// Shared by both getUser overloads: it reads only the first matching row into record and leaves
// record untouched when nothing matches.
bool PostgreSQLdb::execUserQuery(const QString &statement, UserRecord &record,
                                 const QVariantMap &bindValues)
{
    m_lastError.clear();
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    QSqlQuery query(m_db);
    if (!execBound(query, statement, bindValues)) {
        setLastError(tr("Failed to execute SQL to get user record."), &query);
        logFailure(m_lastError, "execUserQuery", statement);
        return false;
    }
    if (!query.next()) {
        setLastError(tr("Failed to find user"), &query);
        return false;
    }
    const auto value = [&query](const char *column) {
        return query.value(QLatin1String(column));
    };
    record.userId = value("userId").toInt();
    record.employeeId = value("employeeId").toString();
    record.firstName = value("firstName").toString();
    record.lastName = value("lastName").toString();
    record.middleName = value("middleName").toString();
    record.email = value("email").toString();
    record.jobTitle = value("jobTitle").toString();
    record.notes = value("notes").toString();
    record.signatureKey = value("signatureKey").toString();
    record.active = value("active").toInt();
    record.locked = value("locked").toInt();
    record.tempPassword = value("tempPassword").toInt();
    record.passwordExpiredDate = value("passwordExpiredDate").toDate();
    record.permissions = value("permissions").toInt();
    record.signingPermissions = value("signingPermissions").toInt();
    record.loginName = value("loginName").toString();
    return true;
}

QString PostgreSQLdb::getFirstName(const QString &login)
{
    // An invalid value from getUserValue gives an empty name here and 0 permissions in
    // getPermissions.
    const QVariant value = getUserValue(login.toLower(), QStringLiteral("firstName"));
    return value.isValid() ? value.toString() : QString();
}

int PostgreSQLdb::getPermissions(const QString &login)
{
    const QVariant value = getUserValue(login.toLower(), QStringLiteral("permissions"));
    return value.isValid() ? value.toInt() : 0;
}
