// Audit texts of signing reasons, the system configuration, sign-ins and
// maintenance, the reading of the logo bytes, and the failures of the readers.
// Locale, formats and zone are pinned, so the texts are compared line by line.

#include "audittestsupport.h"

using AccountTest::superExec;
using namespace AuditTest;
using namespace DocumentTest;

namespace {

// Holds a quote, a semicolon, comment dashes and a backslash. The account is created with it and
// signs in with it, so both paths must carry it unchanged.
const QString password = QStringLiteral("Sys'pw;--\\x");
const QString viewerLogin = QStringLiteral("taudit_sysviewer"); // view data and audit

} // namespace

// Each *_data slot builds rows of audit table, audit id and expected lines from the rows that
// initTestCase made. The slot of the same name then hands those rows to compareText, which reads
// through m_db after the viewer has signed in.
class TestAuditSystemTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void signingReasonTexts_data();
    void signingReasonTexts();
    void systemConfigTexts_data();
    void systemConfigTexts();
    void loginTexts_data();
    void loginTexts();
    void maintenanceTexts_data();
    void maintenanceTexts();
    void unknownTableTouchesNothing();
    void failures_data();
    void failures();
    void logoBytes();

private:
    // Opened by pinnedDb and signed in as the viewer at the end of initTestCase. Every reading
    // test goes through it.
    std::unique_ptr<PostgreSQLdb> m_db;
    // Login of the superuser who made every change in initTestCase, so the headings of
    // trigger-written rows name it as the actor.
    QString m_super;
    // Both rows are deleted again in initTestCase and only their audit rows stay, so these ids
    // serve only to find those audit rows; -1 means not yet set.
    int m_reasonId = -1;
    int m_configId = -1;
    // The explicit length 9 keeps the embedded zero byte, where construction from a plain char
    // pointer would stop. The same bytes go into the configuration row and must come back whole
    // from getAuditBytes.
    QByteArray m_logo = QByteArray("\x89PNG\r\n\0\x01\xff", 9);
};

void TestAuditSystemTexts::initTestCase()
{
    m_db = pinnedDb();
    QString error;
    QVERIFY2(setUpServer(&error), qPrintable(error));
    m_super = PgTestServer::superuser();
    // View data and view audit are both needed for every reading below; failures takes the audit
    // role away for a while.
    QVERIFY2(PgTestServer::createUser(viewerLogin, password, PermViewData | PermViewAudit, &error)
                 > 0,
             qPrintable(error));

    // A signing reason, gone again before any other test sees it.
    m_reasonId = insertReturning(
        QStringLiteral("INSERT INTO SigningReasons (name, iValue, iOrder, active) "
                       "VALUES ('Witnessed', 1024, 7, 1) RETURNING reasonId"));
    QVERIFY(m_reasonId > 0);
    // With the insert, this update and the delete that follows leave the Create, Modify and Delete
    // rows that auditIdOf later finds by reasonId and action.
    QVERIFY(superExec(
        QStringLiteral("UPDATE SigningReasons SET iOrder = 8, active = 0 WHERE reasonId = ?"),
        { m_reasonId }));
    QVERIFY(
        superExec(QStringLiteral("DELETE FROM SigningReasons WHERE reasonId = ?"), { m_reasonId }));

    // A configuration row that is the current one only for these three statements.
    m_configId = insertReturning(
        QStringLiteral(
            "INSERT INTO SystemConfig (schemaRevision, companyName, countryRegion, "
            "companyLogo, minUsernameLen, pwdStrength, pwdExpiredAfter, maxLoginAttempt, "
            "inactivityTimeout, reportShowCompany, reportShowCountry, reportShowLogo, "
            "reportShowPrintedBy, reportShowPrintedTimestamp) VALUES (2, 'Lab & Co', "
            "'CH', ?, 4, 2, 90, 3, 15, 1, 0, 1, 1, 1) RETURNING systemCfgId"),
        { m_logo });
    QVERIFY(m_configId > 0);
    // Setting the logo flag to 0 and the password expiry to 0 in one update lets the Modify text
    // show the two kinds of zero side by side.
    QVERIFY(
        superExec(QStringLiteral("UPDATE SystemConfig SET reportShowLogo = 0, pwdExpiredAfter = 0 "
                                 "WHERE systemCfgId = ?"),
                  { m_configId }));
    // The Delete row holds the last values, so its text lists the logo flag as 0 and has no
    // password expiry line.
    QVERIFY(superExec(QStringLiteral("DELETE FROM SystemConfig WHERE systemCfgId = ?"),
                      { m_configId }));

    // Signing in only now keeps the superuser as the actor of every change above, while the texts
    // are read with the viewer's rights.
    QVERIFY2(signIn(*m_db, viewerLogin, password), qPrintable(m_db->lastError()));
}

void TestAuditSystemTexts::cleanupTestCase()
{
    AccountTest::finish(*m_db);
}

void TestAuditSystemTexts::signingReasonTexts_data()
{
    // Sets the columns that each addText call below fills: a row name, the audit table, the audit
    // id and the expected lines.
    addTextColumns();
    const QString table = QStringLiteral("SigningReasons_audit");
    const QString id = QString::number(m_reasonId);
    const QString key = QStringLiteral("reasonId");

    // auditIdOf finds this reason's audit row for the given action. whenOf reads that row's time
    // in the form the text prints it.
    const int create = auditIdOf(table, key, m_reasonId, QStringLiteral("Create"));
    // Create lists name, order, active as Yes or No, and the internal value, in that order.
    addText("create", table, create,
            { QStringLiteral("New signing reason was added by '%1' on %2.")
                  .arg(m_super, whenOf(*m_db, table, create)),
              QStringLiteral("Signing reason record ID: %1.").arg(id),
              QStringLiteral("Name: Witnessed."), QStringLiteral("Order: 7."),
              QStringLiteral("Active: Yes."), QStringLiteral("Internal value: 1024.") });
    const int modify = auditIdOf(table, key, m_reasonId, QStringLiteral("Modify"));
    // Under NEW VALUES only the changed columns appear: order 7 to 8 and active 1 to 0. The
    // unchanged name is left out.
    addText("modify", table, modify,
            { QStringLiteral("Signing reason record # %1, was modified by '%2' on %3.")
                  .arg(id, m_super, whenOf(*m_db, table, modify)),
              QStringLiteral("NEW VALUES"), QStringLiteral("Order: 8."),
              QStringLiteral("Active: No.") });
    // Written straight into the audit table, so the heading names 'anna' at directWhen. The flag
    // 100001 adds the change-restriction line after the values.
    addText("modify with restriction flag", table,
            insertAuditRow(table,
                           { { "reasonId", m_reasonId },
                             { "name", "Witnessed twice" },
                             { "action", "Modify" },
                             { "flag", 100001 } }),
            { QStringLiteral("Signing reason record # %1, was modified by 'anna' on %2.")
                  .arg(id, directWhen),
              QStringLiteral("NEW VALUES"), QStringLiteral("Signing reason: Witnessed twice."),
              QStringLiteral("THIS ACTION VIOLATES CHANGE RESTRICTIONS!") });
    const int deleted = auditIdOf(table, key, m_reasonId, QStringLiteral("Delete"));
    // The delete heading quotes the reason's name from the audit row, and the delete-restriction
    // line follows it.
    addText("delete", table, deleted,
            { QStringLiteral("Signing reason record # %1 (Witnessed) was deleted by '%2' on %3.")
                  .arg(id, m_super, whenOf(*m_db, table, deleted)),
              QStringLiteral("THIS ACTION VIOLATES DELETE RESTRICTIONS!") });
}

// compareText reads the text for the current row's table and audit id through m_db and checks it
// line by line against the expected list.
void TestAuditSystemTexts::signingReasonTexts()
{
    compareText(*m_db);
}

void TestAuditSystemTexts::systemConfigTexts_data()
{
    addTextColumns();
    const QString table = QStringLiteral("SystemConfig_audit");
    const QString id = QString::number(m_configId);
    const QString key = QStringLiteral("systemCfgId");
    // Lines shared by the Create and Delete texts. The password expiry line goes between head and
    // tail only when its value is not 0.
    const QStringList head{
        QStringLiteral("DB schema version: 2."), QStringLiteral("Company name: Lab & Co."),
        QStringLiteral("Country region: CH."), QStringLiteral("Minimum username length: 4."),
        QStringLiteral("Password strength: 2. (1: Weak, 2: Medium, 3: Strong)")
    };
    const QStringList tail{ QStringLiteral("Maximum login attempts: 3."),
                            QStringLiteral("Inactivity timeout (minutes): 15."),
                            QStringLiteral("Show company name on report: 1. (0: No, 1: Yes)"),
                            QStringLiteral("Show country name on report: 0. (0: No, 1: Yes)") };
    const QString printed = QStringLiteral("Show Printed_By on report: 1. (0: No, 1: Yes)");
    const QString stamp = QStringLiteral("Show printed timestamp on report: 1. (0: No, 1: Yes)");
    // The logo is shown as the md5 hash of its bytes, never as the bytes themselves.
    const QString logo = QStringLiteral("Company logo (hash of binary data): %1.").arg(md5(m_logo));
    const QString logoShown = QStringLiteral("Show logo on report: %1. (0: No, 1: Yes)");

    const int create = auditIdOf(table, key, m_configId, QStringLiteral("Create"));
    // Create prints 90 days between head and tail and the logo flag as 1, as inserted.
    addText("create", table, create,
            QStringList{ QStringLiteral("New system configuration was created by '%1' on %2.")
                             .arg(m_super, whenOf(*m_db, table, create)),
                         QStringLiteral("SystemConfig record ID: %1.").arg(id) }
                + head + QStringList{ QStringLiteral("Password expired after (days): 90.") } + tail
                + QStringList{ logoShown.arg(1), printed, stamp, logo });
    // A flag of 0 prints, a policy value of 0 does not.
    const int modify = auditIdOf(table, key, m_configId, QStringLiteral("Modify"));
    // Two columns changed, but only the logo flag, now 0, prints; pwdExpiredAfter went to 0 and
    // gives no line. This heading has no closing period.
    addText("modify", table, modify,
            { QStringLiteral("System configuration record # %1 was modified by '%2' on %3")
                  .arg(id, m_super, whenOf(*m_db, table, modify)),
              QStringLiteral("NEW VALUES"), logoShown.arg(0) });
    // Written straight in for record id 1 with only the inactivity timeout set. Flag 1 adds the
    // change-restriction line.
    addText("modify with restriction flag", table,
            insertAuditRow(table,
                           { { "systemCfgId", 1 },
                             { "inactivityTimeout", 30 },
                             { "action", "Modify" },
                             { "flag", 1 } }),
            { QStringLiteral("System configuration record # 1 was modified by 'anna' on %1")
                  .arg(directWhen),
              QStringLiteral("NEW VALUES"), QStringLiteral("Inactivity timeout (minutes): 30."),
              QStringLiteral("THIS ACTION VIOLATES CHANGE RESTRICTIONS!") });
    const int deleted = auditIdOf(table, key, m_configId, QStringLiteral("Delete"));
    // The delete text lists the values the row held last. They appear without the expiry line,
    // since it was 0, and with the logo flag at 0.
    addText("delete", table, deleted,
            QStringList{ QStringLiteral("SystemConfig record '%1' was deleted by '%2' on %3.")
                             .arg(id, m_super, whenOf(*m_db, table, deleted)),
                         QStringLiteral("THIS ACTION VIOLATES DELETE RESTRICTIONS!"),
                         QStringLiteral("DELETED VALUES") }
                + head + tail + QStringList{ logoShown.arg(0), printed, stamp, logo });
    // With systemCfgId 0 the record ID line is left out, so only the one given value follows the
    // heading.
    addText(
        "create without record id", table,
        insertAuditRow(table,
                       { { "systemCfgId", 0 }, { "minUsernameLen", 6 }, { "action", "Create" } }),
        { QStringLiteral("New system configuration was created by 'anna' on %1.").arg(directWhen),
          QStringLiteral("Minimum username length: 6.") });
}

void TestAuditSystemTexts::systemConfigTexts()
{
    compareText(*m_db);
}

void TestAuditSystemTexts::loginTexts_data()
{
    addTextColumns();
    const QString table = QStringLiteral("Logins_audit");
    // Writes a Logins_audit row straight in from source lab1 at directTime and returns its
    // auditId, so no trigger takes part.
    auto row = [&](const char *login, const char *action, bool successful, const char *comments) {
        return insertReturning(
            QStringLiteral("INSERT INTO Logins_audit (loginName, source, action, "
                           "eventTime, successful, comments) VALUES (?, 'lab1', ?, "
                           "?, ?, ?) RETURNING auditId"),
            { QLatin1String(login), QLatin1String(action), directTime, successful,
              QLatin1String(comments) });
    };

    // A successful row gives no failed-attempts line, and an empty comment gives no Additional
    // information line.
    addText("log-in", table, row("anna", "Log-in", true, ""),
            { QStringLiteral("User anna logs in on lab1 application on %1.").arg(directWhen),
              QStringLiteral("Operation status: Successful.") });
    // The server counts the failures of the login since its last success.
    addText(
        "failed log-in", table, row("taudit_nobody", "Log-in", false, "Wrong password"),
        { QStringLiteral("User taudit_nobody logs in on lab1 application on %1.").arg(directWhen),
          QStringLiteral("Operation status: Failed."), QStringLiteral("Failed attempts: 1."),
          QStringLiteral("Additional information: Wrong password.") });
    // Log-out takes its own wording, "logs out from", where Log-in reads "logs in on".
    addText("log-out", table, row("anna", "Log-out", true, ""),
            { QStringLiteral("User anna logs out from lab1 application on %1.").arg(directWhen),
              QStringLiteral("Operation status: Successful.") });
    // An action the text does not know is printed as it stands between login and source, giving
    // "anna Lock lab1".
    addText("other action", table, row("anna", "Lock", true, ""),
            { QStringLiteral("User anna Lock lab1 application on %1.").arg(directWhen),
              QStringLiteral("Operation status: Successful.") });
}

void TestAuditSystemTexts::loginTexts()
{
    compareText(*m_db);
}

void TestAuditSystemTexts::maintenanceTexts_data()
{
    addTextColumns();
    const QString table = QStringLiteral("Maintenance_audit");
    // Writes a Maintenance_audit row for 'anna' against db.lab:5432 at directTime. fileLocation is
    // a QVariant so that a null string can be bound.
    auto row = [&](const char *action, int flag, const QVariant &fileLocation, const char *notes) {
        return insertReturning(
            QStringLiteral("INSERT INTO Maintenance_audit (loginName, action, target, "
                           "eventTime, flag, fileLocation, notes) VALUES ('anna', ?, "
                           "'db.lab:5432', ?, ?, ?, ?) RETURNING auditId"),
            { QLatin1String(action), directTime, flag, fileLocation, QLatin1String(notes) });
    };
    // %1 takes the operation word that the text derives from the action.
    const QString performs
        = QStringLiteral("User anna performs %1 of database server db.lab:5432 on %2.");

    // Backup-End reads as Backup, and flag 10001 gives the Successful line.
    addText("backup succeeded", table,
            row("Backup-End", 10001, QStringLiteral("/backups/k.dump"), "nightly"),
            { performs.arg(QStringLiteral("Backup"), directWhen),
              QStringLiteral("File location: /backups/k.dump."),
              QStringLiteral("Operation status: Successful."),
              QStringLiteral("Additional information: nightly.") });
    // Restore-Start reads as Restoring, and flag 10002 as Failed. An empty file location still
    // prints "File location: .", and empty notes give no line.
    addText("restore failed", table, row("Restore-Start", 10002, QStringLiteral(""), ""),
            { performs.arg(QStringLiteral("Restoring"), directWhen),
              QStringLiteral("File location: ."), QStringLiteral("Operation status: Failed.") });
    // An unknown action reads as Unknown Operation, and flag 10003 gives no status line. A null
    // location prints the same as an empty one.
    addText("other status and action", table, row("Vacuum", 10003, QVariant(QVariant::String), ""),
            { performs.arg(QStringLiteral("Unknown Operation"), directWhen),
              QStringLiteral("File location: .") });
}

void TestAuditSystemTexts::maintenanceTexts()
{
    compareText(*m_db);
}

void TestAuditSystemTexts::unknownTableTouchesNothing()
{
    // Not even connected: a name that matches no table is answered without a query.
    PostgreSQLdb idle;
    QCOMPARE(idle.getAuditText(QStringLiteral("users_audit"), 1),
             QStringLiteral("No information is available."));
    // The no-information answer does not count as a failure, so lastError stays empty.
    QCOMPARE(idle.lastError(), QString());
    // Matching is by exact case. Users_audit is known, so the reader tries the closed connection,
    // returns an empty text and sets the not-open error.
    QCOMPARE(idle.getAuditText(QStringLiteral("Users_audit"), 1), QString());
    QCOMPARE(idle.lastError(),
             QStringLiteral("Database not open. Please check connection to the database server."));
}

void TestAuditSystemTexts::failures_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("withoutAuditRights");
    QTest::addColumn<QString>("error");
    // Each row is named from its table and case, such as "Users_audit denied", so one table can
    // appear in both cases.
    auto add = [](const char *table, bool withoutRights, const QString &error) {
        QTest::newRow(qPrintable(QStringLiteral("%1%2").arg(
            QLatin1String(table), withoutRights ? " denied" : " missing")))
            << QString::fromLatin1(table) << withoutRights << error;
    };
    // The missing-row messages name missingId, except the calibration one, which carries no id.
    add("Users_audit", false,
        QStringLiteral("Failed to find user audit record %1.\n").arg(missingId));
    add("Calibrations_audit", false,
        QStringLiteral("Failed to find the calibration audit record.\n"));
    add("Logins_audit", false,
        QStringLiteral("Failed to find login audit record %1.\n").arg(missingId));
    // Denied rows expect the reader's own message first; failures then checks that the server's
    // permission error follows it.
    add("Users_audit", true, QStringLiteral("Failed to execute SQL to get user audit record.\n"));
    add("Calibrations_audit", true, QStringLiteral("Failed to execute database query.\n"));
    add("Maintenance_audit", true,
        QStringLiteral("Failed to execute SQL to get maintenance audit record.\n"));
}

void TestAuditSystemTexts::failures()
{
    QFETCH(QString, table);
    QFETCH(bool, withoutAuditRights);
    QFETCH(QString, error);
    if (withoutAuditRights)
        QVERIFY(superExec(QStringLiteral("REVOKE viewauditrole FROM taudit_sysviewer")));
    const QString text = m_db->getAuditText(table, missingId);
    const QString lastError = m_db->lastError();
    if (withoutAuditRights)
        QVERIFY(superExec(QStringLiteral("GRANT viewauditrole TO taudit_sysviewer")));
    QCOMPARE(text, QString());
    // Only the start is compared, since the server's own text follows the reader's message.
    QVERIFY2(lastError.startsWith(error), qPrintable(lastError));
    if (withoutAuditRights)
        QVERIFY2(lastError.contains(QStringLiteral("permission denied")), qPrintable(lastError));
}

void TestAuditSystemTexts::logoBytes()
{
    const QString table = QStringLiteral("SystemConfig_audit");
    const QString logo = QStringLiteral("companyLogo");
    const int create
        = auditIdOf(table, QStringLiteral("systemCfgId"), m_configId, QStringLiteral("Create"));
    // The Create row keeps the inserted logo, so all nine bytes, the zero byte included, must come
    // back.
    QCOMPARE(m_db->getAuditBytes(table, logo, create), m_logo);
    // A modify row that left the logo alone has none.
    const int modify
        = auditIdOf(table, QStringLiteral("systemCfgId"), m_configId, QStringLiteral("Modify"));
    QCOMPARE(m_db->getAuditBytes(table, logo, modify), QByteArray());

    // A missing id gives an empty array and a message that names both the id and the table.
    QCOMPARE(m_db->getAuditBytes(table, logo, missingId), QByteArray());
    QVERIFY2(m_db->lastError().startsWith(
                 QStringLiteral("Failed to find record %1 of table SystemConfig_audit\n")
                     .arg(missingId)),
             qPrintable(m_db->lastError()));

    // The names reach the statement, so nothing but the logo column is read.
    for (const auto &names : QList<QPair<QString, QString>>{
             { QStringLiteral("Users_audit"), QStringLiteral("signatureKey") },
             { table, QStringLiteral("companyLogo FROM UserAccounts --") },
             { QStringLiteral("systemconfig_audit"), logo } }) {
        // Each pair gives an empty array and the execution error. The pairs are a column that is
        // not the logo, a column name carrying more SQL, and the table name in lower case.
        QCOMPARE(m_db->getAuditBytes(names.first, names.second, create), QByteArray());
        QVERIFY2(m_db->lastError().startsWith(
                     QStringLiteral("Failed to execute SQL to get table record.\n")),
                 qPrintable(m_db->lastError()));
    }
}

QTEST_GUILESS_MAIN(TestAuditSystemTexts)
#include "tst_auditsystemtexts.moc"
