// Users as login roles: adding, taking over, updating and reading users
// through the library, checked against the server's catalogue.

#include "accounttestsupport.h"

#include <QSqlError>
#include <QtTest>

using namespace AccountTest;

namespace {
// The manager every test acts through: initTestCase signs m_db in with this login and requires all
// 127 permission bits, so each later add, update and read runs with the manager's rights.
const QString managerLogin = QStringLiteral("tusr_manager");
// It holds quotes, a backslash, a semicolon and comment dashes, which signin has to carry through
// unchanged; it is also the first entry of m_secrets.
const QString managerPassword = QStringLiteral("Mg'r\\pw;-- \"1");
// The seven group names in alphabetical order, one per bit of 127; the all-permissions row
// compares memberships joined with commas against this exact order.
const QString allGroups = QStringLiteral(
    "adminrole,backuprole,calibraterole,operaterole,signrole,viewauditrole,viewdatarole");
}

class TestUsers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void addUserSetsGroups_data();
    void addUserSetsGroups();
    void addUserKeepsAGivenKeyAndServerDefaults();
    void reservedNamesAreRefused_data();
    void reservedNamesAreRefused();
    void unsafeLoginsAreRefused_data();
    void unsafeLoginsAreRefused();
    void loginsAreLowerCased();
    void existingRoleIsTakenOver();
    void duplicateLoginRollsBack();
    void textsSurviveARoundTrip();
    void updateUserWritesOnlyChanges();
    void managersNeverHoldCreateRole();
    void auditShowsTheGroupsAfterTheChange();
    void readsOfUnknownLogins();
    void noSecretInAnyLog();

private:
    UserRecord newUser(const QString &login, int permissions) const;
    QString storedKey(int userId) const;
    int auditRows(int userId) const;

    // One connection for all test functions; after expected failures, tests such as
    // duplicateLoginRollsBack check that it is still open.
    PostgreSQLdb m_db{ QStringLiteral("Korvalin-Admin") };
    QStringList m_secrets{ managerPassword };
};

// Fills only the login, both names and the permissions; every other field keeps its UserRecord
// default, which addUser leaves to the server.
UserRecord TestUsers::newUser(const QString &login, int permissions) const
{
    UserRecord record;
    record.loginName = login;
    record.firstName = QStringLiteral("First");
    record.lastName = QStringLiteral("Last");
    record.permissions = permissions;
    return record;
}

// Reads the key straight from the UserAccounts table, which is how these tests compare it with the
// key addUser put into the record.
QString TestUsers::storedKey(int userId) const
{
    // Only its owner reads a key through the library: the manager sees none.
    return superValue(QStringLiteral("SELECT signatureKey FROM UserAccounts WHERE userId = ?"),
                      { userId }).toString();
}

// Each update that writes a statement adds a row here, so updateUserWritesOnlyChanges uses this
// count to tell whether anything was written.
int TestUsers::auditRows(int userId) const
{
    return superValue(QStringLiteral("SELECT count(*) FROM Users_audit WHERE userId = ?"), { userId })
        .toInt();
}

void TestUsers::initTestCase()
{
    // prepare returns an empty string on success and otherwise its message, which becomes the
    // failure text.
    const QString error = prepare(managerLogin, managerPassword);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(m_db.connect(PgTestServer::host(), PgTestServer::port()), qPrintable(m_db.lastError()));
    QVERIFY2(m_db.signin(managerLogin, managerPassword, QString()), qPrintable(m_db.lastError()));
    // 127 has all seven permission bits set, one for each group in allGroups.
    QCOMPARE(m_db.currentPermissions(), 127);
    // Reserved whatever their names: a superuser and a holder of the internal rights.
    QVERIFY(superExec(QStringLiteral("CREATE ROLE tusr_super SUPERUSER NOLOGIN")));
    QVERIFY(superExec(QStringLiteral("CREATE ROLE tusr_sysmember NOLOGIN IN ROLE isystemrole")));
}

void TestUsers::cleanupTestCase()
{
    finish(m_db);
}

// Each row names its own login because users stay on the server for the rest of the program;
// groups lists the expected memberships in alphabetical order.
void TestUsers::addUserSetsGroups_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QString>("groups");

    // A user with no permission bits still gets one group, dbrole.
    QTest::newRow("none") << "tusr_none" << 0 << "dbrole";
    QTest::newRow("all") << "tusr_all" << 127 << allGroups;
    // ViewData plus ManageUsers gives viewdatarole and adminrole, listed with adminrole first
    // because the list is alphabetical.
    QTest::newRow("view and manage") << "tusr_viewmanage" << (PermViewData | PermManageUsers)
                                     << "adminrole,viewdatarole";
    // "_" is no wildcard: only names that begin with "pg_" belong to the server.
    QTest::newRow("begins with pg") << "pgreen_tusr" << int(PermOperate) << "operaterole";
}

void TestUsers::addUserSetsGroups()
{
    QFETCH(QString, login);
    QFETCH(int, permissions);
    QFETCH(QString, groups);

    UserRecord record = newUser(login, permissions);
    // addUser writes the new userId into the record it is given and, when no key was supplied, a
    // generated signature key.
    QVERIFY2(m_db.addUser(record), qPrintable(m_db.lastError()));
    QVERIFY(record.userId > 0);
    QVERIFY(!record.signatureKey.isEmpty());
    // The generated key joins the secrets that the last test searches the logs for.
    m_secrets << record.signatureKey;

    QCOMPARE(memberships(login).join(QLatin1Char(',')), groups);
    // Not even a user manager: roles change through the server's account functions.
    QCOMPARE(superValue(QStringLiteral("SELECT rolcreaterole FROM pg_roles WHERE rolname = ?"),
                        { login }).toBool(), false);
    // The role can log in but has no password, so adding a user sets none.
    QCOMPARE(superValue(QStringLiteral("SELECT rolcanlogin AND rolpassword IS NULL "
                                       "FROM pg_authid WHERE rolname = ?"), { login }).toBool(),
             true);

    // Every library getter must agree with the add: by login, by id, for permissions and for first
    // name.
    QCOMPARE(m_db.getUserId(login), record.userId);
    UserRecord stored;
    QVERIFY(m_db.getUser(record.userId, stored));
    QCOMPARE(stored.loginName, login);
    QCOMPARE(stored.permissions, permissions);
    // getUser hands the manager an empty key, while storedKey finds the generated one in the
    // table.
    QCOMPARE(stored.signatureKey, QString());
    QCOMPARE(storedKey(record.userId), record.signatureKey);
    QCOMPARE(m_db.getPermissions(login), permissions);
    QCOMPARE(m_db.getFirstName(login), QStringLiteral("First"));
}

void TestUsers::addUserKeepsAGivenKeyAndServerDefaults()
{
    UserRecord record = newUser(QStringLiteral("tusr_givenkey"), PermSign);
    // A key supplied by the caller must come back unchanged in the record and in the table, not
    // replaced by a generated one.
    record.signatureKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    m_secrets << record.signatureKey;
    QVERIFY2(m_db.addUser(record), qPrintable(m_db.lastError()));
    QCOMPARE(record.signatureKey, QStringLiteral("0123456789abcdef0123456789abcdef"));

    // Unset ints are left to the server's defaults.
    UserRecord stored;
    QVERIFY(m_db.getUser(QStringLiteral("tusr_givenkey"), stored));
    QCOMPARE(storedKey(record.userId), record.signatureKey);
    // Server defaults: active, not locked, a temporary password, no signing permissions and no
    // expiry date.
    QCOMPARE(stored.active, 1);
    QCOMPARE(stored.locked, 0);
    QCOMPARE(stored.tempPassword, 1);
    QCOMPARE(stored.signingPermissions, 0);
    QVERIFY(!stored.passwordExpiredDate.isValid());
}

// Names the library must refuse in any letter case: fixed names, the group roles, a server pg_
// role and the two roles made in initTestCase.
void TestUsers::reservedNamesAreRefused_data()
{
    QTest::addColumn<QString>("login");
    QTest::newRow("postgres in capitals") << "Postgres";
    QTest::newRow("group role") << "adminrole";
    QTest::newRow("no-permission role") << "DBROLE";
    QTest::newRow("internal role") << "vkdsystemuser";
    QTest::newRow("internal group role") << "isystemrole";
    QTest::newRow("server role") << "pg_monitor";
    QTest::newRow("superuser") << "tusr_super";
    QTest::newRow("holds the internal rights") << "tusr_sysmember";
}

void TestUsers::reservedNamesAreRefused()
{
    QFETCH(QString, login);
    // One string of login flag, create-role flag, password hash and membership count; tusr_super
    // reads falsefalse0 and tusr_sysmember falsefalse1, and lower(?) lets Postgres and DBROLE find
    // postgres and dbrole.
    const QString roleState = QStringLiteral(
        "SELECT rolcanlogin::text || rolcreaterole::text || coalesce(rolpassword, '') || "
        "(SELECT count(*) FROM pg_auth_members WHERE member = a.oid) "
        "FROM pg_authid a WHERE rolname = lower(?)");
    const QString before = superValue(roleState, { login }).toString();
    // A non-empty state proves the reserved role exists, so the later equality shows that the role
    // was left untouched, not that it was missing.
    QVERIFY(!before.isEmpty());

    UserRecord record = newUser(login, 127);
    QVERIFY(!m_db.addUser(record));
    // The message carries the login as given, so the Postgres row expects Postgres, not postgres.
    QCOMPARE(m_db.lastError(), QStringLiteral("%1 is a system reserved name").arg(login));
    QCOMPARE(m_db.getUserId(login), -1);
    // The same state string after the refusal: the reserved role gained no login, password,
    // create-role right or group.
    QCOMPARE(superValue(roleState, { login }).toString(), before);
}

// Logins with statement text, quotes, a blank, a hyphen, a leading digit, or nothing at all; every
// call that takes a login must refuse each of them.
void TestUsers::unsafeLoginsAreRefused_data()
{
    QTest::addColumn<QString>("login");
    QTest::newRow("statement") << "tusr_x; DROP ROLE tusr_manager";
    QTest::newRow("double quote") << "tusr_a\"b";
    QTest::newRow("single quote") << "tusr_o'q";
    QTest::newRow("blank") << "tusr a";
    QTest::newRow("hyphen") << "tusr-a";
    QTest::newRow("leading digit") << "1tusr";
    QTest::newRow("empty") << "";
}

void TestUsers::unsafeLoginsAreRefused()
{
    QFETCH(QString, login);
    UserRecord record = newUser(login, 127);
    QVERIFY(!m_db.addUser(record));
    QVERIFY2(m_db.lastError().contains(QStringLiteral("is not a valid login name")),
             qPrintable(m_db.lastError()));
    // Not only addUser: password reset, lock, validity date and update must all fail for the same
    // text.
    QVERIFY(!m_db.resetPassword(login, QStringLiteral("Whatever1")));
    QVERIFY(!m_db.lockUser(login));
    QDateTime until = QDateTime::currentDateTimeUtc().addDays(3);
    QVERIFY(!m_db.setUserValidUntil(login, until));
    record.loginName = login;
    QVERIFY(!m_db.updateUser(record));

    // Neither the text as given nor its lower-case form became a role.
    QCOMPARE(superValue(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname IN (?, lower(?))"),
                        { login, login }).toInt(), 0);
    // The manager can still log in, so the DROP ROLE tusr_manager text in the statement row never
    // ran.
    QVERIFY(superValue(QStringLiteral("SELECT rolcanlogin FROM pg_roles WHERE rolname = ?"),
                       { managerLogin }).toBool());
}

void TestUsers::loginsAreLowerCased()
{
    UserRecord record = newUser(QStringLiteral("TUSR_Mixed"), PermViewData);
    QVERIFY2(m_db.addUser(record), qPrintable(m_db.lastError()));
    // The table stores the lower-case login, TUSR_Mixed becoming tusr_mixed, and the role of that
    // name got viewdatarole.
    QCOMPARE(superValue(QStringLiteral("SELECT loginName FROM UserAccounts WHERE userId = ?"),
                        { record.userId }).toString(), QStringLiteral("tusr_mixed"));
    QCOMPARE(memberships(QStringLiteral("tusr_mixed")), QStringList{ QStringLiteral("viewdatarole") });
    // getUserId lower-cases too, so a third spelling finds the same id.
    QCOMPARE(m_db.getUserId(QStringLiteral("Tusr_MIXED")), record.userId);
}

void TestUsers::existingRoleIsTakenOver()
{
    // A role made outside the library, with no login, a password and two groups, exists before
    // addUser sees the name.
    QVERIFY(superExec(QStringLiteral(
        "CREATE ROLE tusr_old NOLOGIN PASSWORD 'Old-pw-1' IN ROLE operaterole, adminrole")));
    // Counts earlier takeover warnings, so the check below requires exactly one new line for this
    // add.
    const int warnings = logLines().filter(QStringLiteral("exists on cluster")).size();

    UserRecord record = newUser(QStringLiteral("tusr_old"), PermViewData);
    QVERIFY2(m_db.addUser(record), qPrintable(m_db.lastError()));
    QCOMPARE(logLines().filter(QStringLiteral("User tusr_old exists on cluster. Using it as a "
                                              "Korvalin new user.")).size(), warnings + 1);
    // After the takeover the role can log in, has no password and has no create-role right.
    QVERIFY(superValue(QStringLiteral("SELECT rolcanlogin AND rolpassword IS NULL "
                                      "AND NOT rolcreaterole FROM pg_authid WHERE rolname = ?"),
                       { QStringLiteral("tusr_old") }).toBool());
    // Its old groups, operaterole and adminrole, are replaced by the single group the record asks
    // for, not added to.
    QCOMPARE(memberships(QStringLiteral("tusr_old")), QStringList{ QStringLiteral("viewdatarole") });
}

void TestUsers::duplicateLoginRollsBack()
{
    // A Users row whose role is gone (a dropped user): the name stays that
    // user's, with its id and key, so no role is made for it.
    QVERIFY(superExec(QStringLiteral("INSERT INTO UserAccounts (loginName) VALUES ('tusr_ghost')")));
    UserRecord ghost = newUser(QStringLiteral("tusr_ghost"), 127);
    // The add fails because the name already has a UserAccounts row.
    QVERIFY(!m_db.addUser(ghost));
    // Whatever key addUser put into the record before failing is still searched for in the logs.
    m_secrets << ghost.signatureKey;
    QVERIFY2(m_db.lastError().startsWith(QStringLiteral("Failed to create user tusr_ghost.\n"))
                 && m_db.lastError().contains(QStringLiteral("belongs to a Korvalin user already")),
             qPrintable(m_db.lastError()));
    // No role named tusr_ghost was left behind, so the failed add rolled back.
    QCOMPARE(superValue(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = 'tusr_ghost'"))
                 .toInt(), 0);

    // A user that exists: its role keeps its password and groups.
    QVERIFY(PgTestServer::createUser(QStringLiteral("tusr_taken"), QStringLiteral("Taken-pw-1"),
                                     PermSign) > 0);
    // Asks for all permissions on a name that already belongs to a user holding PermSign only.
    UserRecord taken = newUser(QStringLiteral("tusr_taken"), 127);
    QVERIFY(!m_db.addUser(taken));
    m_secrets << taken.signatureKey;
    // The refused add left the existing role's groups and password as they were.
    QCOMPARE(memberships(QStringLiteral("tusr_taken")), QStringList{ QStringLiteral("signrole") });
    QVERIFY(canOpen(QStringLiteral("tusr_taken"), QStringLiteral("Taken-pw-1")));
    // These failures leave m_db connected for the tests that follow.
    QVERIFY(m_db.isOpen());
}

void TestUsers::textsSurviveARoundTrip()
{
    // Quotes, backslashes, a semicolon, comment dashes, a %1 placeholder and dollar quotes; each
    // field gets its own suffix, so swapped columns would show too.
    const QString tricky = QStringLiteral("O'Brien \\ \"q\" ; -- %1 $$ \\' ");
    UserRecord record = newUser(QStringLiteral("tusr_texts"), PermViewData);
    record.employeeId = tricky + QStringLiteral("e");
    record.firstName = tricky + QStringLiteral("f");
    record.lastName = tricky + QStringLiteral("l");
    record.middleName = tricky + QStringLiteral("m");
    record.email = tricky + QStringLiteral("@");
    record.jobTitle = tricky + QStringLiteral("j");
    record.notes = tricky + QStringLiteral("\nn");
    // A key built the same way must also be stored exactly as given.
    record.signatureKey = QStringLiteral("k'\\ey") + tricky;
    m_secrets << record.signatureKey;
    QVERIFY2(m_db.addUser(record), qPrintable(m_db.lastError()));

    UserRecord stored;
    QVERIFY(m_db.getUser(QStringLiteral("tusr_texts"), stored));
    QCOMPARE(stored.employeeId, record.employeeId);
    QCOMPARE(stored.firstName, record.firstName);
    QCOMPARE(stored.lastName, record.lastName);
    QCOMPARE(stored.middleName, record.middleName);
    QCOMPARE(stored.email, record.email);
    QCOMPARE(stored.jobTitle, record.jobTitle);
    QCOMPARE(stored.notes, record.notes);
    QCOMPARE(storedKey(record.userId), record.signatureKey);

    // The update carries a changed note and a job title holding statement text; both must read
    // back exactly, and the unchanged first name must stay.
    stored.notes = tricky + QStringLiteral("changed");
    stored.jobTitle = QStringLiteral("x'); DELETE FROM Users; --");
    QVERIFY2(m_db.updateUser(stored), qPrintable(m_db.lastError()));
    UserRecord updated;
    QVERIFY(m_db.getUser(record.userId, updated));
    QCOMPARE(updated.notes, stored.notes);
    QCOMPARE(updated.jobTitle, stored.jobTitle);
    QCOMPARE(updated.firstName, record.firstName);
    // The manager's record held no key: the stored one stays.
    QCOMPARE(storedKey(record.userId), record.signatureKey);
}

void TestUsers::updateUserWritesOnlyChanges()
{
    UserRecord record = newUser(QStringLiteral("tusr_update"), PermViewData | PermSign);
    QVERIFY2(m_db.addUser(record), qPrintable(m_db.lastError()));
    m_secrets << record.signatureKey;
    UserRecord stored;
    QVERIFY(m_db.getUser(record.userId, stored));
    // The audit count before any update; each update that writes adds one row.
    const int rows = auditRows(record.userId);

    // Nothing changed, and a record that gives nothing: no statement at all.
    QVERIFY(m_db.updateUser(stored));
    // sparse copies only the names and the key, and its other fields keep UserRecord defaults,
    // which updateUser must treat as nothing given.
    UserRecord sparse;
    sparse.loginName = stored.loginName;
    sparse.firstName = stored.firstName;
    sparse.lastName = stored.lastName;
    sparse.signatureKey = stored.signatureKey;
    QVERIFY(m_db.updateUser(sparse));
    QCOMPARE(auditRows(record.userId), rows);

    // One column: one modify row, the groups stay.
    stored.signingPermissions = 3;
    QVERIFY2(m_db.updateUser(stored), qPrintable(m_db.lastError()));
    QCOMPARE(auditRows(record.userId), rows + 1);
    QCOMPARE(superValue(QStringLiteral("SELECT signingPermissions FROM UserAccounts WHERE userId = ?"),
                        { record.userId }).toInt(), 3);
    QCOMPARE(memberships(QStringLiteral("tusr_update")),
             (QStringList{ QStringLiteral("signrole"), QStringLiteral("viewdatarole") }));

    // A date is written when valid, left alone when not. A manager's write
    // does not end a temporary password: only the user's own change does.
    stored.passwordExpiredDate = QDate(2031, 2, 3);
    QVERIFY(m_db.updateUser(stored));
    // An invalid date on the next update leaves the date just written in place.
    stored.passwordExpiredDate = QDate();
    QCOMPARE(stored.tempPassword, 1);
    // The manager asks to end the temporary password, but the reread shows it still set.
    stored.tempPassword = 0;
    QVERIFY(m_db.updateUser(stored));
    UserRecord reread;
    QVERIFY(m_db.getUser(record.userId, reread));
    QCOMPARE(reread.passwordExpiredDate, QDate(2031, 2, 3));
    QCOMPARE(reread.tempPassword, 1);

    // Permissions move the groups along; every bit gone leaves dbrole.
    stored.permissions = PermOperate | PermBackUp;
    QVERIFY2(m_db.updateUser(stored), qPrintable(m_db.lastError()));
    QCOMPARE(memberships(QStringLiteral("tusr_update")),
             (QStringList{ QStringLiteral("backuprole"), QStringLiteral("operaterole") }));
    stored.permissions = 0;
    QVERIFY2(m_db.updateUser(stored), qPrintable(m_db.lastError()));
    QCOMPARE(memberships(QStringLiteral("tusr_update")), QStringList{ QStringLiteral("dbrole") });
    QCOMPARE(m_db.getPermissions(QStringLiteral("tusr_update")), 0);
}

void TestUsers::managersNeverHoldCreateRole()
{
    UserRecord record = newUser(QStringLiteral("tusr_demote"), PermViewData | PermManageUsers);
    QVERIFY2(m_db.addUser(record), qPrintable(m_db.lastError()));
    m_secrets << record.signatureKey;
    const QString createRole = QStringLiteral("SELECT rolcreaterole FROM pg_roles WHERE rolname = ?");
    // The manager itself, holding all 127 bits, has no create-role right either.
    QVERIFY(!superValue(createRole, { managerLogin }).toBool());

    record.permissions = PermViewData;
    // Dropping ManageUsers revokes adminrole; adding it back grants adminrole again but never the
    // create-role right.
    QVERIFY2(m_db.updateUser(record), qPrintable(m_db.lastError()));
    QCOMPARE(memberships(record.loginName), QStringList{ QStringLiteral("viewdatarole") });
    record.permissions = PermViewData | PermManageUsers;
    QVERIFY2(m_db.updateUser(record), qPrintable(m_db.lastError()));
    QCOMPARE(memberships(record.loginName),
             (QStringList{ QStringLiteral("adminrole"), QStringLiteral("viewdatarole") }));
    QVERIFY(!superValue(createRole, { record.loginName }).toBool());
}

// The library writes the row before it grants and revokes; the server takes
// the groups at commit.
void TestUsers::auditShowsTheGroupsAfterTheChange()
{
    UserRecord record = newUser(QStringLiteral("tusr_groups"), PermViewData | PermSign);
    QVERIFY2(m_db.addUser(record), qPrintable(m_db.lastError()));
    m_secrets << record.signatureKey;
    // The newest audit row that records groups; uGroups holds the permission bits, such as
    // PermViewData | PermSign right after the add.
    const QString groups = QStringLiteral(
        "SELECT uGroups FROM Users_audit WHERE userId = ? AND uGroups IS NOT NULL "
        "ORDER BY auditId DESC LIMIT 1");
    QCOMPARE(superValue(groups, { record.userId }).toInt(), PermViewData | PermSign);

    record.permissions = PermOperate | PermBackUp;
    // notes changes as well, so the update writes a column besides moving the groups.
    record.notes = QStringLiteral("moved");
    QVERIFY2(m_db.updateUser(record), qPrintable(m_db.lastError()));
    QCOMPARE(superValue(groups, { record.userId }).toInt(), PermOperate | PermBackUp);
}

void TestUsers::readsOfUnknownLogins()
{
    // An unknown login is no error for getUserId: it returns -1 and leaves lastError empty.
    QCOMPARE(m_db.getUserId(QStringLiteral("tusr_nobody")), -1);
    QCOMPARE(m_db.lastError(), QString());

    // getPermissions and getFirstName instead report a failed query and return 0 and an empty
    // string.
    QCOMPARE(m_db.getPermissions(QStringLiteral("tusr_nobody")), 0);
    QVERIFY(m_db.lastError().startsWith(QStringLiteral("Failed to get value from DB query.\n")));
    QCOMPARE(m_db.getFirstName(QStringLiteral("tusr_nobody")), QString());
    QVERIFY(m_db.lastError().startsWith(QStringLiteral("Failed to get value from DB query.\n")));

    UserRecord record = newUser(QStringLiteral("tusr_nobody"), 0);
    QVERIFY(!m_db.updateUser(record));
    QVERIFY(m_db.lastError().startsWith(QStringLiteral("Failed to find user\n")));
    UserRecord missing;
    QVERIFY(!m_db.getUser(QStringLiteral("tusr_nobody"), missing));
    // A negative id fails like an unknown login; the message is checked after this last call.
    QVERIFY(!m_db.getUser(-5, missing));
    QVERIFY(m_db.lastError().startsWith(QStringLiteral("Failed to find user\n")));
}

void TestUsers::noSecretInAnyLog()
{
    // Requires some log output, so an empty log cannot pass the search by default.
    QVERIFY(logLines().size() > 0);
    // Any lines reported are printed as the failure message.
    const QStringList found = linesWithSecrets(m_secrets);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestUsers)
#include "tst_users.moc"
