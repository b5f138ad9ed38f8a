// PostgreSQLdb: the two connections, sign-in and sign-out, the login audit
// trail, the server clock, and the error reporting every operation shares.

#include "postgresqldb.h"
#include "crypto.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The internal role's password when "kvcfg.ini" does not set one. The set-up
// makes a random one unless it is given this: a lab sets its own in both.
const QString DefaultSystemPassword = QStringLiteral("Hx9mordaTwelPq4Zan");

// The system connection's session settings, which no default of the role can
// change: writable, the Korvalin schema, no statement time-out, and a short
// wait for a lock, so that someone who holds one delays a sign-in's audit row,
// never the sign-in itself.
const QString SystemConnectOptions = QStringLiteral(
    "options='-c default_transaction_read_only=off -c search_path=public "
    "-c statement_timeout=0 -c lock_timeout=3000'");

// How long a statement of the user connection waits for a lock that another
// session holds (a signer's lock on documents, a manager's on the users).
constexpr int UserLockTimeoutSeconds = 5;

// The columns of pg_roles that the library asks for; the name goes into the
// statement, so nothing else is accepted.
const QStringList &pgRolesColumns()
{
    static const QStringList columns = {QStringLiteral("rolname"), QStringLiteral("rolcanlogin"),
                                        QStringLiteral("rolcreaterole"),
                                        QStringLiteral("rolvaliduntil")};
    return columns;
}

// "Database/SystemPassword" in "kvcfg.ini" beside the program, the file that
// also holds "Database/UseDatabase". Never logged or shown.
QString systemPassword()
{
    const QSettings config(QCoreApplication::applicationDirPath() + QStringLiteral("/kvcfg.ini"),
                           QSettings::IniFormat);
    const QVariant value = config.value(QStringLiteral("Database/SystemPassword"),
                                        DefaultSystemPassword);
    // An unquoted comma makes the ini reader split the value into a list.
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

} // namespace

void PostgreSQLdb::setLastError(const QString &message, const QSqlDatabase *db)
{
    m_lastError = db ? QStringLiteral("%1\n%2").arg(message, failureReason(db->lastError())) : message;
}

QString PostgreSQLdb::failureReason(const QSqlError &error)
{
    return noteConnectionLoss(error, m_systemDb) ? connectionLostText() : error.text();
}

void PostgreSQLdb::setLastError(const QString &message, const QSqlQuery *query)
{
    m_lastError = query ? QStringLiteral("%1\n%2").arg(message, failedStatementText(*query))
                        : message;
}

QString PostgreSQLdb::failedStatementText(const QSqlQuery &query)
{
    // A value refused before the statement ran is the reason, not the query's error.
    QString reason = m_textRefusal.isEmpty() ? failureReason(query.lastError()) : m_textRefusal;
    if (m_textRefusal.isEmpty() && query.lastError().nativeErrorCode() == QLatin1String("55P03"))
        reason = lockTimeoutText();
    m_textRefusal.clear();
    return reason;
}

QString PostgreSQLdb::lockTimeoutText()
{
    return tr("Another session holds a lock on the data needed and did not let go in time. "
              "Please try again later.");
}

void PostgreSQLdb::logDbNotOpen()
{
    m_lastError = noteConnectionLoss(QSqlError(), m_systemDb)
        ? connectionLostText()
        : tr("Database not open. Please check connection to the database server.");
    qCritical().noquote() << m_lastError
                          << "The database connection is lost if the server terminates client connection.";
}

bool PostgreSQLdb::connect(const QString &host, int port)
{
    const QString targetHost = host.isEmpty() ? defaultHost() : host;
    const int targetPort = port < 0 ? defaultPort() : port;
    // New connections: whatever ended the old ones is over.
    m_connectionLost = false;

    // Drop the old connection before its name is reused, so that nothing
    // keeps a handle on a connection that is gone.
    if (m_systemDb.isOpen())
        m_systemDb.close();
    m_systemDb = QSqlDatabase();
    if (QSqlDatabase::contains(m_systemConnectionName))
        QSqlDatabase::removeDatabase(m_systemConnectionName);
    m_systemDb = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_systemConnectionName);
    m_systemDb.setHostName(targetHost);
    m_systemDb.setPort(targetPort);
    m_systemDb.setDatabaseName(m_databaseName);
    m_systemDb.setConnectOptions(SystemConnectOptions);
    // Handed to the driver only, so the connection object keeps no copy.
    if (!m_systemDb.open(DbConstants::SystemUser, systemPassword())) {
        setLastError(tr("Unable to establish a database connection."), &m_systemDb);
        qCritical().noquote() << m_lastError << "PostgreSQLdb::connect";
        return false;
    }

    // Another server may run in another zone.
    if (m_serverTimeZoneSource != endpoint(targetHost, targetPort)) {
        m_serverTimeZone = QTimeZone();
        m_serverTimeZoneSource = endpoint(targetHost, targetPort);
    }
    const QTimeZone &zone = serverTimeZone();
    qInfo().noquote() << "Server" << targetHost << ":" << targetPort << "-" << "Local time zone"
                      << QDateTime::currentDateTime().timeZone().id() << "- Server time zone"
                      << zone.id();

    m_host = targetHost;
    m_port = targetPort;

    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection)))
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"));
    m_db.setHostName(m_host);
    m_db.setPort(m_port);
    m_db.setDatabaseName(m_databaseName);
    m_db.setConnectOptions(QStringLiteral("options='-c lock_timeout=%1'")
                               .arg(UserLockTimeoutSeconds * 1000));
    return true;
}

void PostgreSQLdb::disconnect()
{
    endRawDataAccess("disconnect");
    if (m_db.isOpen())
        m_db.close();
    m_currentLoginName.clear();
    m_currentPassword.clear();
    m_currentPermissions = 0;
    if (m_systemDb.isOpen())
        m_systemDb.close();
}

bool PostgreSQLdb::isAlive()
{
    if (Korvalindb::isAlive())
        return true;
    logDbNotOpen();
    return false;
}

bool PostgreSQLdb::signin(const QString &login, const QString &password, const QString &comment)
{
    // Whoever was signed in is not any more, whatever this attempt gives.
    m_currentLoginName.clear();
    m_currentPassword.clear();
    m_currentPermissions = 0;

    if (m_db.isOpen())
        m_db.close();

    // A login or password that the server would cut or change is refused as a
    // wrong one would be, without a try; a login that can be stored gets its
    // failed row.
    QString refusal = unstorableText(login);
    const bool storableLogin = refusal.isEmpty();
    if (refusal.isEmpty())
        refusal = loginLengthRefusal(login);
    if (refusal.isEmpty())
        refusal = unstorableText(password);
    if (!refusal.isEmpty()) {
        m_lastError = refusal;
        qWarning().noquote() << "Sign-in refused:" << refusal << "PostgreSQLdb::signin";
        if (storableLogin)
            addLoginsAuditRecord(login, DbConstants::LogIn, false, comment);
        return false;
    }

    const bool opened = m_db.open(login, password);
    const int userId = opened ? getUserValue(login, QStringLiteral("userId")).toInt() : 0;

    if (!opened || userId < 1) {
        if (opened) {
            // A lock on the users holds a sign-in up for the lock time-out at most.
            m_lastError = m_lastError.endsWith(lockTimeoutText())
                ? lockTimeoutText()
                : tr("Failed to find user %1").arg(login);
        } else {
            const QString driverText = m_db.lastError().text();
            if (m_systemDb.isOpen() && isUserLockedOnCluster(login))
                m_lastError = tr("The user account is locked.\n"
                                 "Please contact an admin user to unlock the account and try again.");
            else
                m_lastError = driverText;
        }
        // A refused login must not leave a connection that reads as signed in.
        m_db.close();
        addLoginsAuditRecord(login, DbConstants::LogIn, false, comment);
        return false;
    }

    const QVariant tempPassword = getUserValue(login, QStringLiteral("tempPassword"));
    const QDate expiresOn = getUserValue(login, QStringLiteral("passwordExpiredDate")).toDate();
    if (tempPassword.isValid() && tempPassword.toInt() == 0 && expiresOn.isValid()
        && QDate::currentDate() <= expiresOn) {
        m_currentLoginName = login;
        m_currentPassword = password;
        m_currentPermissions = getUserValue(login, QStringLiteral("permissions")).toInt();
        addLoginsAuditRecord(login, DbConstants::LogIn, true, comment);
        return true;
    }

    // The password change that follows checks the old password against this
    // open connection.
    m_lastError = QStringLiteral("passwordChangeRequired");
    m_currentPassword = password;
    return false;
}

bool PostgreSQLdb::authenticate(const QString &login, const QString &password)
{
    // The server would check a cut or changed pair, not this one.
    const QString refusal
        = unstorableText(login) + loginLengthRefusal(login) + unstorableText(password);
    if (!refusal.isEmpty()) {
        m_lastError = tr("Authentication failed. Username or password was not found.");
        return false;
    }
    if (m_db.isOpen()) {
        if (login == signingInUserOnServer() && password == m_currentPassword)
            return true;
        m_lastError = tr("Authentication failed. Username or password was not found.");
        return false;
    }
    if (m_db.open(login, password)) {
        m_db.close();
        return true;
    }
    m_lastError = m_db.lastError().text();
    return false;
}

QString PostgreSQLdb::signingInUserOnServer()
{
    m_lastError.clear();
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return QString();
    }
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT CURRENT_USER"))) {
        setLastError(tr("Failed to execute SQL to get current user."), &query);
    } else if (!query.next()) {
        setLastError(tr("Failed to find current user on database."), &query);
    } else {
        return query.value(0).toString();
    }
    qCritical().noquote() << m_lastError << query.lastQuery()
                          << "PostgreSQLdb::signingInUserOnServer";
    return QString();
}

bool PostgreSQLdb::signout(const QString &comment)
{
    endRawDataAccess("signout");
    if (m_db.isOpen())
        m_db.close();
    m_signoutRecorded = addLoginsAuditRecord(m_currentLoginName, DbConstants::LogOut, true, comment);
    m_currentLoginName.clear();
    m_currentPassword.clear();
    m_currentPermissions = 0;
    return true;
}

bool PostgreSQLdb::addKeptLogoutRecord(const QString &loginName, const QString &comments)
{
    return addLoginsAuditRecord(loginName, DbConstants::LogOut, true, comments);
}

bool PostgreSQLdb::canUserLogin(const QString &login)
{
    const QVariant canLogin = getPgRolesValue(m_db, login, QStringLiteral("rolcanlogin"));
    return canLogin.isValid() && canLogin.toBool();
}

bool PostgreSQLdb::isUserLockedOnCluster(const QString &login)
{
    if (!m_systemDb.isOpen())
        return false;
    const QVariant canLogin = getPgRolesValue(m_systemDb, login, QStringLiteral("rolcanlogin"));
    return canLogin.isValid() && !canLogin.toBool();
}

QVariant PostgreSQLdb::getPgRolesValue(const QSqlDatabase &db, const QString &roleName,
                                       const QString &column)
{
    if (!db.isOpen()) {
        logDbNotOpen();
        return QVariant();
    }
    if (!pgRolesColumns().contains(column)) {
        m_lastError = tr("Failed to execute SQL to get pg_roles value.") + QLatin1Char('\n')
            + tr("Unknown pg_roles column %1.").arg(column);
        qCritical().noquote() << m_lastError << "PostgreSQLdb::getPgRolesValue";
        return QVariant();
    }
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT %1 FROM pg_roles WHERE rolname = :roleName").arg(column));
    query.bindValue(QStringLiteral(":roleName"), roleName);
    if (!query.exec()) {
        setLastError(tr("Failed to execute SQL to get pg_roles value."), &query);
        qCritical().noquote() << m_lastError << query.lastQuery() << "PostgreSQLdb::getPgRolesValue";
        return QVariant();
    }
    if (!query.next()) {
        setLastError(tr("Failed to get value for pg_roles %1.").arg(column), &query);
        return QVariant();
    }
    return query.value(0);
}

QVariant PostgreSQLdb::execUserValueQuery(const QString &statement, const QVariantMap &bindValues)
{
    QSqlQuery query(m_db);
    if (!execBound(query, statement, bindValues)) {
        setLastError(DbTexts::QueryFailed, &query);
    } else if (!query.next()) {
        setLastError(tr("Failed to get value from DB query."), &query);
    } else {
        return query.value(0);
    }
    qCritical().noquote() << m_lastError << statement << "PostgreSQLdb::execUserValueQuery";
    return QVariant();
}

QVariant PostgreSQLdb::getUserValue(const QString &login, const QString &column)
{
    return execUserValueQuery(QStringLiteral("SELECT %1 FROM Users WHERE loginName = :loginName")
                                  .arg(column),
                              {{QStringLiteral(":loginName"), login}});
}

QVariant PostgreSQLdb::getUserValue(int userId, const QString &column)
{
    return execUserValueQuery(QStringLiteral("SELECT %1 FROM Users WHERE userId = :userId").arg(column),
                              {{QStringLiteral(":userId"), userId}});
}

bool PostgreSQLdb::addLoginsAuditRecord(const QString &loginName, const QString &action,
                                        bool successful, const QString &comments)
{
    if (!m_systemDb.isOpen()) {
        logDbNotOpen();
        return false;
    }
    // The server stamps its own time and chains the row in the same statement,
    // under a lock of its own: the values below are the ones it replaces.
    const QDateTime eventTime = QDateTime::currentDateTime();
    const QString previousHash = getLastLoginsAuditHash();
    const QVariantMap values = {
        {QStringLiteral(":action"), action},
        {QStringLiteral(":comments"), comments},
        {QStringLiteral(":eventTime"), eventTime},
        {QStringLiteral(":hash"),
         Crypto::computeLoginsAuditHash(loginName, action, eventTime, serverTimeZone(),
                                        previousHash)},
        {QStringLiteral(":loginName"), loginName},
        {QStringLiteral(":source"), m_source},
        {QStringLiteral(":successful"), successful},
    };
    QSqlQuery query(m_systemDb);
    if (!execRowInsert(query, QStringLiteral("INSERT INTO Logins_audit (%1) VALUES (%2) RETURNING auditId"),
                       values)) {
        setLastError(tr("Failed to execute SQL to insert a login record."), &query);
    } else if (!query.next()) {
        setLastError(tr("Failed to get the inserted login record ID."), &query);
    } else {
        return true;
    }
    qCritical().noquote() << m_lastError << query.lastQuery()
                          << "PostgreSQLdb::addLoginsAuditRecord";
    return false;
}

QString PostgreSQLdb::getLastLoginsAuditHash()
{
    // An empty, never a null, string: the two hash differently, and the chain
    // starts from an empty previous hash.
    const QString none = QStringLiteral("");
    if (!m_systemDb.isOpen()) {
        logDbNotOpen();
        return none;
    }
    QSqlQuery query(m_systemDb);
    if (!query.exec(QStringLiteral("SELECT hash FROM Logins_audit ORDER BY auditId DESC LIMIT 1"))) {
        setLastError(DbTexts::QueryFailed, &query);
        qCritical().noquote() << m_lastError << query.lastQuery()
                              << "PostgreSQLdb::getLastLoginsAuditHash";
        return none;
    }
    const QString hash = query.next() ? query.value(0).toString() : QString();
    return hash.isNull() ? none : hash;
}

QDateTime PostgreSQLdb::currentDateTime()
{
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return QDateTime();
    }
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT now()"))) {
        setLastError(tr("Failed to get DB server current time."), &query);
        qCritical().noquote() << m_lastError << query.lastQuery() << "PostgreSQLdb::currentDateTime";
        return QDateTime();
    }
    return query.next() ? query.value(0).toDateTime() : QDateTime();
}

const QTimeZone &PostgreSQLdb::serverTimeZone()
{
    if (m_serverTimeZone.isValid())
        return m_serverTimeZone;
    if (!m_systemDb.isOpen()) {
        logDbNotOpen();
    } else {
        QSqlQuery query(m_systemDb);
        if (!query.exec(QStringLiteral("SELECT extract( timezone FROM now() )"))) {
            setLastError(tr("Failed to get DB server current time."), &query);
            qCritical().noquote() << m_lastError << query.lastQuery()
                                  << "PostgreSQLdb::serverTimeZone";
        } else if (query.next()) {
            m_serverTimeZone = QTimeZone(query.value(0).toInt());
        }
    }
    if (!m_serverTimeZone.isValid())
        qCritical().noquote() << "Server time zone is not available" << "PostgreSQLdb::serverTimeZone";
    return m_serverTimeZone;
}
