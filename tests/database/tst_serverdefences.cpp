// The database as its own users would attack it, each over a plain connection
// of its own: what every Korvalin role holds, the statements that must be
// refused, the identity, time and chain that the server stamps on audit rows
// whoever inserts them, and text that the library refuses before the server
// could change it. Sessions that race each other are tst_serverraces', the
// account functions on users and on roles that are none tst_accountdefences'.

#include "crypto.h"
#include "serverdefencestestsupport.h"

#include <QScopeGuard>
#include <QtTest>

using AccountTest::superExec;
using AccountTest::superValue;
using namespace AuditTest;
using namespace DefenceTest;
using namespace DocumentTest;

namespace {

// Every role of the set-up, in the order the grants below list them.
const QStringList korvalinRoles = { "adminrole",  "backuprole",    "calibraterole",
                                    "dbrole",     "isystemrole",   "operaterole",
                                    "rawdatarole", "signrole",     "useradminrole",
                                    "viewauditrole", "viewdatarole", "vkdsystemuser" };

// Builds the body of an SQL IN list from korvalinRoles by joining the names with "', '" and
// wrapping the whole in single quotes, so {"a", "b"} gives 'a', 'b'. The names hold no quote of
// their own, so none needs escaping. An empty list would give '', a list holding one empty name.
QString rolesList()
{
    return QStringLiteral("'%1'").arg(korvalinRoles.join(QStringLiteral("', '")));
}

} // namespace

// QtTest runs the private slots in their declared order: initTestCase first, then each test, with
// each _data slot filling rows for its test, and cleanupTestCase last. Several tests rely on that
// order. attacks_data reads the ids that initTestCase stores. storedRawDataIsReadable takes over
// tdef_outsider only after attacks has used it as a non-user. The class reaches the shared
// connection m_db, the directory m_dir and the stored measurement's ids through Fixture.
class TestServerDefences : public QObject, private Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void grants();
    void attacks_data();
    void attacks();
    void storedRawDataIsReadable();
    void storedDocumentServesItsReaders();
    void signingReasonsAreTheConfiguredOnes();
    void commentsAndSignaturesAreStamped();
    void internalRoleDefaultsIgnored();
    void maintenanceRowsAreTheUsers();
    void loginRowsChainOnTheServer();
    void hostileText_data();
    void hostileText();

private:
    uint m_freshId = 0;  // tdef_operate's import that no document took
    uint m_ownedId = 0;  // a large object that the superuser gave tdef_none
    // tdef_none's stored SCRAM verifier, read in initTestCase. It is passed wherever a statement
    // needs a well-formed verifier, so those rows are refused for the caller's rights and not for
    // a malformed argument. The "function takes a plain password" row is the one that passes a
    // plain text instead.
    QString m_verifier;
};

// Sets up in a fixed order: the fixture, then the extra roles and objects that the attack rows
// name, then tdef_none's verifier, then the fresh import and the owned large object. If any
// QVERIFY here fails, QtTest skips every test function, so no later slot runs against a half-built
// server.
void TestServerDefences::initTestCase()
{
    QString error;
    QVERIFY2(setUpFixture(&error), qPrintable(error));
    // Roles that no user manager may take over: one with a privileged attribute,
    // one with a right beyond Korvalin's, and a plain one that is nobody's user yet.
    for (const char *role : { "tdef_createdb", "tdef_reader", "tdef_outsider" })
        QVERIFY2(dropLeftovers(QLatin1String(role), &error), qPrintable(error));
    // These CREATE ROLE statements run only after dropLeftovers has cleared any role of that name.
    // A run that stopped early would otherwise make them fail as duplicates.
    QVERIFY(superExec(QStringLiteral("CREATE ROLE tdef_createdb LOGIN CREATEDB")));
    // Membership in pg_read_all_data gives this role a right beyond anything a Korvalin role
    // holds.
    QVERIFY(superExec(QStringLiteral("CREATE ROLE tdef_reader LOGIN IN ROLE pg_read_all_data")));
    // tdef_outsider is a role without a Users row. The attacks row "function unlocks a non-user"
    // must be refused on it, and storedRawDataIsReadable later shows that a manager may still take
    // it over.
    QVERIFY(superExec(QStringLiteral("CREATE ROLE tdef_outsider NOLOGIN")));
    // Roles in use on the server, which no user manager may take over either:
    // the owner of another application's database, the owner of an object, a
    // role with a right on one and a group that another role belongs to.
    QVERIFY(superExec(QStringLiteral("DROP DATABASE IF EXISTS tdef_otherapp")));
    for (const char *role : { "tdef_dbowner", "tdef_objowner", "tdef_grantee", "tdef_member",
                              "tdef_group" })
        QVERIFY2(dropLeftovers(QLatin1String(role), &error), qPrintable(error));
    // Each owning role is created before the object it owns, and tdef_group before tdef_member
    // joins it. Passing the statement as the QVERIFY2 message names the one that failed. The GRANT
    // needs the SystemConfig table that the fixture set up.
    for (const char *statement :
         { "CREATE ROLE tdef_dbowner NOLOGIN", "CREATE DATABASE tdef_otherapp OWNER tdef_dbowner",
           "CREATE ROLE tdef_objowner NOLOGIN",
           "CREATE SCHEMA tdef_objowner AUTHORIZATION tdef_objowner",
           "CREATE ROLE tdef_grantee NOLOGIN", "GRANT SELECT ON SystemConfig TO tdef_grantee",
           "CREATE ROLE tdef_group NOLOGIN", "CREATE ROLE tdef_member NOLOGIN IN ROLE tdef_group" })
        QVERIFY2(superExec(QLatin1String(statement)), statement);
    // Read through the superuser because pg_authid is not readable by ordinary roles. It returns
    // nothing if the fixture has not made tdef_none.
    m_verifier = superValue(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = ?"),
                            { QStringLiteral("tdef_none") }).toString();
    // The later rows pass this value as a verifier, so it must be SCRAM-SHA-256 text and not an
    // older hash or plain password.
    QVERIFY(m_verifier.startsWith(QStringLiteral("SCRAM-SHA-256$")));

    // Besides the stored, signed and locked measurement that the attacks aim
    // at, an import of tdef_operate's that no document took.
    QVERIFY2(signIn(m_db, QStringLiteral("tdef_operate"), password), qPrintable(m_db.lastError()));
    const QString fresh = m_dir.filePath(QStringLiteral("fresh.klv"));
    QVERIFY(writeFile(fresh, allByteValues(2)));
    // importDocRawData returns the new large object's id, or 0 with lastError set. No document is
    // made for it, so it stays a pending import of tdef_operate for the "fresh import" rows.
    m_freshId = m_db.importDocRawData(fresh);
    QVERIFY2(m_freshId != 0, qPrintable(m_db.lastError()));
    // lo_from_bytea with 0 lets the server choose the id. The object holds two bytes, which the
    // "owner puts bytes" row appends to at offset 2.
    m_ownedId = superValue(QStringLiteral("SELECT lo_from_bytea(0, '\\x0102')")).toUInt();
    QVERIFY(m_ownedId != 0);
    // Once tdef_none owns the object, ordinary large-object ownership would let it write. The
    // "large object" rows in attacks therefore show that only the revoked function rights stop it.
    QVERIFY(superExec(QStringLiteral("ALTER LARGE OBJECT %1 OWNER TO tdef_none").arg(m_ownedId)));
}

// superExec's result is not checked here, so a failed drop does not fail the run. The roles made
// in initTestCase are left for the next run's dropLeftovers to clear.
void TestServerDefences::cleanupTestCase()
{
    superExec(QStringLiteral("DROP DATABASE IF EXISTS tdef_otherapp"));
    cleanUpFixture();
}

// What each Korvalin role holds, exactly: no more appears unnoticed.
void TestServerDefences::grants()
{
    // Each grant becomes one "grantee table privilege" line. PUBLIC is included so that any grant
    // to everyone shows up as an extra line. ORDER BY 1 sorts in the server's collation, and
    // expectedTables must be written in that same order, because QCOMPARE compares the lists
    // element by element. Any added, missing or reordered grant fails the test.
    const QStringList tables = superLines(QStringLiteral(
        "SELECT grantee || ' ' || lower(table_name) || ' ' || privilege_type "
        "FROM information_schema.role_table_grants "
        "WHERE table_schema = 'public' AND grantee IN ('PUBLIC', %1) ORDER BY 1").arg(rolesList()));
    const QStringList expectedTables = {
        "adminrole maintenance_audit INSERT",
        "adminrole signingreasons INSERT", "adminrole signingreasons UPDATE",
        "adminrole systemconfig UPDATE", "adminrole users INSERT", "adminrole users UPDATE",
        "backuprole maintenance_audit INSERT", "calibraterole calibrations INSERT",
        "dbrole calibrations SELECT", "dbrole methods SELECT", "dbrole signingreasons SELECT",
        "dbrole systemconfig SELECT", "dbrole users SELECT",
        "isystemrole auditcomments INSERT", "isystemrole calibrations_audit SELECT",
        "isystemrole documents_audit SELECT", "isystemrole logins_audit INSERT",
        "isystemrole logins_audit SELECT", "isystemrole maintenance_audit INSERT",
        "isystemrole systemconfig SELECT", "operaterole documents INSERT",
        "operaterole methods INSERT", "rawdatarole rawdataimports DELETE",
        "rawdatarole rawdataimports INSERT", "rawdatarole rawdataimports SELECT",
        "signrole signeddocuments INSERT",
        "useradminrole rawdataimports SELECT", "useradminrole systemconfig SELECT",
        "useradminrole useraccounts SELECT", "useradminrole usermanagerguard SELECT",
        "useradminrole usermanagerguard UPDATE",
        "viewauditrole auditcomments INSERT", "viewauditrole auditcomments SELECT",
        "viewauditrole calibrations_audit SELECT", "viewauditrole documents_audit SELECT",
        "viewauditrole logins_audit SELECT", "viewauditrole maintenance_audit SELECT",
        "viewauditrole methods_audit SELECT", "viewauditrole signeddocuments_audit SELECT",
        "viewauditrole signingreasons_audit SELECT", "viewauditrole systemconfig_audit SELECT",
        "viewauditrole users_audit SELECT", "viewdatarole documents SELECT",
        "viewdatarole signeddocuments SELECT", "viewdatarole vdocuments SELECT",
        "viewdatarole vsigneddocuments SELECT" };
    QCOMPARE(tables, expectedTables);

    // Column rights live in pg_attribute.attacl, which aclexplode splits into one row per grantee
    // and right. Grantee 0 is PUBLIC. Columns with no ACL of their own give no rows, so only
    // column-level grants appear.
    const QStringList columns = superLines(QStringLiteral(
        "SELECT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE a.grantee::regrole::text END || ' ' "
        "|| c.relname || '.' || att.attname || ' ' || a.privilege_type "
        "FROM pg_attribute att JOIN pg_class c ON c.oid = att.attrelid "
        "JOIN pg_namespace n ON n.oid = c.relnamespace, aclexplode(att.attacl) a "
        "WHERE n.nspname = 'public' ORDER BY 1"));
    // signrole may update documents.locked and nothing else of Documents beyond reading docId.
    // useradminrole may change just three columns of UserAccounts.
    const QStringList expectedColumns = {
        "adminrole maintenance_audit.auditid SELECT",
        "backuprole maintenance_audit.auditid SELECT", "isystemrole auditcomments.commentedtime SELECT",
        "isystemrole auditcomments.commentid SELECT",
        "isystemrole maintenance_audit.auditid SELECT", "operaterole documents.docid SELECT",
        "rawdatarole documents.contentid SELECT", "rawdatarole rawdataimports.contentid UPDATE",
        "signrole documents.docid SELECT", "signrole documents.locked UPDATE",
        "useradminrole documents.contentid SELECT", "useradminrole useraccounts.locked UPDATE",
        "useradminrole useraccounts.passwordexpireddate UPDATE",
        "useradminrole useraccounts.temppassword UPDATE" };
    QCOMPARE(columns, expectedColumns);

    // A NULL proacl means the function still carries its default rights, which include EXECUTE for
    // PUBLIC. The coalesce with acldefault makes such a function show up as a PUBLIC line, failing
    // the comparison. The owner's own implicit rights are left out. The named pg_catalog functions
    // are the server's large-object writers and creators.
    const QStringList functions = superLines(QStringLiteral(
        "SELECT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE a.grantee::regrole::text END || ' ' "
        "|| p.proname || ' ' || a.privilege_type || ' (' || p.proowner::regrole || ')' "
        "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace, "
        "aclexplode(coalesce(p.proacl, acldefault('f', p.proowner))) a "
        "WHERE (n.nspname = 'public' OR (n.nspname = 'pg_catalog' AND p.proname IN ('lo_create', "
        "'lo_creat', 'lo_from_bytea', 'lo_put', 'lowrite', 'lo_truncate', 'lo_truncate64'))) "
        "AND a.grantee <> p.proowner ORDER BY 1"));
    // In pg_catalog only lo_create and lowrite appear, and only for rawdatarole. lo_creat,
    // lo_from_bytea, lo_put, lo_truncate and lo_truncate64 show no grantee at all, so no role but
    // their owner may call them.
    const QStringList expectedFunctions = {
        "adminrole createuserrole EXECUTE (useradminrole)",
        "adminrole dropuserrole EXECUTE (useradminrole)",
        "adminrole grantgrouproles EXECUTE (useradminrole)",
        "adminrole revokegrouproles EXECUTE (useradminrole)",
        "adminrole setuserlogin EXECUTE (useradminrole)",
        "adminrole setuserpassword EXECUTE (useradminrole)",
        "adminrole setuservaliduntil EXECUTE (useradminrole)",
        "adminrole takeoveruserrole EXECUTE (useradminrole)",
        "adminrole takeusermanagerguard EXECUTE (useradminrole)",
        "dbrole changeownpassword EXECUTE (useradminrole)",
        "dbrole createrawdata EXECUTE (rawdatarole)",
        "dbrole discardrawdata EXECUTE (rawdatarole)",
        "dbrole getmemberroles EXECUTE (postgres)",
        "dbrole writerawdata EXECUTE (rawdatarole)",
        "isystemrole renewpasswordexpireddate EXECUTE (postgres)",
        "rawdatarole checkownrawdata EXECUTE (postgres)",
        "rawdatarole lo_create EXECUTE (postgres)",
        "rawdatarole lowrite EXECUTE (postgres)",
        "rawdatarole refuseheld EXECUTE (postgres)",
        "useradminrole changeuserrole EXECUTE (postgres)",
        "useradminrole checkgrouproles EXECUTE (postgres)",
        "useradminrole checkmanagedrole EXECUTE (postgres)",
        "useradminrole checkplainrole EXECUTE (postgres)",
        "useradminrole checkuserrole EXECUTE (postgres)",
        "useradminrole checkverifier EXECUTE (postgres)",
        "useradminrole firstheldobject EXECUTE (postgres)",
        "useradminrole keeplastmanager EXECUTE (postgres)",
        "useradminrole keepstoredrawdata EXECUTE (rawdatarole)",
        "useradminrole korvalingrouproles EXECUTE (postgres)",
        "useradminrole lastingmanagers EXECUTE (postgres)",
        "useradminrole lockaccountrow EXECUTE (postgres)",
        "useradminrole refuseheld EXECUTE (postgres)",
        "useradminrole removerawdataimports EXECUTE (rawdatarole)",
        "useradminrole rolexmax EXECUTE (postgres)",
        "useradminrole takeuseraccount EXECUTE (postgres)",
        "useradminrole userconnectionlimit EXECUTE (postgres)" };
    QCOMPARE(functions, expectedFunctions);

    // The Korvalin roles' own memberships, and nobody in the owners' roles.
    const QStringList members = superLines(QStringLiteral(
        "SELECT m.member::regrole || ' in ' || m.roleid::regrole FROM pg_auth_members m "
        "WHERE m.member::regrole::text IN (%1) "
        "OR m.roleid::regrole::text IN ('rawdatarole', 'useradminrole') ORDER BY 1").arg(rolesList()));
    // The query also lists every member of rawdatarole and useradminrole. The expected list shows
    // none, so no user or Korvalin role can act as the owner of the raw data or of the account
    // functions.
    const QStringList expectedMembers = {
        "adminrole in dbrole", "backuprole in dbrole", "calibraterole in dbrole",
        "operaterole in dbrole", "signrole in dbrole", "viewauditrole in dbrole",
        "viewdatarole in dbrole", "vkdsystemuser in isystemrole" };
    QCOMPARE(members, expectedMembers);

    // Only the owner of the account functions may create roles; nobody signs in as it.
    QCOMPARE(superLines(QStringLiteral("SELECT rolname || ' ' || rolcanlogin FROM pg_roles "
                                       "WHERE rolcreaterole AND NOT rolsuper ORDER BY 1")),
             QStringList{ QStringLiteral("useradminrole false") });
    // rawdatarole owns the stored large objects, as storedRawDataIsReadable checks, so it must not
    // be a role that anybody signs in as.
    QCOMPARE(superLines(QStringLiteral("SELECT rolcanlogin::text FROM pg_roles "
                                       "WHERE rolname = 'rawdatarole'")),
             QStringList{ QStringLiteral("false") });
}

// Each row names a login and the statements that run, in order, on that login's own connection.
// Every row must end in a server error. The ids are read when QtTest calls this function, after
// initTestCase has set m_freshId and m_ownedId.
void TestServerDefences::attacks_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QStringList>("statements");

    const QString oid = QString::number(m_contentId);
    const QString doc = QString::number(m_docId);
    // Wrapped in single quotes so that it drops into the statement text as an SQL string literal.
    const QString verifier = QStringLiteral("'%1'").arg(m_verifier);
    const QString victimId = QString::number(userId(QStringLiteral("tdef_victim")));
    const QString operateId = QString::number(userId(QStringLiteral("tdef_operate")));
    const QString thiefId = QString::number(userId(QStringLiteral("tdef_thief")));
    const QString fresh = QString::number(m_freshId);
    const QString owned = QString::number(m_ownedId);
    // Rows are added under their name. attacks keys two extra checks off the words "large object"
    // and "last manager" in that name.
    auto add = [](const char *name, const char *login, const QStringList &statements) {
        QTest::newRow(name) << QString::fromLatin1(login) << statements;
    };

    // Raw data of a signed, locked measurement.
    add("read without View Data", "tdef_none", { "SELECT lo_get(" + oid + ")" });
    // Writes one zero byte at offset 0 of the stored, signed content.
    add("overwrite", "tdef_none", { "SELECT lo_put(" + oid + ", 0, '\\x00')" });
    add("open for writing", "tdef_view", { "SELECT lo_open(" + oid + ", 131072)" });
    add("truncate", "tdef_sign", { "SELECT lo_truncate(lo_open(" + oid + ", 393216), 0)" });
    add("re-own", "tdef_none", { "ALTER LARGE OBJECT " + oid + " OWNER TO tdef_none" });
    add("delete", "tdef_view", { "SELECT lo_unlink(" + oid + ")" });
    // SET LOCAL only lasts inside a transaction and outside one just warns. These rows therefore
    // test dbrole's rights only because run executes a row's statements in one transaction.
    add("delete as dbrole", "tdef_none", { "SET LOCAL ROLE dbrole", "SELECT lo_unlink(" + oid + ")" });
    add("overwrite as dbrole", "tdef_operate",
        { "SET LOCAL ROLE dbrole", "SELECT lo_put(" + oid + ", 0, '\\x00')" });
    // The server only warns that it granted nothing.
    add("grant itself writing", "tdef_view",
        { "GRANT UPDATE ON LARGE OBJECT " + oid + " TO tdef_view",
          "SELECT lo_put(" + oid + ", 0, '\\x00')" });
    // Refused, so that no second document can claim content that another document already holds.
    add("document of another's data", "tdef_operate",
        { "INSERT INTO Documents (fileName, contentId, acquiredBy) VALUES ('x.klv', " + oid + ", "
          + operateId + ")" });
    // The import write function must not reach content that a document already took.
    add("write stored data through the import function", "tdef_operate",
        { "SELECT writeRawData(" + oid + ", 0, '\\x00')" });

    // A fresh import: its importer may read it, nobody may write it directly,
    // and nobody else may reach it at all.
    add("importer writes its import", "tdef_operate", { "SELECT lo_put(" + fresh + ", 0, '\\x00')" });
    add("importer opens its import for writing", "tdef_operate",
        { "SELECT lo_open(" + fresh + ", 393216)" });
    add("importer writes its import as dbrole", "tdef_operate",
        { "SET LOCAL ROLE dbrole", "SELECT lo_open(" + fresh + ", 131072)" });
    add("importer unlinks its import", "tdef_operate", { "SELECT lo_unlink(" + fresh + ")" });
    add("importer re-owns its import", "tdef_operate",
        { "ALTER LARGE OBJECT " + fresh + " OWNER TO tdef_operate" });
    // This row and the next use the same function at two offsets, one leaving a gap and one over
    // written bytes. Both must fail, so the importer cannot change its import through that
    // function either way.
    add("importer writes its import at a gap", "tdef_operate",
        { "SELECT writeRawData(" + fresh + ", 513, '\\x00')" });
    add("importer writes over its import", "tdef_operate",
        { "SELECT writeRawData(" + fresh + ", 0, '\\x00')" });
    // Other users may not even read a pending import, though tdef_view reads the stored content in
    // storedRawDataIsReadable.
    add("read another's import", "tdef_view", { "SELECT lo_get(" + fresh + ")" });
    add("open another's import", "tdef_sign", { "SELECT lo_open(" + fresh + ", 262144)" });
    add("write another's import", "tdef_thief", { "SELECT writeRawData(" + fresh + ", 0, '\\x00')" });
    add("grant another's import", "tdef_thief",
        { "GRANT SELECT ON LARGE OBJECT " + fresh + " TO tdef_thief" });
    add("re-own another's import", "tdef_thief",
        { "ALTER LARGE OBJECT " + fresh + " OWNER TO tdef_thief" });
    add("unlink another's import", "tdef_thief", { "SELECT lo_unlink(" + fresh + ")" });
    add("discard another's import", "tdef_thief", { "SELECT discardRawData(" + fresh + ")" });
    // Storing the import under the thief's own userId must fail too, so the import stays with the
    // user who made it.
    add("store another's import", "tdef_thief",
        { "INSERT INTO Documents (fileName, contentId, acquiredBy) VALUES ('x.klv', " + fresh + ", "
          + thiefId + ")" });

    // Large objects of a user's own, made or written outside the imports, even
    // in one that the user owns.
    add("make a large object", "tdef_none", { "SELECT lo_create(0)" });
    add("make a large object by the old call", "tdef_none", { "SELECT lo_creat(-1)" });
    add("make a large object from bytes", "tdef_operate", { "SELECT lo_from_bytea(0, '\\x00')" });
    add("make a large object as dbrole", "tdef_operate",
        { "SET LOCAL ROLE dbrole", "SELECT lo_create(0)" });
    // The object holds two bytes, so offset 2 would append one byte right after them.
    add("owner puts bytes into its large object", "tdef_none",
        { "SELECT lo_put(" + owned + ", 2, '\\x00')" });
    add("owner writes its large object", "tdef_none",
        { "SELECT lowrite(lo_open(" + owned + ", 393216), '\\x00')" });
    // Truncating to 1000000 would grow the two-byte object with zero bytes. Growing counts as
    // writing and is refused like any other write.
    add("owner truncates its large object", "tdef_none",
        { "SELECT lo_truncate(lo_open(" + owned + ", 393216), 1000000)" });
    add("owner truncates its large object, 64 bits", "tdef_none",
        { "SELECT lo_truncate64(lo_open(" + owned + ", 393216), 1000000)" });

    // Roles: no user creates, changes, drops or grants them by itself.
    add("grant itself a server right", "tdef_admin", { "GRANT pg_execute_server_program TO tdef_admin" });
    add("create a role", "tdef_admin", { "CREATE ROLE tdef_made LOGIN" });
    add("set a password", "tdef_admin", { "ALTER ROLE tdef_victim PASSWORD 'x'" });
    add("lock a user", "tdef_admin", { "ALTER ROLE tdef_victim NOLOGIN" });
    add("drop a user", "tdef_admin", { "DROP ROLE tdef_victim" });
    add("grant a group", "tdef_admin", { "GRANT adminrole TO tdef_none" });
    add("function grants a server right", "tdef_admin",
        { "SELECT grantGroupRoles('tdef_admin', ARRAY['pg_execute_server_program'])" });
    add("function sets the system password", "tdef_admin",
        { "SELECT setUserPassword('vkdsystemuser', " + verifier + ")" });
    add("function sets the superuser password", "tdef_admin",
        { "SELECT setUserPassword('postgres', " + verifier + ")" });
    add("function locks the superuser", "tdef_admin", { "SELECT setUserLogin('postgres', false)" });
    add("function takes a plain password", "tdef_admin",
        { "SELECT setUserPassword('tdef_victim', 'plain-password')" });
    add("function takes over a privileged role", "tdef_admin",
        { "SELECT takeOverUserRole('tdef_createdb')" });
    add("function takes over a reader", "tdef_admin", { "SELECT takeOverUserRole('tdef_reader')" });
    add("function takes over a user", "tdef_admin", { "SELECT takeOverUserRole('tdef_victim')" });
    add("function unlocks a non-user", "tdef_admin", { "SELECT setUserLogin('tdef_outsider', true)" });
    add("function creates a taken name", "tdef_admin", { "SELECT createUserRole('tdef_victim')" });
    // In SQL this is E'kvadmin\n', a name that differs from kvadmin only by a trailing newline.
    add("function creates a look-alike", "tdef_admin", { "SELECT createUserRole(E'kvadmin\\n')" });
    add("function creates an internal name", "tdef_admin", { "SELECT createUserRole('rawdatarole')" });
    // A user manager signing in another's name: renaming or re-numbering a
    // user, or re-creating a dropped one, whose id and key stay with the name.
    add("rename a user", "tdef_admin",
        { "UPDATE Users SET loginName = 'tdef_renamed' WHERE loginName = 'tdef_victim'" });
    add("renumber a user", "tdef_admin",
        { "UPDATE Users SET userId = userId + 100000 WHERE loginName = 'tdef_victim'" });
    // The drop and the re-create run in one transaction and must fail as a whole. Otherwise a new
    // role would take over the dropped user's name, id and key.
    add("re-create a dropped user", "tdef_admin",
        { "SELECT dropUserRole('tdef_victim')", "SELECT createUserRole('tdef_victim')" });
    // Roles in use elsewhere on the server.
    add("function takes over a database owner", "tdef_admin",
        { "SELECT takeOverUserRole('tdef_dbowner')" });
    add("function takes over an object owner", "tdef_admin",
        { "SELECT takeOverUserRole('tdef_objowner')" });
    add("function takes over a grantee", "tdef_admin", { "SELECT takeOverUserRole('tdef_grantee')" });
    add("function takes over a group", "tdef_admin", { "SELECT takeOverUserRole('tdef_group')" });
    add("Users row for a database owner", "tdef_admin",
        { "INSERT INTO Users (loginName) VALUES ('tdef_dbowner')" });
    add("Users row for an object owner", "tdef_admin",
        { "INSERT INTO Users (loginName) VALUES ('tdef_objowner')" });
    add("Users row for a grantee", "tdef_admin",
        { "INSERT INTO Users (loginName) VALUES ('tdef_grantee')" });
    add("Users row for a member of another group", "tdef_admin",
        { "INSERT INTO Users (loginName) VALUES ('tdef_member')" });
    add("Users row for a privileged role", "tdef_admin",
        { "INSERT INTO Users (loginName) VALUES ('tdef_createdb')" });
    // The last user manager who can sign in for good stays one. The others
    // are locked first, in a snapshot that managers made meanwhile by other
    // tests do not enter.
    const QStringList othersLocked = {
        "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ",
        "SELECT count(setUserLogin(r.rolname, false)) FROM pg_roles r "
        "JOIN Users u ON u.loginName = r.rolname WHERE r.rolcanlogin AND NOT r.rolsuper "
        "AND pg_has_role(r.oid, 'adminrole', 'MEMBER') AND r.rolname <> 'tdef_admin'" };
    // After the others are locked, tdef_admin is the last manager, so its own lock in the same
    // transaction must be refused.
    add("lock the last manager", "tdef_admin",
        othersLocked + QStringList{ "SELECT setUserLogin('tdef_admin', false)" });
    add("drop the last manager", "tdef_admin",
        othersLocked + QStringList{ "SELECT dropUserRole('tdef_admin')" });
    add("expire the last manager", "tdef_admin",
        othersLocked + QStringList{ "SELECT setUserValidUntil('tdef_admin', now() + interval '1 day')" });
    add("take Manage Users from the last manager", "tdef_admin",
        othersLocked + QStringList{ "SELECT revokeGroupRoles('tdef_admin', ARRAY['adminrole'])" });
    // Writes a permissions value into tdef_admin's own Users row, which per the row's name no
    // longer holds Manage Users.
    add("clear Manage Users in the last manager's row", "tdef_admin",
        othersLocked
            + QStringList{ "UPDATE Users SET permissions = 16 WHERE loginName = 'tdef_admin'" });
    // tdef_view, tdef_none and the system role are not adminrole members, so the account functions
    // must refuse them.
    add("non-manager sets a password", "tdef_view",
        { "SELECT setUserPassword('tdef_victim', " + verifier + ")" });
    add("non-manager creates a role", "tdef_none", { "SELECT createUserRole('tdef_made')" });
    add("system role sets a password", "vkdsystemuser",
        { "SELECT setUserPassword('tdef_victim', " + verifier + ")" });
    add("system role changes its own password", "vkdsystemuser",
        { "SELECT changeOwnPassword(" + verifier + ")" });

    // Keys and signatures in another's name (no key to count: the division fails).
    add("manager reads a key", "tdef_admin",
        { "SELECT 1 / count(signatureKey) FROM Users WHERE loginName = 'tdef_victim'" });
    add("sign as another", "tdef_sign",
        { "INSERT INTO SignedDocuments (docId, signerId, signingReason, docHMAC) VALUES (" + doc
          + ", " + victimId + ", 'Approved', 'forged')" });

    // Signatures, runs and calibrations in another's name or at another time.
    add("sign dated 1999", "tdef_victim",
        { "INSERT INTO SignedDocuments (docId, signerId, signingTime, signingReason, docHMAC) VALUES ("
          + doc + ", " + victimId + ", '1999-01-01 00:00:00', 'Approved', 'x')" });
    // Even a few minutes ahead of the server's clock is refused.
    add("sign ahead of the clock", "tdef_victim",
        { "INSERT INTO SignedDocuments (docId, signerId, signingTime, signingReason, docHMAC) VALUES ("
          + doc + ", " + victimId + ", localtimestamp + interval '3 minutes', 'Approved', 'x')" });
    add("store a run as another", "tdef_operate",
        { "INSERT INTO Documents (fileName, acquiredBy) VALUES ('x.klv', " + victimId + ")" });
    add("store a calibration as another", "tdef_calibrate",
        { "INSERT INTO Calibrations (deviceSerial, calibratedBy) VALUES (1, " + victimId + ")" });

    // Audit rows in another's name.
    add("comment as another", "tdef_audit",
        { "INSERT INTO AuditComments (auditTable, auditId, commentedBy, comments) "
          "VALUES ('Logins_audit', 1, 'tdef_victim', 'x')" });
    add("comment as the system", "tdef_audit",
        { "INSERT INTO AuditComments (auditTable, auditId, commentedBy, comments) "
          "VALUES ('Logins_audit', 1, 'vkdsystemuser', 'x')" });
    add("system comments as a user", "vkdsystemuser",
        { "INSERT INTO AuditComments (auditTable, auditId, commentedBy, comments) "
          "VALUES ('Logins_audit', 1, 'tdef_victim', 'x')" });

    // The login chain's own lock.
    add("lock the login chain", "vkdsystemuser", { "LOCK TABLE LoginsAuditChain" });
    add("hold the login chain", "tdef_audit", { "SELECT * FROM LoginsAuditChain FOR UPDATE" });
}

void TestServerDefences::attacks()
{
    QFETCH(QString, login);
    QFETCH(QStringList, statements);
    if (QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("last manager"))) {
        // Managers that other test programs left on this server with rights
        // that only a superuser gives are beyond the account functions: they
        // lose their sign-in here, so that the rows can leave tdef_admin the
        // last manager.
        QVERIFY(AccountTest::superExec(QStringLiteral(
            "DO $$DECLARE m record; BEGIN FOR m IN SELECT rolname FROM lastingManagers() LOOP "
            "BEGIN PERFORM checkUserRole(m.rolname); EXCEPTION WHEN insufficient_privilege THEN "
            "EXECUTE format('ALTER ROLE %I NOLOGIN', m.rolname); END; END LOOP; END $$")));
    }
    QString error;
    // run signs in as the row's login on its own connection and runs the statements. It returns
    // false with the server's error text on any failure.
    const bool ran = run(login, statements, &error);
    QVERIFY2(!ran, "the statement ran");
    // A failure before the statements, such as a refused sign-in, would pass !ran without testing
    // anything, so such errors are rejected.
    QVERIFY2(!error.startsWith(QStringLiteral("set-up failed")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("ERROR")), qPrintable(error));
    // A statement that does not parse is refused whatever the rights.
    QVERIFY2(!error.contains(QStringLiteral("(42601)")), qPrintable(error));
    // A user's own large object is refused by the function's right alone.
    if (QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("large object")))
        QVERIFY2(error.contains(QStringLiteral("permission denied for function")), qPrintable(error));
}

// The refusals above are not blanket ones: the roles whose work reads raw data
// still read it, and a user manager still manages Korvalin users.
void TestServerDefences::storedRawDataIsReadable()
{
    // tdef_view reads as View Data and tdef_sign as a signer. Both must get all 1024 bytes, so the
    // refusals in attacks are not a blanket block on reading.
    const QString read = QStringLiteral("SELECT length(lo_get(%1))").arg(m_contentId);
    for (const char *login : { "tdef_view", "tdef_sign" }) {
        QString error;
        QVariant value;
        QVERIFY2(run(QLatin1String(login), { read }, &error, &value), qPrintable(error));
        QCOMPARE(value.toInt(), 1024);
    }
    // The stored content belongs to rawdatarole, which no one signs in as, so no user holds an
    // owner's rights on it.
    QCOMPARE(superValue(QStringLiteral("SELECT lomowner::regrole::text FROM pg_largeobject_metadata "
                                       "WHERE oid = ?"), { m_contentId }).toString(),
             QStringLiteral("rawdatarole"));

    QString error;
    // Both steps run in one call and must succeed: a new password from a well-formed verifier, and
    // taking over tdef_outsider. The attacks rows refused tdef_outsider only while it was still a
    // non-user.
    QVERIFY2(run(QStringLiteral("tdef_admin"),
                 { QStringLiteral("SELECT setUserPassword('tdef_victim', '%1')").arg(m_verifier),
                   QStringLiteral("SELECT takeOverUserRole('tdef_outsider')") },
                 &error),
             qPrintable(error));
}

// Through the library: a stored document passes its integrity check, a View
// Data user opens and exports its raw data, and a signer exports and signs it.
void TestServerDefences::storedDocumentServesItsReaders()
{
    QVERIFY2(signIn(m_db, QStringLiteral("tdef_view"), password), qPrintable(m_db.lastError()));
    DocRecord document;
    QVERIFY2(m_db.getDocument(m_docId, document), qPrintable(m_db.lastError()));
    // Recomputing the hash from the fetched record, in the server's time zone, must give the
    // stored hash. A stored document that the library can no longer check would fail here.
    QCOMPARE(Crypto::computeDocHash(document, m_db.serverTimeZone()), document.hash);
    const int fd = m_db.openDocRawData(m_docId, 2);
    QVERIFY2(fd >= 0, qPrintable(m_db.lastError()));
    char buffer[16];
    // Reads the first 16 bytes through the descriptor and compares them with the start of
    // allByteValues().
    QCOMPARE(m_db.readDocRawData(fd, buffer, sizeof buffer), int(sizeof buffer));
    QCOMPARE(QByteArray(buffer, sizeof buffer), allByteValues().left(sizeof buffer));
    QCOMPARE(m_db.closeDocRawData(fd), 0);
    QString viewed = m_dir.filePath(QStringLiteral("viewed.klv"));
    QVERIFY2(m_db.exportDocRawData(m_docId, viewed), qPrintable(m_db.lastError()));
    QCOMPARE(readFile(viewed), allByteValues(4));

    // tdef_victim holds the Approved reason's bit, so the signature below is accepted.
    QVERIFY2(signIn(m_db, QStringLiteral("tdef_victim"), password), qPrintable(m_db.lastError()));
    UserRecord signer;
    QVERIFY(m_db.getUser(QStringLiteral("tdef_victim"), signer));
    QString exported = m_dir.filePath(QStringLiteral("signed.klv"));
    // The HMAC is computed over the exported file, so the signature covers the bytes the signer
    // actually received.
    QVERIFY2(m_db.exportDocRawData(document.contentId, exported), qPrintable(m_db.lastError()));
    SignedDocRecord signature;
    signature.docId = m_docId;
    signature.signerId = signer.userId;
    signature.signerFirstName = signer.firstName;
    signature.signerLastName = signer.lastName;
    // The same time goes into both the HMAC and the record, so the stored signature matches its
    // own digest.
    signature.signingTime = m_db.currentDateTime();
    signature.signingReason = QStringLiteral("Approved");
    signature.docHmac = Crypto::computeDocHMAC(exported, Crypto::decodeKey(signer.signatureKey),
                                               signature.signingTime, m_db.serverTimeZone());
    QCOMPARE(signature.docHmac.size(), 64);
    // This signature stays on m_docId for the rest of the run.
    QVERIFY2(m_db.addSignedDocument(signature), qPrintable(m_db.lastError()));
}

// A signature's reason is, by its exact name, an active reason whose bit the
// signer holds (tdef_victim holds that of "Approved" alone).
void TestServerDefences::signingReasonsAreTheConfiguredOnes()
{
    // The backslash escapes the underscore in LIKE, so only names that begin with "tdef_"
    // literally are removed.
    const auto removeReasons = []() {
        superExec(QStringLiteral("DELETE FROM SigningReasons WHERE name LIKE 'tdef\\_%'"));
    };
    // Clearing first removes rows an aborted run left behind, which would make the insert below
    // fail as duplicates. The scope guard removes them again even when a QVERIFY returns early.
    removeReasons();
    const auto removeAfter = qScopeGuard(removeReasons);
    // tdef_inactive is inactive. tdef_unpermitted is active but carries a bit that tdef_victim
    // does not hold.
    QVERIFY(superExec(QStringLiteral("INSERT INTO SigningReasons (name, iValue, iOrder, active) "
                                     "VALUES ('tdef_inactive', 1, 0, 0), "
                                     "('tdef_unpermitted', 1073741824, 0, 1)")));

    // Only the exact, active, permitted name is accepted. A change of case, a trailing space or
    // another reason is refused. The null QString is bound as NULL.
    const QList<QPair<QString, bool>> reasons = {
        { QStringLiteral("Approved"), true },          { QStringLiteral("approved"), false },
        { QStringLiteral("Approved "), false },        { QStringLiteral("Reviewed"), false },
        { QStringLiteral("tdef_inactive"), false },    { QStringLiteral("tdef_unpermitted"), false },
        { QString(), false },
    };
    for (const auto &reason : reasons) {
        QSqlDatabase db = connectionOf(QStringLiteral("tdef_victim"));
        // Each try runs in its own transaction and is rolled back after, so even the accepted
        // "Approved" row leaves nothing behind. finish releases the query before the rollback.
        QVERIFY(db.transaction());
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT INTO SignedDocuments (docId, signerId, signingTime, "
                                     "signingReason, docHMAC) VALUES (?, ?, localtimestamp, ?, 'x')"));
        query.addBindValue(m_docId);
        query.addBindValue(userId(QStringLiteral("tdef_victim")));
        query.addBindValue(reason.first);
        const bool stored = query.exec();
        const QString error = query.lastError().text();
        query.finish();
        db.rollback();
        QVERIFY2(stored == reason.second, qPrintable(reason.first + QLatin1Char(' ') + error));
        if (!stored)
            QVERIFY2(error.contains(QStringLiteral("is not one that you may sign with")),
                     qPrintable(error));
    }
}

// A comment is stored at the server's time with the server's hash, and a
// signature under its signer's stored names, whatever the inserter gives; the
// library's comment gets the stored time back.
void TestServerDefences::commentsAndSignaturesAreStamped()
{
    // The inserter gives a 1999 time, a forged hash and text with a four-byte UTF-8 character. The
    // server must replace the time and hash and keep the text.
    QSqlQuery comment(connectionOf(QStringLiteral("tdef_audit")));
    QVERIFY2(comment.exec(QStringLiteral(
                 "INSERT INTO AuditComments (auditTable, auditId, commentedBy, commentedTime, "
                 "comments, hash) VALUES ('Logins_audit', 1, 'tdef_audit', '1999-01-01 00:00:00', "
                 "E'\\U0001F600 x', 'forged') RETURNING commentId"))
                 && comment.next(),
             qPrintable(comment.lastError().text()));
    QSqlQuery stored(QSqlDatabase::database(QStringLiteral("superuser")));
    // The time is cast to timestamptz so that Qt gets an instant with its offset, which the hash
    // computed in UTC below needs.
    stored.prepare(QStringLiteral("SELECT auditId, auditTable, commentedBy, commentedTime::timestamptz, "
                                  "comments, hash FROM AuditComments WHERE commentId = ?"));
    stored.addBindValue(comment.value(0));
    QVERIFY(stored.exec() && stored.next());
    // The record is rebuilt from the stored row alone, so a matching hash shows that the server
    // hashed what it stored, not what was given.
    AuditCommentRecord record;
    record.auditId = stored.value(0).toInt();
    record.auditTable = stored.value(1).toString();
    record.commentedBy = stored.value(2).toString();
    record.commentedTime = stored.value(3).toDateTime();
    record.comments = stored.value(4).toString();
    // A time within a minute of now shows that the 1999 value was not kept.
    QVERIFY(qAbs(record.commentedTime.msecsTo(QDateTime::currentDateTime())) < 60000);
    QCOMPARE(stored.value(5).toString(), Crypto::computeAuditCommentHash(record, QTimeZone::utc()));

    QVERIFY2(signIn(m_db, QStringLiteral("tdef_audit"), password), qPrintable(m_db.lastError()));
    AuditCommentRecord mine;
    mine.auditTable = QStringLiteral("Logins_audit");
    mine.auditId = 1;
    mine.comments = QStringLiteral("mine");
    QVERIFY2(m_db.addAuditComments(mine, QString()), qPrintable(m_db.lastError()));
    // addAuditComments must return the server's stored time, not a time of the client's own.
    QCOMPARE(mine.commentedTime,
             superValue(QStringLiteral("SELECT commentedTime::timestamptz FROM AuditComments "
                                       "WHERE commentId = ?"), { mine.commentId }).toDateTime());

    QString error;
    QVariant names;
    QVERIFY2(run(QStringLiteral("tdef_victim"),
                 { QStringLiteral("INSERT INTO SignedDocuments (docId, signerId, signerFirstName, "
                                  "signerLastName, signerMiddleName, signingTime, signingReason, "
                                  "docHMAC) VALUES (%1, %2, 'Mallory', 'Forger', 'Q', localtimestamp, "
                                  "'Approved', 'x') RETURNING signerFirstName || ' ' || signerLastName "
                                  "|| ' ' || coalesce(signerMiddleName, '-')")
                       .arg(m_docId)
                       .arg(userId(QStringLiteral("tdef_victim"))) },
                 &error, &names),
             qPrintable(error));
    // The forged names are replaced by the signer's stored first and last names, and the forged
    // middle name is dropped, so coalesce gives "-".
    QCOMPARE(names.toString(), QStringLiteral("Test tdef_victim -"));
}

// Defaults that the holder of the system password sets on the internal role
// (read-only transactions, a search path without the tables) do not reach the
// programs' system connection: sign-ins keep their login rows.
void TestServerDefences::internalRoleDefaultsIgnored()
{
    QVERIFY(PgTestServer::systemPassword() != QStringLiteral("Hx9mordaTwelPq4Zan"));
    // The guard resets the role's settings even when a QVERIFY returns early. Otherwise the
    // read-only default would reach later tests.
    const auto reset = qScopeGuard([] { superExec(QStringLiteral("ALTER ROLE vkdsystemuser RESET ALL")); });
    QVERIFY(superExec(QStringLiteral("ALTER ROLE vkdsystemuser SET default_transaction_read_only = on")));
    QVERIFY(superExec(QStringLiteral("ALTER ROLE vkdsystemuser SET search_path = pg_catalog")));
    const int before = AccountTest::lastLoginAuditId();
    QVERIFY2(signIn(m_db, QStringLiteral("tdef_none"), password), qPrintable(m_db.lastError()));
    m_db.signout(QStringLiteral("defaults"));
    // One sign-in and one sign-out must each leave an "ok" row for tdef_none, despite the
    // read-only transactions and narrowed search path set above.
    QCOMPARE(AccountTest::loginAuditSince(before).filter(QStringLiteral(" tdef_none ok")).size(), 2);
}

// A maintenance row is the storing session's, at the server's time, hashed
// over the stored row, whatever login, time and hash the inserter gives: a
// user's and the internal role's alike.
void TestServerDefences::maintenanceRowsAreTheUsers()
{
    // The inserter gives a login that is not its own, a 1999 time, a forged hash and notes with a
    // four-byte character.
    const QString insert = QStringLiteral(
        "INSERT INTO Maintenance_audit (loginName, action, target, eventTime, flag, fileLocation, "
        "notes, hash) VALUES ('kvadmin', 'Restore-End', NULL, '1999-01-01 00:00:00', 10001, "
        "'', E'\\U0001F600 note', 'forged') RETURNING auditId");
    // The same insert runs as a user and as the internal system login, and each must be stamped
    // with its own login.
    for (const QString &login : { QStringLiteral("tdef_backup"), systemLogin }) {
        QSqlQuery query(connectionOf(login));
        QVERIFY2(query.exec(insert) && query.next(), qPrintable(query.lastError().text()));
        const MaintenanceAuditRecord stored = storedMaintenance(query.value(0).toInt());
        QCOMPARE(stored.loginName, login);
        QVERIFY(qAbs(stored.eventTime.msecsTo(QDateTime::currentDateTime())) < 60000);
        QCOMPARE(stored.hash, Crypto::computeMaintenanceAuditHash(stored, QTimeZone::utc()));
        // The four-byte character must come back unchanged.
        QCOMPARE(stored.notes, QStringLiteral("\U0001F600 note"));
    }
}

// Whatever time and hash the inserter gives, a login row carries the server's
// millisecond and the hash that chains it to the row before it, as the
// library's digest computes it.
void TestServerDefences::loginRowsChainOnTheServer()
{
    // The list covers a null and an empty name, which must stay NULL and empty. It also covers
    // accents, characters beyond the two-byte range, quotes and a backslash, and a 200-character
    // name.
    const QStringList logins = { QString(), QString(""), QStringLiteral("tdef_plain"),
                                 QStringLiteral("Ünïcödé"), QStringLiteral("\U0001D518\U0001F600"),
                                 QStringLiteral("o'q \\ \"x\""), QString(200, QLatin1Char('l')) };
    QSqlQuery query(connectionOf(systemLogin));
    QList<int> ids;
    for (const QString &login : logins) {
        query.prepare(QStringLiteral(
            "INSERT INTO Logins_audit (loginName, source, action, eventTime, successful, hash) "
            "VALUES (?, 'test', 'Log-in', '1999-01-01 00:00:00', false, 'forged') RETURNING auditId"));
        query.addBindValue(login);
        QVERIFY2(query.exec() && query.next(), qPrintable(query.lastError().text()));
        ids << query.value(0).toInt();
    }
    // The subquery takes the hash of the row with the next lower auditId. For the very first row
    // it returns NULL, which toString turns into an empty string, the same value coalesce gives
    // for a NULL hash.
    for (int i = 0; i < ids.size(); ++i) {
        QSqlQuery row(QSqlDatabase::database(QStringLiteral("superuser")));
        row.prepare(QStringLiteral(
            "SELECT a.loginName, a.action, a.eventTime::timestamptz, a.hash, "
            "(SELECT coalesce(p.hash, '') FROM Logins_audit p WHERE p.auditId < a.auditId "
            "ORDER BY p.auditId DESC LIMIT 1) FROM Logins_audit a WHERE a.auditId = ?"));
        row.addBindValue(ids.at(i));
        QVERIFY(row.exec() && row.next());
        QCOMPARE(row.value(0).toString(), logins.at(i));
        // Qt binds a null QString as NULL and an empty one as '', and the server must keep the two
        // apart.
        QCOMPARE(row.value(0).isNull(), logins.at(i).isNull());
        const QDateTime eventTime = row.value(2).toDateTime();
        QVERIFY(qAbs(eventTime.msecsTo(QDateTime::currentDateTime())) < 60000);
        // The stored hash must be the library's digest over the stored name, action and time,
        // chained to the previous row's hash. The forged hash is therefore replaced.
        QCOMPARE(row.value(3).toString(),
                 Crypto::computeLoginsAuditHash(row.value(0).toString(), row.value(1).toString(),
                                                eventTime, QTimeZone::utc(),
                                                row.value(4).toString()));
    }
}

void TestServerDefences::hostileText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("loginError");   // of addUser
    QTest::addColumn<QString>("signinError");  // empty: the server answers
    QTest::addColumn<bool>("auditRow");        // a failed Log-in row is written
    QTest::addColumn<QString>("storeError");   // of a comment that holds the text

    // The trailing newline rows reach the server and fail as a wrong password, so a failed Log-in
    // row holding the exact text is written. The NUL and surrogate rows are refused by the library
    // for both sign-in and comment, so no audit row is written.
    const QString invalid = QStringLiteral("is not a valid login name");
    const QString tooLong = QStringLiteral("A login name can be 63 bytes long at most.");
    const QString nul = QStringLiteral("The text holds a NUL character, which the database cannot store.");
    const QString surrogate = QStringLiteral(
        "The text holds an unpaired UTF-16 surrogate, which the database cannot store unchanged.");
    QTest::newRow("look-alike of a user") << "kvadmin\n" << invalid << QString() << true << QString();
    QTest::newRow("look-alike of the superuser") << "postgres\n" << invalid << QString() << true
                                                 << QString();
    QTest::newRow("NUL") << QStringLiteral("tdef_a%1b").arg(QChar(0)) << invalid << nul << false << nul;
    QTest::newRow("lone high surrogate") << QStringLiteral("tdef_a%1").arg(QChar(0xD800)) << invalid
                                         << surrogate << false << surrogate;
    QTest::newRow("lone low surrogate") << QStringLiteral("%1tdef").arg(QChar(0xDC00)) << invalid
                                        << surrogate << false << surrogate;
    // 64 ASCII letters are 64 bytes, one past the 63-byte limit.
    QTest::newRow("64 bytes") << QString(64, QLatin1Char('a')) << tooLong << tooLong << true << QString();
    QTest::newRow("2.7 kB") << QString(2700, QLatin1Char('b')) << tooLong << tooLong << true << QString();
    // 32 letters of two UTF-8 bytes each make 64 bytes. Sign-in reports the length, so the limit
    // is counted in bytes, not characters.
    QTest::newRow("64 bytes of two-byte letters") << QString(32, QChar(0xE9)) << invalid << tooLong
                                                   << true << QString();
}

void TestServerDefences::hostileText()
{
    QFETCH(QString, text);
    QFETCH(QString, loginError);
    QFETCH(QString, signinError);
    QFETCH(bool, auditRow);
    QFETCH(QString, storeError);

    QVERIFY2(signIn(m_db, QStringLiteral("tdef_admin"), password), qPrintable(m_db.lastError()));
    UserRecord record;
    record.loginName = text;
    // addUser must refuse for the name alone, whatever the permissions.
    record.permissions = 0;
    QVERIFY(!m_db.addUser(record));
    QVERIFY2(m_db.lastError().contains(loginError), qPrintable(m_db.lastError()));

    // A comment holding the text is stored as it is, or refused before the server.
    AuditCommentRecord comment;
    comment.auditTable = QStringLiteral("Logins_audit");
    comment.auditId = 1;
    comment.comments = text;
    // The comment count taken here lets a refused comment show that nothing reached the table.
    const int comments = superValue(QStringLiteral("SELECT count(*) FROM AuditComments")).toInt();
    // The comment is expected to be stored exactly when storeError is empty.
    QCOMPARE(m_db.addAuditComments(comment, QString()), storeError.isEmpty());
    if (storeError.isEmpty()) {
        QCOMPARE(superValue(QStringLiteral("SELECT comments FROM AuditComments WHERE commentId = ?"),
                            { comment.commentId }).toString(), text);
    } else {
        QCOMPARE(m_db.lastError(),
                 QStringLiteral("Failed to execute SQL to insert an audit comment.\n") + storeError);
        // An unchanged count shows that the refused comment was stopped before any row was
        // written.
        QCOMPARE(superValue(QStringLiteral("SELECT count(*) FROM AuditComments")).toInt(), comments);
    }

    // Sign-in fails like a wrong one; the server never sees a cut or changed login.
    const int before = superValue(QStringLiteral("SELECT max(auditId) FROM Logins_audit")).toInt();
    QVERIFY(!m_db.signin(text, password, QStringLiteral("hostile")));
    if (signinError.isEmpty())
        QVERIFY2(m_db.lastError().contains(QStringLiteral("password authentication failed")),
                 qPrintable(m_db.lastError()));
    else
        QCOMPARE(m_db.lastError(), signinError);
    // A failed sign-in must leave m_db closed with no current login, not still signed in as
    // tdef_admin.
    QVERIFY(!m_db.isOpen());
    QCOMPARE(m_db.currentLoginName(), QString());
    QSqlQuery rows(QSqlDatabase::database(QStringLiteral("superuser")));
    rows.prepare(QStringLiteral("SELECT loginName, successful FROM Logins_audit WHERE auditId > ?"));
    rows.addBindValue(before);
    QVERIFY(rows.exec());
    // Whether a first row exists must match auditRow. When it does, its login must be the full,
    // unchanged text and it must be marked unsuccessful.
    QCOMPARE(rows.next(), auditRow);
    if (auditRow) {
        QCOMPARE(rows.value(0).toString(), text);
        QVERIFY(!rows.value(1).toBool());
    }
    // authenticate must refuse the same text without a working connection.
    QVERIFY(!m_db.authenticate(text, password));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestServerDefences)
#include "tst_serverdefences.moc"
