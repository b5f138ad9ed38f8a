// Passwords, locking and account expiry of the users' login roles.

#include "postgresqldb.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>

namespace {
const QString maskedPassword = QStringLiteral("'********'");

// An instant as the server reads it whatever its own zone: with its offset.
QString instantText(const QDateTime &dateTime)
{
    const int offset = dateTime.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    return QStringLiteral("%1%2%3:%4")
        .arg(dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
             offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
}

QString PostgreSQLdb::passwordLiteral(const QString &login, const QString &password)
{
    PGconn *conn = nullptr;
    const QVariant handle = m_db.driver() ? m_db.driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "PGconn*") == 0)
        conn = *static_cast<PGconn *const *>(handle.constData());
    if (!conn || !m_db.isOpen()) {
        logDbNotOpen();
        return QString();
    }
    QByteArray secret = password.toUtf8();
    char *verifier = PQencryptPasswordConn(conn, secret.constData(),
                                           login.toLower().toUtf8().constData(), "scram-sha-256");
    secret.fill('\0');
    char *literal = nullptr;
    if (verifier) {
        literal = PQescapeLiteral(conn, verifier, qstrlen(verifier));
        PQfreemem(verifier);
    }
    if (!literal) {
        m_statementError = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        setStatementError(tr("The password could not be encrypted."));
        qCritical().noquote() << m_lastError << "PostgreSQLdb::passwordLiteral";
        return QString();
    }
    const QString result = QString::fromUtf8(literal);
    PQfreemem(literal);
    return result;
}

bool PostgreSQLdb::setRolePassword(const QString &login, const QString &password,
                                   const char *tag)
{
    const QString literal = passwordLiteral(login, password);
    if (literal.isEmpty())
        return false;
    const QString statement = QStringLiteral("ALTER USER %1 WITH PASSWORD %2")
                                  .arg(roleIdentifier(login));
    const QString failure = tr("Failed to change the password for %1.").arg(login);
    if (execRoleStatement(statement.arg(literal), failure, tag, statement.arg(maskedPassword)))
        return true;
    setStatementError(failure);
    return false;
}

bool PostgreSQLdb::changePassword(const QString &login, const QString &oldPassword,
                                  const QString &newPassword)
{
    if (oldPassword == newPassword) {
        m_lastError = QStringLiteral("New password must be different from the old one");
        return false;
    }
    if (!checkLogin(login) || !authenticate(login, oldPassword)
        || !changePasswordOnCluster(login, oldPassword, newPassword))
        return false;
    // The server holds the new password from here on, whatever follows.
    m_currentPassword = newPassword;
    m_lastError.clear();
    if (!renewPasswordExpiredDate(login)) {
        const QString reason = m_lastError;
        m_lastError = tr("The password was changed, but its expiry could not be renewed. "
                         "Please ask a user manager to renew it.");
        if (!reason.isEmpty())
            m_lastError += QLatin1Char('\n') + reason;
        qCritical().noquote() << m_lastError << "PostgreSQLdb::changePassword";
        return false;
    }
    return true;
}

bool PostgreSQLdb::changePasswordOnCluster(const QString &login, const QString &oldPassword,
                                           const QString &newPassword)
{
    const bool opened = !m_db.isOpen();
    if (opened) {
        if (!m_db.isValid()) {
            logDbNotOpen();
            return false;
        }
        // Handed to the driver only, so the connection object keeps no copy.
        if (!m_db.open(login, oldPassword)) {
            m_lastError = m_db.lastError().text();
            return false;
        }
    }
    const bool changed = setRolePassword(login, newPassword, "changePasswordOnCluster");
    if (opened)
        m_db.close();
    return changed;
}

bool PostgreSQLdb::renewPasswordExpiredDate(const QString &login)
{
    if (!m_systemDb.isOpen()) {
        logDbNotOpen();
        return false;
    }
    const QString statement = QStringLiteral("SELECT renewPasswordExpiredDate(:login)");
    QSqlQuery query(m_systemDb);
    query.prepare(statement);
    query.bindValue(QStringLiteral(":login"), login.toLower());
    if (!query.exec()) {
        setLastError(DbTexts::QueryFailed, &query);
        qCritical().noquote() << m_lastError << statement
                              << "PostgreSQLdb::renewPasswordExpiredDate";
        return false;
    }
    return query.next() && query.value(0).toBool();
}

bool PostgreSQLdb::resetPassword(const QString &login, const QString &newPassword)
{
    m_lastError.clear();
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    if (!(m_currentPermissions & PermManageUsers)) {
        m_lastError = tr("User %1 doesn't have permissions to reset password for %2")
                          .arg(currentLoginName(), login);
        qCritical().noquote() << m_lastError << "PostgreSQLdb::resetPassword";
        return false;
    }
    return checkLogin(login) && setRolePassword(login, newPassword, "resetPassword");
}

bool PostgreSQLdb::lockUser(const QString &login)
{
    return setAccountLocked(login, true);
}

bool PostgreSQLdb::unlockUser(const QString &login)
{
    return setAccountLocked(login, false);
}

// The role's LOGIN and the row's locked flag change in two commits; when the
// second fails the first is undone, so that they stay matched.
bool PostgreSQLdb::setAccountLocked(const QString &login, bool lock)
{
    m_lastError.clear();
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    if (!checkLogin(login))
        return false;
    const QVariant value = getUserValue(login.toLower(), QStringLiteral("locked"));
    const bool rowLocked = (value.isValid() ? value.toInt() : 0) > 0;
    if (rowLocked == lock && canUserLogin(login.toLower()) != lock)
        return true;
    if (!toggleUserLoginOnCluster(login, !lock))
        return false;
    if (!updateUserValue(login, QStringLiteral("locked"), lock ? 1 : 0)) {
        const QString reason = m_lastError;
        toggleUserLoginOnCluster(login, lock);
        m_lastError = reason;
        return false;
    }
    return true;
}

bool PostgreSQLdb::toggleUserLoginOnCluster(const QString &login, bool enable)
{
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    if (!(m_currentPermissions & PermManageUsers)) {
        m_lastError = tr("User %1 doesn't have the permission to lock/unlock account")
                          .arg(currentLoginName());
        return false;
    }
    const QString failure = tr("Failed to execute SQL to disable/enable user login.");
    if (execRoleStatement(QStringLiteral("ALTER USER %1 WITH %2")
                              .arg(roleIdentifier(login),
                                   enable ? QStringLiteral("LOGIN") : QStringLiteral("NOLOGIN")),
                          failure, "toggleUserLoginOnCluster"))
        return true;
    setStatementError(failure);
    return false;
}

QDateTime PostgreSQLdb::userValidUntil(const QString &login)
{
    const QVariant value = getPgRolesValue(m_db, login.toLower(), QStringLiteral("rolvaliduntil"));
    if (value.isValid() && value.toString().toLower() != QLatin1String("infinity"))
        return value.toDateTime();
    return QDateTime();
}

bool PostgreSQLdb::setUserValidUntil(const QString &login, QDateTime &validUntil)
{
    m_lastError.clear();
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    if (!(m_currentPermissions & PermManageUsers)) {
        m_lastError = tr("User %1 doesn't have the permission to change account expiration")
                          .arg(currentLoginName());
        qCritical().noquote() << m_lastError << "PostgreSQLdb::setUserValidUntil";
        return false;
    }
    if (!checkLogin(login))
        return false;
    const QDateTime current = userValidUntil(login);
    if ((current.isNull() && validUntil.isNull()) || current == validUntil)
        return true;

    const QString until = validUntil.isNull() ? QStringLiteral("'infinity'")
                                              : QStringLiteral("'%1'").arg(instantText(validUntil));
    const QString failure = tr("Failed to execute SQL to set account expiration.");
    if (execRoleStatement(QStringLiteral("ALTER USER %1 VALID UNTIL %2")
                              .arg(roleIdentifier(login), until),
                          failure, "setUserValidUntil"))
        return true;
    setStatementError(failure);
    return false;
}
