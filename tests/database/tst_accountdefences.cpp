// The account functions as user managers use them, each over a plain
// connection of its own: on Korvalin's users, whatever they own or are given
// inside a database, and on roles that the set-up did not make for a user,
// which they refuse; what a manager's change shows on the user's row and
// means to a session that the user opened before it; the stored runs that a
// drop or a takeover keeps. The attacks on the rest of the database are
// tst_serverdefences'.

#include "serverdefencestestsupport.h"

#include <QScopeGuard>
#include <QtTest>

using AccountTest::superExec;
using AccountTest::superValue;
using namespace DefenceTest;
using namespace DocumentTest;

namespace {

// Every account function of a user manager on a user's role (%1), the drop last.
QStringList accountCalls(const QString &verifier)
{
    return { QStringLiteral("setUserPassword('%1', '") + verifier + QStringLiteral("')"),
             QStringLiteral("setUserLogin('%1', true)"),
             QStringLiteral("setUserLogin('%1', false)"),
             QStringLiteral("setUserValidUntil('%1', NULL)"),
             QStringLiteral("setUserValidUntil('%1', now() + interval '1 day')"),
             QStringLiteral("grantGroupRoles('%1', ARRAY['signrole'])"),
             QStringLiteral("revokeGroupRoles('%1', ARRAY['dbrole'])"),
             QStringLiteral("dropUserRole('%1')") };
}

} // namespace

class TestAccountDefences : public QObject, private Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void managerChangesAreStamped();
    void foreignRolesAreNoUsers();
    void usersOwnObjectsKeepThemManageable();
    void barredAccountSignsNothing_data();
    void barredAccountSignsNothing();
    void dropKeepsStoredRuns_data();
    void dropKeepsStoredRuns();

private:
    QString m_verifier;
};

void TestAccountDefences::initTestCase()
{
    QString error;
    QVERIFY2(setUpFixture(&error), qPrintable(error));
    // A group that is not Korvalin's, and a role that left an import of its
    // own behind, which a takeover removes.
    for (const char *role : { "tdef_group", "tdef_leftover" })
        QVERIFY2(dropLeftovers(QLatin1String(role), &error), qPrintable(error));
    QVERIFY(superExec(QStringLiteral("CREATE ROLE tdef_group NOLOGIN")));
    QVERIFY(superExec(QStringLiteral("CREATE ROLE tdef_leftover LOGIN IN ROLE dbrole")));
    m_verifier = superValue(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = ?"),
                            { QStringLiteral("tdef_none") }).toString();
    QVERIFY(m_verifier.startsWith(QStringLiteral("SCRAM-SHA-256$")));
    QVERIFY(superExec(QStringLiteral("ALTER ROLE tdef_leftover PASSWORD '%1'").arg(m_verifier)));
}

void TestAccountDefences::cleanupTestCase()
{
    cleanUpFixture();
}

// What a user manager does to a user's account shows on the user's row, in the
// manager's name: a password that a manager sets is a temporary one, and a
// lock is the row's too. A takeover removes what the role left behind.
void TestAccountDefences::managerChangesAreStamped()
{
    QVERIFY2(signIn(m_db, QStringLiteral("tdef_admin"), password), qPrintable(m_db.lastError()));
    const int stampedId = userId(QStringLiteral("tdef_stamped"));
    const int before = superValue(QStringLiteral("SELECT coalesce(max(auditId), 0) FROM Users_audit"))
                           .toInt();
    QVERIFY2(m_db.resetPassword(QStringLiteral("tdef_stamped"), QStringLiteral("Stamped-pw1")),
             qPrintable(m_db.lastError()));
    QVERIFY2(m_db.lockUser(QStringLiteral("tdef_stamped")), qPrintable(m_db.lastError()));
    QStringList rows;
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("superuser")));
    query.prepare(QStringLiteral("SELECT modifierLogin || ' ' || action || ' temp ' "
                                 "|| coalesce(tempPassword::text, '-') || ' locked ' "
                                 "|| coalesce(locked::text, '-') FROM Users_audit "
                                 "WHERE userId = ? AND auditId > ? ORDER BY auditId"));
    query.addBindValue(stampedId);
    query.addBindValue(before);
    QVERIFY(query.exec());
    while (query.next())
        rows << query.value(0).toString();
    QCOMPARE(rows, QStringList({ "tdef_admin Modify temp 1 locked -",
                                 "tdef_admin Modify temp - locked 1" }));
    QCOMPARE(superValue(QStringLiteral("SELECT rolcanlogin::text FROM pg_roles WHERE rolname = ?"),
                        { QStringLiteral("tdef_stamped") }).toString(),
             QStringLiteral("false"));

    uint leftover = 0;
    {
        QSqlDatabase db = PgTestServer::open(QStringLiteral("tdef-leftover"),
                                             QStringLiteral("tdef_leftover"), password);
        QSqlQuery import(db);
        QVERIFY2(import.exec(QStringLiteral("SELECT createRawData()")) && import.next(),
                 qPrintable(import.lastError().text()));
        leftover = import.value(0).toUInt();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tdef-leftover"));
    QSqlQuery takeOver(connectionOf(QStringLiteral("tdef_admin")));
    QVERIFY2(takeOver.exec(QStringLiteral("SELECT takeOverUserRole('tdef_leftover')")),
             qPrintable(takeOver.lastError().text()));
    QCOMPARE(superValue(QStringLiteral("SELECT count(*) FROM pg_largeobject_metadata WHERE oid = ?"),
                        { leftover }).toInt(),
             0);
    QCOMPARE(superValue(QStringLiteral("SELECT count(*) FROM RawDataImports WHERE importer = ?"),
                        { QStringLiteral("tdef_leftover") }).toInt(),
             0);
}

// Roles that the set-up did not make for a user, with a Users row that a
// restore or an older server could have left, or that a superuser or a
// database's owner changed later: the owner of another application's
// database, a member of another group, a role given a privileged attribute
// (CREATEDB, BYPASSRLS), pg_monitor or CREATE on a database. No account function acts on them. An
// object that a role owns inside a database (a schema, which a user cannot
// make) stops its drop alone, which names it.
void TestAccountDefences::foreignRolesAreNoUsers()
{
    const QString inUse = QStringLiteral("is in use on this server");
    const QString beyond = QStringLiteral("holds rights beyond a Korvalin user's");
    // Each role and what every account function answers; empty: it acts.
    const QList<QPair<QString, QString>> roles = {
        { QStringLiteral("tdef_fdbowner"), inUse },  { QStringLiteral("tdef_fobjowner"), QString() },
        { QStringLiteral("tdef_fmember"), beyond },  { QStringLiteral("tdef_fcreatedb"), beyond },
        { QStringLiteral("tdef_fmonitor"), beyond }, { QStringLiteral("tdef_fcreate"), inUse },
        { QStringLiteral("tdef_fbypassrls"), beyond },
    };
    const auto cleanUp = [roles]() {
        superExec(QStringLiteral("DROP DATABASE IF EXISTS tdef_foreigndb"));
        QString ignored;
        for (const auto &role : roles)
            dropLeftovers(role.first, &ignored);
    };
    cleanUp();
    const auto cleanUpAfter = qScopeGuard(cleanUp);
    for (const char *statement :
         { "CREATE ROLE tdef_fdbowner LOGIN", "CREATE DATABASE tdef_foreigndb OWNER tdef_fdbowner",
           "CREATE ROLE tdef_fobjowner LOGIN IN ROLE dbrole",
           "CREATE SCHEMA tdef_fobjowner AUTHORIZATION tdef_fobjowner",
           "CREATE ROLE tdef_fmember LOGIN IN ROLE dbrole, tdef_group",
           "CREATE ROLE tdef_fcreatedb LOGIN IN ROLE dbrole",
           "CREATE ROLE tdef_fmonitor LOGIN IN ROLE dbrole",
           "CREATE ROLE tdef_fcreate LOGIN IN ROLE dbrole",
           "CREATE ROLE tdef_fbypassrls LOGIN IN ROLE dbrole" })
        QVERIFY2(superExec(QLatin1String(statement)), statement);
    for (const auto &role : roles)
        QVERIFY(superExec(QStringLiteral("INSERT INTO UserAccounts (loginName) VALUES (?)"),
                          { role.first }));
    for (const char *statement :
         { "ALTER ROLE tdef_fcreatedb CREATEDB", "GRANT pg_monitor TO tdef_fmonitor",
           "GRANT CREATE ON DATABASE tdef_foreigndb TO tdef_fcreate",
           "ALTER ROLE tdef_fbypassrls BYPASSRLS" })
        QVERIFY2(superExec(QLatin1String(statement)), statement);

    const QStringList calls = accountCalls(m_verifier);
    for (const auto &role : roles) {
        for (const QString &call : calls) {
            const QString statement = QStringLiteral("SELECT ") + call.arg(role.first);
            QString refusal = role.second;
            if (refusal.isEmpty() && call == calls.last())
                refusal = QStringLiteral("it owns or has a right on schema tdef_fobjowner in the "
                                         "database %1").arg(PgTestServer::databaseName());
            QString error;
            QVERIFY2(run(QStringLiteral("tdef_admin"), { statement }, &error) == refusal.isEmpty(),
                     qPrintable(statement + QLatin1Char(' ') + error));
            QVERIFY2(error.contains(refusal), qPrintable(statement + QLatin1Char(' ') + error));
        }
    }
}

// What a user owns or is given inside a database (a large object, a right on
// another's, its import in a kept copy of this database) keeps no user
// manager from managing it. A drop removes the user's own imports and large
// objects here; while anything else holds the role, it is refused as a whole
// and names what holds it.
void TestAccountDefences::usersOwnObjectsKeepThemManageable()
{
    const QString login = QStringLiteral("tdef_holder");
    const QString kept = QStringLiteral("tdef_keptdb");
    QString error;
    QVERIFY(superExec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(kept)));
    QVERIFY2(createUser(login, password, PermViewData | PermOperate, &error) > 0, qPrintable(error));
    uint import = 0;
    {
        QSqlDatabase db = PgTestServer::open(QStringLiteral("tdef-holder"), login, password);
        QSqlQuery query(db);
        QVERIFY2(query.exec(QStringLiteral("SELECT createRawData()")) && query.next(),
                 qPrintable(query.lastError().text()));
        import = query.value(0).toUInt();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tdef-holder"));
    const uint owned = superValue(QStringLiteral("SELECT lo_from_bytea(0, 'owned')")).toUInt();
    const uint granted = superValue(QStringLiteral("SELECT lo_from_bytea(0, 'granted')")).toUInt();
    const auto removeGranted = qScopeGuard([granted]() {
        superExec(QStringLiteral("SELECT lo_unlink(?)"), { granted });
    });
    QVERIFY(owned != 0 && granted != 0);
    QVERIFY(superExec(QStringLiteral("ALTER LARGE OBJECT %1 OWNER TO %2").arg(owned).arg(login)));
    QVERIFY(superExec(QStringLiteral("GRANT SELECT ON LARGE OBJECT %1 TO %2").arg(granted).arg(login)));
    // The import as a restore's kept copy of the database holds it.
    QVERIFY(superExec(QStringLiteral("CREATE DATABASE %1").arg(kept)));
    const auto dropKept = qScopeGuard([kept]() {
        superExec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(kept));
    });
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("tdef-kept"));
        db.setHostName(PgTestServer::host());
        db.setPort(PgTestServer::port());
        db.setDatabaseName(kept);
        QVERIFY(db.open(PgTestServer::superuser(), PgTestServer::superPassword()));
        QSqlQuery query(db);
        for (const QString &statement :
             { QStringLiteral("SELECT lo_create(%1)").arg(import),
               QStringLiteral("ALTER LARGE OBJECT %1 OWNER TO rawdatarole").arg(import),
               QStringLiteral("GRANT SELECT ON LARGE OBJECT %1 TO %2").arg(import).arg(login) })
            QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tdef-kept"));

    QStringList calls = accountCalls(m_verifier);
    const QString drop = QStringLiteral("SELECT ") + calls.takeLast().arg(login);
    for (const QString &call : qAsConst(calls)) {
        const QString statement = QStringLiteral("SELECT ") + call.arg(login);
        QVERIFY2(run(QStringLiteral("tdef_admin"), { statement }, &error),
                 qPrintable(statement + QLatin1Char(' ') + error));
    }
    const auto objectsLeft = [&]() {
        return superValue(QStringLiteral("SELECT (SELECT count(*) FROM pg_largeobject_metadata "
                                         "WHERE oid IN (?, ?, ?)) "
                                         "+ (SELECT count(*) FROM RawDataImports WHERE importer = ?) "
                                         "+ (SELECT count(*) FROM pg_roles WHERE rolname = ?)"),
                          { import, owned, granted, login, login })
            .toInt();
    };
    QSqlQuery manager(connectionOf(QStringLiteral("tdef_admin")));
    const QList<QPair<QString, QString>> holders = {
        { QStringLiteral("large object %1 in the database %2").arg(import).arg(kept),
          QStringLiteral("DROP DATABASE %1").arg(kept) },
        { QStringLiteral("large object %1 in the database %2").arg(granted).arg(PgTestServer::databaseName()),
          QStringLiteral("REVOKE SELECT ON LARGE OBJECT %1 FROM %2").arg(granted).arg(login) },
    };
    for (const auto &holder : holders) {
        QVERIFY(!manager.exec(drop));
        QVERIFY2(manager.lastError().text().contains(holder.first),
                 qPrintable(manager.lastError().text()));
        QCOMPARE(objectsLeft(), 5);
        QVERIFY2(superExec(holder.second), qPrintable(holder.second));
    }
    QVERIFY2(manager.exec(drop), qPrintable(manager.lastError().text()));
    QCOMPARE(objectsLeft(), 1);
}

void TestAccountDefences::barredAccountSignsNothing_data()
{
    QTest::addColumn<QString>("bar");      // %1: the user, %2: its transaction's start + 1 µs
    QTest::addColumn<QString>("refusal");

    QTest::newRow("locked") << "SELECT setUserLogin('%1', false)"
                            << "Your account is locked: it can sign nothing";
    // A superuser's change of the role alone.
    QTest::newRow("no sign-in") << "ALTER ROLE %1 NOLOGIN" << "Your account may no longer sign in";
    QTest::newRow("expired") << "SELECT setUserValidUntil('%1', now() - interval '1 minute')"
                             << "Your account expired at";
    // By the server's clock at the check, not by the transaction's start.
    QTest::newRow("expired since the transaction began") << "ALTER ROLE %1 VALID UNTIL '%2'"
                                                         << "Your account expired at";
}

// A session that the user opened before its account was locked, barred from
// signing in or expired signs nothing more, in READ COMMITTED; it still
// stores runs until it ends.
void TestAccountDefences::barredAccountSignsNothing()
{
    QFETCH(QString, bar);
    QFETCH(QString, refusal);

    const QString login = QStringLiteral("tdef_barred");
    QString error;
    const int signerId = createUser(login, password, PermViewData | PermOperate | PermSign, &error);
    QVERIFY2(signerId > 0, qPrintable(error));
    const QString name = QStringLiteral("tdef-barred");
    const auto remove = qScopeGuard([name]() {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    });
    QSqlDatabase session = PgTestServer::open(name, login, password);
    QSqlQuery query(session);
    QVERIFY(session.isOpen() && session.transaction());
    QVERIFY(query.exec(QStringLiteral("SELECT (now() + interval '1 microsecond')::text"))
            && query.next());
    const QString justAfterStart = query.value(0).toString();

    QVERIFY2(superExec(filled(bar, login, justAfterStart)), qPrintable(bar));
    QVERIFY2(query.exec(QStringLiteral("INSERT INTO Documents (fileName, acquiredBy) "
                                       "VALUES ('barred.klv', %1)").arg(signerId)),
             qPrintable(query.lastError().text()));
    const bool signedIt = query.exec(
        QStringLiteral("INSERT INTO SignedDocuments (docId, signerId, signingTime, signingReason, "
                       "docHMAC) VALUES (%1, %2, localtimestamp, 'Approved', 'barred')")
            .arg(m_docId)
            .arg(signerId));
    error = query.lastError().text();
    query.finish();
    session.rollback();
    QVERIFY2(!signedIt, "the barred account signed");
    QVERIFY2(error.contains(refusal), qPrintable(error));
}

void TestAccountDefences::dropKeepsStoredRuns_data()
{
    QTest::addColumn<QString>("subject");  // the role that the manager's change acts on
    QTest::addColumn<QString>("give");     // %1: the run's raw data, %2: the subject
    QTest::addColumn<QString>("change");   // %1: the subject

    const QString importOf = QStringLiteral("INSERT INTO RawDataImports (contentId, importer) "
                                            "VALUES (%1, '%2')");
    QTest::newRow("owned by the dropped user")
        << "tdef_runner" << "ALTER LARGE OBJECT %1 OWNER TO %2" << "SELECT dropUserRole('%1')";
    QTest::newRow("named by the dropped user's import")
        << "tdef_runner" << importOf << "SELECT dropUserRole('%1')";
    QTest::newRow("named by the import of a role taken over")
        << "tdef_taken" << importOf << "SELECT takeOverUserRole('%1')";
}

// A user stores a run and signs it; the test's superuser then gives its raw
// data to the user (or to a role that a manager takes over), or names it in
// a pending import of theirs, as a repair or a restore could. The drop or the
// takeover keeps it byte for byte, as the store left it: owned by the raw
// data's role, readable by View Data and Sign only. The owner of the account
// functions holds no membership afterwards.
void TestAccountDefences::dropKeepsStoredRuns()
{
    QFETCH(QString, subject);
    QFETCH(QString, give);
    QFETCH(QString, change);

    const QString runner = QStringLiteral("tdef_runner");
    QString error;
    const int runnerId = createUser(runner, password, PermViewData | PermOperate | PermSign, &error);
    QVERIFY2(runnerId > 0, qPrintable(error));
    if (subject != runner) {
        QVERIFY2(dropLeftovers(subject, &error), qPrintable(error));
        QVERIFY(superExec(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE dbrole").arg(subject)));
    }
    const QByteArray bytes = allByteValues(5);
    DocRecord run;
    run.fileName = m_dir.filePath(QStringLiteral("kept.klv"));
    run.acquiredBy = runnerId;
    QVERIFY(writeFile(run.fileName, bytes));
    QVERIFY2(signIn(m_db, runner, password) && m_db.addDocument(run), qPrintable(m_db.lastError()));
    SignedDocRecord signature;
    signature.docId = run.docId;
    signature.signerId = runnerId;
    signature.signingTime = m_db.currentDateTime();
    signature.signingReason = QStringLiteral("Approved");
    signature.docHmac = QStringLiteral("kept");
    QVERIFY2(m_db.addSignedDocument(signature), qPrintable(m_db.lastError()));
    m_db.signout(QString());

    const QString stored = QStringLiteral("SELECT lomowner::regrole || ' ' || lomacl::text "
                                          "FROM pg_largeobject_metadata WHERE oid = ?");
    const QString storedRights = superValue(stored, { m_contentId }).toString();
    QVERIFY(storedRights.startsWith(QStringLiteral("rawdatarole ")));
    QVERIFY(superExec(give.arg(run.contentId).arg(subject)));
    QVERIFY(superExec(QStringLiteral("GRANT SELECT ON LARGE OBJECT %1 TO %2")
                          .arg(run.contentId)
                          .arg(subject)));
    QSqlQuery manager(connectionOf(QStringLiteral("tdef_admin")));
    QVERIFY2(manager.exec(change.arg(subject)), qPrintable(manager.lastError().text()));

    QCOMPARE(superValue(QStringLiteral("SELECT lo_get(?)"), { run.contentId }).toByteArray(), bytes);
    QCOMPARE(superValue(stored, { run.contentId }).toString(), storedRights);
    QCOMPARE(superValue(QStringLiteral("SELECT count(*) FROM Documents d JOIN SignedDocuments s "
                                       "ON s.docId = d.docId WHERE d.contentId = ?"),
                        { run.contentId }).toInt(),
             1);
    QCOMPARE(superValue(QStringLiteral("SELECT count(*) FROM RawDataImports WHERE importer = ?"),
                        { subject }).toInt(),
             0);
    QCOMPARE(superValue(QStringLiteral("SELECT pg_has_role('useradminrole', 'rawdatarole', "
                                       "'MEMBER')")).toBool(),
             false);
}

QTEST_GUILESS_MAIN(TestAccountDefences)
#include "tst_accountdefences.moc"
