#ifndef DOCUMENTTESTSUPPORT_H
#define DOCUMENTTESTSUPPORT_H

// Shared by the tests of documents, raw data, methods and signatures: users
// signed in through the library, and tables of a user's own where a test needs
// to know every row while other tests write to the same server.

#include "accounttestsupport.h"
#include "filetestsupport.h"
#include "pgtestserver.h"
#include "postgresqldb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace DocumentTest {

// Opens the superuser connection that AccountTest's helpers use and points
// the library at the test server's system password.
inline bool setUpServer(QString *error)
{
    if (!PgTestServer::load(error))
        return false;
    AccountTest::configureSystemPassword();
    QSqlDatabase db = PgTestServer::openAsSuperuser(QStringLiteral("superuser"));
    if (!db.isOpen()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

// Removes what an earlier run against the same server left of login (its
// schema, its rights, its role and its user row), so that a test program
// starts alike on a fresh server and on a used one.
inline bool dropLeftovers(const QString &login, QString *error)
{
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("superuser")));
    query.prepare(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"));
    query.addBindValue(login);
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    QStringList statements;
    if (query.next()) {
        statements << QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(login)
                   << QStringLiteral("DROP OWNED BY %1").arg(login)
                   << QStringLiteral("DROP ROLE %1").arg(login);
    }
    for (const QString &statement : qAsConst(statements)) {
        if (!query.exec(statement)) {
            *error = statement + QStringLiteral(": ") + query.lastError().text();
            return false;
        }
    }
    query.prepare(QStringLiteral("DELETE FROM UserAccounts WHERE loginName = ?"));
    query.addBindValue(login);
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    return true;
}

// A new user as PgTestServer::createUser makes it, after whatever an earlier
// run left under the same login.
inline int createUser(const QString &login, const QString &password, int permissions,
                      QString *error)
{
    return dropLeftovers(login, error) ? PgTestServer::createUser(login, password, permissions, error)
                                       : -1;
}

// Gives login empty copies of tables in a schema of its own name, which its
// sessions search first: the library then works on rows that only this test writes.
inline bool isolateTables(const QString &login, const QStringList &tables, QString *error)
{
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("superuser")));
    QStringList statements{
        QStringLiteral("CREATE SCHEMA %1").arg(login),
        QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %1").arg(login),
        QStringLiteral("ALTER ROLE %1 SET search_path = %1, public").arg(login),
    };
    for (const QString &table : tables) {
        statements << QStringLiteral("CREATE TABLE %1.%2 (LIKE public.%2 INCLUDING ALL)")
                          .arg(login, table)
                   << QStringLiteral("GRANT SELECT, INSERT, UPDATE ON %1.%2 TO %1")
                          .arg(login, table);
    }
    for (const QString &statement : qAsConst(statements)) {
        if (!query.exec(statement)) {
            *error = statement + QStringLiteral(": ") + query.lastError().text();
            return false;
        }
    }
    return true;
}

inline bool signIn(PostgreSQLdb &db, const QString &login, const QString &password)
{
    return db.connect(PgTestServer::host(), PgTestServer::port())
        && db.signin(login, password, QStringLiteral("test"));
}

inline QString firstLine(const QString &text)
{
    return text.section(QLatin1Char('\n'), 0, 0);
}

using FileTest::readFile;
using FileTest::writeFile;

// Every byte value once, then again for repeat rounds.
inline QByteArray allByteValues(int rounds = 1)
{
    QByteArray bytes;
    for (int round = 0; round < rounds; ++round) {
        for (int value = 0; value < 256; ++value)
            bytes.append(char(value));
    }
    return bytes;
}

} // namespace DocumentTest

#endif // DOCUMENTTESTSUPPORT_H
