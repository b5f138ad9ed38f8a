// Connection, sign-in, sign-out and the login audit trail against the
// throw-away server, as the library's callers use them.

#include "crypto.h"
#include "pgtestserver.h"
#include "postgresqldb.h"
#include "refdigests.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QSemaphore>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <ctime>
#include <memory>

namespace {

// Quotes, a semicolon and a backslash: each must reach the server untouched.
const QString testPassword = QStringLiteral("Tc0nn'pw;--\\x");
const QString defaultSystemPassword = QStringLiteral("Hx9mordaTwelPq4Zan");
// Exact text every operation is expected to leave in lastError when it needs an open connection
// and has none; beforeConnect and canUserLogin compare it verbatim, so any change of wording in
// the library breaks both.
const QString notOpenText =
    QStringLiteral("Database not open. Please check connection to the database server.");
// Expected error for the role altered to NOLOGIN in initTestCase: the library reports that case as
// a locked account rather than passing on the driver's text.
const QString lockedText = QStringLiteral(
    "The user account is locked.\nPlease contact an admin user to unlock the account and try again.");
// The key under which the library once chained login audit rows; a plain
// user holding it must block nobody.
constexpr qint64 formerLoginsAuditLockKey = 0x4b564c41;

QStringList &logMessages()
{
    static QStringList messages;
    return messages;
}

// Set once in initTestCase from qInstallMessageHandler; recordMessage forwards each message to it,
// so output still reaches the usual destination.
QtMessageHandler previousHandler = nullptr;

// Keeps only the message text, not its type or context, then passes everything on unchanged;
// messages logged before initTestCase installs it are not recorded.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    logMessages() << message;
    previousHandler(type, context, message);
}

// INI file beside the test executable; systemPasswordFromConfig only passes if the library reads
// its system password from this same file.
QString configPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/kvcfg.ini");
}

// Removing first means no key from an earlier write survives; QSettings writes the file no later
// than when config is destroyed at the end of this function, so the library can read it once the
// call returns.
void writeSystemPassword(const QString &password)
{
    QFile::remove(configPath());
    QSettings config(configPath(), QSettings::IniFormat);
    config.setValue(QStringLiteral("Database/UseDatabase"), true);
    config.setValue(QStringLiteral("Database/SystemPassword"), password);
}

// Points the library at the test server's system password when it is not the default.
void restoreConfig()
{
    // With no file the library falls back to its own default, which is the intended setting
    // whenever the server uses defaultSystemPassword.
    QFile::remove(configPath());
    if (PgTestServer::systemPassword() != defaultSystemPassword)
        writeSystemPassword(PgTestServer::systemPassword());
}

// One Logins_audit row as loginRows reads it; the -1 and false defaults only show on a row that
// was never filled.
struct LoginRow
{
    int auditId = -1;
    QString loginName;
    QString source;
    QString action;
    QDateTime eventTime;
    bool successful = false;
    int failedAttempts = -1;
    QString comments;
    QString hash;
};

// Another client in mid-sign-in: the internal role inserts a login row on a
// connection of its own and keeps its transaction, and with it the server's
// chain lock, open for holdMs. With blocker, a plain user also holds the lock
// key that the library once used.
class ChainHolder : public QThread
{
public:
    // holdMs bounds how long the transaction stays open after the insert; blocker is a login name,
    // and an empty one means no advisory lock is taken.
    explicit ChainHolder(int holdMs, const QString &blocker = QString())
        : m_holdMs(holdMs), m_blocker(blocker) {}
    // Released once the insert has run, whether or not it succeeded, so the test thread acquires
    // it before signing in and must then check error itself.
    QSemaphore locked;
    // Released by the test to end the hold before its time is up.
    QSemaphore letGo;
    // Accumulates driver texts from both connections; the test reads it only after acquiring
    // locked or after wait() returns.
    QString error;
    // The hash returned by the holder's insert; tests use it as the predecessor their own row must
    // chain to.
    QString hash;

protected:
    // The connections live in an inner scope so every QSqlDatabase handle is destroyed before
    // removeDatabase, which Qt otherwise reports as a connection still in use.
    void run() override
    {
        const QString name = QStringLiteral("tconn-holder");
        const QString blockerName = QStringLiteral("tconn-blocker");
        {
            // Connects as vkdsystemuser with the server's system password, on a connection name of
            // its own so it never shares the test thread's connections.
            QSqlDatabase db = PgTestServer::open(name, QStringLiteral("vkdsystemuser"),
                                                 PgTestServer::systemPassword());
            QSqlDatabase blocker;
            if (!m_blocker.isEmpty()) {
                // The advisory lock is session-level, so it stays held until the blocker
                // connection is closed after the commit.
                blocker = PgTestServer::open(blockerName, m_blocker, testPassword);
                QSqlQuery advisory(blocker);
                // arg() formats the qint64 key in decimal, which pg_advisory_lock accepts as a
                // bigint.
                if (!advisory.exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(formerLoginsAuditLockKey)))
                    error = advisory.lastError().text();
            }
            QSqlQuery query(db);
            // The conditions are evaluated left to right and stop at the first false one: the
            // insert only runs inside an open transaction, and next() is needed to reach the
            // RETURNING value.
            const bool ok = db.transaction()
                && query.exec(QStringLiteral(
                    "INSERT INTO Logins_audit (loginName, source, action, successful) "
                    "VALUES ('tconn_holder', 'test', 'Log-in', true) RETURNING hash"))
                && query.next();
            if (ok)
                hash = query.value(0).toString();
            else
                error += query.lastError().text() + db.lastError().text();
            // Ends the result set while the transaction, and everything it holds, stays open.
            query.finish();
            locked.release();
            // Returns as soon as the test releases letGo or after holdMs. For example,
            // chainWaitsForAnotherSignin passes 700 and never releases, so the row stays
            // uncommitted for about 0.7 s; signinOutlastsAHeldChain passes 120000 and releases as
            // soon as its sign-in returns.
            letGo.tryAcquire(1, m_holdMs);
            // A failed commit replaces any earlier text, because the row then never becomes
            // visible.
            if (ok && !db.commit())
                error = db.lastError().text();
            db.close();
            // Closing the blocker ends its session and, with it, the advisory lock.
            blocker.close();
        }
        QSqlDatabase::removeDatabase(name);
        QSqlDatabase::removeDatabase(blockerName);
    }

private:
    int m_holdMs;
    QString m_blocker;
};

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void beforeConnect();
    void connectAndDisconnect();
    void connectFailureKeepsState();
    void systemPasswordFromConfig();
    void serverZoneFollowsTheServer();
    void signin_data();
    void signin();
    void passwordChangeThenAuthenticate();
    void signout();
    void authenticate();
    void canUserLogin();
    void serverClockAndAlive();
    void hashChain();
    void firstRowOfAnEmptyTrail();
    void chainWaitsForAnotherSignin();
    void signinOutlastsAHeldChain();
    void injectionAtSignin_data();
    void injectionAtSignin();
    void noSecretInLog();

private:
    // The per-run suffix keeps role names apart between runs against the same server; for example,
    // kind "ok" with suffix "k3x9az" gives "tconn_ok_k3x9az".
    QString user(const QString &kind) const { return QStringLiteral("tconn_%1_%2").arg(kind, m_suffix); }
    // A failed QVERIFY2 inside this helper returns only from the helper: the failure is recorded,
    // but the calling test keeps running.
    void superExec(const QString &statement, const QVariantList &values = QVariantList());
    QVariant superValue(const QString &statement, const QVariantList &values = QVariantList());
    int lastAuditId();
    QList<LoginRow> loginRows(int afterAuditId, const QString &where = QString());
    std::unique_ptr<PostgreSQLdb> connected();

    QString m_suffix;
    QSqlDatabase m_super;
};

void TestConnection::superExec(const QString &statement, const QVariantList &values)
{
    // Utility statements (ALTER ROLE) cannot be prepared.
    QSqlQuery query(m_super);
    bool ok;
    // With bind values the statement is prepared, so it must be one the server can prepare, such
    // as the SELECT pg_terminate_backend(?) in serverClockAndAlive.
    if (values.isEmpty()) {
        ok = query.exec(statement);
    } else {
        query.prepare(statement);
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    QVERIFY2(ok, qPrintable(statement + QLatin1Char(' ') + query.lastError().text()));
}

// Always prepares, so only preparable statements fit. On a failed statement or an empty result it
// logs a warning, which recordMessage captures, and returns an invalid QVariant that reads as 0 or
// an empty string.
QVariant TestConnection::superValue(const QString &statement, const QVariantList &values)
{
    QSqlQuery query(m_super);
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next()) {
        qWarning() << statement << query.lastError().text();
        return QVariant();
    }
    return query.value(0);
}

int TestConnection::lastAuditId()
{
    // coalesce turns an empty trail into 0, so loginRows(0) then returns every row.
    return superValue(QStringLiteral("SELECT coalesce(max(auditId), 0) FROM Logins_audit")).toInt();
}

// The where text is spliced into the SQL unchanged, so it must begin with AND; rows come back in
// auditId order, which is the order the chain links them.
QList<LoginRow> TestConnection::loginRows(int afterAuditId, const QString &where)
{
    QList<LoginRow> rows;
    QSqlQuery query(m_super);
    // eventTime is read through a cast to timestamptz, so the QDateTime passed to
    // computeLoginsAuditHash and to the reference digests is whatever that cast yields.
    query.prepare(QStringLiteral(
        "SELECT auditId, loginName, source, action, eventTime::timestamptz, successful, "
        "failedAttempts, comments, hash FROM Logins_audit WHERE auditId > ? %1 ORDER BY auditId")
                      .arg(where));
    query.addBindValue(afterAuditId);
    // On failure the list simply comes back empty, so the calling test fails on its row count.
    if (!query.exec())
        qWarning() << query.lastError().text();
    while (query.next()) {
        LoginRow row;
        row.auditId = query.value(0).toInt();
        row.loginName = query.value(1).toString();
        row.source = query.value(2).toString();
        row.action = query.value(3).toString();
        row.eventTime = query.value(4).toDateTime();
        row.successful = query.value(5).toBool();
        row.failedAttempts = query.value(6).toInt();
        row.comments = query.value(7).toString();
        row.hash = query.value(8).toString();
        rows << row;
    }
    return rows;
}

// Each test builds its own instance; connect opens only the library's system connection, not a
// user connection, and a failure is merely warned about so the test's later checks report it.
std::unique_ptr<PostgreSQLdb> TestConnection::connected()
{
    auto db = std::make_unique<PostgreSQLdb>(QStringLiteral("Korvalin"));
    if (!db->connect(PgTestServer::host(), PgTestServer::port()))
        qWarning() << "connect:" << db->lastError();
    return db;
}

void TestConnection::initTestCase()
{
    QString error;
    // Nothing else can run without the test server, so its load error ends the whole case.
    QVERIFY2(PgTestServer::load(&error), qPrintable(error));
    previousHandler = qInstallMessageHandler(recordMessage);
    restoreConfig();
    // 2176782336 is 36 to the power 6, so the suffix is at most six base-36 characters (0-9, a-z).
    m_suffix = QString::number(QDateTime::currentMSecsSinceEpoch() % 2176782336LL, 36);
    m_super = PgTestServer::openAsSuperuser(QStringLiteral("tconn-super"));
    QVERIFY2(m_super.isOpen(), qPrintable(m_super.lastError().text()));

    // Seven accounts, each with permissions 3 and the same password; the statements below put each
    // into the state its signin_data row expects.
    for (const QString &kind : {QStringLiteral("ok"), QStringLiteral("nologin"), QStringLiteral("norow"),
                                QStringLiteral("temp"), QStringLiteral("yesterday"),
                                QStringLiteral("today"), QStringLiteral("nodate")}) {
        QVERIFY2(PgTestServer::createUser(user(kind), testPassword, 3, &error) > 0, qPrintable(error));
    }
    // The role and its UserAccounts row remain, but the server refuses the login itself.
    superExec(QStringLiteral("ALTER ROLE %1 NOLOGIN").arg(user(QStringLiteral("nologin"))));
    // The role can still log in, but the library no longer finds its account row.
    superExec(QStringLiteral("DELETE FROM UserAccounts WHERE loginName = ?"), {user(QStringLiteral("norow"))});
    superExec(QStringLiteral("UPDATE UserAccounts SET tempPassword = 1 WHERE loginName = ?"),
              {user(QStringLiteral("temp"))});
    // "Today" is the client's date, as the library compares it.
    superExec(QStringLiteral("UPDATE UserAccounts SET passwordExpiredDate = ? WHERE loginName = ?"),
              {QDate::currentDate().addDays(-1), user(QStringLiteral("yesterday"))});
    // An expiry date of today still signs in, while yesterday's does not; a NULL date below counts
    // as needing a change.
    superExec(QStringLiteral("UPDATE UserAccounts SET passwordExpiredDate = ? WHERE loginName = ?"),
              {QDate::currentDate(), user(QStringLiteral("today"))});
    superExec(QStringLiteral("UPDATE UserAccounts SET passwordExpiredDate = NULL WHERE loginName = ?"),
              {user(QStringLiteral("nodate"))});
}

void TestConnection::cleanupTestCase()
{
    // Leaves no config file behind for other test programs in the same directory.
    QFile::remove(configPath());
    m_super.close();
    // m_super must drop its handle before removeDatabase, or Qt reports the connection as still in
    // use.
    m_super = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("tconn-super"));
}

void TestConnection::beforeConnect()
{
    // connect is never called, so neither the system connection nor a user connection exists.
    PostgreSQLdb db(QStringLiteral("Korvalin"));
    // Cleared at this point so the check below sees only messages logged by this test.
    logMessages().clear();
    QVERIFY(!db.serverTimeZone().isValid());
    QCOMPARE(db.lastError(), notOpenText);
    // Besides setting lastError, the library logs a warning when the zone is not known.
    QVERIFY(logMessages().join(QLatin1Char('\n')).contains(QStringLiteral("Server time zone is not available")));

    QVERIFY(!db.currentDateTime().isValid());
    QCOMPARE(db.lastError(), notOpenText);

    // No system connection: no lock test, and the audit row cannot be written.
    QVERIFY(!db.signin(user(QStringLiteral("ok")), testPassword, QString()));
    QCOMPARE(db.lastError(), notOpenText);
}

// connect alone reads the server's zone through the system connection; the test server runs in
// UTC, hence the offset of 0.
void TestConnection::connectAndDisconnect()
{
    auto db = connected();
    QCOMPARE(db->host(), PgTestServer::host());
    QCOMPARE(db->port(), PgTestServer::port());
    QVERIFY(!db->isOpen());
    QVERIFY(db->serverTimeZone().isValid());
    QCOMPARE(db->serverTimeZone().offsetFromUtc(QDateTime::currentDateTime()), 0);

    QVERIFY2(db->signin(user(QStringLiteral("ok")), testPassword, QString()), qPrintable(db->lastError()));
    QVERIFY(db->isOpen());
    QCOMPARE(db->sqlDb().userName(), user(QStringLiteral("ok")));
    // Whoever holds a lock delays the system connection's rows a few seconds at most.
    QSqlQuery lockTimeout(QSqlDatabase::database(QStringLiteral("vkdSystemConnection"), false));
    QVERIFY(lockTimeout.exec(QStringLiteral("SHOW lock_timeout")) && lockTimeout.next());
    QCOMPARE(lockTimeout.value(0).toString(), QStringLiteral("3s"));

    // A reconnect closes the user connection and keeps who is signed in.
    QVERIFY(db->connect(PgTestServer::host(), PgTestServer::port()));
    QVERIFY(!db->isOpen());
    QCOMPARE(db->currentLoginName(), user(QStringLiteral("ok")));
    QCOMPARE(db->currentPermissions(), 3);

    // Unlike signout, disconnect writes no audit row.
    const int before = lastAuditId();
    db->disconnect();
    QVERIFY(!db->isOpen());
    QVERIFY(!QSqlDatabase::database(QStringLiteral("vkdSystemConnection"), false).isOpen());
    QCOMPARE(db->currentLoginName(), QString());
    QCOMPARE(db->currentPassword(), QString());
    QCOMPARE(db->currentPermissions(), 0);
    QCOMPARE(lastAuditId(), before);
}

// A failed connect leaves host, port and the open user connection exactly as they were.
void TestConnection::connectFailureKeepsState()
{
    auto db = connected();
    QVERIFY(db->signin(user(QStringLiteral("ok")), testPassword, QString()));
    // Port 1: reserved, nothing listens there.
    QVERIFY(!db->connect(PgTestServer::host(), 1));
    QVERIFY2(db->lastError().startsWith(QStringLiteral("Unable to establish a database connection.\n")),
             qPrintable(db->lastError()));
    // The fixed prefix must be followed by the driver's own detail.
    QVERIFY(db->lastError().size() > QStringLiteral("Unable to establish a database connection.\n").size());
    QCOMPARE(db->host(), PgTestServer::host());
    QCOMPARE(db->port(), PgTestServer::port());
    QVERIFY(db->isOpen());
    QVERIFY(db->isAlive());
}

// A wrong password in the config file makes connect fail; writing the right one makes the same
// instance succeed; restoreConfig returns later tests to the usual setting.
void TestConnection::systemPasswordFromConfig()
{
    writeSystemPassword(QStringLiteral("not-the-password"));
    PostgreSQLdb db(QStringLiteral("Korvalin"));
    QVERIFY(!db.connect(PgTestServer::host(), PgTestServer::port()));
    QVERIFY2(db.lastError().startsWith(QStringLiteral("Unable to establish a database connection.\n")),
             qPrintable(db.lastError()));

    writeSystemPassword(PgTestServer::systemPassword());
    QVERIFY2(db.connect(PgTestServer::host(), PgTestServer::port()), qPrintable(db.lastError()));
    restoreConfig();
}

void TestConnection::serverZoneFollowsTheServer()
{
    auto db = connected();
    QCOMPARE(db->serverTimeZone().offsetFromUtc(QDateTime::currentDateTime()), 0);
    // The internal role now sees another zone; only a connection to another
    // host or port reads it again.
    superExec(QStringLiteral("ALTER ROLE vkdsystemuser IN DATABASE korvalin SET TimeZone = '+05:30'"));
    QVERIFY(db->connect(PgTestServer::host(), PgTestServer::port()));
    const int sameServer = db->serverTimeZone().offsetFromUtc(QDateTime::currentDateTime());
    const bool otherHost = db->connect(QStringLiteral("localhost"), PgTestServer::port());
    const int otherServer = db->serverTimeZone().offsetFromUtc(QDateTime::currentDateTime());
    // Reset before the comparisons, so a failed QCOMPARE cannot leave the shifted zone for later
    // tests.
    superExec(QStringLiteral("ALTER ROLE vkdsystemuser IN DATABASE korvalin RESET TimeZone"));
    QCOMPARE(sameServer, 0);
    QVERIFY2(otherHost, qPrintable(db->lastError()));
    // extract(timezone) is the offset east of UTC in seconds.
    QCOMPARE(otherServer, -(5 * 3600 + 30 * 60));
}

// auditRow -1 marks cases with no row at all: a required password change keeps the user connection
// open, stores the password and writes no audit row yet; "%1" in an error is replaced by the
// login.
void TestConnection::signin_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("error");      // exact, or "~text" for a part of it
    QTest::addColumn<int>("auditRow");       // -1 none, 0 failed, 1 successful
    QTest::addColumn<bool>("stayOpen");

    QTest::newRow("success") << "ok" << testPassword << true << QString() << 1 << true;
    QTest::newRow("wrong password") << "ok" << "wrong" << false
                                    << "~password authentication failed" << 0 << false;
    QTest::newRow("no login role") << "nologin" << testPassword << false << lockedText << 0 << false;
    QTest::newRow("no Users row") << "norow" << testPassword << false << "Failed to find user %1" << 0
                                  << false;
    // user("unknown") was never created, so the server rejects it just as it rejects a wrong
    // password.
    QTest::newRow("unknown role") << "unknown" << testPassword << false
                                  << "~password authentication failed" << 0 << false;
    QTest::newRow("temporary password") << "temp" << testPassword << false << "passwordChangeRequired"
                                        << -1 << true;
    QTest::newRow("expired yesterday") << "yesterday" << testPassword << false
                                       << "passwordChangeRequired" << -1 << true;
    QTest::newRow("expires today") << "today" << testPassword << true << QString() << 1 << true;
    QTest::newRow("no expiry date") << "nodate" << testPassword << false << "passwordChangeRequired"
                                    << -1 << true;
}

void TestConnection::signin()
{
    QFETCH(QString, kind);
    QFETCH(QString, password);
    QFETCH(bool, result);
    QFETCH(QString, error);
    QFETCH(int, auditRow);
    QFETCH(bool, stayOpen);
    const QString login = user(kind);

    auto db = connected();
    // Someone else was signed in before: a failed attempt must not leave that identity.
    QVERIFY(db->signin(user(QStringLiteral("ok")), testPassword, QString()));
    // Taken after that first sign-in, so its own audit row is not counted below.
    const int before = lastAuditId();
    const QString comment = QStringLiteral("comment of %1").arg(kind);

    QCOMPARE(db->signin(login, password, comment), result);
    // A "~" error must both contain the text and equal the driver's last error exactly, with
    // nothing added by the library.
    if (error.startsWith(QLatin1Char('~')))
        // The driver's text alone.
        QVERIFY2(db->lastError().contains(error.mid(1))
                     && db->lastError() == db->sqlDb().lastError().text(),
                 qPrintable(db->lastError()));
    else if (!result)
        QCOMPARE(db->lastError(), error.contains(QStringLiteral("%1")) ? error.arg(login) : error);
    QCOMPARE(db->isOpen(), stayOpen);
    // A failed attempt leaves no user at all, not the one who was signed in before.
    QCOMPARE(db->currentLoginName(), result ? login : QString());
    QCOMPARE(db->currentPermissions(), result ? 3 : 0);
    // The password is kept only while the connection stays open, which is what the password-change
    // cases need.
    QCOMPARE(db->currentPassword(), stayOpen ? password : QString());
    if (stayOpen)
        QCOMPARE(db->sqlDb().userName(), login);

    const QList<LoginRow> rows = loginRows(before);
    QCOMPARE(rows.size(), auditRow < 0 ? 0 : 1);
    if (auditRow >= 0) {
        QCOMPARE(rows[0].loginName, login);
        QCOMPARE(rows[0].action, QStringLiteral("Log-in"));
        QCOMPARE(rows[0].successful, auditRow == 1);
        QCOMPARE(rows[0].source, QStringLiteral("Korvalin"));
        QCOMPARE(rows[0].comments, comment);
        // Successful rows carry 0 failed attempts; failed rows carry a non-zero count.
        QCOMPARE(rows[0].failedAttempts == 0, auditRow == 1);
    }
}

void TestConnection::passwordChangeThenAuthenticate()
{
    auto db = connected();
    const QString login = user(QStringLiteral("temp"));
    // Sign-in refuses a temporary-password account, but authenticate below accepts the same pair
    // and rejects a wrong one.
    QVERIFY(!db->signin(login, testPassword, QString()));
    QCOMPARE(db->lastError(), QStringLiteral("passwordChangeRequired"));
    QVERIFY(db->authenticate(login, testPassword));
    QCOMPARE(db->lastError(), QString());
    QVERIFY(!db->authenticate(login, QStringLiteral("other")));

    // The set-up script's first administrator is asked for a new password.
    if (superValue(QStringLiteral("SELECT tempPassword FROM UserAccounts WHERE loginName = ?"),
                   {PgTestServer::adminLogin()}).toInt() != 1)
        QSKIP("Another test has changed the first administrator's password already.");
    QVERIFY(!db->signin(PgTestServer::adminLogin(), PgTestServer::adminPassword(), QString()));
    QCOMPARE(db->lastError(), QStringLiteral("passwordChangeRequired"));
    QVERIFY(db->authenticate(PgTestServer::adminLogin(), PgTestServer::adminPassword()));
}

void TestConnection::signout()
{
    auto db = connected();
    const QString login = user(QStringLiteral("ok"));
    QVERIFY(db->signin(login, testPassword, QString()));
    int before = lastAuditId();
    // signout writes a Log-out row with its comment and clears the user's identity along with the
    // connection.
    QVERIFY(db->signout(QStringLiteral("bye")));
    QVERIFY(!db->isOpen());
    QCOMPARE(db->currentLoginName(), QString());
    QCOMPARE(db->currentPassword(), QString());
    QCOMPARE(db->currentPermissions(), 0);
    QList<LoginRow> rows = loginRows(before);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].loginName, login);
    QCOMPARE(rows[0].action, QStringLiteral("Log-out"));
    QVERIFY(rows[0].successful);
    QCOMPARE(rows[0].comments, QStringLiteral("bye"));

    // Nobody signed in: still a row, with an empty name.
    before = lastAuditId();
    // Succeeds even with nobody signed in and still writes a row.
    QVERIFY(db->signout(QString()));
    rows = loginRows(before);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].loginName, QString());
    QCOMPARE(rows[0].action, QStringLiteral("Log-out"));
}

// With no user signed in, authenticate opens a connection just to check the pair and closes it
// again; once signed in, it only accepts the current login and password, compared
// case-sensitively, so even another valid account such as "today" fails, and every failure gives
// one fixed message.
void TestConnection::authenticate()
{
    auto db = connected();
    const QString login = user(QStringLiteral("ok"));
    const int before = lastAuditId();

    // Closed user connection: the pair is tried on the server, and the connection closed again.
    QVERIFY(db->authenticate(login, testPassword));
    QVERIFY(!db->isOpen());
    QVERIFY(!db->authenticate(login, QStringLiteral("wrong")));
    QVERIFY2(db->lastError().contains(QStringLiteral("password authentication failed")),
             qPrintable(db->lastError()));
    QVERIFY(!db->isOpen());

    QVERIFY(db->signin(login, testPassword, QString()));
    const int afterSignin = lastAuditId();
    QVERIFY(db->authenticate(login, testPassword));
    QCOMPARE(db->lastError(), QString());
    const QString failed = QStringLiteral("Authentication failed. Username or password was not found.");
    QVERIFY(!db->authenticate(login.toUpper(), testPassword));
    QCOMPARE(db->lastError(), failed);
    QVERIFY(!db->authenticate(login, QStringLiteral("wrong")));
    QCOMPARE(db->lastError(), failed);
    QVERIFY(!db->authenticate(user(QStringLiteral("today")), testPassword));
    QVERIFY(db->isOpen());
    // Only the sign-in wrote a row.
    QCOMPARE(loginRows(before).size(), 1);
    QCOMPARE(lastAuditId(), afterSignin);
}

// canUserLogin needs an open user connection; an unknown role gives a specific error, and a quoted
// name is handled as a plain name that matches no role.
void TestConnection::canUserLogin()
{
    auto db = connected();
    QVERIFY(db->signin(user(QStringLiteral("ok")), testPassword, QString()));
    QVERIFY(db->canUserLogin(user(QStringLiteral("ok"))));
    QVERIFY(!db->canUserLogin(user(QStringLiteral("nologin"))));
    QVERIFY(!db->canUserLogin(QStringLiteral("no_such_role")));
    QCOMPARE(db->lastError(), QStringLiteral("Failed to get value for pg_roles rolcanlogin.\n"));
    QVERIFY(!db->canUserLogin(QStringLiteral("x' OR '1'='1")));
    // Statements that fail are no lost connection.
    QVERIFY(!db->isConnectionLost());
    db->signout(QString());
    // After signout the check fails for lack of a connection, even for a valid role.
    QVERIFY(!db->canUserLogin(user(QStringLiteral("ok"))));
    QCOMPARE(db->lastError(), notOpenText);
}

void TestConnection::serverClockAndAlive()
{
    auto db = connected();
    QVERIFY(db->signin(user(QStringLiteral("ok")), testPassword, QString()));
    const QDateTime serverNow = db->currentDateTime();
    QVERIFY2(serverNow.isValid(), qPrintable(db->lastError()));
    // Allows a minute of difference between the server's clock and the client's.
    QVERIFY(qAbs(serverNow.secsTo(QDateTime::currentDateTime())) < 60);
    QVERIFY(db->isAlive());

    // The server ends the session: the next look notices and says so; the
    // listener hears of it once, whatever fails after, until a new connect.
    int told = 0;
    db->setConnectionLostListener([&told] { ++told; });
    // Reads the backend pid of the user connection so the superuser can end exactly that session.
    QSqlQuery pid(db->sqlDb());
    QVERIFY(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
    superExec(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid.value(0)});
    QVERIFY(!db->isAlive());
    QCOMPARE(db->lastError(), Korvalindb::connectionLostText());
    QVERIFY(db->isConnectionLost());
    QVERIFY(!db->currentDateTime().isValid());
    // A later failing call adds its own text in front of the lost-connection message, which stays
    // at the end.
    QVERIFY(db->getFirstName(user(QStringLiteral("ok"))).isEmpty());
    QVERIFY2(db->lastError().endsWith(Korvalindb::connectionLostText()), qPrintable(db->lastError()));
    // The listener has been called once, although several calls failed after the loss.
    QCOMPARE(told, 1);
    // A fresh connect clears the lost state.
    QVERIFY(db->connect(PgTestServer::host(), PgTestServer::port()));
    QVERIFY(!db->isConnectionLost());
}

void TestConnection::hashChain()
{
    auto db = connected();
    const QString login = user(QStringLiteral("ok"));
    const int before = lastAuditId();
    QVERIFY(db->signin(login, testPassword, QStringLiteral("one")));
    QVERIFY(!db->signin(login, QStringLiteral("wrong"), QStringLiteral("two")));
    QVERIFY(db->signout(QStringLiteral("three")));

    // before - 1 also returns the last row written before this test, the predecessor of the first
    // new one. With before = 40, rows 40 to 43 come back: 41 "one", 42 the failed "two", 43
    // "three"; this relies on no other writer adding rows in between.
    const QList<LoginRow> rows = loginRows(before - 1);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[1].comments, QStringLiteral("one"));
    QCOMPARE(rows[3].comments, QStringLiteral("three"));
    // Each row's hash is recomputable from the row and its predecessor's hash alone.
    for (int i = 1; i < rows.size(); ++i) {
        // The hash depends on the server's zone, so the client's zone (set in main) must not enter
        // it.
        QCOMPARE(rows[i].hash,
                 Crypto::computeLoginsAuditHash(rows[i].loginName, rows[i].action, rows[i].eventTime,
                                                db->serverTimeZone(), rows[i - 1].hash));
    }
    // The stored time is the server's instant, to the millisecond.
    QVERIFY(qAbs(rows[3].eventTime.msecsTo(QDateTime::currentDateTime())) < 60000);
}

// The first row's previous hash is an empty string (not a null one, which
// serialises differently); the expected digests come from the reference
// script, not from the library.
void TestConnection::firstRowOfAnEmptyTrail()
{
    // Audit rows cannot be deleted: the superuser lifts that for one statement.
    QVERIFY(m_super.transaction());
    // Trigger, deletion and re-enabling run in a single transaction, so all three take effect
    // together on commit.
    superExec(QStringLiteral("ALTER TABLE Logins_audit DISABLE TRIGGER logins_audit_readonly"));
    superExec(QStringLiteral("DELETE FROM Logins_audit"));
    superExec(QStringLiteral("ALTER TABLE Logins_audit ENABLE TRIGGER logins_audit_readonly"));
    QVERIFY2(m_super.commit(), qPrintable(m_super.lastError().text()));
    QCOMPARE(superValue(QStringLiteral("SELECT count(*) FROM Logins_audit")).toInt(), 0);

    auto db = connected();
    QVERIFY(db->signin(user(QStringLiteral("ok")), testPassword, QStringLiteral("first")));
    QVERIFY(db->signout(QStringLiteral("second")));
    // The trail was empty, so everything after id 0 is just these two rows.
    const QList<LoginRow> rows = loginRows(0);
    QCOMPARE(rows.size(), 2);

    // Each case gives the reference script the row's fields, the server's offset at that row's own
    // instant, and its predecessor's hash.
    QJsonArray cases;
    for (int i = 0; i < rows.size(); ++i) {
        // QStringLiteral("") instead of QString() keeps the empty previous hash an empty string in
        // the JSON.
        const QJsonObject fields{ { "loginName", rows[i].loginName }, { "action", rows[i].action },
                                  { "previousHash", i == 0 ? QStringLiteral("") : rows[i - 1].hash },
                                  { "eventTime", rows[i].eventTime.toMSecsSinceEpoch() } };
        cases.append(QJsonObject{ { "kind", "login" },
                                  { "zone", db->serverTimeZone().offsetFromUtc(rows[i].eventTime) },
                                  { "fields", fields } });
    }
    QString error;
    // An empty list means the reference script failed, and error then says why.
    const QStringList expected = referenceDigests(cases, &error);
    QVERIFY2(!expected.isEmpty(), qPrintable(error));
    QCOMPARE(rows[0].hash, expected[0]);
    QCOMPARE(rows[1].hash, expected[1]);
}

void TestConnection::chainWaitsForAnotherSignin()
{
    auto db = connected();
    // The blocker is the "ok" user holding the former key, so a sign-in that still waited on that
    // key would stall behind it.
    ChainHolder holder(700, user(QStringLiteral("ok")));
    holder.start();
    // From here the holder's row sits uncommitted for about 700 ms, below the 3 s lock_timeout, so
    // the sign-in waits for it and then succeeds.
    holder.locked.acquire();
    QVERIFY2(holder.error.isEmpty(), qPrintable(holder.error));
    // Blocks until the holder commits its row, then chains to it.
    QVERIFY(db->signin(user(QStringLiteral("ok")), testPassword, QStringLiteral("after holder")));
    QVERIFY(holder.wait(10000));
    QVERIFY2(holder.error.isEmpty(), qPrintable(holder.error));

    // holder.hash is spliced into the SQL; the filter leaves just the holder's row and this test's
    // row, and auditId order puts this test's row last.
    const QList<LoginRow> rows = loginRows(0, QStringLiteral("AND (hash = '%1' OR comments = 'after holder')")
                                                  .arg(holder.hash));
    QCOMPARE(rows.size(), 2);
    const LoginRow &mine = rows.last();
    QCOMPARE(mine.comments, QStringLiteral("after holder"));
    QCOMPARE(mine.hash, Crypto::computeLoginsAuditHash(mine.loginName, mine.action, mine.eventTime,
                                                       db->serverTimeZone(), holder.hash));
}

// A chain held longer than the few seconds a sign-in waits costs the row, not
// the sign-in.
void TestConnection::signinOutlastsAHeldChain()
{
    auto db = connected();
    // Held until the sign-in is back, however long the machine takes: a
    // sign-in that waited for the chain would find it free and store its row.
    ChainHolder holder(120000);
    holder.start();
    holder.locked.acquire();
    QVERIFY2(holder.error.isEmpty(), qPrintable(holder.error));
    const bool signedIn = db->signin(user(QStringLiteral("ok")), testPassword, QStringLiteral("while held"));
    // Released straight away so the holder commits and its thread ends long before wait() gives
    // up.
    holder.letGo.release();
    QVERIFY(signedIn);
    QVERIFY2(db->lastError().startsWith(QStringLiteral("Failed to execute SQL to insert a login record.\n")),
             qPrintable(db->lastError()));
    QCOMPARE(db->currentLoginName(), user(QStringLiteral("ok")));
    QVERIFY(holder.wait(10000));
    // The sign-in succeeded, but its row was never stored.
    QVERIFY(loginRows(0, QStringLiteral("AND comments = 'while held'")).isEmpty());
}

void TestConnection::injectionAtSignin_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    // Each row mixes quotes, semicolons, comment markers or key=value text; none of these logins
    // exists as a role, so each sign-in must fail without changing anything.
    QTest::newRow("quote") << "x' OR '1'='1" << "' OR ''='";
    QTest::newRow("statement") << "tconn'; DROP TABLE Documents; --" << testPassword;
    QTest::newRow("delete") << "a'); DELETE FROM UserAccounts; --" << "x';DELETE FROM Methods;--";
    QTest::newRow("conninfo") << "kvadmin' password='x" << "y' user='postgres";
    QTest::newRow("backslash") << "a\\'b;\"c" << testPassword;
}

void TestConnection::injectionAtSignin()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    // One string of seven row counts joined by "/" (such as "5/12/0/3/2/1/20"), so a change to any
    // one of these tables changes the string.
    const QString counts = QStringLiteral(
        "SELECT (SELECT count(*) FROM UserAccounts) || '/' || (SELECT count(*) FROM Users_audit) || '/' || "
        "(SELECT count(*) FROM Documents) || '/' || (SELECT count(*) FROM Methods) || '/' || "
        "(SELECT count(*) FROM SigningReasons) || '/' || (SELECT count(*) FROM SystemConfig) || '/' || "
        "(SELECT count(*) FROM pg_roles)");
    const QString tablesBefore = superValue(counts).toString();
    // An empty string would mean superValue failed, and the comparison below would prove nothing.
    QVERIFY(!tablesBefore.isEmpty());
    auto db = connected();
    const int before = lastAuditId();

    QVERIFY(!db->signin(login, password, QString()));
    QVERIFY(!db->lastError().isEmpty());
    QVERIFY(!db->isOpen());
    QCOMPARE(db->currentLoginName(), QString());
    QCOMPARE(superValue(counts).toString(), tablesBefore);
    const QList<LoginRow> rows = loginRows(before);
    // A failed attempt still writes exactly one failed row, holding the login exactly as given.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].loginName, login);
    QVERIFY(!rows[0].successful);
}

void TestConnection::noSecretInLog()
{
    // Every message the library wrote during the run, failures included.
    const QString all = logMessages().join(QLatin1Char('\n'));
    // An empty log would mean the handler captured nothing, and the check below would pass for no
    // reason.
    QVERIFY(!all.isEmpty());
    // "Tc0nn" is the start of testPassword, so a shortened or partly masked password in a message
    // is caught as well.
    for (const QString &secret : {testPassword, QStringLiteral("Tc0nn"), PgTestServer::systemPassword(),
                                  defaultSystemPassword, QStringLiteral("not-the-password")}) {
        QVERIFY2(!all.contains(secret), qPrintable(secret));
    }
}

int main(int argc, char *argv[])
{
    // The client's zone differs from the server's (UTC) and has daylight saving time.
    qputenv("TZ", "America/New_York");
    tzset();
    QCoreApplication app(argc, argv);
    TestConnection test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_connection.moc"
