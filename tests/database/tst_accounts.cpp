// Passwords, locking and account expiry, as a user manager and the user
// themselves meet them through the library's sign-in.

#include "accounttestsupport.h"

#include <QtTest>

using namespace AccountTest;

namespace {
// The manager account is created by prepare in initTestCase and is the one signinAsManager uses;
// its password, like both user passwords below, holds a single quote, a backslash, a semicolon and
// a double dash, characters with meaning inside SQL text, so each test also shows the password
// reaching the server intact.
const QString managerLogin = QStringLiteral("tacc_manager");
const QString managerPassword = QStringLiteral("Acc'Mgr\\pw;--1");
const QString userLogin = QStringLiteral("tacc_user");
const QString firstPassword = QStringLiteral("Tmp'pw\\1 \"x\"");
const QString secondPassword = QStringLiteral("N3w'pw\\;-- 2");
// Compared exactly, with the embedded newline, against lastError after a locked user's sign-in.
const QString lockedText = QStringLiteral(
    "The user account is locked.\nPlease contact an admin user to unlock the account and try again.");
}

// QtTest runs these slots in declaration order, and each builds on the state the earlier ones
// leave: the user from initTestCase gets firstPassword from resetPassword, changes it to
// secondPassword, and stays signed in for accountOperationsNeedManageUsers.
class TestAccounts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void resetPasswordGivesATemporaryPassword();
    void changePasswordOfTheUser();
    void accountOperationsNeedManageUsers();
    void lockAndUnlock();
    void lockMatchesRowAndRole();
    void validUntil();
    void changePasswordNeedsAUsersRow();
    void noSecretInAnyLog();

private:
    // Signs out first only if a session is open, so the manager's session replaces whatever
    // session the previous test left. The return value is signin's, and on failure lastError
    // explains it.
    bool signinAsManager();
    // The column text is placed into the statement with arg, so callers may pass an expression
    // such as extract(epoch FROM rolvaliduntil)::bigint. The login is a bound value.
    QVariant roleValue(const QString &column, const QString &login = userLogin) const;
    // The row's lock flag as stored: the tests expect 1 after a lock and 0 after an unlock.
    int lockedColumn() const;
    // Counts the Users_audit rows joined to this user's id; the lock tests compare it before and
    // after to see whether a call wrote a row.
    int auditRows() const;

    // The single connection object used by every test; signing in and out switches which account
    // it acts as.
    PostgreSQLdb m_db{ QStringLiteral("Korvalin") };
};

bool TestAccounts::signinAsManager()
{
    if (m_db.isOpen())
        m_db.signout(QString());
    return m_db.signin(managerLogin, managerPassword, QString());
}

QVariant TestAccounts::roleValue(const QString &column, const QString &login) const
{
    return superValue(QStringLiteral("SELECT %1 FROM pg_roles WHERE rolname = ?").arg(column),
                      { login });
}

int TestAccounts::lockedColumn() const
{
    return superValue(QStringLiteral("SELECT locked FROM UserAccounts WHERE loginName = ?"),
                      { userLogin }).toInt();
}

int TestAccounts::auditRows() const
{
    return superValue(QStringLiteral("SELECT count(*) FROM Users_audit a "
                                     "JOIN UserAccounts u ON u.userId = a.userId "
                                     "WHERE u.loginName = ?"), { userLogin }).toInt();
}

void TestAccounts::initTestCase()
{
    // Account expiry is tested from a zone that is not the server's (UTC).
    qputenv("TZ", "Asia/Kolkata");
    // prepare reports a failure as a message, which QVERIFY2 prints.
    const QString error = prepare(managerLogin, managerPassword);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(m_db.connect(PgTestServer::host(), PgTestServer::port()), qPrintable(m_db.lastError()));
    QVERIFY2(signinAsManager(), qPrintable(m_db.lastError()));

    // As the management tool adds a user: the name is free, then the user.
    QCOMPARE(m_db.getUserId(userLogin), -1);
    UserRecord record;
    record.loginName = userLogin;
    record.firstName = QStringLiteral("Acc");
    record.lastName = QStringLiteral("User");
    record.permissions = PermViewData | PermSign;
    // The user has view and sign rights but not user management, which
    // accountOperationsNeedManageUsers relies on when this user asks for account changes.
    QVERIFY2(m_db.addUser(record), qPrintable(m_db.lastError()));
}

void TestAccounts::cleanupTestCase()
{
    finish(m_db);
}

void TestAccounts::resetPasswordGivesATemporaryPassword()
{
    // canOpen tests the password with a connection of its own, so a password that is not set yet
    // does not open one.
    QVERIFY(!canOpen(userLogin, firstPassword));
    QVERIFY2(m_db.resetPassword(userLogin, firstPassword), qPrintable(m_db.lastError()));
    QVERIFY(canOpen(userLogin, firstPassword));
    // Stored as a verifier, never as the password itself.
    QVERIFY(superValue(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = ?"),
                       { userLogin }).toString().startsWith(QStringLiteral("SCRAM-SHA-256$")));

    // The first sign-in asks for a new password.
    m_db.signout(QString());
    // A temporary password opens a connection but not a sign-in; the library reports the reason as
    // this key rather than a sentence.
    QVERIFY(!m_db.signin(userLogin, firstPassword, QString()));
    QCOMPARE(m_db.lastError(), QStringLiteral("passwordChangeRequired"));
}

void TestAccounts::changePasswordOfTheUser()
{
    // Reusing the current password is refused with its own message.
    QVERIFY(!m_db.changePassword(userLogin, firstPassword, firstPassword));
    QCOMPARE(m_db.lastError(), QStringLiteral("New password must be different from the old one"));

    QVERIFY(!m_db.changePassword(userLogin, QStringLiteral("not-the-password"), secondPassword));
    QCOMPARE(m_db.lastError(),
             QStringLiteral("Authentication failed. Username or password was not found."));
    QVERIFY(canOpen(userLogin, firstPassword));

    QVERIFY2(m_db.changePassword(userLogin, firstPassword, secondPassword),
             qPrintable(m_db.lastError()));
    // After a change the object keeps the new password as its current one.
    QCOMPARE(m_db.currentPassword(), secondPassword);
    QVERIFY(!canOpen(userLogin, firstPassword));
    QVERIFY(canOpen(userLogin, secondPassword));

    // The renewed expiry lets the user in.
    QVERIFY2(m_db.signin(userLogin, secondPassword, QString()), qPrintable(m_db.lastError()));
    // The change cleared the temporary flag to 0 and moved the expiry date to today or later.
    QCOMPARE(superValue(QStringLiteral("SELECT tempPassword FROM UserAccounts WHERE loginName = ?"),
                        { userLogin }).toInt(), 0);
    QVERIFY(superValue(QStringLiteral("SELECT passwordExpiredDate FROM UserAccounts "
                                      "WHERE loginName = ?"), { userLogin }).toDate()
            >= QDate::currentDate());
}

void TestAccounts::accountOperationsNeedManageUsers()
{
    // Still signed in as the user from the end of changePasswordOfTheUser. Each of the three
    // account calls is refused with its own message naming the acting user.
    QCOMPARE(m_db.currentLoginName(), userLogin);
    QVERIFY(!m_db.resetPassword(managerLogin, QStringLiteral("Taken-over-1")));
    QCOMPARE(m_db.lastError(),
             QStringLiteral("User %1 doesn't have permissions to reset password for %2")
                 .arg(userLogin, managerLogin));
    QVERIFY(!m_db.lockUser(managerLogin));
    QCOMPARE(m_db.lastError(),
             QStringLiteral("User %1 doesn't have the permission to lock/unlock account").arg(userLogin));
    QDateTime until = QDateTime::currentDateTimeUtc().addDays(1);
    QVERIFY(!m_db.setUserValidUntil(managerLogin, until));
    QCOMPARE(m_db.lastError(),
             QStringLiteral("User %1 doesn't have the permission to change account expiration")
                 .arg(userLogin));

    // The refused calls changed nothing: the manager still connects, may log in and has no expiry.
    QVERIFY(canOpen(managerLogin, managerPassword));
    QVERIFY(roleValue(QStringLiteral("rolcanlogin"), managerLogin).toBool());
    QVERIFY(roleValue(QStringLiteral("rolvaliduntil"), managerLogin).isNull());
}

void TestAccounts::lockAndUnlock()
{
    QVERIFY2(signinAsManager(), qPrintable(m_db.lastError()));
    QVERIFY2(m_db.lockUser(userLogin), qPrintable(m_db.lastError()));
    // Locking acts in two places: the role loses rolcanlogin and the row's flag becomes 1.
    QVERIFY(!roleValue(QStringLiteral("rolcanlogin")).toBool());
    QCOMPARE(lockedColumn(), 1);

    // Already locked: nothing is written.
    const int rows = auditRows();
    // A second lock still reports success.
    QVERIFY(m_db.lockUser(userLogin));
    QCOMPARE(auditRows(), rows);

    m_db.signout(QString());
    QVERIFY(!m_db.signin(userLogin, secondPassword, QString()));
    QCOMPARE(m_db.lastError(), lockedText);

    QVERIFY2(signinAsManager(), qPrintable(m_db.lastError()));
    QVERIFY2(m_db.unlockUser(userLogin), qPrintable(m_db.lastError()));
    QVERIFY(roleValue(QStringLiteral("rolcanlogin")).toBool());
    QCOMPARE(lockedColumn(), 0);
    QVERIFY(m_db.unlockUser(userLogin));
    // The count was taken after the first lock: the second lock adds 0, the unlock adds 1 and the
    // repeated unlock adds 0, so the total is rows + 1.
    QCOMPARE(auditRows(), rows + 1);

    m_db.signout(QString());
    QVERIFY2(m_db.signin(userLogin, secondPassword, QString()), qPrintable(m_db.lastError()));
}

// A row and a role that disagree are brought back into line.
void TestAccounts::lockMatchesRowAndRole()
{
    QVERIFY2(signinAsManager(), qPrintable(m_db.lastError()));
    // The row is marked locked directly while the role can still log in; lockUser must still take
    // the login right away.
    QVERIFY(superExec(QStringLiteral("UPDATE UserAccounts SET locked = 1 WHERE loginName = ?"),
                      { userLogin }));
    QVERIFY(m_db.lockUser(userLogin));
    QVERIFY(!roleValue(QStringLiteral("rolcanlogin")).toBool());
    QCOMPARE(lockedColumn(), 1);

    // The reverse mismatch: the row says unlocked while the role cannot log in, and unlockUser
    // must still give the right back.
    QVERIFY(superExec(QStringLiteral("UPDATE UserAccounts SET locked = 0 WHERE loginName = ?"),
                      { userLogin }));
    QVERIFY(m_db.unlockUser(userLogin));
    QVERIFY(roleValue(QStringLiteral("rolcanlogin")).toBool());
    QCOMPARE(lockedColumn(), 0);
}

void TestAccounts::validUntil()
{
    QVERIFY2(signinAsManager(), qPrintable(m_db.lastError()));
    // A role with no expiry reads back as a null QDateTime.
    QVERIFY(m_db.userValidUntil(userLogin).isNull());

    // No expiry and none asked for: no statement, so the role keeps NULL.
    QDateTime none;
    QVERIFY(m_db.setUserValidUntil(userLogin, none));
    QVERIFY(roleValue(QStringLiteral("rolvaliduntil")).isNull());

    // A local time of a zone other than the server's arrives as the same instant.
    QDateTime local(QDate(2031, 5, 6), QTime(7, 8, 9));
    // 19800 seconds is 5 h 30 min, which shows the TZ set in initTestCase is in effect.
    QCOMPARE(local.offsetFromUtc(), 19800);
    QVERIFY2(m_db.setUserValidUntil(userLogin, local), qPrintable(m_db.lastError()));
    // Compared as epoch seconds: 07:08:09 at +05:30 is 01:38:09 UTC, and the server must hold that
    // instant.
    QCOMPARE(roleValue(QStringLiteral("extract(epoch FROM rolvaliduntil)::bigint")).toLongLong(),
             local.toSecsSinceEpoch());
    QCOMPARE(m_db.userValidUntil(userLogin).toSecsSinceEpoch(), local.toSecsSinceEpoch());

    // 07:08:09 at -07:00 is 14:08:09 UTC, 12 h 30 min later than the previous value, so a stale
    // value cannot pass.
    QDateTime western(QDate(2031, 5, 6), QTime(7, 8, 9), Qt::OffsetFromUTC, -7 * 3600);
    QVERIFY2(m_db.setUserValidUntil(userLogin, western), qPrintable(m_db.lastError()));
    QCOMPARE(roleValue(QStringLiteral("extract(epoch FROM rolvaliduntil)::bigint")).toLongLong(),
             western.toSecsSinceEpoch());

    QVERIFY2(m_db.setUserValidUntil(userLogin, none), qPrintable(m_db.lastError()));
    QCOMPARE(roleValue(QStringLiteral("rolvaliduntil::text")).toString(), QStringLiteral("infinity"));
    QVERIFY(m_db.userValidUntil(userLogin).isNull());
}

// A password is changed together with its renewal, by the server function that
// knows Korvalin users only: a role without a Users row keeps its old one.
void TestAccounts::changePasswordNeedsAUsersRow()
{
    // Created directly, as a login role in dbrole but with no UserAccounts row.
    QVERIFY(superExec(QStringLiteral("CREATE ROLE tacc_norow LOGIN PASSWORD 'Norow-pw-1' IN ROLE dbrole")));
    // Signed out, so the change is attempted without a session.
    m_db.signout(QString());
    QVERIFY(!m_db.changePassword(QStringLiteral("tacc_norow"), QStringLiteral("Norow-pw-1"),
                                 QStringLiteral("Norow-pw-2")));
    QVERIFY2(m_db.lastError().startsWith(
                 QStringLiteral("Failed to change the password for tacc_norow.\n")),
             qPrintable(m_db.lastError()));
    QVERIFY(canOpen(QStringLiteral("tacc_norow"), QStringLiteral("Norow-pw-1")));
    QVERIFY(!canOpen(QStringLiteral("tacc_norow"), QStringLiteral("Norow-pw-2")));
    // The refused change leaves the connection closed.
    QVERIFY(!m_db.isOpen());
}

void TestAccounts::noSecretInAnyLog()
{
    // The log must have lines, so an empty result below means something.
    QVERIFY(logLines().size() > 0);
    // Every password this run used; the matching lines are printed if any turn up.
    const QStringList found = linesWithSecrets(
        { managerPassword, firstPassword, secondPassword, QStringLiteral("Norow-pw-1"),
          QStringLiteral("Norow-pw-2") });
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestAccounts)
#include "tst_accounts.moc"
