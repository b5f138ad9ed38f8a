// Sessions of Korvalin's users that race or crowd each other, ordered by the
// test: raw data written or discarded while a store takes it, user managers
// removing each other or editing a user that another removes, a session signed
// in before its password is reset, a signature in a snapshot older than a
// change to its signer or reason, locks that hold a signature or a sign-in up,
// the connections one login may hold, and login rows chained by clients at once.

#include "crypto.h"
#include "serverdefencestestsupport.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <tuple>

using AccountTest::superExec;
using AccountTest::superValue;
using namespace DefenceTest;
using namespace DocumentTest;

class TestServerRaces : public QObject, private Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void writeDescriptorAcrossStore();
    void importRacesItsStore_data();
    void importRacesItsStore();
    void storeWaitsForAWriteInProgress();
    void managersRemovingEachOther_data();
    void managersRemovingEachOther();
    void editRightsBesideRemoval_data();
    void editRightsBesideRemoval();
    void temporaryPasswordSignsNothing();
    void staleSnapshotSignsNothing_data();
    void staleSnapshotSignsNothing();
    void lockHoldsSigningUpForAWhile();
    void lockHoldsSignInUpForAWhile();
    void connectionLimits();
    void concurrentLoginsChainInALine();

private:
    // A new import of bytes by login through the library; 0 on failure, with
    // the library's last error.
    uint importOf(const QString &login, const QByteArray &bytes);
};

uint TestServerRaces::importOf(const QString &login, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(QStringLiteral("import.klv"));
    if (!signIn(m_db, login, password) || !writeFile(path, bytes))
        return 0;
    return m_db.importDocRawData(path);
}

void TestServerRaces::initTestCase()
{
    QString error;
    QVERIFY2(setUpFixture(&error), qPrintable(error));
}

void TestServerRaces::cleanupTestCase()
{
    cleanUpFixture();
}

// An attacker's session waits for a user's import, as a polling user would, and
// asks for a descriptor to write it before its document is stored: refused,
// and whatever it tries after the store leaves the stored bytes as they were.
void TestServerRaces::writeDescriptorAcrossStore()
{
    QVERIFY2(signIn(m_db, QStringLiteral("tdef_operate"), password), qPrintable(m_db.lastError()));
    const QByteArray bytes = allByteValues(3);
    const QString path = m_dir.filePath(QStringLiteral("polled.klv"));
    QVERIFY(writeFile(path, bytes));
    const uint oid = m_db.importDocRawData(path);
    QVERIFY2(oid != 0, qPrintable(m_db.lastError()));

    // A descriptor lives as long as its transaction: each try holds one open
    // while the store runs, and writes through it only afterwards.
    const QStringList attempts = {
        QStringLiteral("SELECT lo_open(%1, 393216)").arg(oid),
        QStringLiteral("SELECT lowrite(lo_open(%1, 131072), '\\x585858')").arg(oid),
        QStringLiteral("SELECT lo_put(%1, 0, '\\x585858')").arg(oid),
    };
    QStringList names;
    for (const char *login : { "tdef_operate", "tdef_thief" }) {
        names << QStringLiteral("tdef-poller-") + QLatin1String(login);
        QSqlDatabase poller = PgTestServer::open(names.last(), QLatin1String(login), password);
        QVERIFY(poller.isOpen() && poller.transaction());
        QSqlQuery open(poller);
        QVERIFY2(!open.exec(attempts.first()), login);
        poller.rollback();
        QVERIFY(poller.transaction());
    }
    QSqlQuery store(connectionOf(QStringLiteral("tdef_operate")));
    QVERIFY2(store.exec(QStringLiteral("INSERT INTO Documents (fileName, contentId, acquiredBy) "
                                       "VALUES ('polled.klv', %1, %2)")
                            .arg(oid)
                            .arg(userId(QStringLiteral("tdef_operate")))),
             qPrintable(store.lastError().text()));
    for (const QString &name : qAsConst(names)) {
        {
            QSqlDatabase poller = QSqlDatabase::database(name, false);
            for (const QString &attempt : attempts) {
                QSqlQuery write(poller);
                QVERIFY2(!write.exec(attempt), qPrintable(name + QLatin1Char(' ') + attempt));
                poller.rollback();
                QVERIFY(poller.transaction());
            }
            poller.rollback();
            poller.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    QCOMPARE(superValue(QStringLiteral("SELECT lo_get(?)"), { oid }).toByteArray(), bytes);
    QCOMPARE(superValue(QStringLiteral("SELECT count(*) FROM Documents WHERE contentId = ?"), { oid })
                 .toInt(),
             1);
}

void TestServerRaces::importRacesItsStore_data()
{
    QTest::addColumn<QString>("act");
    QTest::addColumn<QString>("isolation");
    QTest::addColumn<bool>("during");    // else after the store, signature and lock
    QTest::addColumn<QString>("refusal");

    const QString mine = QStringLiteral("is not an import of yours");
    const QString serial = QStringLiteral("could not serialize access");
    QTest::newRow("write racing the store, read committed")
        << "write" << "READ COMMITTED" << true << mine;
    QTest::newRow("write racing the store, repeatable read")
        << "write" << "REPEATABLE READ" << true << serial;
    QTest::newRow("write after the store, repeatable read")
        << "write" << "REPEATABLE READ" << false << serial;
    QTest::newRow("discard racing the store, read committed")
        << "discard" << "READ COMMITTED" << true << mine;
    QTest::newRow("discard after the store, repeatable read")
        << "discard" << "REPEATABLE READ" << false << serial;
}

// The importer's own second session acts on its import while a store takes it
// (and so waits for the store), or after the store, signature and lock in a
// snapshot taken before the store: refused either way, and the stored
// document keeps its raw data as it was stored.
void TestServerRaces::importRacesItsStore()
{
    QFETCH(QString, act);
    QFETCH(QString, isolation);
    QFETCH(bool, during);
    QFETCH(QString, refusal);

    const QString importer = QStringLiteral("tdef_operate");
    const QByteArray bytes = allByteValues(3);
    const uint oid = importOf(importer, bytes);
    QVERIFY2(oid != 0, qPrintable(m_db.lastError()));
    const QString statement = act == QLatin1String("write")
        ? QStringLiteral("SELECT writeRawData(%1, %2, '\\x585858')").arg(oid).arg(bytes.size())
        : QStringLiteral("SELECT discardRawData(%1)").arg(oid);

    const QString racerName = QStringLiteral("tdef-racer");
    const auto removeRacer = qScopeGuard([&] {
        QSqlDatabase::database(racerName, false).close();
        QSqlDatabase::removeDatabase(racerName);
    });
    if (!during) {
        QSqlDatabase racer = PgTestServer::open(racerName, importer, password);
        QSqlQuery snapshot(racer);
        QVERIFY(racer.isOpen() && racer.transaction());
        QVERIFY(snapshot.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL ") + isolation));
        QVERIFY(snapshot.exec(QStringLiteral("SELECT 1")));
    }

    QSqlDatabase storer = connectionOf(importer);
    const int storerPid = backendPid(storer);
    QVERIFY(storerPid > 0 && storer.transaction());
    QSqlQuery store(storer);
    QVERIFY2(store.exec(QStringLiteral("INSERT INTO Documents (fileName, contentId, acquiredBy) "
                                       "VALUES ('raced.klv', %1, %2) RETURNING docId")
                            .arg(oid)
                            .arg(userId(importer)))
                 && store.next(),
             qPrintable(store.lastError().text()));
    const int docId = store.value(0).toInt();
    store.finish();
    QString error;
    {
        QScopedPointer<ThreadSession> racer;
        bool waited = true;
        if (during) {
            racer.reset(new ThreadSession(importer, isolation));
            racer->run(statement);
            waited = blockedBy(storerPid);
        }
        QVERIFY2(storer.commit(), qPrintable(storer.lastError().text()));
        if (racer)
            error = racer->outcome();
        QVERIFY2(waited, "the racing session did not wait for the store");
    }

    QSqlQuery sign(connectionOf(QStringLiteral("tdef_victim")));
    QVERIFY2(sign.exec(QStringLiteral("INSERT INTO SignedDocuments (docId, signerId, signingTime, "
                                      "signingReason, docHMAC) "
                                      "VALUES (%1, %2, localtimestamp, 'Approved', 'raced')")
                           .arg(docId)
                           .arg(userId(QStringLiteral("tdef_victim")))),
             qPrintable(sign.lastError().text()));
    QVERIFY2(sign.exec(QStringLiteral("UPDATE Documents SET locked = 1 WHERE docId = %1").arg(docId)),
             qPrintable(sign.lastError().text()));

    if (!during) {
        QSqlDatabase racer = QSqlDatabase::database(racerName, false);
        QSqlQuery late(racer);
        if (!late.exec(statement))
            error = late.lastError().text();
        late.finish();
        racer.rollback();
    }
    QVERIFY2(error.contains(refusal), qPrintable(error));
    QCOMPARE(superValue(QStringLiteral("SELECT lo_get(?)"), { oid }).toByteArray(), bytes);
    QCOMPARE(superValue(QStringLiteral("SELECT count(*) FROM Documents WHERE contentId = ? "
                                       "AND locked = 1"), { oid }).toInt(),
             1);
}

// A store waits for a write of its import in progress, and takes the whole of it.
void TestServerRaces::storeWaitsForAWriteInProgress()
{
    const QString importer = QStringLiteral("tdef_operate");
    const QByteArray bytes = allByteValues(2);
    const uint oid = importOf(importer, bytes);
    QVERIFY2(oid != 0, qPrintable(m_db.lastError()));

    QSqlDatabase writer = connectionOf(importer);
    const int writerPid = backendPid(writer);
    QVERIFY(writerPid > 0 && writer.transaction());
    QSqlQuery write(writer);
    QVERIFY2(write.exec(QStringLiteral("SELECT writeRawData(%1, %2, '\\x585858')")
                            .arg(oid)
                            .arg(bytes.size())),
             qPrintable(write.lastError().text()));
    write.finish();
    ThreadSession store(importer, QStringLiteral("READ COMMITTED"));
    store.run(QStringLiteral("INSERT INTO Documents (fileName, contentId, acquiredBy) "
                             "VALUES ('written.klv', %1, %2)")
                  .arg(oid)
                  .arg(userId(importer)));
    const bool waited = blockedBy(writerPid);
    QVERIFY2(writer.commit(), qPrintable(writer.lastError().text()));
    const QString error = store.outcome();
    QVERIFY2(waited, "the store did not wait for the write");
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(superValue(QStringLiteral("SELECT lo_get(?)"), { oid }).toByteArray(),
             bytes + QByteArray("XXX"));
    QCOMPARE(superValue(QStringLiteral("SELECT count(*) FROM Documents WHERE contentId = ?"), { oid })
                 .toInt(),
             1);
}

void TestServerRaces::managersRemovingEachOther_data()
{
    QTest::addColumn<QString>("isolation");
    QTest::addColumn<QString>("removal");  // %1: the other manager
    QTest::addColumn<QString>("refusal");  // what the second of them gets

    // Each removal, and what the second manager gets in READ COMMITTED: its
    // own change checks, once it has waited, what the first left of it.
    const QList<std::tuple<const char *, QString, QString>> removals = {
        { "revoke Manage Users", QStringLiteral("SELECT revokeGroupRoles('%1', ARRAY['adminrole'])"),
          QStringLiteral("Only a user manager may change user accounts.") },
        { "lock", QStringLiteral("SELECT setUserLogin('%1', false)"),
          QStringLiteral("is the last user manager") },
        { "expire", QStringLiteral("SELECT setUserValidUntil('%1', now() + interval '1 day')"),
          QStringLiteral("is the last user manager") },
        { "drop", QStringLiteral("SELECT dropUserRole('%1')"), QStringLiteral("invalid role OID") },
        // The management tool lets in only a user whose row holds Manage Users.
        { "clear Manage Users in the row",
          QStringLiteral("UPDATE Users SET permissions = permissions & ~32 WHERE loginName = '%1'"),
          QStringLiteral("is the last user manager") },
    };
    for (const auto &removal : removals) {
        QTest::addRow("read committed, %s", std::get<0>(removal))
            << QStringLiteral("READ COMMITTED") << std::get<1>(removal) << std::get<2>(removal);
        QTest::addRow("repeatable read, %s", std::get<0>(removal))
            << QStringLiteral("REPEATABLE READ") << std::get<1>(removal)
            << QStringLiteral("could not serialize access");
    }
}

// Two user managers, the only ones left who can sign in for good, remove each
// other at once: the second waits for the first and is then refused (as the
// last manager, or as no manager at all once the first has taken its Manage
// Users or its role), and one of them stays.
void TestServerRaces::managersRemovingEachOther()
{
    QFETCH(QString, isolation);
    QFETCH(QString, removal);
    QFETCH(QString, refusal);

    const QString first = QStringLiteral("tdef_mgr_first");
    const QString second = QStringLiteral("tdef_mgr_second");
    QString error;
    for (const QString &login : { first, second })
        QVERIFY2(createUser(login, password, PermManageUsers, &error) > 0, qPrintable(error));
    // Every other manager is locked for the while: these two are the last.
    const QStringList others = superLines(
        QStringLiteral("SELECT rolname FROM lastingManagers() WHERE rolname NOT IN ('%1', '%2')")
            .arg(first, second));
    const auto unlock = qScopeGuard([others]() {
        for (const QString &other : others)
            superExec(QStringLiteral("ALTER ROLE \"%1\" LOGIN").arg(other));
    });
    for (const QString &other : others)
        QVERIFY(superExec(QStringLiteral("ALTER ROLE \"%1\" NOLOGIN").arg(other)));

    ThreadSession secondSession(second, isolation);
    QVERIFY(secondSession.pid() > 0);
    const QString name = QStringLiteral("tdef-mgr-first");
    bool waited = false;
    {
        QSqlDatabase db = PgTestServer::open(name, first, password);
        QVERIFY(db.isOpen() && db.transaction());
        const auto end = qScopeGuard([&db]() { db.rollback(); db.close(); });
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL ") + isolation));
        QVERIFY2(query.exec(removal.arg(second)), qPrintable(query.lastError().text()));

        secondSession.run(removal.arg(first));
        for (int i = 0; i < 600 && !waited && !secondSession.isFinished(); ++i) {
            waited = superValue(QStringLiteral("SELECT count(*) FROM pg_locks WHERE pid = ? "
                                               "AND NOT granted"), { secondSession.pid() })
                         .toInt() > 0;
            if (!waited)
                QThread::msleep(50);
        }
        query.finish();
        QVERIFY(db.commit());
    }
    QSqlDatabase::removeDatabase(name);
    const QString secondOutcome = secondSession.outcome();
    QVERIFY2(waited, qPrintable(secondOutcome));
    QVERIFY2(secondOutcome.contains(refusal), qPrintable(secondOutcome));
    QCOMPARE(superLines(QStringLiteral("SELECT rolname FROM lastingManagers() WHERE rolname IN "
                                       "('%1', '%2')").arg(first, second)),
             QStringList{ first });
}

void TestServerRaces::editRightsBesideRemoval_data()
{
    QTest::addColumn<QString>("removal");  // %1: the edited user
    QTest::addColumn<QString>("removed");  // true once the removal is done
    QTest::addColumn<int>("groups");       // the group role bits left to the user

    QTest::newRow("lock") << "SELECT setUserLogin('%1', false)"
                          << "SELECT NOT rolcanlogin FROM pg_roles WHERE rolname = ?" << 1;
    QTest::newRow("expire") << "SELECT setUserValidUntil('%1', now() + interval '1 day')"
                            << "SELECT rolvaliduntil <> 'infinity' FROM pg_roles WHERE rolname = ?" << 1;
    QTest::newRow("drop") << "SELECT dropUserRole('%1')"
                          << "SELECT NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = ?)" << 0;
}

// One user manager takes Sign away from a user through the library (with an
// e-mail address, whose column is written first) while another locks,
// expires or drops the same user. A third session holds the user's row, so
// that the edit waits there with whatever it took before; the removal starts
// then. Both take the managers' guard before the user's row: the removal
// waits for the edit, nobody deadlocks, and both changes stand.
void TestServerRaces::editRightsBesideRemoval()
{
    QFETCH(QString, removal);
    QFETCH(QString, removed);
    QFETCH(int, groups);

    const QString user = QStringLiteral("tdef_edited");
    const QString remover = QStringLiteral("tdef_mgr_remover");
    QString error;
    QVERIFY2(createUser(user, password, PermViewData | PermSign, &error) > 0, qPrintable(error));
    QVERIFY2(createUser(remover, password, PermManageUsers, &error) > 0, qPrintable(error));
    QVERIFY2(signIn(m_db, QStringLiteral("tdef_admin"), password), qPrintable(m_db.lastError()));
    // The edit waits while the test orders the other sessions: no lock time-out.
    QVERIFY(QSqlQuery(QSqlDatabase::database()).exec(QStringLiteral("SET lock_timeout = 0")));
    UserRecord record;
    QVERIFY2(m_db.getUser(user, record), qPrintable(m_db.lastError()));
    record.permissions = PermViewData;
    record.email = QStringLiteral("edited@example.org");

    bool editWaited = false;
    bool removalWaited = false;
    QString removalOutcome = QStringLiteral("the row was not held");
    QSemaphore rowHeld;
    QThread *orderer = QThread::create([&]() {
        const QString watcherName = QStringLiteral("tdef-orderer");
        const QString holderName = QStringLiteral("tdef-row-holder");
        {
            QSqlDatabase watcher = PgTestServer::openAsSuperuser(watcherName);
            QSqlDatabase holder = PgTestServer::openAsSuperuser(holderName);
            const int holderPid = backendPid(holder);
            QSqlQuery hold(holder);
            const bool held = watcher.isOpen() && holder.transaction()
                && hold.exec(QStringLiteral("SELECT 1 FROM UserAccounts WHERE loginName = '%1' "
                                            "FOR UPDATE").arg(user));
            rowHeld.release();
            if (held) {
                editWaited = blockedBy(holderPid, watcherName);
                ThreadSession removing(remover, QStringLiteral("READ COMMITTED"));
                removing.run(removal.arg(user));
                removalWaited = waitsForALock(removing.pid(), watcherName);
                hold.finish();
                holder.commit();
                removalOutcome = removing.outcome();
            }
            holder.close();
            watcher.close();
        }
        QSqlDatabase::removeDatabase(watcherName);
        QSqlDatabase::removeDatabase(holderName);
    });
    orderer->start();
    rowHeld.acquire();
    const bool edited = m_db.updateUser(record);
    const QString editError = m_db.lastError();
    QVERIFY(orderer->wait(240000));
    delete orderer;

    QVERIFY2(edited, qPrintable(editError));
    QVERIFY2(removalOutcome.isEmpty(), qPrintable(removalOutcome));
    QVERIFY2(editWaited, "the edit did not wait for the user's row");
    QVERIFY2(removalWaited, "the removal did not wait for the edit");
    QCOMPARE(superValue(QStringLiteral("SELECT permissions || ' ' || email FROM UserAccounts "
                                       "WHERE loginName = ?"), { user }).toString(),
             QStringLiteral("1 edited@example.org"));
    QVERIFY(superValue(removed, { user }).toBool());
    QCOMPARE(superValue(QStringLiteral("SELECT groupRoleBits(?)"), { user }).toInt(), groups);
}

// A password that a user manager sets signs nothing until the user has
// changed it, whatever the manager writes to the user's row meanwhile; a run
// of the user's, signed in before the reset, is stored all the same, and the
// audit shows both steps.
void TestServerRaces::temporaryPasswordSignsNothing()
{
    const QString login = QStringLiteral("tdef_reset");
    const QString temporary = QStringLiteral("Temp-pw-1");
    QString error;
    const int signerId = createUser(login, password, PermViewData | PermOperate | PermSign, &error);
    QVERIFY2(signerId > 0, qPrintable(error));
    const int before = superValue(QStringLiteral("SELECT coalesce(max(auditId), 0) FROM Users_audit"))
                           .toInt();
    const QString name = QStringLiteral("tdef-reset-before");
    const auto remove = qScopeGuard([name]() {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    });
    QSqlDatabase signedIn = PgTestServer::open(name, login, password);
    QVERIFY(signedIn.isOpen());

    QVERIFY2(signIn(m_db, QStringLiteral("tdef_admin"), password), qPrintable(m_db.lastError()));
    QVERIFY2(m_db.resetPassword(login, temporary), qPrintable(m_db.lastError()));
    // The user editor's Apply without the reset box, and a plain write.
    UserRecord record;
    QVERIFY(m_db.getUser(login, record));
    record.tempPassword = 0;
    QVERIFY2(m_db.updateUser(record), qPrintable(m_db.lastError()));
    QSqlQuery write(connectionOf(QStringLiteral("tdef_admin")));
    QVERIFY2(write.exec(QStringLiteral("UPDATE Users SET tempPassword = 0 WHERE loginName = '%1'")
                            .arg(login)),
             qPrintable(write.lastError().text()));
    QCOMPARE(superValue(QStringLiteral("SELECT tempPassword FROM UserAccounts WHERE userId = ?"),
                        { signerId }).toInt(), 1);

    QSqlQuery query(signedIn);
    QVERIFY2(query.exec(QStringLiteral("INSERT INTO Documents (fileName, acquiredBy) "
                                       "VALUES ('reset.klv', %1) RETURNING docId").arg(signerId))
                 && query.next(),
             qPrintable(query.lastError().text()));
    SignedDocRecord signature;
    signature.docId = query.value(0).toInt();
    signature.signerId = signerId;
    signature.signingReason = QStringLiteral("Approved");
    signature.docHmac = QStringLiteral("reset");
    const QString sign = QStringLiteral("INSERT INTO SignedDocuments (docId, signerId, signingTime, "
                                        "signingReason, docHMAC) VALUES (%1, %2, localtimestamp, "
                                        "'Approved', 'reset')").arg(signature.docId).arg(signerId);
    QVERIFY(!query.exec(sign));
    QVERIFY2(query.lastError().text().contains(
                 QStringLiteral("Please change your password before you sign.")),
             qPrintable(query.lastError().text()));

    // The user's own change, as the sign-in asks for it, ends the temporary password.
    QVERIFY(!m_db.signin(login, temporary, QStringLiteral("reset")));
    QCOMPARE(m_db.lastError(), QStringLiteral("passwordChangeRequired"));
    QVERIFY2(m_db.changePassword(login, temporary, QStringLiteral("Own-pw-2")),
             qPrintable(m_db.lastError()));
    signature.signingTime = m_db.currentDateTime();
    QVERIFY2(m_db.addSignedDocument(signature), qPrintable(m_db.lastError()));

    QCOMPARE(superLines(QStringLiteral("SELECT modifierLogin || ' temp ' || tempPassword "
                                       "FROM Users_audit WHERE userId = %1 AND auditId > %2 "
                                       "AND tempPassword IS NOT NULL ORDER BY auditId")
                            .arg(signerId)
                            .arg(before)),
             QStringList({ "tdef_admin temp 1", "tdef_reset temp 0" }));
}

void TestServerRaces::staleSnapshotSignsNothing_data()
{
    QTest::addColumn<QString>("change");  // a user manager's; empty: a password reset

    QTest::newRow("password reset") << QString();
    QTest::newRow("reason withdrawn")
        << QStringLiteral("UPDATE SigningReasons SET active = 0 WHERE name = 'tdef_stale'");
    QTest::newRow("reason no longer permitted")
        << QStringLiteral("UPDATE Users SET signingPermissions = 1 WHERE loginName = 'tdef_stale_signer'");
    QTest::newRow("account locked")
        << QStringLiteral("SELECT setUserLogin('tdef_stale_signer', false)");
    QTest::newRow("account expired")
        << QStringLiteral("SELECT setUserValidUntil('tdef_stale_signer', "
                          "now() - interval '1 minute')");
}

// A signer's REPEATABLE READ transaction began before a user manager changed
// the signer's account (its password, permitted reasons, lock or expiry) or
// the signing reason: its signature is refused, not checked against the rows
// as its snapshot shows them.
void TestServerRaces::staleSnapshotSignsNothing()
{
    QFETCH(QString, change);

    const QString signer = QStringLiteral("tdef_stale_signer");
    const int reasonBit = 1 << 29;
    QString error;
    const int signerId = createUser(signer, password, PermViewData | PermSign, &error);
    QVERIFY2(signerId > 0, qPrintable(error));
    const auto removeReason = []() {
        superExec(QStringLiteral("DELETE FROM SigningReasons WHERE name = 'tdef_stale'"));
    };
    removeReason();
    const auto removeAfter = qScopeGuard(removeReason);
    QVERIFY(superExec(QStringLiteral("INSERT INTO SigningReasons (name, iValue, iOrder, active) "
                                     "VALUES ('tdef_stale', ?, 0, 1)"), { reasonBit }));
    QVERIFY(superExec(QStringLiteral("UPDATE UserAccounts SET signingPermissions = ? "
                                     "WHERE userId = ?"), { 1 | reasonBit, signerId }));

    const QString name = QStringLiteral("tdef-stale");
    const auto remove = qScopeGuard([name]() {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    });
    QSqlDatabase signing = PgTestServer::open(name, signer, password);
    QSqlQuery query(signing);
    QVERIFY(signing.isOpen() && signing.transaction());
    QVERIFY(query.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ")));
    QVERIFY(query.exec(QStringLiteral("SELECT 1")));

    if (change.isEmpty()) {
        QVERIFY2(signIn(m_db, QStringLiteral("tdef_admin"), password), qPrintable(m_db.lastError()));
        QVERIFY2(m_db.resetPassword(signer, QStringLiteral("Temp-pw-3")), qPrintable(m_db.lastError()));
    } else {
        QSqlQuery manager(connectionOf(QStringLiteral("tdef_admin")));
        QVERIFY2(manager.exec(change), qPrintable(manager.lastError().text()));
    }

    const bool signedIt = query.exec(
        QStringLiteral("INSERT INTO SignedDocuments (docId, signerId, signingTime, signingReason, "
                       "docHMAC) VALUES (%1, %2, localtimestamp, 'tdef_stale', 'stale')")
            .arg(m_docId)
            .arg(signerId));
    error = query.lastError().text();
    query.finish();
    signing.rollback();
    QVERIFY2(!signedIt, "the stale signature was stored");
    QVERIFY2(error.contains(QStringLiteral("could not serialize access")), qPrintable(error));
}

// A signer who holds a lock on a document delays another's signature of it
// by the user connection's lock time-out at most; it then fails saying why.
void TestServerRaces::lockHoldsSigningUpForAWhile()
{
    const QString name = QStringLiteral("tdef-holder");
    {
        QSqlDatabase holder = PgTestServer::open(name, QStringLiteral("tdef_sign"), password);
        QVERIFY(holder.isOpen() && holder.transaction());
        QSqlQuery lock(holder);
        QVERIFY2(lock.exec(QStringLiteral("SELECT docId FROM Documents WHERE docId = %1 FOR UPDATE")
                               .arg(m_docId)),
                 qPrintable(lock.lastError().text()));

        QVERIFY2(signIn(m_db, QStringLiteral("tdef_victim"), password), qPrintable(m_db.lastError()));
        SignedDocRecord signature;
        signature.docId = m_docId;
        signature.signerId = userId(QStringLiteral("tdef_victim"));
        signature.signingTime = m_db.currentDateTime();
        signature.signingReason = QStringLiteral("Approved");
        signature.docHmac = QStringLiteral("held");
        QVERIFY(!m_db.addSignedDocument(signature));
        QVERIFY2(m_db.lastError().contains(QStringLiteral("Another session holds a lock")),
                 qPrintable(m_db.lastError()));
        holder.rollback();
        holder.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A user manager who holds a lock on the users delays a sign-in by the user
// connection's lock time-out at most: it then fails saying why, with its
// failed login row, and goes through once the lock is gone.
void TestServerRaces::lockHoldsSignInUpForAWhile()
{
    const QString name = QStringLiteral("tdef-users-holder");
    const int before = AccountTest::lastLoginAuditId();
    {
        QSqlDatabase holder = PgTestServer::open(name, QStringLiteral("tdef_admin"), password);
        QVERIFY(holder.isOpen() && holder.transaction());
        QSqlQuery lock(holder);
        QVERIFY2(lock.exec(QStringLiteral("LOCK TABLE Users IN ACCESS EXCLUSIVE MODE")),
                 qPrintable(lock.lastError().text()));

        QVERIFY(!m_db.signin(QStringLiteral("tdef_none"), password, QStringLiteral("held")));
        QCOMPARE(m_db.lastError(),
                 QStringLiteral("Another session holds a lock on the data needed and did not let go "
                                "in time. Please try again later."));
        QVERIFY(!m_db.isOpen());
        QCOMPARE(m_db.currentLoginName(), QString());
        holder.rollback();
        holder.close();
    }
    QSqlDatabase::removeDatabase(name);
    QVERIFY2(signIn(m_db, QStringLiteral("tdef_none"), password), qPrintable(m_db.lastError()));
    QCOMPARE(AccountTest::loginAuditSince(before).filter(QStringLiteral(" tdef_none ")),
             QStringList({ "Log-in tdef_none failed held", "Log-in tdef_none ok test" }));
}

// Each user's login may hold only so many connections, so that one user cannot
// take them all; the internal role has a limit of its own.
void TestServerRaces::connectionLimits()
{
    const QString login = QStringLiteral("tdef_limited");
    QString error;
    QVERIFY2(dropLeftovers(login, &error), qPrintable(error));
    QVERIFY2(signIn(m_db, QStringLiteral("tdef_admin"), password), qPrintable(m_db.lastError()));
    UserRecord record;
    record.loginName = login;
    record.permissions = 0;
    QVERIFY2(m_db.addUser(record), qPrintable(m_db.lastError()));
    QVERIFY2(m_db.resetPassword(login, password), qPrintable(m_db.lastError()));
    QCOMPARE(superLines(QStringLiteral("SELECT rolname || ' ' || rolconnlimit FROM pg_roles WHERE "
                                       "rolname IN ('tdef_limited', 'vkdsystemuser') ORDER BY 1")),
             QStringList({ "tdef_limited 10", "vkdsystemuser 100" }));

    QStringList names;
    bool lastRefused = false;
    for (int i = 0; i <= 10; ++i) {
        names << QStringLiteral("tdef-limited-%1").arg(i);
        QSqlDatabase db = PgTestServer::open(names.last(), login, password);
        if (i < 10)
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        else
            lastRefused = !db.isOpen()
                && db.lastError().text().contains(QStringLiteral("too many connections for role"));
    }
    for (const QString &name : qAsConst(names)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    QVERIFY(lastRefused);
}

// Sign-ins from several clients at once: one chain, ids and times in its order.
void TestServerRaces::concurrentLoginsChainInALine()
{
    const int first = superValue(QStringLiteral("SELECT coalesce(max(auditId), 0) FROM Logins_audit")).toInt();
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        threads << QThread::create([t]() {
            const QString name = QStringLiteral("tdef-chain-%1").arg(t);
            {
                QSqlDatabase db = PgTestServer::open(name, systemLogin, PgTestServer::systemPassword());
                QSqlQuery query(db);
                for (int i = 0; i < 10; ++i)
                    query.exec(QStringLiteral("INSERT INTO Logins_audit (loginName, source, action, "
                                              "successful) VALUES ('tdef_chain', 'test', 'Log-in', true)"));
            }
            QSqlDatabase::removeDatabase(name);
        });
        threads.last()->start();
    }
    for (QThread *thread : qAsConst(threads)) {
        QVERIFY(thread->wait(60000));
        delete thread;
    }

    QSqlQuery rows(QSqlDatabase::database(QStringLiteral("superuser")));
    rows.prepare(QStringLiteral("SELECT loginName, action, eventTime::timestamptz, hash FROM Logins_audit "
                                "WHERE auditId >= (SELECT max(auditId) FROM Logins_audit WHERE auditId <= ?) "
                                "ORDER BY auditId"));
    rows.addBindValue(first);
    QVERIFY(rows.exec() && rows.next());
    QString previous = rows.value(3).toString();
    QDateTime previousTime = rows.value(2).toDateTime();
    int chained = 0;
    while (rows.next()) {
        const QDateTime eventTime = rows.value(2).toDateTime();
        QCOMPARE(rows.value(3).toString(),
                 Crypto::computeLoginsAuditHash(rows.value(0).toString(), rows.value(1).toString(),
                                                eventTime, QTimeZone::utc(), previous));
        QVERIFY(eventTime >= previousTime);
        previous = rows.value(3).toString();
        previousTime = eventTime;
        ++chained;
    }
    QVERIFY(chained >= 40);
}

QTEST_GUILESS_MAIN(TestServerRaces)
#include "tst_serverraces.moc"
