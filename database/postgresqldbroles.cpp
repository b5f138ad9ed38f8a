// Users as login roles on the server: role statements, group memberships and
// the names that no user may take.

#include "postgresqldb.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// The order in which the group roles of the permission bits are granted and revoked.
const int permissionOrder[] = { PermViewData, PermViewAudit, PermOperate, PermSign,
                                PermCalibrate, PermBackUp, PermManageUsers };
}

bool PostgreSQLdb::checkLogin(const QString &login)
{
    // Anchored at the very end: "$" would also match before a final line feed.
    static const QRegularExpression plainName(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z_][a-z0-9_]*")));
    // Matched on the lowercased name, so "Admin" passes as "admin" and "9lab" is refused.
    if (!plainName.match(login.toLower()).hasMatch()) {
        m_lastError = tr("\"%1\" is not a valid login name. Use letters, digits and \"_\", "
                         "and do not begin with a digit.").arg(login);
        return false;
    }
    // On success this stores an empty string, so a valid name also clears any earlier error.
    m_lastError = loginLengthRefusal(login);
    return m_lastError.isEmpty();
}

QString PostgreSQLdb::loginLengthRefusal(const QString &login)
{
    // The server would cut a longer name, and take it for another.
    if (login.toUtf8().size() > MaxLoginBytes)
        return tr("A login name can be %1 bytes long at most.").arg(MaxLoginBytes);
    return QString();
}

// Runs a bound statement on m_db. On success it clears m_statementError, so no stale detail is
// appended later. On failure it keeps the driver's text there and logs it with the statement and
// tag. m_lastError is left for the caller to set, usually through setStatementError.
bool PostgreSQLdb::execRoleFunction(const QString &statement, const QVariantMap &bindValues,
                                    const QString &failure, const char *tag)
{
    QSqlQuery query(m_db);
    if (execBound(query, statement, bindValues)) {
        m_statementError.clear();
        return true;
    }
    m_statementError = failedStatementText(query);
    qCritical().noquote() << failure << m_statementError << statement
                          << QStringLiteral("PostgreSQLdb::%1").arg(QLatin1String(tag));
    return false;
}

void PostgreSQLdb::setStatementError(const QString &message)
{
    // Always two lines. With an empty m_statementError, the message ends in a bare line feed.
    m_lastError = QStringLiteral("%1\n%2").arg(message, m_statementError);
}

bool PostgreSQLdb::canUserCreateRole(const QString &login)
{
    const QVariant value = getPgRolesValue(m_db, login.toLower(), QStringLiteral("rolcreaterole"));
    return value.isValid() && value.toBool();
}

bool PostgreSQLdb::userExistsOnCluster(const QString &login)
{
    const QVariant value = getPgRolesValue(m_db, login.toLower(), QStringLiteral("rolname"));
    // Compared without regard to case, since role names are looked up lowercased.
    return value.isValid() && value.toString().toLower() == login.toLower();
}

// Besides the group roles and the built-in names: the server's own pg_ roles,
// every superuser, everything that holds the programs' internal rights, and the
// owners of stored raw data and of the account functions.
QStringList PostgreSQLdb::reservedRoleNames()
{
    // Starts from the group role names and fixed names. When m_db is closed, these are all that is
    // returned.
    QStringList names = m_roleMap.values();
    names << DbConstants::SystemUser << QStringLiteral("isystemrole")
          << QStringLiteral("rawdatarole") << QStringLiteral("useradminrole")
          << QStringLiteral("postgres");
    if (!m_db.isOpen())
        return names;

    // pg_has_role with MEMBER also counts indirect membership, and a role counts as a member of
    // itself.
    const QString statement = QStringLiteral(
        "SELECT r.rolname FROM pg_roles r "
        "WHERE left(r.rolname, 3) = 'pg_' OR r.rolsuper "
        "OR EXISTS (SELECT 1 FROM pg_roles g WHERE g.rolname = 'isystemrole' "
        "AND pg_has_role(r.oid, g.oid, 'MEMBER'))");
    QSqlQuery query(m_db);
    // On failure, the fixed names still come back, with m_lastError set.
    if (!query.exec(statement)) {
        setLastError(tr("Failed to execute SQL to get pg_roles value."), &query);
        qCritical().noquote() << m_lastError << statement
                              << QStringLiteral("PostgreSQLdb::reservedRoleNames");
        return names;
    }
    while (query.next()) {
        const QString name = query.value(0).toString();
        // Skips names already listed, so each name appears once.
        if (!names.contains(name))
            names << name;
    }
    return names;
}

// No user holds CREATEROLE: the server's account functions change roles on a
// user manager's behalf, and no role ever gets CREATEROLE, so createRole has
// nothing left to ask for.
bool PostgreSQLdb::u_createUserOnCluster(const QString &login, bool createRole)
{
    Q_UNUSED(createRole)
    return execRoleFunction(QStringLiteral("SELECT createUserRole(:login)"),
                            { { QStringLiteral(":login"), login.toLower() } },
                            QStringLiteral("Failed to create user."), "u_createUserOnCluster");
}

bool PostgreSQLdb::u_recyleUserOnCluster(const QString &login, bool createRole)
{
    Q_UNUSED(createRole)
    return execRoleFunction(QStringLiteral("SELECT takeOverUserRole(:login)"),
                            { { QStringLiteral(":login"), login.toLower() } },
                            QStringLiteral("Failed to take over the role."),
                            "u_recyleUserOnCluster");
}

bool PostgreSQLdb::u_setPermissionsOnCluster(const QString &login, int permissions)
{
    QStringList grants;
    QStringList revokes;
    // Each permission bit lands in exactly one list, in permissionOrder. For example,
    // PermViewData|PermSign grants those two group roles and revokes the other five.
    for (int bit : permissionOrder)
        ((permissions & bit) ? grants : revokes) << m_roleMap.value(bit);

    const QString separator = QStringLiteral(", ");
    // Revoking comes first; if it fails, nothing is granted. The lists travel joined by ", " and
    // are split on the same separator by the server.
    if (!revokes.isEmpty()
        && !execRoleFunction(
            QStringLiteral("SELECT revokeGroupRoles(:login, string_to_array(:groups, ', '))"),
            { { QStringLiteral(":login"), login.toLower() },
              { QStringLiteral(":groups"), revokes.join(separator) } },
            QStringLiteral("Failed to revoke permissions."), "u_setPermissionsOnCluster"))
        return false;
    // A user with no permission bit still gets the PermNone group role.
    if (grants.isEmpty())
        grants << m_roleMap.value(PermNone);
    return execRoleFunction(
        QStringLiteral("SELECT grantGroupRoles(:login, string_to_array(:groups, ', '))"),
        { { QStringLiteral(":login"), login.toLower() },
          { QStringLiteral(":groups"), grants.join(separator) } },
        QStringLiteral("Failed to grant permissions."), "u_setPermissionsOnCluster");
}

bool PostgreSQLdb::deleteUserOnCluster(const QString &login)
{
    if (!checkLogin(login))
        return false;
    return execRoleFunction(QStringLiteral("SELECT dropUserRole(:login)"),
                            { { QStringLiteral(":login"), login.toLower() } },
                            QStringLiteral("Failed to drop user."), "deleteUserOnCluster");
}

QStringList PostgreSQLdb::getMemberRoles(const QString &login)
{
    // Cleared first, because an empty result means either a failure or no memberships. Only
    // m_lastError tells the two apart.
    m_lastError.clear();
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return QStringList();
    }
    const QString statement = QStringLiteral("SELECT rolename FROM getMemberRoles(:login)");
    QSqlQuery query(m_db);
    query.prepare(statement);
    query.bindValue(QStringLiteral(":login"), login.toLower());
    if (!query.exec()) {
        setLastError(tr("Failed to execute SQL to getMemberRoles value."), &query);
        qCritical().noquote() << m_lastError << statement
                              << QStringLiteral("PostgreSQLdb::getMemberRoles");
        return QStringList();
    }
    QStringList roles;
    while (query.next())
        roles << query.value(0).toString();
    return roles;
}
