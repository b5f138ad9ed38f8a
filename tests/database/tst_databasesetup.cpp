// The database set-up script as the server sees it: what it creates, the audit
// twins its triggers write, the rights of each role and the hidden signature keys.

#include "pgtestserver.h"

#include <QDate>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QtTest>

namespace {

// Holds a quote, a semicolon, a comment marker, spaces and a backslash. Creating each login with
// it and signing in with it both pass text that needs quoting.
const QString testPassword = QStringLiteral("Pw'd;-- \\x");

// Each test login of this file, by name, with its permission bits.
const QList<QPair<QString, int>> testUsers = {
    {QStringLiteral("tsetup_none"), 0},
    {QStringLiteral("tsetup_view"), 1},
    {QStringLiteral("tsetup_operate"), 2},
    {QStringLiteral("tsetup_sign"), 4},
    {QStringLiteral("tsetup_calibrate"), 8},
    {QStringLiteral("tsetup_audit"), 16},
    {QStringLiteral("tsetup_admin"), 32},
    {QStringLiteral("tsetup_backup"), 64},
    {QStringLiteral("tsetup_all"), 127},
};

} // namespace

class TestDatabaseSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void createsTheDatabase();
    void refusesASecondRun();
    void auditTwinRows_data();
    void auditTwinRows();
    void auditRowsNameTheSessionUser();
    void auditTablesAreReadOnly_data();
    void auditTablesAreReadOnly();
    void failedAttemptsCountSinceLastSuccess();
    void rights_data();
    void rights();
    void signatureKeysAreHidden();
    void usersViewKeepsTheLibraryStatements();
    void concurrentUserUpdatesKeepEachOther();
    void renewPasswordExpiredDate();

private:
    // Opens one connection per login on first use and caches its Qt connection name, "tst-" plus
    // the login. PgTestServer supplies the passwords of the superuser, the internal system login
    // and the first administrator; every test login uses testPassword. A failed open only warns,
    // and the name is still cached, so later calls return the same closed connection and the
    // test's own checks fail.
    QSqlDatabase connectionOf(const QString& login);
    QVariant scalar(const QString& login, const QString& statement);
    bool run(const QString& login, const QString& statement, QString* error = nullptr);

    // Maps each login to its Qt connection name. cleanupTestCase closes and removes every one of
    // them.
    QHash<QString, QString> m_connections;
    // docId of the document created in initTestCase. The rights and audit data rows refer to it,
    // so it must be set before those data functions run.
    int m_docId = -1;
};

QSqlDatabase TestDatabaseSetup::connectionOf(const QString& login)
{
    if (!m_connections.contains(login)) {
        const QString name = QStringLiteral("tst-") + login;
        QString password = testPassword;
        if (login == QLatin1String("postgres"))
            password = PgTestServer::superPassword();
        else if (login == QLatin1String("vkdsystemuser"))
            password = PgTestServer::systemPassword();
        else if (login == PgTestServer::adminLogin())
            password = PgTestServer::adminPassword();
        QSqlDatabase db = PgTestServer::open(name, login, password);
        if (!db.isOpen())
            qWarning("%s: %s", qPrintable(login), qPrintable(db.lastError().text()));
        m_connections.insert(login, name);
    }
    // false returns the connection as it is, without trying to open it again.
    return QSqlDatabase::database(m_connections.value(login), false);
}

// Returns column 0 of the first row. An error or an empty result gives a null QVariant and a
// warning, so a caller comparing against a value fails on its own check. The statement runs in
// autocommit, so writes made here stay on the server.
QVariant TestDatabaseSetup::scalar(const QString& login, const QString& statement)
{
    QSqlQuery query(connectionOf(login));
    if (!query.exec(statement) || !query.next()) {
        qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        return QVariant();
    }
    return query.value(0);
}

// Runs a statement inside a transaction that is rolled back, so that the
// rights checks leave nothing behind.
bool TestDatabaseSetup::run(const QString& login, const QString& statement, QString* error)
{
    QSqlDatabase db = connectionOf(login);
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    const bool ok = query.exec(statement);
    if (!ok && error)
        *error = query.lastError().text();
    query.finish();
    db.rollback();
    return ok;
}

void TestDatabaseSetup::initTestCase()
{
    QString error;
    // load must succeed before any connection is made. Its error text becomes the failure message.
    QVERIFY2(PgTestServer::load(&error), qPrintable(error));
    QVERIFY2(connectionOf(QStringLiteral("postgres")).isOpen(), "superuser connection");
    // Creates each test login with its permission bits. createUser returns a positive value on
    // success.
    for (const auto& user : testUsers) {
        QVERIFY2(PgTestServer::createUser(user.first, testPassword, user.second, &error) > 0,
                 qPrintable(error));
    }
    // A committed document owned by no test. The rights rows try to lock, delete and sign it.
    m_docId = scalar(QStringLiteral("postgres"),
                     QStringLiteral("INSERT INTO Documents (batch, chemical, fileName) "
                                    "VALUES ('tsetup', 'rights', 'x.klv') RETURNING docId")).toInt();
    QVERIFY(m_docId > 0);
}

void TestDatabaseSetup::cleanupTestCase()
{
    // The names are copied and the hash cleared first. Each handle from database() is a temporary
    // that is gone before removeDatabase, which would otherwise warn that the connection is still
    // in use.
    const QStringList names = m_connections.values();
    m_connections.clear();
    for (const QString& name : names) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

void TestDatabaseSetup::createsTheDatabase()
{
    const QString su = QStringLiteral("postgres");
    // The names are lower case because information_schema holds unquoted identifiers folded that
    // way. Views such as vdocuments are listed there too.
    const QStringList tables = {
        "users", "documents", "methods", "calibrations", "signeddocuments", "signingreasons",
        "systemconfig", "logins_audit", "maintenance_audit", "auditcomments", "users_audit",
        "calibrations_audit", "methods_audit", "documents_audit", "signeddocuments_audit",
        "signingreasons_audit", "systemconfig_audit", "vdocuments", "vsigneddocuments"};
    for (const QString& table : tables) {
        QVERIFY2(scalar(su, QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                           "WHERE table_schema = 'public' AND table_name = '%1'")
                                .arg(table)).toInt() == 1,
                 qPrintable(table));
    }

    // Seeds: the policy row, a first reason with bit 1, the first administrator.
    QVERIFY(scalar(su, QStringLiteral("SELECT schemaRevision FROM SystemConfig "
                                      "ORDER BY systemCfgId DESC LIMIT 1")).toInt() >= 2);
    // The lowest reason value is 1, the first bit.
    QCOMPARE(scalar(su, QStringLiteral("SELECT min(iValue) FROM SigningReasons")).toInt(), 1);
    QSqlQuery admin(connectionOf(su));
    // One row joins the stored account with its server role. It expects tempPassword 1, so a new
    // password is due; all seven permission bits (1 + 2 + … + 64 = 127); a 32-character key; no
    // CREATEROLE, but the right to log in.
    QVERIFY(admin.exec(QStringLiteral("SELECT u.tempPassword, u.permissions, length(u.signatureKey), "
                                      "r.rolcreaterole, r.rolcanlogin FROM UserAccounts u "
                                      "JOIN pg_roles r ON r.rolname = u.loginName "
                                      "WHERE u.loginName = '%1'").arg(PgTestServer::adminLogin())));
    QVERIFY(admin.next());
    QCOMPARE(admin.value(0).toInt(), 1);
    QCOMPARE(admin.value(1).toInt(), 127);
    QCOMPARE(admin.value(2).toInt(), 32);
    // No user holds CREATEROLE, the first administrator neither.
    QVERIFY(!admin.value(3).toBool());
    QVERIFY(admin.value(4).toBool());
    // The first administrator belongs to eight roles, as getMemberRoles lists them.
    QCOMPARE(scalar(su, QStringLiteral("SELECT count(*) FROM getMemberRoles('%1')")
                            .arg(PgTestServer::adminLogin())).toInt(), 8);

    // The first administrator signs in with the given password.
    const QString adminLogin = PgTestServer::adminLogin();
    QVERIFY2(connectionOf(adminLogin).isOpen(), "first administrator");
    // current_user equals the login, so no role switch happens at sign-in.
    QCOMPARE(scalar(adminLogin, QStringLiteral("SELECT current_user")).toString(), adminLogin);

    // Every session runs in UTC, whatever the client's zone.
    const QString user = QStringLiteral("tsetup_none");
    // Both the setting and the offset of now() show UTC, checked from a login with no permission
    // bits.
    QCOMPARE(scalar(user, QStringLiteral("SHOW TimeZone")).toString(), QStringLiteral("UTC"));
    QCOMPARE(scalar(user, QStringLiteral("SELECT extract(timezone FROM now())")).toInt(), 0);

    // The probes of the internal role's table rights, as the programs ask them.
    const QString system = QStringLiteral("vkdsystemuser");
    // Both grants exist, so the count is 2.
    QCOMPARE(scalar(system, QStringLiteral(
        "SELECT COUNT(*) FROM information_schema.role_table_grants WHERE (grantee = 'isystemrole')  "
        "AND ((table_name = 'documents_audit' and privilege_type = 'SELECT')    "
        "OR (table_name = 'auditcomments' AND privilege_type = 'INSERT'))")).toInt(), 2);
    QCOMPARE(scalar(system, QStringLiteral(
        "SELECT COUNT(*) FROM information_schema.role_table_grants WHERE (grantee = 'isystemrole')  "
        "AND (table_name = 'calibrations_audit' and privilege_type = 'SELECT')")).toInt(), 1);
    // The internal role can read rolcanlogin of a test login through pg_roles.
    QCOMPARE(scalar(system, QStringLiteral(
        "SELECT rolcanlogin FROM pg_roles WHERE rolname = 'tsetup_none'")).toBool(), true);
}

void TestDatabaseSetup::refusesASecondRun()
{
    // QFINDTESTDATA gives an empty string when the script cannot be found.
    const QString script = QFINDTESTDATA("../../database/korvalin-setup.sql");
    QVERIFY(!script.isEmpty());
    // Kept as text and compared unchanged after the run.
    const QString before = scalar(QStringLiteral("postgres"),
                                  QStringLiteral("SELECT count(*) FROM Users_audit")).toString();
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), PgTestServer::superPassword());
    psql.setProcessEnvironment(env);
    // -X skips any psqlrc. ON_ERROR_STOP makes psql stop at the first error and exit with code 3.
    // adminLogin names a new first administrator that must never come into being.
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-X"), QStringLiteral("-h"), PgTestServer::host(),
                QStringLiteral("-p"), QString::number(PgTestServer::port()),
                QStringLiteral("-U"), PgTestServer::superuser(), QStringLiteral("-d"),
                QStringLiteral("postgres"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-v"), QStringLiteral("adminLogin=tsetup_second"),
                QStringLiteral("-f"), script});
    QVERIFY(psql.waitForFinished(60000));
    QCOMPARE(psql.exitCode(), 3);
    // The script's refusal reaches standard error with the words "exists already".
    QVERIFY(QString::fromUtf8(psql.readAllStandardError()).contains(QStringLiteral("exists already")));
    // Nothing was created or audited: there is no tsetup_second role and the Users_audit count is
    // the same.
    QCOMPARE(scalar(QStringLiteral("postgres"),
                    QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = 'tsetup_second'")).toInt(), 0);
    QCOMPARE(scalar(QStringLiteral("postgres"),
                    QStringLiteral("SELECT count(*) FROM Users_audit")).toString(), before);
}

// One row per audited table and kind of change. modifyFlag is the flag the Modify row must carry,
// 0 or 100001 depending on the row. Create rows always expect 0 and Delete rows 100001.
void TestDatabaseSetup::auditTwinRows_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<QString>("insert");      // returns the key
    QTest::addColumn<QString>("update");      // %1 = key
    QTest::addColumn<QString>("changedColumn");
    QTest::addColumn<QString>("changedValue");
    QTest::addColumn<QString>("otherColumn"); // unchanged, NULL on the modify row
    QTest::addColumn<QString>("otherValue");  // as the create row stores it
    QTest::addColumn<int>("modifyFlag");

    // For leftPlotImg the Create row's expected text is a 32-digit hex string, not the bytea
    // written.
    QTest::newRow("document lock")
        << "Documents" << "docId"
        << "INSERT INTO Documents (batch, chemical, fileName, leftPlotImg) "
           "VALUES ('b1', 'c1', 'f.klv', '\\x0102'::bytea) RETURNING docId"
        << "UPDATE Documents SET locked = 1 WHERE docId = %1"
        << "locked" << "1" << "leftPlotImg" << "0cb988d042a7f28dd5fe2b55b3f5ac7a" << 0;
    QTest::newRow("document notes")
        << "Documents" << "docId"
        << "INSERT INTO Documents (batch, chemical, fileName) VALUES ('b2', 'c2', 'f.klv') RETURNING docId"
        << "UPDATE Documents SET notes = 'changed' WHERE docId = %1"
        << "notes" << "changed" << "batch" << "b2" << 100001;
    QTest::newRow("method active")
        << "Methods" << "methodId"
        << "INSERT INTO Methods (methodName, heatingRate) VALUES ('tsetup m', 1.5) RETURNING methodId"
        << "UPDATE Methods SET active = 0 WHERE methodId = %1"
        << "active" << "0" << "methodName" << "tsetup m" << 0;
    QTest::newRow("method rate")
        << "Methods" << "methodId"
        << "INSERT INTO Methods (methodName, heatingRate) VALUES ('tsetup n', 1.5) RETURNING methodId"
        << "UPDATE Methods SET heatingRate = 2 WHERE methodId = %1"
        << "heatingRate" << "2" << "methodName" << "tsetup n" << 100001;
    QTest::newRow("calibration")
        << "Calibrations" << "calibrationId"
        << "INSERT INTO Calibrations (deviceSerial, deviceName) VALUES (991, 'K1') RETURNING calibrationId"
        << "UPDATE Calibrations SET deviceName = 'K2' WHERE calibrationId = %1"
        << "deviceName" << "K2" << "deviceSerial" << "991" << 100001;
    // Uses m_docId, so it depends on initTestCase having run first, which QTest does before any
    // data function.
    QTest::newRow("signature")
        << "SignedDocuments" << "signedDocId"
        << QString("INSERT INTO SignedDocuments (docId, signingReason, comments) "
                   "VALUES (%1, 'Approved', 'ok') RETURNING signedDocId").arg(m_docId)
        << "UPDATE SignedDocuments SET comments = 'later' WHERE signedDocId = %1"
        << "comments" << "later" << "signingReason" << "Approved" << 100001;
    QTest::newRow("signing reason")
        << "SigningReasons" << "reasonId"
        << "INSERT INTO SigningReasons (name, iValue, iOrder) VALUES ('tsetup r', 1024, 5) RETURNING reasonId"
        << "UPDATE SigningReasons SET iOrder = 6 WHERE reasonId = %1"
        << "iOrder" << "6" << "name" << "tsetup r" << 0;
    // The expected changed value is a 32-digit hex text in place of 'def'. signatureKeysAreHidden
    // shows that the twin keeps the MD5 hex of a key.
    QTest::newRow("user key")
        << "Users" << "userId"
        << "INSERT INTO Users (loginName, firstName, signatureKey) "
           "VALUES ('tsetup_twin', 'Twin', 'abc') RETURNING userId"
        << "UPDATE Users SET signatureKey = 'def' WHERE userId = %1"
        << "signatureKey" << "4ed9407630eb1000c0f6b63842defa7d" << "firstName" << "Twin" << 0;
    QTest::newRow("system configuration")
        << "SystemConfig" << "systemCfgId"
        << "INSERT INTO SystemConfig (schemaRevision, pwdStrength, companyLogo) "
           "VALUES (2, 1, '\\x00ff'::bytea) RETURNING systemCfgId"
        << "UPDATE SystemConfig SET pwdStrength = 3 WHERE systemCfgId = %1"
        << "pwdStrength" << "3" << "schemaRevision" << "2" << 0;
}

// Runs the row's insert, update and delete inside one transaction as superuser. It then reads the
// twin rows for that key in auditId order and checks each by its action.
void TestDatabaseSetup::auditTwinRows()
{
    QFETCH(QString, table);
    QFETCH(QString, keyColumn);
    QFETCH(QString, insert);
    QFETCH(QString, update);
    QFETCH(QString, changedColumn);
    QFETCH(QString, changedValue);
    QFETCH(QString, otherColumn);
    QFETCH(QString, otherValue);
    QFETCH(int, modifyFlag);

    // Inside a transaction that is rolled back: other tests share the server.
    const QString su = QStringLiteral("postgres");
    QSqlDatabase db = connectionOf(su);
    QVERIFY(db.transaction());
    QSqlQuery change(db);
    // The users' twin rows are written at commit, which never comes here.
    QVERIFY(change.exec(QStringLiteral("SET CONSTRAINTS ALL IMMEDIATE")));
    QVERIFY2(change.exec(insert) && change.next(), qPrintable(change.lastError().text()));
    // RETURNING gives the new key, which fills %1 in the update and the delete.
    const int key = change.value(0).toInt();
    QVERIFY(key > 0);
    QVERIFY2(change.exec(update.arg(key)), qPrintable(change.lastError().text()));
    // The delete gives the third twin row. Table and key column come from the data row.
    QVERIFY2(change.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(table, keyColumn).arg(key)),
             qPrintable(change.lastError().text()));

    QSqlQuery rows(db);
    // ::text lets every column compare as a string whatever its type. eventTime is read as
    // timestamptz so that it converts to an instant.
    QVERIFY(rows.exec(QStringLiteral("SELECT action, flag, %1::text, %2::text, %3, modifierLogin, "
                                     "eventTime::timestamptz FROM %4_audit WHERE %3 = %5 ORDER BY auditId")
                          .arg(changedColumn, otherColumn, keyColumn, table).arg(key)));
    QStringList actions;
    while (rows.next()) {
        const QString action = rows.value(0).toString();
        actions << action;
        QCOMPARE(rows.value(4).toInt(), key); // the key is always there
        QCOMPARE(rows.value(5).toString(), su);
        // eventTime must lie within ten minutes either way of the client's UTC clock.
        QVERIFY(qAbs(rows.value(6).toDateTime().secsTo(QDateTime::currentDateTimeUtc())) < 600);
        // A Create row has flag 0 and holds the other column as inserted.
        if (action == QLatin1String("Create")) {
            QCOMPARE(rows.value(1).toInt(), 0);
            QCOMPARE(rows.value(3).toString(), otherValue);
        } else if (action == QLatin1String("Modify")) {
            QCOMPARE(rows.value(1).toInt(), modifyFlag);
            QCOMPARE(rows.value(2).toString(), changedValue);
            QVERIFY2(rows.value(3).isNull(), "an unchanged column is NULL on a modify row");
        } else {
            QCOMPARE(rows.value(1).toInt(), 100001);
            QCOMPARE(rows.value(2).toString(), changedValue);
            QCOMPARE(rows.value(3).toString(), otherValue);
        }
    }
    rows.finish();
    change.finish();
    // Undoes the rows and their twins, leaving the shared server as it was.
    QVERIFY(db.rollback());
    // Exactly three rows, in this order.
    QCOMPARE(actions, QStringList({"Create", "Modify", "Delete"}));
}

void TestDatabaseSetup::auditRowsNameTheSessionUser()
{
    const QString login = QStringLiteral("tsetup_operate");
    // The insert commits under tsetup_operate. Its twin row names that login as modifier, and
    // active takes its default of 1.
    const int methodId = scalar(login, QStringLiteral(
        "INSERT INTO Methods (methodName, onsetThreshold) VALUES ('tsetup own', 10) "
        "RETURNING methodId")).toInt();
    QVERIFY(methodId > 0);
    QSqlQuery row(connectionOf(QStringLiteral("postgres")));
    QVERIFY(row.exec(QStringLiteral("SELECT modifierLogin, action, onsetThreshold FROM Methods_audit "
                                    "WHERE methodId = %1").arg(methodId)));
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toString(), login);
    QCOMPARE(row.value(1).toString(), QStringLiteral("Create"));
    QCOMPARE(row.value(2).toInt(), 10);
    QCOMPARE(scalar(QStringLiteral("postgres"), QStringLiteral(
        "SELECT active FROM Methods WHERE methodId = %1").arg(methodId)).toInt(), 1);
}

// Each audit table with a text column to update. AuditComments has no action column, so comments
// is used.
void TestDatabaseSetup::auditTablesAreReadOnly_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    for (const char* table : {"Users_audit", "Calibrations_audit", "Methods_audit", "Documents_audit",
                              "SignedDocuments_audit", "SigningReasons_audit", "SystemConfig_audit",
                              "Logins_audit", "Maintenance_audit"}) {
        QTest::newRow(table) << QString::fromLatin1(table) << QStringLiteral("action");
    }
    QTest::newRow("AuditComments") << QStringLiteral("AuditComments") << QStringLiteral("comments");
}

void TestDatabaseSetup::auditTablesAreReadOnly()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    // Not even the superuser may rewrite the trail; a reader has no right to.
    for (const QString& login : {QStringLiteral("postgres"), QStringLiteral("tsetup_all")}) {
        for (const QString& statement : {QStringLiteral("UPDATE %1 SET %2 = 'x'"),
                                         QStringLiteral("DELETE FROM %1"),
                                         QStringLiteral("TRUNCATE %1")}) {
            QString error;
            // The UPDATE needs both table and column; the other statements need only the table.
            const QString sql = statement.contains(QLatin1String("%2")) ? statement.arg(table, column)
                                                                        : statement.arg(table);
            QVERIFY2(!run(login, sql, &error), qPrintable(login + ": " + sql));
            QVERIFY2(error.contains(login == QLatin1String("postgres") ? QStringLiteral("cannot be changed")
                                                                       : QStringLiteral("permission denied")),
                     qPrintable(error));
        }
    }
}

void TestDatabaseSetup::failedAttemptsCountSinceLastSuccess()
{
    const QString system = QStringLiteral("vkdsystemuser");
    // Every insert passes 42, and that value never comes back, so failedAttempts is set by the
    // server.
    const QString insert = QStringLiteral(
        "INSERT INTO Logins_audit (loginName, source, action, successful, failedAttempts) "
        "VALUES ('%1', 'Korvalin', '%2', %3, 42) RETURNING failedAttempts");
    struct Step { const char* login; const char* action; bool ok; int expected; };
    // Two failures of tsetup_fa give 1 and 2, and another login starts its own count at 1. A
    // successful Log-out gets 0 but does not reset the count, so "TSetup_FA" goes on at 3 despite
    // the case change. A successful Log-in gets 0 and resets, and the next failure is 1 again.
    const Step steps[] = {
        {"tsetup_fa", "Log-in", false, 1},
        {"tsetup_fa", "Log-in", false, 2},
        {"tsetup_other", "Log-in", false, 1},
        {"tsetup_fa", "Log-out", true, 0},
        {"TSetup_FA", "Log-in", false, 3},
        {"tsetup_fa", "Log-in", true, 0},
        {"tsetup_fa", "Log-in", false, 1},
    };
    for (const Step& step : steps) {
        QCOMPARE(scalar(system, insert.arg(QLatin1String(step.login), QLatin1String(step.action),
                                           step.ok ? QStringLiteral("true") : QStringLiteral("false")))
                     .toInt(),
                 step.expected);
    }
}

// Each row names a login, a statement and whether that login may run it. run rolls every statement
// back.
void TestDatabaseSetup::rights_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("allowed");

    const QString doc = QString::number(m_docId);
    auto add = [](const char* name, const char* login, const QString& statement, bool allowed) {
        QTest::newRow(name) << QString::fromLatin1(login) << statement << allowed;
    };
    add("none reads users", "tsetup_none", "SELECT * FROM Users", true);
    add("none reads config", "tsetup_none", "SELECT * FROM SystemConfig", true);
    add("none reads calibrations", "tsetup_none", "SELECT * FROM Calibrations ORDER BY calibrationId DESC LIMIT 1", true);
    // Even a login with no permission bits may switch to dbRole.
    add("none switches to dbrole", "tsetup_none", "SET ROLE dbRole", true);
    add("none reads documents", "tsetup_none", "SELECT * FROM Documents", false);
    add("none inserts a method", "tsetup_none", "INSERT INTO Methods (methodName) VALUES ('x') RETURNING methodId", false);
    // The stored accounts table is closed to this login, while the Users view above is open.
    add("none reads the key table", "tsetup_none", "SELECT * FROM UserAccounts", false);

    add("view reads documents", "tsetup_view", "SELECT acquiredTime::timestamptz, * FROM Documents", true);
    add("view reads vDocuments", "tsetup_view", "SELECT * FROM vDocuments", true);
    add("view reads vSignedDocuments", "tsetup_view", "SELECT * FROM vSignedDocuments", true);
    add("view switches to dbrole", "tsetup_view", "SET ROLE dbRole", true);
    add("view inserts a document", "tsetup_view", "INSERT INTO Documents (fileName) VALUES ('x') RETURNING docId", false);
    add("view reads the audit", "tsetup_view", "SELECT * FROM Documents_audit", false);

    add("operate inserts a document", "tsetup_operate", "INSERT INTO Documents (fileName, acquiredBy) VALUES ('x', (SELECT userId FROM Users WHERE loginName = 'tsetup_operate')) RETURNING docId", true);
    add("operate inserts a method", "tsetup_operate", "INSERT INTO Methods (methodName) VALUES ('x') RETURNING methodId", true);
    // operate may insert documents but may not lock one or read vDocuments.
    add("operate locks a document", "tsetup_operate", "UPDATE Documents SET locked = 1 WHERE docId = " + doc, false);
    add("operate reads vDocuments", "tsetup_operate", "SELECT * FROM vDocuments", false);

    add("sign inserts a signature", "tsetup_sign", "INSERT INTO SignedDocuments (docId, signerId, signingTime, signingReason) VALUES (" + doc + ", (SELECT userId FROM Users WHERE loginName = 'tsetup_sign'), localtimestamp, 'Approved')", true);
    add("sign deletes a signature", "tsetup_sign", "DELETE FROM SignedDocuments", false);
    add("sign inserts a document", "tsetup_sign", "INSERT INTO Documents (fileName) VALUES ('x') RETURNING docId", false);

    add("calibrate inserts", "tsetup_calibrate", "INSERT INTO Calibrations (deviceSerial, calibratedBy) VALUES (5, (SELECT userId FROM Users WHERE loginName = 'tsetup_calibrate')) RETURNING calibrationId", true);
    add("calibrate updates", "tsetup_calibrate", "UPDATE Calibrations SET deviceName = 'x'", false);

    add("audit reads users audit", "tsetup_audit", "SELECT eventTime::timestamptz, * FROM Users_audit", true);
    add("audit reads logins", "tsetup_audit", "SELECT * FROM Logins_audit", true);
    add("audit comments", "tsetup_audit", "INSERT INTO AuditComments (auditTable, auditId, commentedBy, comments) VALUES ('Users_audit', 1, 'tsetup_audit', 'x') RETURNING commentId", true);
    add("audit comments with names", "tsetup_audit", "SELECT a.comments, u.firstName FROM AuditComments a LEFT JOIN Users u ON a.commentedBy = u.loginName", true);
    add("audit writes logins", "tsetup_audit", "INSERT INTO Logins_audit (loginName) VALUES ('x')", false);
    add("audit reads documents", "tsetup_audit", "SELECT * FROM Documents", false);

    add("admin inserts a user", "tsetup_admin", "INSERT INTO Users (loginName) VALUES ('tsetup_new') RETURNING userId", true);
    add("admin updates a user", "tsetup_admin", "UPDATE Users SET notes = 'x' WHERE loginName = 'tsetup_none'", true);
    // iValue is twice the largest so far: 1024 gives 2048.
    add("admin adds a reason", "tsetup_admin", "INSERT INTO SigningReasons (name, active, iOrder, iValue) SELECT 'tsetup q', 1, 2, max(iValue) << 1 from SigningReasons", true);
    add("admin updates a reason", "tsetup_admin", "UPDATE SigningReasons SET active = 1, iOrder = 1 WHERE name = 'Approved'", true);
    add("admin updates the config", "tsetup_admin", "UPDATE SystemConfig SET pwdStrength = 2 WHERE systemCfgId = 1", true);
    add("admin creates a role", "tsetup_admin", "SELECT createUserRole('tsetup_made')", true);
    add("admin writes maintenance", "tsetup_admin", "INSERT INTO Maintenance_audit (loginName, action, flag) VALUES ('tsetup_admin', 'Backup-Start', 0) RETURNING auditId", true);
    add("admin deletes a user", "tsetup_admin", "DELETE FROM Users WHERE loginName = 'tsetup_none'", false);
    add("admin reads the audit", "tsetup_admin", "SELECT * FROM Users_audit", false);
    // An administrator may not renew a password, while the internal system login may.
    add("admin renews a password", "tsetup_admin", "SELECT renewPasswordExpiredDate('tsetup_none')", false);

    add("backup writes maintenance", "tsetup_backup", "INSERT INTO Maintenance_audit (loginName, action, flag) VALUES ('tsetup_backup', 'Backup-Start', 0) RETURNING auditId", true);
    add("backup reads maintenance", "tsetup_backup", "SELECT * FROM Maintenance_audit", false);

    // Holding every bit still allows no deletion of a document or a reason.
    add("all deletes a document", "tsetup_all", "DELETE FROM Documents WHERE docId = " + doc, false);
    add("all deletes a reason", "tsetup_all", "DELETE FROM SigningReasons", false);

    // The internal login writes login rows with their hash and reads back the last one.
    add("system writes a login", "vkdsystemuser", "INSERT INTO Logins_audit (action, comments, eventTime, hash, loginName, source, successful) VALUES ('Log-in', '', now(), 'h', 'x', 'Korvalin', true) RETURNING auditId", true);
    add("system reads the last hash", "vkdsystemuser", "SELECT hash FROM Logins_audit ORDER BY auditId DESC LIMIT 1", true);
    add("system reads the schema", "vkdsystemuser", "SELECT schemaRevision FROM SystemConfig ORDER BY systemCfgId DESC LIMIT 1", true);
    add("system finds a creation row", "vkdsystemuser", "SELECT auditId, eventTime::timestamptz, modifierLogin, action, flag FROM Documents_audit WHERE docId = " + doc + " and action = 'Create'", true);
    add("system comments", "vkdsystemuser", "INSERT INTO AuditComments (auditId, auditTable, commentedBy, comments) VALUES (1, 'Documents_audit', 'vkdsystemuser', 'x') RETURNING commentId", true);
    add("system writes maintenance", "vkdsystemuser", "INSERT INTO Maintenance_audit (action, flag) VALUES ('Restore-End', 10001) RETURNING auditId", true);
    // Allowed even for a login that does not exist; renewPasswordExpiredDate shows that it answers
    // false then.
    add("system renews a password", "vkdsystemuser", "SELECT renewPasswordExpiredDate('tsetup_nobody')", true);
    // The internal login may write comments but reads neither Users, Documents nor AuditComments.
    add("system reads users", "vkdsystemuser", "SELECT * FROM Users", false);
    add("system reads documents", "vkdsystemuser", "SELECT * FROM Documents", false);
    add("system reads comments", "vkdsystemuser", "SELECT * FROM AuditComments", false);
}

void TestDatabaseSetup::rights()
{
    QFETCH(QString, login);
    QFETCH(QString, statement);
    QFETCH(bool, allowed);
    QString error;
    const bool ok = run(login, statement, &error);
    // On a mismatch the message shows either that the statement ran or the server's error.
    QVERIFY2(ok == allowed, qPrintable(ok ? QStringLiteral("allowed") : error));
    if (!ok)
        QVERIFY2(error.contains(QStringLiteral("permission denied")), qPrintable(error));
}

void TestDatabaseSetup::signatureKeysAreHidden()
{
    const QString viewer = QStringLiteral("tsetup_view");
    const QString signer = QStringLiteral("tsetup_sign");
    const QString manager = QStringLiteral("tsetup_admin");
    const QString su = QStringLiteral("postgres");
    const QString keyOf = QStringLiteral("SELECT signatureKey FROM Users WHERE loginName = '%1'");
    const QString storedKeyOf = QStringLiteral("SELECT signatureKey FROM UserAccounts WHERE loginName = '%1'");
    // Read straight from UserAccounts as superuser, each key has 32 characters.
    const QString viewerKey = scalar(su, storedKeyOf.arg(viewer)).toString();
    const QString signerKey = scalar(su, storedKeyOf.arg(signer)).toString();
    QCOMPARE(viewerKey.size(), 32);
    QCOMPARE(signerKey.size(), 32);

    // Each user reads their own key and nobody else's, a user manager included.
    QCOMPARE(scalar(viewer, keyOf.arg(viewer)).toString(), viewerKey);
    QVERIFY(scalar(viewer, keyOf.arg(signer)).isNull());
    QCOMPARE(scalar(signer, keyOf.arg(signer)).toString(), signerKey);
    QVERIFY(scalar(signer, keyOf.arg(viewer)).isNull());
    QVERIFY(scalar(manager, keyOf.arg(viewer)).isNull());
    QVERIFY(scalar(manager, keyOf.arg(signer)).isNull());
    // The superuser also gets NULL for a test login's key through the view.
    QCOMPARE(scalar(su, keyOf.arg(viewer)).isNull(), true);
    // count skips NULLs, so 1 means only the viewer's own key is visible.
    QCOMPARE(scalar(viewer, QStringLiteral("SELECT count(signatureKey) FROM Users")).toInt(), 1);

    // Neither filtering nor switching to the common role reveals a key.
    QCOMPARE(scalar(viewer, QStringLiteral("SELECT count(*) FROM Users WHERE loginName = '%1' "
                                           "AND signatureKey = '%2'").arg(signer, signerKey)).toInt(), 0);
    QSqlDatabase db = connectionOf(viewer);
    QVERIFY(db.transaction());
    QSqlQuery query(db);
    // SET LOCAL lasts until the rollback. After the switch the viewer still sees its own key and
    // not the signer's, so the filter follows the session login, not the current role.
    QVERIFY(query.exec(QStringLiteral("SET LOCAL ROLE dbRole")));
    QVERIFY(query.exec(keyOf.arg(signer)) && query.next());
    QVERIFY(query.value(0).isNull());
    QVERIFY(query.exec(keyOf.arg(viewer)) && query.next());
    QCOMPARE(query.value(0).toString(), viewerKey);
    query.finish();
    QVERIFY(db.rollback());

    // The audit twin keeps a digest, never the key.
    QCOMPARE(scalar(su, QStringLiteral("SELECT a.signatureKey FROM Users_audit a JOIN Users u USING (userId) "
                                       "WHERE u.loginName = '%1' AND a.action = 'Create'").arg(viewer))
                 .toString(),
             QString::fromLatin1(QCryptographicHash::hash(viewerKey.toUtf8(), QCryptographicHash::Md5).toHex()));
}

void TestDatabaseSetup::usersViewKeepsTheLibraryStatements()
{
    const QString manager = QStringLiteral("tsetup_admin");
    const QString su = QStringLiteral("postgres");
    QSqlDatabase db = connectionOf(manager);

    // The insert leaves the ints out: the defaults apply and the id comes back.
    QSqlQuery insert(db);
    // Named placeholders, as the library binds them. The int columns are left out, so their
    // defaults apply.
    QVERIFY(insert.prepare(QStringLiteral(
        "INSERT INTO Users (email, employeeId, firstName, jobTitle, lastName, loginName, middleName, "
        "notes, signatureKey) VALUES (:email, :employeeId, :firstName, :jobTitle, :lastName, "
        ":loginName, :middleName, :notes, :signatureKey) RETURNING userId")));
    const QStringList fields = {":email", ":employeeId", ":firstName", ":jobTitle", ":lastName",
                                ":middleName", ":notes"};
    for (const QString& field : fields)
        insert.bindValue(field, QStringLiteral("O'Neil \\ %1").arg(field));
    insert.bindValue(QStringLiteral(":loginName"), QStringLiteral("tsetup_viewrow"));
    insert.bindValue(QStringLiteral(":signatureKey"), QStringLiteral("0123456789abcdef0123456789abcdef"));
    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    QVERIFY(insert.next());
    const int userId = insert.value(0).toInt();
    QVERIFY(userId > 0);

    QSqlQuery row(db);
    QVERIFY(row.exec(QStringLiteral("SELECT * FROM Users WHERE loginName = 'tsetup_viewrow'")));
    QVERIFY(row.next());
    // The defaults of a new user through the view: active 1, locked 0, tempPassword 1, no
    // permissions, and no expiry date.
    QCOMPARE(row.value(QStringLiteral("userId")).toInt(), userId);
    QCOMPARE(row.value(QStringLiteral("active")).toInt(), 1);
    QCOMPARE(row.value(QStringLiteral("locked")).toInt(), 0);
    QCOMPARE(row.value(QStringLiteral("tempPassword")).toInt(), 1);
    QCOMPARE(row.value(QStringLiteral("permissions")).toInt(), 0);
    QCOMPARE(row.value(QStringLiteral("signingPermissions")).toInt(), 0);
    QVERIFY(row.value(QStringLiteral("passwordExpiredDate")).isNull());
    QCOMPARE(row.value(QStringLiteral("notes")).toString(), QStringLiteral("O'Neil \\ :notes"));

    // One column per UPDATE, as the library writes them; the others stay.
    QSqlQuery update(db);
    // Each UPDATE names one column, bound by name, and must hit exactly one row.
    QVERIFY(update.prepare(QStringLiteral("UPDATE Users SET signingPermissions = :value WHERE loginName = :login")));
    update.bindValue(QStringLiteral(":value"), 3);
    update.bindValue(QStringLiteral(":login"), QStringLiteral("tsetup_viewrow"));
    QVERIFY2(update.exec(), qPrintable(update.lastError().text()));
    QCOMPARE(update.numRowsAffected(), 1);
    QVERIFY(update.prepare(QStringLiteral("UPDATE Users SET passwordExpiredDate = :value WHERE loginName = :login")));
    update.bindValue(QStringLiteral(":value"), QDate(2031, 5, 6));
    update.bindValue(QStringLiteral(":login"), QStringLiteral("tsetup_viewrow"));
    QVERIFY2(update.exec(), qPrintable(update.lastError().text()));

    // UserAccounts shows that both updates landed, and that the key and first name kept the values
    // given at insert.
    QSqlQuery check(connectionOf(su));
    QVERIFY(check.exec(QStringLiteral("SELECT signatureKey, signingPermissions, passwordExpiredDate, "
                                      "firstName FROM UserAccounts WHERE userId = %1").arg(userId)));
    QVERIFY(check.next());
    QCOMPARE(check.value(0).toString(), QStringLiteral("0123456789abcdef0123456789abcdef"));
    QCOMPARE(check.value(1).toInt(), 3);
    QCOMPARE(check.value(2).toDate(), QDate(2031, 5, 6));
    QCOMPARE(check.value(3).toString(), QStringLiteral("O'Neil \\ :firstName"));

    // Each update left one modify row holding just its column and the key.
    QSqlQuery audit(connectionOf(su));
    // Exactly two Modify rows, one per update, in auditId order. Each holds only its own column;
    // the other, the first name and the key are NULL. The insert made a Create row, not a Modify
    // row.
    QVERIFY(audit.exec(QStringLiteral("SELECT signingPermissions, passwordExpiredDate, firstName, "
                                      "signatureKey FROM Users_audit WHERE userId = %1 "
                                      "AND action = 'Modify' ORDER BY auditId").arg(userId)));
    QVERIFY(audit.next());
    QCOMPARE(audit.value(0).toInt(), 3);
    QVERIFY(audit.value(1).isNull() && audit.value(2).isNull() && audit.value(3).isNull());
    QVERIFY(audit.next());
    QVERIFY(audit.value(0).isNull());
    QCOMPARE(audit.value(1).toDate(), QDate(2031, 5, 6));
    QVERIFY(!audit.next());
}

// Two managers change different columns of one user at the same moment: the
// second waits for the first's row lock, and neither change is lost.
void TestDatabaseSetup::concurrentUserUpdatesKeepEachOther()
{
    const QString su = QStringLiteral("postgres");
    const QString target = QStringLiteral("tsetup_backup");
    QSqlDatabase first = connectionOf(QStringLiteral("tsetup_admin"));
    // This transaction holds the row lock on the target until the commit below.
    QVERIFY(first.transaction());
    QSqlQuery hold(first);
    QVERIFY2(hold.exec(QStringLiteral("UPDATE Users SET notes = 'first' WHERE loginName = '%1'").arg(target)),
             qPrintable(hold.lastError().text()));

    // A connection belongs to the thread that opens it.
    QString secondError;
    // The lambda captures by reference. secondError is written in the thread and read only after
    // wait returns.
    QThread* thread = QThread::create([&]() {
        const QString name = QStringLiteral("tsetup-second");
        {
            QSqlDatabase second = PgTestServer::open(name, QStringLiteral("tsetup_all"), testPassword);
            QSqlQuery query(second);
            if (!query.exec(QStringLiteral("UPDATE Users SET email = 'second' WHERE loginName = '%1'")
                                .arg(target)))
                secondError = query.lastError().text();
        }
        QSqlDatabase::removeDatabase(name);
    });
    thread->start();
    bool waiting = false;
    // Polls for up to 100 × 50 ms = 5 s for the second session to appear waiting on a lock.
    for (int i = 0; i < 100 && !waiting; ++i) {
        QThread::msleep(50);
        waiting = scalar(su, QStringLiteral("SELECT count(*) FROM pg_stat_activity "
                                            "WHERE usename = 'tsetup_all' AND wait_event_type = 'Lock'"))
                      .toInt() == 1;
    }
    hold.finish();
    // The commit releases the lock, and the second update goes ahead.
    QVERIFY(first.commit());
    QVERIFY(thread->wait(10000));
    delete thread;
    // waiting is checked only after the thread is joined and deleted. A failure therefore never
    // returns while the thread still uses the locals it captured.
    QVERIFY(waiting);
    QVERIFY2(secondError.isEmpty(), qPrintable(secondError));

    QSqlQuery row(connectionOf(su));
    QVERIFY(row.exec(QStringLiteral("SELECT notes, email FROM UserAccounts WHERE loginName = '%1'").arg(target)));
    QVERIFY(row.next());
    // Both columns kept their change.
    QCOMPARE(row.value(0).toString(), QStringLiteral("first"));
    QCOMPARE(row.value(1).toString(), QStringLiteral("second"));
}

// The internal role only asks whether a password is renewed; the renewal comes
// with the user's own password change, never with another's.
void TestDatabaseSetup::renewPasswordExpiredDate()
{
    const QString system = QStringLiteral("vkdsystemuser");
    const QString su = QStringLiteral("postgres");
    const QString login = QStringLiteral("tsetup_calibrate");
    const QString renewed = QStringLiteral("SELECT renewPasswordExpiredDate('%1')").arg(login);
    const QString row = QStringLiteral("SELECT tempPassword || ' ' || coalesce(passwordExpiredDate::text, '-') "
                                       "FROM UserAccounts WHERE loginName = '%1'").arg(login);
    QSqlQuery reset(connectionOf(su));
    // In autocommit as superuser, this marks the password temporary and removes any expiry date.
    QVERIFY(reset.exec(QStringLiteral("UPDATE UserAccounts SET tempPassword = 1, passwordExpiredDate = NULL "
                                      "WHERE loginName = '%1'").arg(login)));
    // While the password is temporary the internal role is told false, and the row reads "1 -"
    // through coalesce.
    QCOMPARE(scalar(system, renewed).toBool(), false);
    QCOMPARE(scalar(su, row).toString(), QStringLiteral("1 -"));
    // An unknown login also gives false rather than an error.
    QCOMPARE(scalar(system, QStringLiteral("SELECT renewPasswordExpiredDate('tsetup_nobody')")).toBool(), false);

    // Only a verifier is taken, and only for the session's own login.
    QString error;
    // Plain text is refused with an error about a verifier, and the row stays as it was.
    QVERIFY(!run(login, QStringLiteral("SELECT changeOwnPassword('new-password')"), &error));
    QVERIFY2(error.contains(QStringLiteral("verifier")), qPrintable(error));
    QCOMPARE(scalar(su, row).toString(), QStringLiteral("1 -"));
    // Reads the login's current SCRAM verifier and passes it back, so the password itself stays
    // the same.
    const QString verifier = scalar(su, QStringLiteral("SELECT rolpassword FROM pg_authid "
                                                       "WHERE rolname = '%1'").arg(login)).toString();
    QVERIFY(verifier.startsWith(QStringLiteral("SCRAM-SHA-256$")));
    QVERIFY(scalar(login, QStringLiteral("SELECT changeOwnPassword('%1')").arg(verifier)).toBool());

    // The latest SystemConfig row sets the lifetime in days.
    const int days = scalar(su, QStringLiteral("SELECT pwdExpiredAfter FROM SystemConfig "
                                               "ORDER BY systemCfgId DESC LIMIT 1")).toInt();
    QVERIFY(days > 0);
    // tempPassword becomes 0, and the expiry is today plus that many days on the client's
    // calendar.
    QCOMPARE(scalar(su, row).toString(),
             QStringLiteral("0 %1").arg(QDate::currentDate().addDays(days).toString(Qt::ISODate)));
    QCOMPARE(scalar(system, renewed).toBool(), true);

    // A lifetime of 0 days means a password that does not expire.
    QSqlDatabase db = connectionOf(su);
    QVERIFY(db.transaction());
    QSqlQuery zero(db);
    // A new row with 0 days becomes the latest, inside this transaction only.
    QVERIFY(zero.exec(QStringLiteral("INSERT INTO SystemConfig (schemaRevision, pwdExpiredAfter) VALUES (2, 0)")));
    // The superuser's session acts as the login, so changeOwnPassword treats the password as its
    // own. LOCAL ends the switch at the rollback.
    QVERIFY(zero.exec(QStringLiteral("SET LOCAL SESSION AUTHORIZATION %1").arg(login)));
    QVERIFY2(zero.exec(QStringLiteral("SELECT changeOwnPassword('%1')").arg(verifier)),
             qPrintable(zero.lastError().text()));
    // Back to the superuser, who may read UserAccounts.
    QVERIFY(zero.exec(QStringLiteral("RESET SESSION AUTHORIZATION")));
    QVERIFY(zero.exec(row) && zero.next());
    // A lifetime of 0 gives the expiry date 9999-12-31.
    QCOMPARE(zero.value(0).toString(), QStringLiteral("0 9999-12-31"));
    zero.finish();
    // Removes the configuration row and the password change with it.
    QVERIFY(db.rollback());
}

QTEST_GUILESS_MAIN(TestDatabaseSetup)
#include "tst_databasesetup.moc"
