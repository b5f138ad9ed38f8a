#ifndef SERVERDEFENCESTESTSUPPORT_H
#define SERVERDEFENCESTESTSUPPORT_H

// Shared by the tests of the server's defences, a session at a time and
// sessions racing each other: one login for each kind of user, a measurement
// stored and locked through the library, plain connections of one login each,
// and sessions on threads of their own.

#include "audittestsupport.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

namespace DefenceTest {

const QString password = QStringLiteral("Def'pw;--\\x");
// One login for each kind of user, by its permission bits.
const QList<QPair<QString, int>> users = {
    { QStringLiteral("tdef_none"), 0 },       { QStringLiteral("tdef_view"), 1 },
    { QStringLiteral("tdef_operate"), 2 },    { QStringLiteral("tdef_sign"), 4 },
    { QStringLiteral("tdef_audit"), 16 },     { QStringLiteral("tdef_admin"), 48 },
    { QStringLiteral("tdef_backup"), 64 },    { QStringLiteral("tdef_victim"), 5 },
    { QStringLiteral("tdef_thief"), 2 },      { QStringLiteral("tdef_stamped"), 0 },
    { QStringLiteral("tdef_calibrate"), 8 },
};
const QString systemLogin = QStringLiteral("vkdsystemuser");

inline QStringList superLines(const QString &statement)
{
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("superuser")));
    QStringList lines;
    if (!query.exec(statement))
        lines << query.lastError().text();
    while (query.next())
        lines << query.value(0).toString();
    return lines;
}

// A statement with whichever of its placeholders it has filled: %1 a user,
// %2 another text (a password verifier, a time), %3 a third.
inline QString filled(QString statement, const QString &user, const QString &second,
                      const QString &third = QString())
{
    return statement.replace(QLatin1String("%1"), user)
        .replace(QLatin1String("%2"), second)
        .replace(QLatin1String("%3"), third);
}

inline int backendPid(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    return query.exec(QStringLiteral("SELECT pg_backend_pid()")) && query.next()
        ? query.value(0).toInt()
        : -1;
}

// Whether, within a generous while, the count (of one bound pid) run on the
// superuser's connection of that name comes to be above 0.
inline bool comesToCount(const QString &count, int pid, const QString &connection)
{
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.prepare(count);
    for (int i = 0; i < 1200; ++i) {
        query.addBindValue(pid);
        if (query.exec() && query.next() && query.value(0).toInt() > 0)
            return true;
        query.finish();
        QThread::msleep(50);
    }
    return false;
}

// Whether a session comes to wait for a lock that the session of pid holds.
inline bool blockedBy(int pid, const QString &connection = QStringLiteral("superuser"))
{
    return comesToCount(QStringLiteral("SELECT count(*) FROM pg_stat_activity "
                                       "WHERE ? = ANY(pg_blocking_pids(pid))"),
                        pid, connection);
}

// Whether the session of pid comes to wait for a lock that any other holds.
inline bool waitsForALock(int pid, const QString &connection = QStringLiteral("superuser"))
{
    return comesToCount(QStringLiteral("SELECT cardinality(pg_blocking_pids(?))"), pid, connection);
}

// A session of its own in a thread of its own (a connection belongs to the
// thread that opens it): it signs in and begins a transaction at the given
// isolation level, which takes its snapshot at once, then runs one statement
// when told to, commits when that ran and rolls back when not.
class ThreadSession
{
public:
    ThreadSession(const QString &login, const QString &isolation)
    {
        m_thread = QThread::create([this, login, isolation]() {
            // Two sessions of one login may run side by side.
            const QString name = QStringLiteral("tdef-thread-%1-%2")
                                     .arg(login)
                                     .arg(quintptr(this));
            {
                QSqlDatabase db = PgTestServer::open(name, login, password);
                QSqlQuery query(db);
                if (!db.isOpen() || !db.transaction()
                    || !query.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL ") + isolation)
                    || !query.exec(QStringLiteral("SELECT pg_backend_pid()")) || !query.next())
                    m_error = QStringLiteral("set-up failed: ") + db.lastError().text()
                        + query.lastError().text();
                else
                    m_pid = query.value(0).toInt();
                m_opened.release();
                m_go.acquire();
                if (m_error.isEmpty() && !query.exec(m_statement))
                    m_error = query.lastError().text();
                query.finish();
                if (!m_error.isEmpty())
                    db.rollback();
                else if (!db.commit())
                    m_error = db.lastError().text();
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        m_thread->start();
        m_opened.acquire();
    }
    ~ThreadSession()
    {
        if (!m_told)
            m_go.release();
        m_thread->wait();
        delete m_thread;
    }
    int pid() const { return m_pid; }
    void run(const QString &statement)
    {
        m_statement = statement;
        m_told = true;
        m_go.release();
    }
    bool isFinished() const { return m_thread->isFinished(); }
    // Waits for the statement's end; empty when it ran and committed.
    QString outcome()
    {
        return m_thread->wait(120000) ? m_error : QStringLiteral("still running");
    }

private:
    QThread *m_thread = nullptr;
    QSemaphore m_opened;
    QSemaphore m_go;
    QString m_statement;
    QString m_error;
    int m_pid = 0;
    bool m_told = false;
};

// What both test programs set up and use: the server, the users, a
// measurement stored through the library as tdef_operate and locked, and a
// plain connection of each login that a test names.
class Fixture
{
protected:
    // False with the reason when any step failed.
    bool setUpFixture(QString *error)
    {
        AccountTest::captureLog();
        if (!DocumentTest::setUpServer(error))
            return false;
        for (const auto &user : users) {
            if (DocumentTest::createUser(user.first, password, user.second, error) <= 0)
                return false;
        }
        DocRecord record;
        record.fileName = m_dir.filePath(QStringLiteral("stored.klv"));
        record.acquiredBy = userId(QStringLiteral("tdef_operate"));
        if (!DocumentTest::signIn(m_db, QStringLiteral("tdef_operate"), password)
            || !DocumentTest::writeFile(record.fileName, DocumentTest::allByteValues(4))
            || !m_db.addDocument(record)) {
            *error = QStringLiteral("storing a measurement failed: ") + m_db.lastError();
            return false;
        }
        m_docId = record.docId;
        m_contentId = record.contentId;
        if (!AccountTest::superExec(QStringLiteral("UPDATE Documents SET locked = 1 WHERE docId = ?"),
                                    { m_docId })) {
            *error = QStringLiteral("locking the measurement failed");
            return false;
        }
        return true;
    }

    void cleanUpFixture()
    {
        m_db.signout(QString());
        m_db.disconnect();
        for (const QString &name : qAsConst(m_connections)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        QSqlDatabase::database(QStringLiteral("superuser")).close();
        QSqlDatabase::removeDatabase(QStringLiteral("superuser"));
    }

    QSqlDatabase connectionOf(const QString &login)
    {
        const QString name = QStringLiteral("tdef-") + login;
        if (!m_connections.contains(name)) {
            m_connections << name;
            const QString secret = login == systemLogin ? PgTestServer::systemPassword() : password;
            QSqlDatabase db = PgTestServer::open(name, login, secret);
            if (!db.isOpen())
                qWarning("%s: %s", qPrintable(login), qPrintable(db.lastError().text()));
        }
        return QSqlDatabase::database(name, false);
    }

    // Runs statements as login in a transaction that is rolled back; true
    // when the last ran, with its first value in *value. Every earlier one
    // must run.
    bool run(const QString &login, const QStringList &statements, QString *error,
             QVariant *value = nullptr)
    {
        QSqlDatabase db = connectionOf(login);
        if (!db.transaction()) {
            *error = db.lastError().text();
            return false;
        }
        bool ok = true;
        {
            QSqlQuery query(db);
            for (int i = 0; ok && i < statements.size(); ++i) {
                ok = query.exec(statements.at(i));
                if (!ok)
                    *error = (i + 1 < statements.size() ? QStringLiteral("set-up failed: ")
                                                        : QString())
                        + query.lastError().text();
            }
            if (ok && value && query.next())
                *value = query.value(0);
        }
        db.rollback();
        return ok;
    }

    static int userId(const QString &login)
    {
        return AccountTest::superValue(
                   QStringLiteral("SELECT userId FROM UserAccounts WHERE loginName = ?"), { login })
            .toInt();
    }

    QStringList m_connections;
    PostgreSQLdb m_db{ QStringLiteral("Korvalin") };
    QTemporaryDir m_dir;
    int m_docId = -1;
    uint m_contentId = 0;
};

} // namespace DefenceTest

#endif // SERVERDEFENCESTESTSUPPORT_H
