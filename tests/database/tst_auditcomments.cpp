// Comments on audit rows, the maintenance audit, the creation rows that the
// programs comment on automatically, and the probes of the internal role's
// rights. Stored digests are recomputed from the stored rows.

#include "audittestsupport.h"
#include "crypto.h"

using AccountTest::superExec;
using AccountTest::superValue;
using namespace AuditTest;
using namespace DocumentTest;

namespace {

// Shared by both test users; it holds a quote, a semicolon, a double dash and a backslash.
const QString password = QStringLiteral("Cmt'pw;--\\x");
// View data and audit, back up: comments on audit rows and records maintenance.
const QString userLogin = QStringLiteral("taudit_commenter");
// The same rights, with a last name only.
const QString lastOnlyLogin = QStringLiteral("taudit_lastonly");
// The message expected from every call made while the connection is closed.
const QString notOpen
    = QStringLiteral("Database not open. Please check connection to the database server.");

// The stored comment as a record, and its stored digest.
AuditCommentRecord storedComment(int commentId, QString *hash)
{
    // Reads the comment back by id on the superuser's connection; commentedTime is cast to
    // timestamptz so that it reads as an instant. The stored digest is returned through hash,
    // which must not be null.
    const QSqlQuery row = superRow(QStringLiteral("SELECT auditId, auditTable, commentedBy, "
                                                  "commentedTime::timestamptz, comments, hash "
                                                  "FROM AuditComments WHERE commentId = ?"),
                                   { commentId });
    AuditCommentRecord record;
    record.commentId = commentId;
    record.auditId = row.value(0).toInt();
    record.auditTable = row.value(1).toString();
    record.commentedBy = row.value(2).toString();
    record.commentedTime = row.value(3).toDateTime();
    record.comments = row.value(4).toString();
    *hash = row.value(5).toString();
    return record;
}

// Only the target and the text are set; addAuditComments fills in the author, time and id.
AuditCommentRecord comment(const QString &auditTable, int auditId, const QString &text)
{
    AuditCommentRecord record;
    record.auditTable = auditTable;
    record.auditId = auditId;
    record.comments = text;
    return record;
}

int commentCount()
{
    return superValue(QStringLiteral("SELECT count(*) FROM AuditComments")).toInt();
}

} // namespace

// init disconnects before every test, so each test starts closed and picks connectOnly (the
// internal role's connection) or a user's sign-in. The document and calibration ids come from rows
// that initTestCase inserts.
class TestAuditComments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void creationRows();
    void systemCommentWithoutSignIn();
    void userCommentStoresTheLogin();
    void invalidCommentRefused_data();
    void invalidCommentRefused();
    void commentAuthors();
    void maintenanceOnTheUsersConnection();
    void closedConnections();
    void privilegeProbes();

private:
    bool connectOnly();
    void restoreGrants();

    std::unique_ptr<PostgreSQLdb> m_db;
    // -1 until initTestCase inserts the document.
    int m_docId = -1;
    int m_calibrationId = -1;
};

void TestAuditComments::initTestCase()
{
    m_db = pinnedDb();
    QString error;
    QVERIFY2(setUpServer(&error), qPrintable(error));
    // View data, view audit and back up: enough to comment on audit rows and record maintenance.
    const int permissions = PermViewData | PermViewAudit | PermBackUp;
    QVERIFY2(PgTestServer::createUser(userLogin, password, permissions, &error) > 0,
             qPrintable(error));
    QVERIFY2(PgTestServer::createUser(lastOnlyLogin, password, permissions, &error) > 0,
             qPrintable(error));
    // The second user gets a NULL first name, so its author text in commentAuthors shows two
    // spaces before "Lind".
    QVERIFY(superExec(QStringLiteral("UPDATE UserAccounts SET firstName = NULL, lastName = 'Lind' "
                                     "WHERE loginName = ?"),
                      { lastOnlyLogin }));
    // The server writes the creation rows that the programs comment on.
    m_docId = superValue(QStringLiteral("INSERT INTO Documents (batch, chemical, fileName) "
                                        "VALUES ('taudit', 'comments', 'c.klv') RETURNING docId"))
                  .toInt();
    m_calibrationId
        = superValue(QStringLiteral("INSERT INTO Calibrations (deviceSerial, deviceName) "
                                    "VALUES (9090, 'KV-c') RETURNING calibrationId"))
              .toInt();
    // Both inserts must have returned an id, or the audit tests below have no creation rows to
    // find.
    QVERIFY(m_docId > 0 && m_calibrationId > 0);
}

void TestAuditComments::cleanupTestCase()
{
    // Also done here because a failed check in privilegeProbes returns before its own call to
    // restoreGrants.
    restoreGrants();
    AccountTest::finish(*m_db);
}

void TestAuditComments::init()
{
    // Runs before each test function.
    m_db->disconnect();
}

bool TestAuditComments::connectOnly()
{
    return m_db->connect(PgTestServer::host(), PgTestServer::port());
}

void TestAuditComments::creationRows()
{
    // The creation rows were written by the server for the superuser's insert; the stored action
    // 'Create' is reported as "create", and the id and time must equal the stored row's.
    QVERIFY(connectOnly());
    AuditRecord document;
    QVERIFY2(m_db->getDocumentAuditBy(m_docId, document), qPrintable(m_db->lastError()));
    QCOMPARE(document.action, QStringLiteral("create"));
    QCOMPARE(document.modifierLogin, PgTestServer::superuser());
    QCOMPARE(document.flag, 0);
    QCOMPARE(document.auditId,
             superValue(QStringLiteral("SELECT auditId FROM Documents_audit "
                                       "WHERE docId = ? AND action = 'Create'"),
                        { m_docId })
                 .toInt());
    QCOMPARE(document.eventTime,
             superValue(QStringLiteral("SELECT eventTime::timestamptz FROM "
                                       "Documents_audit WHERE auditId = ?"),
                        { document.auditId })
                 .toDateTime());

    AuditRecord calibration;
    QVERIFY2(m_db->getCalibrationAuditBy(m_calibrationId, calibration),
             qPrintable(m_db->lastError()));
    QCOMPARE(calibration.action, QStringLiteral("create"));
    QVERIFY(calibration.auditId > 0);

    AuditRecord none;
    // missingId matches no row: the message ends in a newline and the record's auditId stays -1.
    QVERIFY(!m_db->getDocumentAuditBy(missingId, none));
    QCOMPARE(m_db->lastError(),
             QStringLiteral("Failed to find document audit record by docId %1\n").arg(missingId));
    QVERIFY(!m_db->getCalibrationAuditBy(missingId, none));
    QCOMPARE(m_db->lastError(),
             QStringLiteral("Failed to find calibration audit record by calibrationId %1\n")
                 .arg(missingId));
    QCOMPARE(none.auditId, -1);
}

void TestAuditComments::systemCommentWithoutSignIn()
{
    // No sign-in: the comment goes through the internal role's connection, authored by the system
    // user.
    QVERIFY(connectOnly());
    AuditRecord creation;
    QVERIFY(m_db->getDocumentAuditBy(m_docId, creation));
    AuditCommentRecord record = comment(QStringLiteral("Documents_audit"), creation.auditId,
                                        QStringLiteral("Stored by the run's end"));
    // Taken before the call, so the filled-in comment time must not be earlier.
    const QDateTime before = QDateTime::currentDateTime();
    QVERIFY2(m_db->addAuditComments(record, DbConstants::SystemUser),
             qPrintable(m_db->lastError()));
    QVERIFY(record.commentId > 0);
    QCOMPARE(record.commentedBy, DbConstants::SystemUser);
    QVERIFY(record.commentedTime >= before);

    QString hash;
    const AuditCommentRecord stored = storedComment(record.commentId, &hash);
    QCOMPARE(stored.commentedBy, DbConstants::SystemUser);
    QCOMPARE(stored.auditId, creation.auditId);
    QCOMPARE(stored.auditTable, QStringLiteral("Documents_audit"));
    QCOMPARE(stored.comments, record.comments);
    // The digest recomputed from the stored row in the server's time zone must equal the one
    // stored.
    QCOMPARE(hash, Crypto::computeAuditCommentHash(stored, m_db->serverTimeZone()));
}

void TestAuditComments::userCommentStoresTheLogin()
{
    QVERIFY2(signIn(*m_db, userLogin, password), qPrintable(m_db->lastError()));
    AuditCommentRecord record
        = comment(QStringLiteral("Calibrations_audit"), 1, QStringLiteral("Checked"));
    // Signed in, the commenter argument is ignored and the user's login is stored.
    QVERIFY2(m_db->addAuditComments(record, QStringLiteral("someone else")),
             qPrintable(m_db->lastError()));
    QCOMPARE(record.commentedBy, userLogin);

    QString hash;
    const AuditCommentRecord stored = storedComment(record.commentId, &hash);
    QCOMPARE(stored.commentedBy, userLogin);
    QCOMPARE(stored.comments, QStringLiteral("Checked"));
    QCOMPARE(hash, Crypto::computeAuditCommentHash(stored, m_db->serverTimeZone()));
}

void TestAuditComments::invalidCommentRefused_data()
{
    QTest::addColumn<QString>("auditTable");
    QTest::addColumn<int>("auditId");
    QTest::addColumn<QString>("error");
    // The message shows the id, a space, then the table, so an empty table leaves "(-1 )".
    QTest::newRow("fresh record") << QString() << -1
                                  << QStringLiteral("Adding an invalid audit comment (-1 )");
    QTest::newRow("no table") << QString() << 3
                              << QStringLiteral("Adding an invalid audit comment (3 )");
    QTest::newRow("no row") << QStringLiteral("Users_audit") << -1
                            << QStringLiteral("Adding an invalid audit comment (-1 Users_audit)");
}

void TestAuditComments::invalidCommentRefused()
{
    QFETCH(QString, auditTable);
    QFETCH(int, auditId);
    QFETCH(QString, error);
    QVERIFY2(signIn(*m_db, userLogin, password), qPrintable(m_db->lastError()));
    const int before = commentCount();
    AuditCommentRecord record;
    record.auditTable = auditTable;
    record.auditId = auditId;
    // Both paths, the signed-in user (empty commenter) and the system user, refuse the same way,
    // leave the record unfilled and add no row.
    for (const QString &commenter : { QString(), DbConstants::SystemUser }) {
        QVERIFY(!m_db->addAuditComments(record, commenter));
        QCOMPARE(m_db->lastError(), error);
        QCOMPARE(record.commentId, -1);
        QVERIFY(!record.commentedTime.isValid());
    }
    QCOMPARE(commentCount(), before);
}

void TestAuditComments::commentAuthors()
{
    // A row of its own, so that every comment on it is known.
    const int auditId
        = superValue(QStringLiteral("INSERT INTO Maintenance_audit (loginName, action) "
                                    "VALUES ('taudit', 'Backup-Start') RETURNING auditId"))
              .toInt();
    const QString table = QStringLiteral("Maintenance_audit");

    QVERIFY2(signIn(*m_db, userLogin, password), qPrintable(m_db->lastError()));
    // No comments gives an empty string with an empty lastError, which tells it apart from a
    // failure.
    QCOMPARE(m_db->getAuditComments(table, auditId), QString());
    QCOMPARE(m_db->lastError(), QString());
    QList<AuditCommentRecord> added{ comment(table, auditId, QStringLiteral("first")) };
    QVERIFY(m_db->addAuditComments(added.last(), QString()));
    added << comment(table, auditId, QStringLiteral("second"));
    QVERIFY(m_db->addAuditComments(added.last(), DbConstants::SystemUser));
    // Switching users on the same object; the third comment is the second user's.
    QVERIFY2(signIn(*m_db, lastOnlyLogin, password), qPrintable(m_db->lastError()));
    added << comment(table, auditId, QStringLiteral("third"));
    QVERIFY(m_db->addAuditComments(added.last(), QString()));
    // A comment without text, as only a direct insert leaves it.
    QVERIFY(superExec(
        QStringLiteral("INSERT INTO AuditComments (auditTable, auditId, commentedBy, "
                       "commentedTime) VALUES (?, ?, 'vkdsystemuser', '2099-01-01 00:00:00')"),
        { table, auditId }));

    // Times are formatted as the library shows them, so expected lines match whatever the server
    // stored.
    auto when = [this](const QDateTime &time) { return m_db->toText(time, ShortDateLongTime); };
    const QStringList expected{
        QStringLiteral("%1 (by taudit_commenter - Test taudit_commenter) - first")
            .arg(when(added.at(0).commentedTime)),
        QStringLiteral("%1 (by vkdsystemuser) - second").arg(when(added.at(1).commentedTime)),
        QStringLiteral("%1 (by taudit_lastonly -  Lind) - third")
            .arg(when(added.at(2).commentedTime)),
        QStringLiteral("2099-01-01 00:00:00 UTC (by vkdsystemuser) - "),
    };
    QCOMPARE(m_db->getAuditComments(table, auditId).split(QLatin1Char('\n')), expected);
    // The table name is a value, never part of the statement.
    QCOMPARE(m_db->getAuditComments(table + QStringLiteral("' OR ''='"), auditId), QString());
    // No rows, not an error.
    QCOMPARE(m_db->lastError(), QString());
}

void TestAuditComments::maintenanceOnTheUsersConnection()
{
    // With the internal role's connection only (after a restore, before
    // anyone signs in) nothing is recorded: the row would not be the user's.
    QVERIFY(connectOnly());
    MaintenanceAuditRecord restore;
    restore.action = DbConstants::RestoreEnd;
    restore.target = QStringLiteral("127.0.0.1:5432");
    restore.flag = 10001;
    restore.fileLocation = QStringLiteral("/backups/korvalin.dump");
    // Refused with the closed-connection message even though connected, and no id is set.
    QVERIFY(!m_db->addMaintenanceAudit(restore));
    QCOMPARE(m_db->lastError(), notOpen);
    QCOMPARE(restore.auditId, -1);

    // Signed in, the row is the user's at the server's time, whatever login
    // and time the record carried; the record says what was stored.
    QVERIFY2(signIn(*m_db, userLogin, password), qPrintable(m_db->lastError()));
    // Login and time that the stored row must not take.
    restore.loginName = QStringLiteral("kvadmin");
    restore.eventTime = QDateTime(QDate(2026, 4, 2), QTime(23, 59, 58), Qt::UTC);
    restore.notes = QStringLiteral("Kept by the management tool: login kvadmin");
    QVERIFY2(m_db->addMaintenanceAudit(restore), qPrintable(m_db->lastError()));
    QVERIFY(restore.auditId > 0);
    // The record is updated to hold the login that was stored.
    QCOMPARE(restore.loginName, userLogin);
    const MaintenanceAuditRecord stored = storedMaintenance(restore.auditId);
    QCOMPARE(stored.loginName, userLogin);
    QCOMPARE(stored.action, restore.action);
    QCOMPARE(stored.notes, restore.notes);
    // The stored time is the server's, so it is compared within a minute rather than exactly.
    QVERIFY(qAbs(stored.eventTime.secsTo(restore.eventTime)) < 60);
    QCOMPARE(stored.hash, Crypto::computeMaintenanceAuditHash(stored, m_db->serverTimeZone()));
    // The readable text names the signed-in user and the target.
    QVERIFY(m_db->getAuditText(QStringLiteral("Maintenance_audit"), restore.auditId)
                .startsWith(QStringLiteral("User %1 performs Restoring of database server 127.0.0.1:5432 on ")
                                .arg(userLogin)));
}

void TestAuditComments::closedConnections()
{
    AuditCommentRecord record = comment(QStringLiteral("Users_audit"), 1, QStringLiteral("x"));
    // Every call below runs on the connection that init closed.
    QVERIFY(!m_db->addAuditComments(record, QString()));
    QCOMPARE(m_db->lastError(), notOpen);
    QVERIFY(!record.commentedTime.isValid());
    QVERIFY(!m_db->addAuditComments(record, DbConstants::SystemUser));
    QCOMPARE(m_db->lastError(), notOpen);
    QCOMPARE(m_db->getAuditComments(QStringLiteral("Users_audit"), 1), QString());
    QCOMPARE(m_db->lastError(), notOpen);

    // Not a stale message from before: the closed connections are reported.
    AuditCommentRecord invalid;
    // Fails on its own, so the maintenance call's message must be its own closed-connection
    // report.
    QVERIFY(!m_db->addAuditComments(invalid, QString()));
    MaintenanceAuditRecord maintenance;
    maintenance.action = DbConstants::BackupStart;
    QVERIFY(!m_db->addMaintenanceAudit(maintenance));
    QCOMPARE(m_db->lastError(), notOpen);
    QCOMPARE(maintenance.auditId, -1);

    AuditRecord creation;
    QVERIFY(!m_db->getDocumentAuditBy(m_docId, creation));
    QCOMPARE(m_db->lastError(), notOpen);
    // Each probe reports false while closed.
    QVERIFY(!m_db->systemUserHasDocAuditCommentPrivileges());
    QVERIFY(!m_db->systemUserHasCalAuditPrivileges());
    QVERIFY(!m_db->systemUserHasAuditCommentPrivileges());
    QCOMPARE(m_db->lastError(), notOpen);
}

// Results are ignored so that this works whether or not the grants were removed or the role
// exists. REVOKE with CASCADE also removes the grant that taudit_grantor passed on, and DROP ROLE
// needs the role to hold no rights.
void TestAuditComments::restoreGrants()
{
    superExec(QStringLiteral("GRANT SELECT ON Documents_audit, Calibrations_audit TO isystemrole"));
    superExec(QStringLiteral("GRANT INSERT ON AuditComments TO isystemrole"));
    superExec(QStringLiteral("REVOKE ALL ON Documents_audit FROM taudit_grantor CASCADE"));
    superExec(QStringLiteral("REVOKE ALL ON SCHEMA public FROM taudit_grantor"));
    superExec(QStringLiteral("DROP ROLE IF EXISTS taudit_grantor"));
}

void TestAuditComments::privilegeProbes()
{
    QVERIFY(connectOnly());
    // With all grants in place each probe reports true.
    QVERIFY2(m_db->systemUserHasDocAuditCommentPrivileges(), qPrintable(m_db->lastError()));
    QVERIFY(m_db->systemUserHasCalAuditPrivileges());
    QVERIFY(m_db->systemUserHasAuditCommentPrivileges());

    // A second grantor lists the SELECT right twice; it must not stand in for
    // the missing INSERT right.
    QVERIFY(superExec(QStringLiteral("CREATE ROLE taudit_grantor NOLOGIN")));
    QVERIFY(superExec(QStringLiteral("GRANT USAGE ON SCHEMA public TO taudit_grantor")));
    QVERIFY(superExec(
        QStringLiteral("GRANT SELECT ON Documents_audit TO taudit_grantor WITH GRANT OPTION")));
    // The next grant is made as taudit_grantor, giving isystemrole a second SELECT entry on
    // Documents_audit.
    QVERIFY(superExec(QStringLiteral("SET ROLE taudit_grantor")));
    const bool granted
        = superExec(QStringLiteral("GRANT SELECT ON Documents_audit TO isystemrole"));
    QVERIFY(superExec(QStringLiteral("RESET ROLE")));
    QVERIFY(granted);
    // One entry for each grantor: 2.
    QCOMPARE(superValue(
                 QStringLiteral("SELECT count(*) FROM information_schema.role_table_grants "
                                "WHERE grantee = 'isystemrole' AND table_name = 'documents_audit' "
                                "AND privilege_type = 'SELECT'"))
                 .toInt(),
             2);
    QVERIFY(superExec(QStringLiteral("REVOKE INSERT ON AuditComments FROM isystemrole")));
    // The probes run with INSERT on AuditComments missing: the document and comment probes must
    // see it, and the calibration probe does not depend on it.
    const bool documentProbe = m_db->systemUserHasDocAuditCommentPrivileges();
    const bool commentProbe = m_db->systemUserHasAuditCommentPrivileges();
    const bool calibrationProbe = m_db->systemUserHasCalAuditPrivileges();
    QVERIFY(superExec(QStringLiteral("REVOKE SELECT ON Calibrations_audit FROM isystemrole")));
    const bool calibrationRevoked = m_db->systemUserHasCalAuditPrivileges();
    // Grants are restored before the checks, so a failing check leaves no rights removed for later
    // tests.
    restoreGrants();

    QVERIFY(!documentProbe);
    QVERIFY(!commentProbe);
    QVERIFY(calibrationProbe);
    QVERIFY(!calibrationRevoked);
    // After the restore all three probes report true again.
    QVERIFY(m_db->systemUserHasDocAuditCommentPrivileges());
    QVERIFY(m_db->systemUserHasCalAuditPrivileges());
    QVERIFY(m_db->systemUserHasAuditCommentPrivileges());
}

QTEST_GUILESS_MAIN(TestAuditComments)
#include "tst_auditcomments.moc"
