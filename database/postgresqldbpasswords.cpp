// Passwords, locking and account expiry of the users' login roles.

#include "postgresqldb.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>

// Builds a SCRAM-SHA-256 verifier on the client through libpq, using the open user connection's
// handle, so callers bind only the verifier. An empty result always means refusal, with
// m_lastError set: the text cannot be stored, the connection is closed, or libpq failed.
QString PostgreSQLdb::passwordVerifier(const QString &login, const QString &password)
{
    // A NUL would end the password early, a lone surrogate would be changed.
    const QString refusal = unstorableText(password);
    if (!refusal.isEmpty()) {
        // The specific reason goes in m_statementError; setStatementError then puts it on the line
        // under the general message.
        m_statementError = refusal;
        setStatementError(tr("The password cannot be used."));
        return QString();
    }
    // libpq needs the live handle beneath m_db. If the handle is missing or m_db is closed,
    // nothing is encrypted.
    PGconn *conn = driverConnection(m_db);
    if (!conn || !m_db.isOpen()) {
        logDbNotOpen();
        return QString();
    }
    // A byte copy that is overwritten right after the call, so the plaintext does not stay in this
    // buffer.
    QByteArray secret = password.toUtf8();
    char *verifier = PQencryptPasswordConn(conn, secret.constData(),
                                           login.toLower().toUtf8().constData(), "scram-sha-256");
    secret.fill('\0');
    if (!verifier) {
        // libpq's own message becomes the detail line, so the m_lastError logged below carries
        // both lines.
        m_statementError = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        setStatementError(tr("The password could not be encrypted."));
        qCritical().noquote() << m_lastError << "PostgreSQLdb::passwordVerifier";
        return QString();
    }
    // libpq allocated the verifier, so it is copied into a QString first and then freed with
    // PQfreemem, not delete.
    const QString result = QString::fromLatin1(verifier);
    PQfreemem(verifier);
    return result;
}

// The server takes the password as its SCRAM verifier only, so the secret
// itself never reaches a statement or a log.
bool PostgreSQLdb::setRolePassword(const QString &login, const QString &password, bool own,
                                   const char *tag)
{
    // passwordVerifier has already filled m_lastError, so the caller gets that reason unchanged.
    const QString verifier = passwordVerifier(login, password);
    if (verifier.isEmpty())
        return false;
    const QString failure = tr("Failed to change the password for %1.").arg(login);
    // A user's own password goes through the function that also renews it.
    const bool changed = own
        ? execRoleFunction(QStringLiteral("SELECT changeOwnPassword(:verifier)"),
                           { { QStringLiteral(":verifier"), verifier } }, failure, tag)
        : execRoleFunction(QStringLiteral("SELECT setUserPassword(:login, :verifier)"),
                           { { QStringLiteral(":login"), login.toLower() },
                             { QStringLiteral(":verifier"), verifier } },
                           failure, tag);
    // execRoleFunction logged the failure and kept the server's text in m_statementError; here it
    // is merged into m_lastError.
    if (!changed)
        setStatementError(failure);
    return changed;
}

bool PostgreSQLdb::changePassword(const QString &login, const QString &oldPassword,
                                  const QString &newPassword)
{
    // An exact string comparison, made before the login is checked or the server contacted.
    if (oldPassword == newPassword) {
        m_lastError = QStringLiteral("New password must be different from the old one");
        return false;
    }
    // Order matters: the name is validated, the old password is proven, and only then is the role
    // changed. Any of the three sets m_lastError on failure.
    if (!checkLogin(login) || !authenticate(login, oldPassword)
        || !changePasswordOnCluster(login, oldPassword, newPassword))
        return false;
    // The server holds the new password, renewed with it, whatever follows.
    m_currentPassword = newPassword;
    // Its result does not undo the change. On failure its message is logged, and then cleared by
    // the next line.
    renewPasswordExpiredDate(login);
    m_lastError.clear();
    return true;
}

bool PostgreSQLdb::changePasswordOnCluster(const QString &login, const QString &oldPassword,
                                           const QString &newPassword)
{
    // True when m_db was closed. Only then is it opened with the old password for this change and
    // closed again; an open connection is used as it is and left open.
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
    const bool changed = setRolePassword(login, newPassword, true, "changePasswordOnCluster");
    if (opened)
        m_db.close();
    return changed;
}

// Runs on m_systemDb, not on the user connection.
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
    // True only if the function returns a row whose first value is true.
    return query.next() && query.value(0).toBool();
}

bool PostgreSQLdb::resetPassword(const QString &login, const QString &newPassword)
{
    m_lastError.clear();
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    // The signed-in user's rights are checked before the target login is validated, and
    // setUserPassword is used rather than the own-password path.
    if (!(m_currentPermissions & PermManageUsers)) {
        m_lastError = tr("User %1 doesn't have permissions to reset password for %2")
                          .arg(currentLoginName(), login);
        qCritical().noquote() << m_lastError << "PostgreSQLdb::resetPassword";
        return false;
    }
    return checkLogin(login) && setRolePassword(login, newPassword, false, "resetPassword");
}

bool PostgreSQLdb::lockUser(const QString &login)
{
    return setAccountLocked(login, true);
}

bool PostgreSQLdb::unlockUser(const QString &login)
{
    return setAccountLocked(login, false);
}

// The server changes the role's LOGIN and the row's locked flag together.
bool PostgreSQLdb::setAccountLocked(const QString &login, bool lock)
{
    m_lastError.clear();
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    if (!checkLogin(login))
        return false;
    // A missing or invalid value counts as unlocked.
    const QVariant value = getUserValue(login.toLower(), QStringLiteral("locked"));
    const bool rowLocked = (value.isValid() ? value.toInt() : 0) > 0;
    // Returns early only when both sides already agree with the request. For example, with lock
    // true, the row's flag 1 and canUserLogin false, the account is already locked and no
    // statement runs. A row that says locked while the role can still log in goes on to
    // setUserLogin.
    if (rowLocked == lock && canUserLogin(login.toLower()) != lock)
        return true;
    return toggleUserLoginOnCluster(login, !lock);
}

bool PostgreSQLdb::toggleUserLoginOnCluster(const QString &login, bool enable)
{
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    // The permission is checked here, so an account already in the requested state succeeds even
    // for a user without PermManageUsers.
    if (!(m_currentPermissions & PermManageUsers)) {
        m_lastError = tr("User %1 doesn't have the permission to lock/unlock account")
                          .arg(currentLoginName());
        return false;
    }
    const QString failure = tr("Failed to execute SQL to disable/enable user login.");
    if (execRoleFunction(QStringLiteral("SELECT setUserLogin(:login, :enable)"),
                         { { QStringLiteral(":login"), login.toLower() },
                           { QStringLiteral(":enable"), enable } },
                         failure, "toggleUserLoginOnCluster"))
        return true;
    setStatementError(failure);
    return false;
}

QDateTime PostgreSQLdb::userValidUntil(const QString &login)
{
    const QVariant value = getPgRolesValue(m_db, login.toLower(), QStringLiteral("rolvaliduntil"));
    // Both a null value and the server's "infinity" become a null QDateTime, which callers read as
    // no expiry.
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
    // Two null times count as equal, so clearing an expiry that is already absent runs no
    // statement.
    if ((current.isNull() && validUntil.isNull()) || current == validUntil)
        return true;

    // A null time is no expiry.
    const QString failure = tr("Failed to execute SQL to set account expiration.");
    if (execRoleFunction(QStringLiteral("SELECT setUserValidUntil(:login, :validUntil)"),
                         { { QStringLiteral(":login"), login.toLower() },
                           { QStringLiteral(":validUntil"),
                             validUntil.isNull() ? QVariant(QVariant::DateTime)
                                                 : QVariant(validUntil) } },
                         failure, "setUserValidUntil"))
        return true;
    setStatementError(failure);
    return false;
}
