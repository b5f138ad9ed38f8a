// User managers' changes of one user's account beside each other and beside
// the user's own signature or password change, each in a session of its own,
// ordered by the test: no pair deadlocks and each ends as the rules say; a
// signer's open transaction keeps no user manager waiting; a change that
// waits in vain for an open transaction names the session that holds it.

#include "serverdefencestestsupport.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

using AccountTest::superExec;
using AccountTest::superValue;
using namespace DefenceTest;
using namespace DocumentTest;

namespace {

const QString pairUser = QStringLiteral("tdef_pair");
const QString pairManager = QStringLiteral("tdef_pair_mgr");
const QString heldUser = QStringLiteral("tdef_held_user");

// The changes of the pairs: a user manager's statement, the user's own (own
// password change, signature), or the library's user update ("edit", a
// statement of its own). %1: the user, %2: a password verifier, %3: a
// measurement.
const QList<QPair<QString, QString>> &pairChanges()
{
    static const QList<QPair<QString, QString>> changes = {
        { QStringLiteral("lock"), QStringLiteral("SELECT setUserLogin('%1', false)") },
        { QStringLiteral("unlock"), QStringLiteral("SELECT setUserLogin('%1', true)") },
        { QStringLiteral("expire"),
          QStringLiteral("SELECT setUserValidUntil('%1', now() - interval '1 minute')") },
        { QStringLiteral("reset"), QStringLiteral("SELECT setUserPassword('%1', '%2')") },
        { QStringLiteral("own password"), QStringLiteral("SELECT changeOwnPassword('%2')") },
        { QStringLiteral("grant"),
          QStringLiteral("SELECT grantGroupRoles('%1', ARRAY['calibraterole'])") },
        { QStringLiteral("revoke"), QStringLiteral("SELECT revokeGroupRoles('%1', ARRAY['adminrole'])") },
        { QStringLiteral("edit"), QString() },
        { QStringLiteral("drop"), QStringLiteral("SELECT dropUserRole('%1')") },
        { QStringLiteral("sign"),
          QStringLiteral("INSERT INTO SignedDocuments (docId, signerId, signingTime, signingReason, "
                         "docHMAC) SELECT %3, userId, localtimestamp, 'Approved', 'pair' "
                         "FROM Users WHERE loginName = '%1'") },
    };
    return changes;
}

bool byTheUser(const QString &change)
{
    return change == QLatin1String("own password") || change == QLatin1String("sign");
}

// What the second change of a pair meets once the first has committed; the
// first always stands. Empty: it stands too.
QString refusalAfter(const QString &first, const QString &second)
{
    if (first == QLatin1String("drop"))
        return byTheUser(second) ? QStringLiteral("invalid role OID")
                                 : QStringLiteral("does not exist");
    if (second != QLatin1String("sign"))
        return QString();
    if (first == QLatin1String("lock"))
        return QStringLiteral("Your account is locked");
    if (first == QLatin1String("expire"))
        return QStringLiteral("Your account expired");
    if (first == QLatin1String("reset"))
        return QStringLiteral("Please change your password before you sign.");
    return QString();
}

// Whether the session's statement ends without ever waiting for a lock.
bool endsWithoutWaiting(ThreadSession &session)
{
    QSqlQuery blockers(QSqlDatabase::database(QStringLiteral("superuser")));
    blockers.prepare(QStringLiteral("SELECT cardinality(pg_blocking_pids(?))"));
    while (!session.isFinished()) {
        blockers.addBindValue(session.pid());
        if (blockers.exec() && blockers.next() && blockers.value(0).toInt() > 0)
            return false;
        blockers.finish();
        QThread::msleep(20);
    }
    return true;
}

} // namespace

class TestAccountRaces : public QObject, private Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void signerHoldsNoManagerUp_data();
    void signerHoldsNoManagerUp();
    void waitInVainNamesTheHolder_data();
    void waitInVainNamesTheHolder();
    void accountChangesInPairs_data();
    void accountChangesInPairs();

private:
    QString m_verifier;
};

void TestAccountRaces::initTestCase()
{
    QString error;
    QVERIFY2(setUpFixture(&error), qPrintable(error));
    QVERIFY2(createUser(pairManager, password, PermManageUsers, &error) > 0, qPrintable(error));
    // The fixture's users share one password: its verifier keeps it.
    m_verifier = superValue(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = ?"),
                            { QStringLiteral("tdef_none") }).toString();
    QVERIFY(m_verifier.startsWith(QStringLiteral("SCRAM-SHA-256$")));
}

void TestAccountRaces::cleanupTestCase()
{
    cleanUpFixture();
}

void TestAccountRaces::signerHoldsNoManagerUp_data()
{
    QTest::addColumn<QString>("isolation");
    QTest::addColumn<QString>("change");  // a user manager's; %1: the signer, %2: a verifier

    const QList<QPair<const char *, QString>> changes = {
        { "lock", QStringLiteral("SELECT setUserLogin('%1', false)") },
        { "temporary password", QStringLiteral("SELECT setUserPassword('%1', '%2')") },
        { "reason withdrawn",
          QStringLiteral("UPDATE SigningReasons SET active = 0 WHERE name = 'tdef_held'") },
    };
    for (const char *isolation : { "READ COMMITTED", "REPEATABLE READ" }) {
        for (const auto &change : changes)
            QTest::addRow("%s, %s", isolation, change.first)
                << QString::fromLatin1(isolation) << change.second;
    }
}

// A signer signs and leaves its transaction open: a user manager's change of
// the signer's account or of the signing reason goes through at once, and the
// signature, checked before the change, is stored when the signer commits.
void TestAccountRaces::signerHoldsNoManagerUp()
{
    QFETCH(QString, isolation);
    QFETCH(QString, change);

    const QString signer = QStringLiteral("tdef_held_signer");
    const int reasonBit = 1 << 28;
    QString error;
    const int signerId = createUser(signer, password, PermViewData | PermSign, &error);
    QVERIFY2(signerId > 0, qPrintable(error));
    const auto removeReason = []() {
        superExec(QStringLiteral("DELETE FROM SigningReasons WHERE name = 'tdef_held'"));
    };
    removeReason();
    const auto removeAfter = qScopeGuard(removeReason);
    QVERIFY(superExec(QStringLiteral("INSERT INTO SigningReasons (name, iValue, iOrder, active) "
                                     "VALUES ('tdef_held', ?, 0, 1)"), { reasonBit }));
    QVERIFY(superExec(QStringLiteral("UPDATE UserAccounts SET signingPermissions = ? "
                                     "WHERE userId = ?"), { reasonBit, signerId }));
    const int before = superValue(QStringLiteral("SELECT count(*) FROM SignedDocuments "
                                                 "WHERE signerId = ?"), { signerId }).toInt();

    const QString name = QStringLiteral("tdef-held-signer");
    const auto remove = qScopeGuard([name]() {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    });
    QSqlDatabase signing = PgTestServer::open(name, signer, password);
    QSqlQuery sign(signing);
    QVERIFY(signing.isOpen() && signing.transaction());
    QVERIFY(sign.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL ") + isolation));
    QVERIFY2(sign.exec(QStringLiteral("INSERT INTO SignedDocuments (docId, signerId, signingTime, "
                                      "signingReason, docHMAC) VALUES (%1, %2, localtimestamp, "
                                      "'tdef_held', 'held')").arg(m_docId).arg(signerId)),
             qPrintable(sign.lastError().text()));

    ThreadSession manager(QStringLiteral("tdef_admin"), QStringLiteral("READ COMMITTED"));
    manager.run(filled(change, signer, m_verifier));
    const bool unhindered = endsWithoutWaiting(manager);
    QVERIFY2(signing.commit(), qPrintable(signing.lastError().text()));
    const QString outcome = manager.outcome();
    QVERIFY2(unhindered, "the user manager's change waited for the signer");
    QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
    QCOMPARE(superValue(QStringLiteral("SELECT count(*) FROM SignedDocuments WHERE signerId = ?"),
                        { signerId }).toInt(),
             before + 1);
}

void TestAccountRaces::waitInVainNamesTheHolder_data()
{
    QTest::addColumn<QString>("holder");     // the login whose open transaction holds
    QTest::addColumn<QString>("hold");       // %1: the user, %2: a verifier, %3: the user's import
    QTest::addColumn<QString>("change");     // a user manager's, %1: the user; empty: the library's lock
    QTest::addColumn<QString>("refusal");

    const QString named = QStringLiteral(" stayed held by an open transaction of %1 (connected "
                                         "from 127.0.0.1) until the wait ran out. Nothing was "
                                         "changed.");
    QTest::newRow("the user's own password change, beside the library's lock")
        << heldUser << QStringLiteral("SELECT changeOwnPassword('%2')") << QString()
        << QStringLiteral("The account of ") + heldUser + named.arg(heldUser);
    // The server lets a role change its own password without the account
    // functions, which takes the role but not the account's row.
    QTest::newRow("the user's own ALTER ROLE, beside a lock")
        << heldUser << QStringLiteral("ALTER ROLE %1 PASSWORD '%2'")
        << QStringLiteral("SELECT setUserLogin('%1', false)")
        << QStringLiteral("The login of ") + heldUser + named.arg(heldUser);
    QTest::newRow("another manager's lock, beside an expiry")
        << pairManager << QStringLiteral("SELECT setUserLogin('%1', false)")
        << QStringLiteral("SELECT setUserValidUntil('%1', now() + interval '1 day')")
        << QStringLiteral("The user managers' change lock") + named.arg(pairManager);
    QTest::newRow("an import being written, beside a drop")
        << heldUser << QStringLiteral("SELECT writeRawData(%3, 0, '\\x01')")
        << QStringLiteral("SELECT dropUserRole('%1')")
        << QStringLiteral("The raw data imports of ") + heldUser + named.arg(heldUser);
}

// A user's or another manager's transaction left open holds what a user
// manager's change needs: the change fails when its lock time-out runs out,
// naming the session that holds it, and changes nothing.
void TestAccountRaces::waitInVainNamesTheHolder()
{
    QFETCH(QString, holder);
    QFETCH(QString, hold);
    QFETCH(QString, change);
    QFETCH(QString, refusal);

    QString error;
    QVERIFY2(createUser(heldUser, password, PermViewData | PermOperate, &error) > 0,
             qPrintable(error));
    QString import;
    if (hold.contains(QLatin1String("%3"))) {
        QSqlQuery create(connectionOf(heldUser));
        QVERIFY2(create.exec(QStringLiteral("SELECT createRawData()")) && create.next(),
                 qPrintable(create.lastError().text()));
        import = create.value(0).toString();
    }

    const QString name = QStringLiteral("tdef-holder");
    const auto remove = qScopeGuard([name]() {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    });
    QSqlDatabase holding = PgTestServer::open(name, holder, password);
    QSqlQuery held(holding);
    QVERIFY(holding.isOpen() && holding.transaction());
    QVERIFY2(held.exec(filled(hold, heldUser, m_verifier, import)),
             qPrintable(held.lastError().text()));

    QString failure;
    if (change.isEmpty()) {
        // The library's own time-out, as the management tool meets it.
        QVERIFY2(signIn(m_db, QStringLiteral("tdef_admin"), password), qPrintable(m_db.lastError()));
        QVERIFY(!m_db.lockUser(heldUser));
        failure = m_db.lastError();
    } else {
        QSqlDatabase managing = connectionOf(QStringLiteral("tdef_admin"));
        QVERIFY(managing.transaction());
        QSqlQuery manager(managing);
        QVERIFY(manager.exec(QStringLiteral("SET LOCAL lock_timeout = '100ms'")));
        QVERIFY(!manager.exec(filled(change, heldUser, m_verifier)));
        failure = manager.lastError().text();
        manager.finish();
        managing.rollback();
    }
    holding.rollback();
    QVERIFY2(failure.contains(refusal), qPrintable(failure));
    QCOMPARE(superValue(QStringLiteral("SELECT rolcanlogin AND rolvaliduntil IS NULL "
                                       "FROM pg_roles WHERE rolname = ?"), { heldUser }).toBool(),
             true);
}

void TestAccountRaces::accountChangesInPairs_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    for (const auto &first : pairChanges()) {
        for (const auto &second : pairChanges()) {
            // One program has one library connection; one signature is no pair.
            if (first.first == second.first
                && (first.first == QLatin1String("edit") || first.first == QLatin1String("sign")))
                continue;
            QTest::addRow("%s, then %s", qPrintable(first.first), qPrintable(second.first))
                << first.first << second.first;
        }
    }
}

// Two changes of one user's account, or a change beside the user's own
// signature or password change, each in a session of its own. A third session
// holds the user's row, so that the first change waits there with whatever it
// took before; the second starts then and waits too. Once the row is let go,
// neither deadlocks: the first stands and the second meets what the first
// left, and the row and the role still agree on the lock. A change that took
// the role before the row deadlocks here in one of the two orders.
void TestAccountRaces::accountChangesInPairs()
{
    QFETCH(QString, first);
    QFETCH(QString, second);

    QString error;
    QVERIFY2(createUser(pairUser, password, PermViewData | PermSign | PermManageUsers, &error) > 0,
             qPrintable(error));
    const QStringList changes = { first, second };
    UserRecord edit;
    int libraryPid = 0;
    if (changes.contains(QStringLiteral("edit"))) {
        QVERIFY2(signIn(m_db, QStringLiteral("tdef_admin"), password), qPrintable(m_db.lastError()));
        // The edit waits while the test orders the other sessions: no lock time-out.
        QVERIFY(QSqlQuery(QSqlDatabase::database()).exec(QStringLiteral("SET lock_timeout = 0")));
        libraryPid = backendPid(QSqlDatabase::database());
        QVERIFY2(m_db.getUser(pairUser, edit), qPrintable(m_db.lastError()));
        edit.permissions = PermViewData | PermSign;
        edit.email = QStringLiteral("paired@example.org");
    }
    const auto statementOf = [this](const QString &change) {
        for (const auto &entry : pairChanges()) {
            if (entry.first == change)
                return filled(entry.second, pairUser, m_verifier, QString::number(m_docId));
        }
        return QString();
    };

    QString outcomes[2] = { QStringLiteral("not run"), QStringLiteral("not run") };
    bool waited[2] = { false, false };
    bool editRuns = false;
    QSemaphore editTurn;
    QThread *orderer = QThread::create([&]() {
        // The holder's own connection also watches the others wait.
        const QString holderName = QStringLiteral("tdef-pair-holder");
        {
            QSqlDatabase holder = PgTestServer::openAsSuperuser(holderName);
            QSqlQuery hold(holder);
            const bool held = holder.transaction()
                && hold.exec(QStringLiteral("SELECT 1 FROM UserAccounts WHERE loginName = '%1' "
                                            "FOR UPDATE").arg(pairUser));
            QScopedPointer<ThreadSession> sessions[2];
            for (int slot = 0; held && slot < 2; ++slot) {
                const QString &change = changes.at(slot);
                int pid = libraryPid;
                if (change == QLatin1String("edit")) {
                    editRuns = true;
                    editTurn.release();
                } else {
                    sessions[slot].reset(new ThreadSession(
                        byTheUser(change) ? pairUser : slot == 0 ? QStringLiteral("tdef_admin")
                                                                 : pairManager,
                        QStringLiteral("READ COMMITTED")));
                    sessions[slot]->run(statementOf(change));
                    pid = sessions[slot]->pid();
                }
                waited[slot] = waitsForALock(pid, holderName);
                if (!waited[slot])
                    break;
            }
            hold.finish();
            holder.commit();
            for (int slot = 0; slot < 2; ++slot) {
                if (sessions[slot])
                    outcomes[slot] = sessions[slot]->outcome();
            }
            if (!editRuns)
                editTurn.release();
            holder.close();
        }
        QSqlDatabase::removeDatabase(holderName);
    });
    orderer->start();
    editTurn.acquire();
    if (editRuns)
        outcomes[changes.indexOf(QStringLiteral("edit"))]
            = m_db.updateUser(edit) ? QString() : m_db.lastError();
    QVERIFY(orderer->wait(240000));
    delete orderer;

    QVERIFY2(waited[0], "the first change did not wait for the user's row");
    QVERIFY2(waited[1], "the second change did not wait");
    // A signature's check holds nothing past itself: a drop may end its role
    // before the rest of its statement, which needs the role, has run.
    const bool firstMayLoseItsRole = first == QLatin1String("sign")
        && second == QLatin1String("drop")
        && outcomes[0].contains(QLatin1String("invalid role OID"));
    QVERIFY2(outcomes[0].isEmpty() || firstMayLoseItsRole, qPrintable(outcomes[0]));
    const QString refusal = refusalAfter(first, second);
    if (refusal.isEmpty())
        QVERIFY2(outcomes[1].isEmpty(), qPrintable(outcomes[1]));
    else
        QVERIFY2(outcomes[1].contains(refusal), qPrintable(outcomes[1]));
    QVERIFY(superValue(QStringLiteral("SELECT coalesce((u.locked <> 0) = NOT r.rolcanlogin, true) "
                                      "FROM UserAccounts u LEFT JOIN pg_roles r "
                                      "ON r.rolname = u.loginName WHERE u.loginName = ?"),
                       { pairUser }).toBool());
}

QTEST_GUILESS_MAIN(TestAccountRaces)
#include "tst_accountraces.moc"
