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
    static const QRegularExpression plainName(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    if (plainName.match(login.toLower()).hasMatch())
        return true;
    m_lastError = tr("\"%1\" is not a valid login name. Use letters, digits and \"_\", "
                     "and do not begin with a digit.").arg(login);
    return false;
}

QString PostgreSQLdb::roleIdentifier(const QString &login) const
{
    return m_db.driver()->escapeIdentifier(login.toLower(), QSqlDriver::TableName);
}

bool PostgreSQLdb::execRoleStatement(const QString &statement, const QString &failure,
                                     const char *tag, const QString &shownStatement)
{
    QSqlQuery query(m_db);
    if (query.exec(statement)) {
        m_statementError.clear();
        return true;
    }
    m_statementError = query.lastError().text();
    qCritical().noquote() << failure << m_statementError
                          << (shownStatement.isEmpty() ? statement : shownStatement)
                          << QStringLiteral("PostgreSQLdb::%1").arg(QLatin1String(tag));
    return false;
}

void PostgreSQLdb::setStatementError(const QString &message)
{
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
    return value.isValid() && value.toString().toLower() == login.toLower();
}

// Besides the group roles and the built-in names: the server's own pg_ roles,
// every superuser and everything that holds the programs' internal rights.
QStringList PostgreSQLdb::reservedRoleNames()
{
    QStringList names = m_roleMap.values();
    names << DbConstants::SystemUser << QStringLiteral("isystemrole") << QStringLiteral("postgres");
    if (!m_db.isOpen())
        return names;

    const QString statement = QStringLiteral(
        "SELECT r.rolname FROM pg_roles r "
        "WHERE left(r.rolname, 3) = 'pg_' OR r.rolsuper "
        "OR EXISTS (SELECT 1 FROM pg_roles g WHERE g.rolname = 'isystemrole' "
        "AND pg_has_role(r.oid, g.oid, 'MEMBER'))");
    QSqlQuery query(m_db);
    if (!query.exec(statement)) {
        setLastError(tr("Failed to execute SQL to get pg_roles value."), &query);
        qCritical().noquote() << m_lastError << statement
                              << QStringLiteral("PostgreSQLdb::reservedRoleNames");
        return names;
    }
    while (query.next()) {
        const QString name = query.value(0).toString();
        if (!names.contains(name))
            names << name;
    }
    return names;
}

bool PostgreSQLdb::u_createUserOnCluster(const QString &login, bool createRole)
{
    return execRoleStatement(QStringLiteral("CREATE USER %1 WITH %2 PASSWORD NULL")
                                 .arg(roleIdentifier(login),
                                      createRole ? QStringLiteral("CREATEROLE") : QString()),
                             QStringLiteral("Failed to create user."), "u_createUserOnCluster");
}

bool PostgreSQLdb::u_recyleUserOnCluster(const QString &login, bool createRole)
{
    return execRoleStatement(QStringLiteral("ALTER ROLE %1 WITH LOGIN %2 PASSWORD NULL")
                                 .arg(roleIdentifier(login),
                                      createRole ? QStringLiteral("CREATEROLE") : QString()),
                             QStringLiteral("Failed to take over the role."),
                             "u_recyleUserOnCluster");
}

bool PostgreSQLdb::u_setPermissionsOnCluster(const QString &login, int permissions)
{
    const QString role = roleIdentifier(login);
    QStringList grants;
    QStringList revokes;
    for (int bit : permissionOrder)
        ((permissions & bit) ? grants : revokes) << m_roleMap.value(bit);

    const QString adminRole = m_roleMap.value(PermManageUsers);
    if (!revokes.isEmpty()) {
        if (!execRoleStatement(QStringLiteral("REVOKE %1 FROM %2")
                                   .arg(revokes.join(QStringLiteral(", ")), role),
                               QStringLiteral("Failed to revoke permissions."),
                               "u_setPermissionsOnCluster"))
            return false;
        if (revokes.contains(adminRole) && canUserCreateRole(login)
            && !execRoleStatement(QStringLiteral("ALTER ROLE %1 WITH NOCREATEROLE").arg(role),
                                  QStringLiteral("Failed to remove CREATEROLE from user %1.").arg(login),
                                  "u_setPermissionsOnCluster"))
            return false;
    }
    if (grants.isEmpty())
        grants << m_roleMap.value(PermNone);
    if (!execRoleStatement(QStringLiteral("GRANT %1 TO %2").arg(grants.join(QStringLiteral(", ")), role),
                           QStringLiteral("Failed to grant permissions."),
                           "u_setPermissionsOnCluster"))
        return false;
    if (grants.contains(adminRole) && !canUserCreateRole(login)
        && !execRoleStatement(QStringLiteral("ALTER ROLE %1 WITH CREATEROLE").arg(role),
                              QStringLiteral("Failed to add CREATEROLE to user %1.").arg(login),
                              "u_setPermissionsOnCluster"))
        return false;
    return true;
}

bool PostgreSQLdb::deleteUserOnCluster(const QString &login)
{
    if (!checkLogin(login))
        return false;
    return execRoleStatement(QStringLiteral("DROP USER %1").arg(roleIdentifier(login)),
                             QStringLiteral("Failed to drop user."), "deleteUserOnCluster");
}

QStringList PostgreSQLdb::getMemberRoles(const QString &login)
{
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
