#ifndef RESTORESCRIPTTESTSUPPORT_H
#define RESTORESCRIPTTESTSUPPORT_H

// The tools of the restore script's test: the script run as the tool runs
// it, a server that never answers, a way to the server on which a connection
// goes silent, the processes of a run, probes of the server's state as the
// superuser, and the locks that keep the script's statements waiting where a
// test wants to stop or kill it.

#include "maintenancetestsupport.h"
#include "pgtestserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace RestoreScriptTest {

// The restore script run as the tool runs it: /bin/sh with an argument list,
// the password in PGPASSWORD only, in a process group of its own.
class ScriptRun : public QProcess
{
public:
    void run(const QString& folder, const QString& password = PgTestServer::superPassword(),
             const QString& host = PgTestServer::host(), int port = PgTestServer::port())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), password);
        for (auto variable = extraEnvironment.cbegin(); variable != extraEnvironment.cend(); ++variable)
            environment.insert(variable.key(), variable.value());
        setProcessEnvironment(environment);
        start(QStringLiteral("/bin/sh"), {scripts + QStringLiteral("/irestore.sh"), folder, host,
                                          QString::number(port), PgTestServer::superuser()});
    }

    // Where the script is run from, and what its environment holds besides
    // the test's own.
    QString scripts = QStringLiteral(KORVALIN_SCRIPTS_DIR);
    QMap<QString, QString> extraEnvironment;

    void signalGroup(int signal) { ::kill(-pid_t(processId()), signal); }

    // Waits for a line that starts with prefix; false when the script ended
    // without one.
    bool waitForLine(const QString& prefix)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            readLines();
            for (const QString& line : qAsConst(lines)) {
                if (line.startsWith(prefix))
                    return true;
            }
            if (state() == QProcess::NotRunning || timer.elapsed() > 120000)
                return false;
            waitForReadyRead(100);
        }
    }

    bool finish()
    {
        const bool ended = state() == QProcess::NotRunning || waitForFinished(180000);
        readLines();
        return ended;
    }

    QString output() const { return lines.join(QLatin1Char('\n')) + QStringLiteral("\n--- stderr:\n") + errors; }

    QStringList lines;
    QString errors;

protected:
    void setupChildProcess() override { ::setpgid(0, 0); }

private:
    void readLines()
    {
        pending += readAllStandardOutput();
        errors += QString::fromUtf8(readAllStandardError());
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            lines << QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
        }
    }

    QByteArray pending;
};

// A socket listening on a free port of the loopback address; -1 when none
// could be made. *port is the port, 0 then.
inline int listenOnLoopback(int* port)
{
    *port = 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 16) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        *port = ntohs(address.sin_port);
        return fd;
    }
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// A server that accepts connections and never answers.
class SilentServer
{
public:
    SilentServer() { socketFd = listenOnLoopback(&listening); }
    ~SilentServer()
    {
        for (int client : qAsConst(clients))
            ::close(client);
        if (socketFd >= 0)
            ::close(socketFd);
    }
    int port() const { return listening; }

    // Takes the next connection that a client made; false when none comes.
    bool accepted()
    {
        return QTest::qWaitFor(
            [&] {
                const int client = ::accept4(socketFd, nullptr, nullptr, SOCK_NONBLOCK);
                if (client >= 0)
                    clients << client;
                return client >= 0;
            },
            60000);
    }

private:
    int socketFd = -1;
    int listening = 0;
    QList<int> clients;
};

// A way to the test server: every connection made to it is passed on to the
// server, until the test makes one silent. That one stays open at both ends,
// and their systems still acknowledge what is sent, but nothing more passes
// either way: a server, or a path to it, that stops answering.
class SilencingProxy
{
public:
    SilencingProxy()
    {
        listener = listenOnLoopback(&listening);
        if (listener < 0)
            return;
        worker = QThread::create([this] { forward(); });
        worker->start();
    }
    ~SilencingProxy()
    {
        stopping = true;
        if (worker) {
            worker->wait();
            delete worker;
        }
        for (const Link& link : links) {
            ::close(link.client);
            ::close(link.server);
        }
        if (listener >= 0)
            ::close(listener);
    }
    int port() const { return listening; }

    // The connection that reaches the server from the given port (the
    // server's pg_stat_activity.client_port) goes silent; on return nothing
    // more passes on it.
    void silence(int serverSidePort)
    {
        const quint64 seen = rounds;
        silenced = serverSidePort;
        // A round that began before may still pass something; the one after
        // it began with the connection left out.
        while (rounds < seen + 2)
            QThread::msleep(10);
    }

private:
    struct Link
    {
        int client;
        int server;
        int serverSidePort;
    };

    static int connectToServer(int* localPort)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(PgTestServer::port()));
        ::inet_pton(AF_INET, PgTestServer::host().toLatin1().constData(), &address.sin_addr);
        socklen_t length = sizeof address;
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
        *localPort = ntohs(address.sin_port);
        return fd;
    }

    // Passes what one end sent to the other; false when that end closed.
    static bool pass(int from, int to)
    {
        char buffer[65536];
        const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
        for (ssize_t sent = 0; got > 0 && sent < got;) {
            const ssize_t now = ::send(to, buffer + sent, size_t(got - sent), MSG_NOSIGNAL);
            if (now <= 0)
                return false;
            sent += now;
        }
        return got > 0;
    }

    void forward()
    {
        while (!stopping) {
            ++rounds;
            std::vector<pollfd> watched {{listener, POLLIN, 0}};
            for (const Link& link : links) {
                if (link.serverSidePort != silenced) {
                    watched.push_back({link.client, POLLIN, 0});
                    watched.push_back({link.server, POLLIN, 0});
                }
            }
            if (::poll(watched.data(), watched.size(), 100) <= 0)
                continue;
            if (watched[0].revents & POLLIN) {
                const int client = ::accept(listener, nullptr, nullptr);
                int serverSidePort = 0;
                const int server = client >= 0 ? connectToServer(&serverSidePort) : -1;
                if (server >= 0)
                    links.append({client, server, serverSidePort});
                else if (client >= 0)
                    ::close(client);
            }
            for (size_t i = 1; i < watched.size(); ++i) {
                if (!watched[i].revents)
                    continue;
                for (int l = 0; l < links.size(); ++l) {
                    const Link link = links.at(l);
                    if (link.client != watched[i].fd && link.server != watched[i].fd)
                        continue;
                    const bool fromClient = link.client == watched[i].fd;
                    if (!pass(watched[i].fd, fromClient ? link.server : link.client)) {
                        ::close(link.client);
                        ::close(link.server);
                        links.removeAt(l);
                    }
                    break;
                }
            }
        }
    }

    int listener = -1;
    int listening = 0;
    QThread* worker = nullptr;
    std::atomic<bool> stopping {false};
    std::atomic<int> silenced {-1};
    std::atomic<quint64> rounds {0};
    // The worker's own until it has ended.
    QList<Link> links;
};

// A process of a run, by id and start time, so that a later process that got
// the same id does not count.
struct RunProcess
{
    pid_t pid;
    QByteArray start;

    static QByteArray startOf(pid_t pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return QByteArray();
        const QByteArray text = stat.readAll();
        // After the command's closing parenthesis: state, then the 22nd field.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return fields.value(0) == "Z" ? QByteArray() : fields.value(19);
    }
    bool alive() const { return !start.isEmpty() && startOf(pid) == start; }
};

inline QList<RunProcess> runProcesses(pid_t script)
{
    QList<pid_t> pids = MaintenanceTest::descendants(script);
    pids << script;
    QList<RunProcess> found;
    for (pid_t pid : qAsConst(pids))
        found.append({pid, RunProcess::startOf(pid)});
    return found;
}

// None of the processes is left, within the bound.
inline bool processesEnd(const QList<RunProcess>& processes, int bound = 60000)
{
    return QTest::qWaitFor(
        [&] { return std::none_of(processes.begin(), processes.end(), [](const RunProcess& p) { return p.alive(); }); },
        bound);
}

// A connection of its own to a database of the server as the superuser, by
// default to the maintenance database.
inline QSqlDatabase serverConnection(const QString& name, const QString& database = QStringLiteral("postgres"))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(PgTestServer::host());
    db.setPort(PgTestServer::port());
    db.setDatabaseName(database);
    db.setUserName(PgTestServer::superuser());
    db.setPassword(PgTestServer::superPassword());
    db.open();
    return db;
}

// True when login and password open the given database of the server.
inline bool opensDatabase(const QString& login, const QString& password, const QString& database)
{
    const QString name = QStringLiteral("database-probe");
    bool open;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(PgTestServer::host());
        db.setPort(PgTestServer::port());
        db.setDatabaseName(database);
        db.setUserName(login);
        db.setPassword(password);
        open = db.open();
    }
    QSqlDatabase::removeDatabase(name);
    return open;
}

// Runs one statement on the maintenance database; its first value, if any,
// goes to *value, the error when it fails.
inline bool onServer(const QString& statement, QString* value = nullptr)
{
    const QString name = QStringLiteral("server-probe");
    bool ok;
    {
        QSqlDatabase db = serverConnection(name);
        QSqlQuery query(db);
        ok = query.exec(statement);
        if (value)
            *value = !ok ? QStringLiteral("(failed: %1)").arg(query.lastError().text())
                         : query.next() ? query.value(0).toString() : QString();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The server as the restore leaves it: the databases of the restore's names
// with whether they take connections, korvalin's properties and rights, and
// the roles that the tests change.
inline QString serverState()
{
    QString state;
    onServer(QStringLiteral(
        "SELECT (SELECT string_agg(datname || ':' || datallowconn, ' ' ORDER BY datname) FROM pg_database "
        "        WHERE datname LIKE 'korvalin%') || ' | ' || "
        "       (SELECT pg_encoding_to_char(encoding) || ' ' || array_to_string(s.setconfig, ',') "
        "          || ' public=' || EXISTS (SELECT 1 FROM aclexplode(d.datacl) a WHERE a.grantee = 0) "
        "          || ' dbrole=' || has_database_privilege('dbrole', d.oid, 'CONNECT') "
        "          || ' isystemrole=' || has_database_privilege('isystemrole', d.oid, 'CONNECT') "
        "          || ' comment=' || coalesce(shobj_description(d.oid, 'pg_database'), '') "
        "        FROM pg_database d LEFT JOIN pg_db_role_setting s ON s.setdatabase = d.oid AND s.setrole = 0 "
        "        WHERE d.datname = 'korvalin') || ' | roles ' || "
        "       (SELECT string_agg(rolname || CASE WHEN rolsuper THEN '(super)' ELSE '' END, ',' ORDER BY rolname) "
        "        FROM pg_roles WHERE rolname NOT LIKE 'pg\\_%')"),
             &state);
    return state;
}

// Holds the database's row of the server's catalogue in a transaction of its
// own: the statement of the restore that renames or opens that database waits
// for it, once it has ended the sessions that lock the database itself.
inline bool hold(const QString& database, const QString& statement = QStringLiteral("ALTER DATABASE %1 CONNECTION LIMIT -1"))
{
    QSqlDatabase db = serverConnection(QStringLiteral("hold ") + database);
    return db.isOpen() && db.transaction() && QSqlQuery(db).exec(statement.arg(database));
}

// A lock on the database itself, as a comment in a transaction of the
// superuser's own: a change of the comment waits for it.
inline bool lockComment(const QString& database)
{
    return hold(database, QStringLiteral("COMMENT ON DATABASE %1 IS 'held'"));
}

inline void release(const QString& database)
{
    const QString name = QStringLiteral("hold ") + database;
    QSqlDatabase::database(name).rollback();
    QSqlDatabase::removeDatabase(name);
}

// A lock on the database itself in a transaction of the given login's own,
// taken from the maintenance database as any login can. The session's server
// process id is backend.
class DatabaseLock
{
public:
    DatabaseLock(const QString& database, const QString& login, const QString& password,
                 const QString& statement = QStringLiteral("ALTER ROLE CURRENT_USER IN DATABASE %1 SET work_mem = '2MB'"))
        : name(QStringLiteral("lock %1 %2").arg(login, database))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(PgTestServer::host());
        db.setPort(PgTestServer::port());
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setUserName(login);
        db.setPassword(password);
        db.setConnectOptions(QStringLiteral("application_name='korvalin test lock'"));
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT pg_backend_pid()")) && query.next()) {
            backend = query.value(0).toInt();
            taken = db.transaction() && QSqlQuery(db).exec(statement.arg(database));
        }
    }
    ~DatabaseLock()
    {
        QSqlDatabase::database(name, false).rollback();
        QSqlDatabase::removeDatabase(name);
    }

    int backend = 0;
    bool taken = false;

private:
    QString name;
};

// The server's catalogue of databases locked against every change in a
// transaction of the superuser's own: a rename or drop waits for it before it
// locks the database itself.
class CatalogueLock
{
public:
    CatalogueLock() : db(serverConnection(QStringLiteral("catalogue lock")))
    {
        taken = db.isOpen() && db.transaction() && QSqlQuery(db).exec(QStringLiteral("LOCK TABLE pg_database IN SHARE MODE"));
    }
    ~CatalogueLock() { release(); }
    void release()
    {
        if (db.isOpen())
            db.rollback();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("catalogue lock"));
    }

    bool taken = false;

private:
    QSqlDatabase db;
};

// True once the server process backend waits for the session blocker.
inline bool blockedBy(int backend, int blocker)
{
    return QTest::qWaitFor(
        [&] {
            QString blocked;
            onServer(QStringLiteral("SELECT %2 = ANY (pg_blocking_pids(%1))").arg(backend).arg(blocker), &blocked);
            return blocked == QLatin1String("true");
        },
        60000);
}

// The server process of the script's session that waits on a lock in the
// statement that begins so; 0 when none does within the bound.
inline int waitingIn(qint64 script, const QString& statement)
{
    QString backend;
    const bool waits = QTest::qWaitFor(
        [&] {
            onServer(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = 'korvalin restore %1' "
                                    "AND wait_event_type = 'Lock' AND starts_with(query, '%2')")
                         .arg(script)
                         .arg(statement),
                     &backend);
            return !backend.isEmpty();
        },
        120000);
    return waits ? backend.toInt() : 0;
}

inline bool sessionEnds(int backend)
{
    return QTest::qWaitFor(
        [&] {
            QString count;
            onServer(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(backend), &count);
            return count == QLatin1String("0");
        },
        60000);
}

// The port from which the session that holds a restore's lock reaches the
// server; 0 when there is none.
inline int lockSessionPort()
{
    QString port;
    onServer(QStringLiteral("SELECT client_port FROM pg_stat_activity WHERE application_name = 'korvalin restore lock'"),
             &port);
    return port.toInt();
}

// The session that holds a restore's lock has ended: the next restore may
// take it.
inline bool lockSessionEnds()
{
    return QTest::qWaitFor(
        [&] {
            QString count;
            onServer(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'korvalin restore lock'"),
                     &count);
            return count == QLatin1String("0");
        },
        60000);
}

// A role that may create databases, as a lab's other software may have.
const char Creator[] = "restorecreator";
const char CreatorPassword[] = "Creator-pw-1";

// Runs one statement on the maintenance database as that role.
inline bool asCreator(const QString& statement, QString* error)
{
    const QString name = QStringLiteral("creator-probe");
    bool ok;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(PgTestServer::host());
        db.setPort(PgTestServer::port());
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setUserName(QLatin1String(Creator));
        db.setPassword(QLatin1String(CreatorPassword));
        QSqlQuery query(db);
        ok = db.open() && query.exec(statement);
        *error = db.lastError().text() + QLatin1Char(' ') + query.lastError().text();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The restore's swap, in a session of its own under the script; 0 while
// there is none.
inline pid_t swapProcess(pid_t script)
{
    for (pid_t pid : MaintenanceTest::descendants(script)) {
        QFile arguments(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (arguments.open(QIODevice::ReadOnly) && arguments.readAll().split('\0').contains("--swap"))
            return pid;
    }
    return 0;
}

// A lock taken on a thread of its own by a statement that waits for the
// swap's transaction: the server's catalogue of databases, which the swap
// holds open for change until it commits. It is then held until the object
// goes, and keeps the swap's next drop waiting.
class LaterHold
{
public:
    LaterHold()
    {
        thread = QThread::create([this] {
            const QString name = QStringLiteral("later hold");
            {
                QSqlDatabase db = serverConnection(name);
                if (db.isOpen() && db.transaction())
                    QSqlQuery(db).exec(QStringLiteral("LOCK TABLE pg_database IN SHARE MODE"));
                go.acquire();
                db.rollback();
            }
            QSqlDatabase::removeDatabase(name);
        });
        thread->start();
    }
    ~LaterHold()
    {
        go.release();
        thread->wait();
        delete thread;
    }

private:
    QThread* thread;
    QSemaphore go;
};

// The holds and locks that keep the swap at its n-th statement, taken and let
// go in turn: each is taken where the statement before it waits. The first
// two are inside its transaction; the third, the mark's removal, comes after
// the old database was dropped.
inline QStringList swapHolds(int statement)
{
    const QStringList chain = {
        QStringLiteral("hold korvalin"), QStringLiteral("wait ALTER DATABASE korvalin RENAME TO korvalin_before_restore"),
        QStringLiteral("hold korvalin_restoring"), QStringLiteral("free korvalin"),
        QStringLiteral("wait ALTER DATABASE korvalin_restoring RENAME TO korvalin"),
        QStringLiteral("later catalogue"), QStringLiteral("later wait"), QStringLiteral("free korvalin_restoring"),
        QStringLiteral("wait DROP DATABASE IF EXISTS korvalin_before_restore"), QStringLiteral("lock korvalin"),
        QStringLiteral("free catalogue"), QStringLiteral("wait COMMENT ON DATABASE korvalin IS NULL")};
    const int ends[] = {2, 5, 12};
    return chain.mid(0, ends[statement - 1]);
}

} // namespace RestoreScriptTest

#endif // RESTORESCRIPTTESTSUPPORT_H
