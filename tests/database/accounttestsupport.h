#ifndef ACCOUNTTESTSUPPORT_H
#define ACCOUNTTESTSUPPORT_H

// Shared by the tests of user accounts and the system configuration: every log
// line of the run is kept, and the library is pointed at the test server.

#include "pgtestserver.h"
#include "postgresqldb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>

namespace AccountTest {

inline QStringList &logLines()
{
    static QStringList lines;
    return lines;
}

inline QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    logLines() << message;
    previousHandler()(type, context, message);
}

inline void captureLog()
{
    previousHandler() = qInstallMessageHandler(recordMessage);
}

// The library reads the internal role's password from "kvcfg.ini" beside the
// program, with the set-up script's default when the file has none. Each test
// program runs from a folder of its own, so the file is its alone.
inline void configureSystemPassword()
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/kvcfg.ini");
    QFile::remove(path);
    QSettings config(path, QSettings::IniFormat);
    config.setValue(QStringLiteral("Database/UseDatabase"), true);
    config.setValue(QStringLiteral("Database/SystemPassword"), PgTestServer::systemPassword());
}

// Everything a test program needs before its first case: the log kept, the
// library configured, a superuser connection named "superuser" and a user
// manager with every permission. Returns the reason when something is missing.
inline QString prepare(const QString &managerLogin, const QString &managerPassword)
{
    captureLog();
    QString error;
    if (!PgTestServer::load(&error))
        return error;
    configureSystemPassword();
    QSqlDatabase super = PgTestServer::openAsSuperuser(QStringLiteral("superuser"));
    if (!super.isOpen())
        return super.lastError().text();
    if (PgTestServer::createUser(managerLogin, managerPassword, 127, &error) < 1)
        return error;
    return QString();
}

// Signs out, disconnects and closes the superuser connection.
inline void finish(PostgreSQLdb &db)
{
    db.signout(QString());
    db.disconnect();
    QSqlDatabase::database(QStringLiteral("superuser")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("superuser"));
}

// Lines of the library's log and of the server's log that hold any of secrets.
inline QStringList linesWithSecrets(const QStringList &secrets)
{
    QStringList lines = logLines();
    QFile serverLog(QFileInfo(qEnvironmentVariable("KORVALIN_PG_ENV")).dir()
                        .filePath(QStringLiteral("server.log")));
    if (serverLog.open(QIODevice::ReadOnly | QIODevice::Text))
        lines += QString::fromUtf8(serverLog.readAll()).split(QLatin1Char('\n'));
    QStringList found;
    for (const QString &line : qAsConst(lines)) {
        for (const QString &secret : secrets) {
            if (!secret.isEmpty() && line.contains(secret))
                found << line;
        }
    }
    return found;
}

// One value read as the superuser, through the connection named "superuser".
inline QVariant superValue(const QString &statement, const QVariantList &values = QVariantList())
{
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("superuser")));
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return QVariant();
    return query.value(0);
}

// Role statements cannot be prepared: they run as they are when nothing is bound.
inline bool superExec(const QString &statement, const QVariantList &values = QVariantList())
{
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("superuser")));
    if (values.isEmpty())
        return query.exec(statement);
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

// The group roles that login is a direct member of, sorted.
inline QStringList memberships(const QString &login)
{
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("superuser")));
    query.prepare(QStringLiteral("SELECT g.rolname FROM pg_auth_members m "
                                 "JOIN pg_roles g ON g.oid = m.roleid "
                                 "JOIN pg_roles u ON u.oid = m.member "
                                 "WHERE u.rolname = ? ORDER BY g.rolname"));
    query.addBindValue(login);
    QStringList roles;
    if (query.exec()) {
        while (query.next())
            roles << query.value(0).toString();
    }
    return roles;
}

// The newest login audit row's id, 0 when there is none.
inline int lastLoginAuditId()
{
    return superValue(QStringLiteral("SELECT coalesce(max(auditId), 0) FROM Logins_audit")).toInt();
}

// The login audit rows after the given one, each as "action login ok|failed comment".
inline QStringList loginAuditSince(int auditId)
{
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("superuser")));
    query.prepare(QStringLiteral("SELECT action, loginName, successful, comments FROM Logins_audit "
                                 "WHERE auditId > ? ORDER BY auditId"));
    query.addBindValue(auditId);
    QStringList rows;
    if (query.exec()) {
        while (query.next())
            rows << QStringLiteral("%1 %2 %3 %4")
                        .arg(query.value(0).toString(), query.value(1).toString(),
                             query.value(2).toBool() ? QStringLiteral("ok") : QStringLiteral("failed"),
                             query.value(3).toString())
                        .trimmed();
    }
    return rows;
}

// True when login and password open a connection of their own.
inline bool canOpen(const QString &login, const QString &password)
{
    const QString name = QStringLiteral("account-probe");
    bool open = false;
    {
        QSqlDatabase db = PgTestServer::open(name, login, password);
        open = db.isOpen();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return open;
}

// Ends the server sessions of every open connection of this process but the
// superuser's, as a restore or a server restart does, and waits until the
// server has ended them; false when there was none or they stayed.
inline bool endProgramSessions()
{
    QStringList pids;
    for (const QString &name : QSqlDatabase::connectionNames()) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (name == QLatin1String("superuser") || !db.isOpen())
            continue;
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("SELECT pg_backend_pid()")) && query.next())
            pids << QString::number(query.value(0).toInt());
    }
    const QString set = QLatin1Char('{') + pids.join(QLatin1Char(',')) + QLatin1Char('}');
    if (pids.isEmpty()
        || !superExec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                     "WHERE pid = ANY(?::int[])"),
                      {set}))
        return false;
    return QTest::qWaitFor([&set] {
        return superValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ANY(?::int[])"),
                          {set})
                   .toInt()
            == 0;
    }, 10000);
}

} // namespace AccountTest

#endif // ACCOUNTTESTSUPPORT_H
