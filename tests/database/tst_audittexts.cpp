// Audit texts of users, calibrations, methods, measurements and signatures,
// over rows that the set-up script's triggers wrote for changes made by the
// superuser, plus a few rows written straight into the audit tables where a
// trigger cannot produce the case. Locale, formats and zone are pinned, so the
// texts are compared line by line.

#include "audittestsupport.h"

using AccountTest::superExec;
using namespace AuditTest;
using namespace DocumentTest;

namespace {

// Holds a quote, a semicolon, comment dashes and a backslash. createUser and signIn both have to
// take it as it stands.
const QString password = QStringLiteral("Aud'pw;--\\x");
const QString viewerLogin = QStringLiteral("taudit_viewer"); // view data and audit

} // namespace

// initTestCase makes every change as the superuser and only then signs the viewer in. Each *_data
// slot finds the resulting audit rows by key, action and order, adds rows written straight in
// where needed, and its twin slot compares the texts.
class TestAuditTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void userTexts_data();
    void userTexts();
    void lookupOfAGoneUser();
    void calibrationTexts_data();
    void calibrationTexts();
    void methodTexts_data();
    void methodTexts();
    void documentTexts_data();
    void documentTexts();
    void signatureTexts_data();
    void signatureTexts();

private:
    // Opened by pinnedDb and signed in as the viewer at the end of initTestCase.
    std::unique_ptr<PostgreSQLdb> m_db;
    QString m_super;
    // The viewer's user id; the calibration update writes it as calibratedBy, and the text then
    // shows it with the viewer's login.
    int m_viewerId = -1;
    // Anna's row stays, renamed to taudit_ann, while the row behind m_goneId is deleted and only
    // its audit rows remain.
    int m_annaId = -1;
    int m_goneId = -1;
    // The first calibration is kept and changed, and the old one is deleted.
    int m_calibrationId = -1;
    int m_oldCalibrationId = -1;
    // Method, document and signature rows are all deleted by the end of initTestCase, so these ids
    // only find audit rows.
    int m_methodId = -1;
    int m_docId = -1;
    int m_signatureId = -1;
};

void TestAuditTexts::initTestCase()
{
    m_db = pinnedDb();
    QString error;
    QVERIFY2(setUpServer(&error), qPrintable(error));
    m_super = PgTestServer::superuser();
    m_viewerId
        = PgTestServer::createUser(viewerLogin, password, PermViewData | PermViewAudit, &error);
    QVERIFY2(m_viewerId > 0, qPrintable(error));
    // Signing-permission masks are named from reasons that only this test knows.
    QVERIFY2(isolateTables(viewerLogin, { QStringLiteral("SigningReasons") }, &error),
             qPrintable(error));
    // In the viewer's schema the reasons get iValue 1 and 2. Anna's signing mask 3 therefore reads
    // as both names, and the later mask 2 as Reviewed alone.
    QVERIFY(
        superExec(QStringLiteral("INSERT INTO taudit_viewer.SigningReasons (name, iValue, iOrder) "
                                 "VALUES ('Approved', 1, 1), ('Reviewed', 2, 2)")));

    // Users: created, changed three times (the last renames the login); a second one deleted.
    m_annaId = insertReturning(
        QStringLiteral("INSERT INTO UserAccounts (employeeId, firstName, lastName, loginName, "
                       "jobTitle, signatureKey, active, locked, tempPassword, passwordExpiredDate, "
                       "permissions, signingPermissions) VALUES ('E-17', 'Anna', 'Berg', "
                       "'taudit_anna', 'Chemist', 'key1', 1, 0, 1, '2026-06-30', 5, 3) "
                       "RETURNING userId"));
    QVERIFY(m_annaId > 0);
    // Three updates of the same row yield three Modify rows, found below as order 0, 1 and 2.
    const QVariantList anna{ m_annaId };
    QVERIFY(superExec(
        QStringLiteral("UPDATE UserAccounts SET notes = 'Moved to QA' WHERE userId = ?"), anna));
    // An empty e-mail prints no line, so this Modify row's text stops at NEW VALUES.
    QVERIFY(superExec(QStringLiteral("UPDATE UserAccounts SET email = '' WHERE userId = ?"), anna));
    // The third update changes nearly every column, the login included. The Modify headings below
    // all name taudit_ann, even for the first two rows.
    QVERIFY(superExec(
        QStringLiteral(
            "UPDATE UserAccounts SET employeeId = 'E-18', firstName = 'Ann', lastName = 'Lind', "
            "middleName = 'M', email = 'ann@lab', loginName = 'taudit_ann', jobTitle = 'Lead', "
            "locked = 1, signatureKey = 'key2', active = 0, tempPassword = 0, "
            "passwordExpiredDate = '2027-01-31', permissions = 17, signingPermissions = 2 "
            "WHERE userId = ?"),
        anna));
    // The second user gets a notes change and is then deleted. Its Modify row outlives the user
    // row, which is what lookupOfAGoneUser reads.
    m_goneId = insertReturning(
        QStringLiteral("INSERT INTO UserAccounts (firstName, lastName, loginName) "
                       "VALUES ('Gus', 'Gone', 'taudit_gone') RETURNING userId"));
    QVERIFY(superExec(QStringLiteral("UPDATE UserAccounts SET notes = 'leaving' WHERE userId = ?"),
                      { m_goneId }));
    QVERIFY(superExec(QStringLiteral("DELETE FROM UserAccounts WHERE userId = ?"), { m_goneId }));

    // Calibrations: one created and changed, an older one deleted.
    const QString calibration = QStringLiteral(
        "INSERT INTO Calibrations (deviceSerial, deviceName, firmwareRev, firmwareBuiltDate, "
        "c_exposure, c_offsetY, c_offsetX, c_height, c_width, c_top, c_bottom, c_lleft, c_lright, "
        "c_cleft, c_cright, c_rleft, c_rright, c_calDate, t_offset, t_gain, t_a0, t_a1, t_a2, "
        "t_f0, t_f1, t_f2, t_calDate, calibratedTime, calibratedBy) VALUES (?, ?, 12, "
        "'Mar 3 2025', 120, 4, -3, 480, 640, 10, 470, 20, 200, 220, 420, 440, 620, ?, 2, 1000, "
        "0.5, -1.25, "
        "0.0001, 1, 2, 3, ?, '2025-02-01', ?) RETURNING calibrationId");
    // Bound to the last three placeholders: camera date, oven date and calibratedBy. Both
    // calibrations share them, so the delete text quotes the same two dates as the create text.
    const QVariantList calibrationDays{ Korvalindb::fromQDate(QDate(2025, 1, 15)),
                                        Korvalindb::fromQDate(QDate(2025, 2, 1)), m_annaId };
    // Each insert puts its own serial and device name in front of the shared list, matching the
    // first two placeholders.
    m_calibrationId = insertReturning(
        calibration, QVariantList{ 4711, QStringLiteral("KV-3") } + calibrationDays);
    m_oldCalibrationId = insertReturning(
        calibration, QVariantList{ 815, QStringLiteral("KV-old") } + calibrationDays);
    QVERIFY(m_calibrationId > 0 && m_oldCalibrationId > 0);
    // Four columns change in one statement, so one Modify row lists all four.
    QVERIFY(superExec(QStringLiteral("UPDATE Calibrations SET c_exposure = 150, t_a1 = -1.5, "
                                     "c_calDate = ?, calibratedBy = ? WHERE calibrationId = ?"),
                      { Korvalindb::fromQDate(QDate(2025, 3, 1)), m_viewerId, m_calibrationId }));
    QVERIFY(superExec(QStringLiteral("DELETE FROM Calibrations WHERE calibrationId = ?"),
                      { m_oldCalibrationId }));

    // A method: deactivated (allowed), then changed (restricted), then deleted.
    m_methodId = insertReturning(
        QStringLiteral("INSERT INTO Methods (methodName, onsetThreshold, singleThreshold, "
                       "clearThreshold, startTemperature, stopTemperature, heatingRate, active) "
                       "VALUES ('Fast ramp', 10, 50, 90, 50.5, 250, 2.5, 1) RETURNING methodId"));
    QVERIFY(m_methodId > 0);
    // Turning off active gives a Modify row without the restriction line; the next update gives
    // one with it.
    QVERIFY(superExec(QStringLiteral("UPDATE Methods SET active = 0 WHERE methodId = ?"),
                      { m_methodId }));
    QVERIFY(superExec(QStringLiteral("UPDATE Methods SET singleThreshold = 55, heatingRate = 0.1 "
                                     "WHERE methodId = ?"),
                      { m_methodId }));
    QVERIFY(superExec(QStringLiteral("DELETE FROM Methods WHERE methodId = ?"), { m_methodId }));

    // A document: locked and unlocked (allowed), changed (restricted), signed; a
    // signature changed and deleted; then the document deleted.
    m_docId = insertReturning(
        QStringLiteral(
            "INSERT INTO Documents (dataId, batch, chemical, methodId, calibrationId, "
            "fileName, contentId, acquiredBy, acquiredTime, leftOnset, leftSingle, "
            "leftClear, centerOnset, centerSingle, centerClear, rightOnset, rightSingle, "
            "rightClear, leftPlotImg) VALUES (42, 'B-7', 'Benzoic acid', ?, ?, "
            "'/data/run42.klv', 12345, ?, '2026-02-01 10:00:00', 21.5, 122.25, 122.4, "
            "121.9, 122.3, 122.5, -200, -200, -200, ?) RETURNING docId"),
        { m_methodId, m_calibrationId, m_annaId, QByteArray("plot") });
    QVERIFY(m_docId > 0);
    const QVariantList doc{ m_docId };
    // Locking and unlocking give Modify rows 0 and 1, neither with the restriction line, and the
    // update after them becomes row 2.
    QVERIFY(superExec(QStringLiteral("UPDATE Documents SET locked = 1 WHERE docId = ?"), doc));
    QVERIFY(superExec(QStringLiteral("UPDATE Documents SET locked = 0 WHERE docId = ?"), doc));
    // The new plot bytes appear in the text only as their md5 hash.
    QVERIFY(superExec(
        QStringLiteral(
            "UPDATE Documents SET notes = 'Re-checked', leftOnset = 121.75, contentId = 12346, "
            "acquiredTime = '2026-02-02 11:30:00', uGroup = 3, leftPlotImg = ? WHERE docId = ?"),
        { QByteArray("new plot"), m_docId }));
    // The middle name M is printed between first and last name in the Signer line.
    m_signatureId = insertReturning(
        QStringLiteral(
            "INSERT INTO SignedDocuments (docId, signerId, signerFirstName, "
            "signerLastName, signerMiddleName, signingTime, signingReason, docHMAC) "
            "VALUES (?, ?, 'Anna', 'Berg', 'M', '2026-02-03 08:15:30', 'Approved', 'abc') "
            "RETURNING signedDocId"),
        { m_docId, m_annaId });
    QVERIFY(m_signatureId > 0);
    QVERIFY(superExec(QStringLiteral("UPDATE SignedDocuments SET comments = 'Late entry' "
                                     "WHERE signedDocId = ?"),
                      { m_signatureId }));
    QVERIFY(superExec(QStringLiteral("DELETE FROM SignedDocuments WHERE signedDocId = ?"),
                      { m_signatureId }));
    QVERIFY(superExec(QStringLiteral("DELETE FROM Documents WHERE docId = ?"), doc));

    // Signing in only now keeps the superuser as the actor of every trigger-written row.
    QVERIFY2(signIn(*m_db, viewerLogin, password), qPrintable(m_db->lastError()));
}

void TestAuditTexts::cleanupTestCase()
{
    AccountTest::finish(*m_db);
}

void TestAuditTexts::userTexts_data()
{
    addTextColumns();
    const QString table = QStringLiteral("Users_audit");
    const QString id = QString::number(m_annaId);
    // nth picks among rows of the same action, counted from 0 in the order the updates above ran.
    auto audit = [&](const char *action, int nth) {
        return auditIdOf(table, QStringLiteral("userId"), m_annaId, QLatin1String(action), nth);
    };
    // Every heading names the login as it is now, not as it was.
    auto modified = [&](int auditId) {
        return QStringLiteral("User record # %1, user 'taudit_ann' was modified by '%2' on %3.")
            .arg(id, m_super, whenOf(*m_db, table, auditId));
    };

    const int create = audit("Create", 0);
    // A null middle name leaves two spaces between first and last name, and null e-mail and notes
    // print as N/A. Here the expiry date is printed as stored and without a period.
    addText("create", table, create,
            { QStringLiteral("New user was created by '%1' on %2.")
                  .arg(m_super, whenOf(*m_db, table, create)),
              QStringLiteral("User record ID: %1").arg(id), QStringLiteral("Employee ID: E-17."),
              QStringLiteral("Name: Anna  Berg."), QStringLiteral("Username: taudit_anna."),
              QStringLiteral("Email: N/A."), QStringLiteral("Job title: Chemist."),
              QStringLiteral("Notes: N/A."), QStringLiteral("Active: Yes."),
              QStringLiteral("Locked: No."), QStringLiteral("Temporary password: Yes."),
              QStringLiteral("Password expired date: 2026-06-30"),
              QStringLiteral("Permissions: View data, Sign"),
              QStringLiteral("Permitted signing: Approved, Reviewed") });
    const int notes = audit("Modify", 0);
    // Only the one changed column follows NEW VALUES.
    addText(
        "modify notes only", table, notes,
        { modified(notes), QStringLiteral("NEW VALUES"), QStringLiteral("Notes: Moved to QA.") });
    const int email = audit("Modify", 1);
    addText("modify to an empty e-mail", table, email,
            { modified(email), QStringLiteral("NEW VALUES") });
    const int many = audit("Modify", 2);
    // The key is shown as the md5 of key2, and the expiry date in long form with a period.
    // Permission and signing masks are printed by name.
    addText("modify many", table, many,
            { modified(many), QStringLiteral("NEW VALUES"), QStringLiteral("Employee ID: E-18."),
              QStringLiteral("First name: Ann."), QStringLiteral("Last name: Lind."),
              QStringLiteral("Middle name: M."), QStringLiteral("Email: ann@lab."),
              QStringLiteral("Username: taudit_ann."), QStringLiteral("Job title: Lead."),
              QStringLiteral("Locked: Yes."), QStringLiteral("Key: %1.").arg(md5("key2")),
              QStringLiteral("Active: No."), QStringLiteral("Temporary password: No."),
              QStringLiteral("Password expired date: 31 January 2027."),
              QStringLiteral("Permissions: View data, View audit logs."),
              QStringLiteral("Permitted signing: Reviewed.") });
    // Written straight in with flag 1 and a groups value. The heading takes the current login of
    // the userId and directLogin as the actor.
    addText("modify with restriction flag", table,
            insertAuditRow(table,
                           { { "userId", m_annaId },
                             { "notes", "Moved to QA" },
                             { "uGroups", 5 },
                             { "action", "Modify" },
                             { "flag", 1 } }),
            { QStringLiteral("User record # %1, user 'taudit_ann' was modified by '%2' on %3.")
                  .arg(id, directLogin, directWhen),
              QStringLiteral("NEW VALUES"), QStringLiteral("Notes: Moved to QA."),
              QStringLiteral("Groups: 5."),
              QStringLiteral("THIS ACTION VIOLATES CHANGE RESTRICTIONS!") });
    const int deleted
        = auditIdOf(table, QStringLiteral("userId"), m_goneId, QStringLiteral("Delete"));
    // The delete heading names the login the removed row held.
    addText("delete", table, deleted,
            { QStringLiteral("User 'taudit_gone' was deleted by '%1' on %2.")
                  .arg(m_super, whenOf(*m_db, table, deleted)),
              QStringLiteral("THIS ACTION VIOLATES DELETE RESTRICTIONS!") });
    // An action the reader does not know expects no lines at all.
    addText("unknown action", table,
            insertAuditRow(table,
                           { { "userId", m_annaId }, { "notes", "x" }, { "action", "Archive" } }),
            {});
}

void TestAuditTexts::userTexts()
{
    // compareText reads the text for the current row's table and audit id through m_db and checks
    // it line by line.
    compareText(*m_db);
}

void TestAuditTexts::lookupOfAGoneUser()
{
    // The user row is gone, so the heading's login comes out empty and lastError records the
    // failed lookup, yet the rest of the text is still built.
    const int auditId = auditIdOf(QStringLiteral("Users_audit"), QStringLiteral("userId"), m_goneId,
                                  QStringLiteral("Modify"));
    const QString text = m_db->getAuditText(QStringLiteral("Users_audit"), auditId);
    QCOMPARE(firstLine(text),
             QStringLiteral("User record # %1, user '' was modified by '%2' on %3.")
                 .arg(QString::number(m_goneId), m_super,
                      whenOf(*m_db, QStringLiteral("Users_audit"), auditId)));
    QVERIFY(text.endsWith(QStringLiteral("\nNotes: leaving.")));
    QCOMPARE(m_db->lastError(), QStringLiteral("Failed to get value from DB query.\n"));
}

void TestAuditTexts::calibrationTexts_data()
{
    addTextColumns();
    const QString table = QStringLiteral("Calibrations_audit");
    const QString id = QString::number(m_calibrationId);
    const QString key = QStringLiteral("calibrationId");

    const int create = auditIdOf(table, key, m_calibrationId, QStringLiteral("Create"));
    // Coefficients a0 to a2 print with four decimals, while offset, gain and f0 to f2 print as
    // integers. Dates are in long form, and calibratedBy shows the id with the user's current
    // login.
    addText("create", table, create,
            { QStringLiteral("New calibration data was added by '%1' on %2.")
                  .arg(m_super, whenOf(*m_db, table, create)),
              QStringLiteral("Calibration record ID: %1.").arg(id),
              QStringLiteral("Instrument name: KV-3."),
              QStringLiteral("Serial #: 4711."),
              QStringLiteral("Firmware revision: 12."),
              QStringLiteral("Firmware built date: Mar 3 2025."),
              QStringLiteral("Camera exposure: 120."),
              QStringLiteral("Camera offset Y: 4."),
              QStringLiteral("Camera offset X: -3."),
              QStringLiteral("Camera height: 480."),
              QStringLiteral("Camera width: 640."),
              QStringLiteral("Camera top: 10."),
              QStringLiteral("Camera bottom: 470."),
              QStringLiteral("Camera [left] left: 20."),
              QStringLiteral("Camera [left] right: 200."),
              QStringLiteral("Camera [center] left: 220."),
              QStringLiteral("Camera [center] right: 420."),
              QStringLiteral("Camera [right] left: 440."),
              QStringLiteral("Camera [right] right: 620."),
              QStringLiteral("Camera calibration date: 15 January 2025."),
              QStringLiteral("Offset: 2."),
              QStringLiteral("Gain: 1000."),
              QStringLiteral("a0: 0.5000."),
              QStringLiteral("a1: -1.2500."),
              QStringLiteral("a2: 0.0001."),
              QStringLiteral("f0: 1."),
              QStringLiteral("f1: 2."),
              QStringLiteral("f2: 3."),
              QStringLiteral("Oven calibration date: 1 February 2025."),
              QStringLiteral("Calibrated by user ID: %1 (taudit_ann).").arg(m_annaId) });
    const int modify = auditIdOf(table, key, m_calibrationId, QStringLiteral("Modify"));
    // Only the four changed columns appear, in the same order as in the create text, followed by
    // the restriction line.
    addText("modify, restricted", table, modify,
            { QStringLiteral("Calibration record # %1 was modified by '%2' on %3.")
                  .arg(id, m_super, whenOf(*m_db, table, modify)),
              QStringLiteral("NEW VALUES"), QStringLiteral("Camera exposure: 150."),
              QStringLiteral("Camera calibration date: 1 March 2025."),
              QStringLiteral("a1: -1.5000."),
              QStringLiteral("Calibrated by user ID: %1 (%2).")
                  .arg(QString::number(m_viewerId), viewerLogin),
              QStringLiteral("THIS ACTION VIOLATES CHANGE RESTRICTIONS!") });
    // A row written straight in without a flag gets no restriction line and names directLogin as
    // the actor.
    addText("modify without flag", table,
            insertAuditRow(table,
                           { { "calibrationId", m_calibrationId },
                             { "deviceName", "KV-3b" },
                             { "action", "Modify" } }),
            { QStringLiteral("Calibration record # %1 was modified by '%2' on %3.")
                  .arg(id, directLogin, directWhen),
              QStringLiteral("NEW VALUES"), QStringLiteral("Instrument name: KV-3b.") });
    const int deleted = auditIdOf(table, key, m_oldCalibrationId, QStringLiteral("Delete"));
    // The delete heading quotes name, serial and both dates from the deleted row.
    addText("delete", table, deleted,
            { QStringLiteral(
                  "Calibration record # %1: KV-old, serial # 815, camera cal date 15 January "
                  "2025, oven cal date 1 February 2025 was deleted by '%2' on %3.")
                  .arg(QString::number(m_oldCalibrationId), m_super, whenOf(*m_db, table, deleted)),
              QStringLiteral("THIS ACTION VIOLATES DELETE RESTRICTIONS!") });
}

void TestAuditTexts::calibrationTexts()
{
    compareText(*m_db);
}

void TestAuditTexts::methodTexts_data()
{
    addTextColumns();
    const QString table = QStringLiteral("Methods_audit");
    const QString id = QString::number(m_methodId);
    const QString key = QStringLiteral("methodId");
    // Heading shared by every trigger-written Modify row of the method.
    auto modified = [&](int auditId) {
        return QStringLiteral("Measuring configuration record # %1 was modified by '%2' on %3.")
            .arg(id, m_super, whenOf(*m_db, table, auditId));
    };

    const int create = auditIdOf(table, key, m_methodId, QStringLiteral("Create"));
    // The three thresholds share one line with percent signs, and the temperatures carry C.
    addText("create", table, create,
            { QStringLiteral("New method was created by '%1' on %2.")
                  .arg(m_super, whenOf(*m_db, table, create)),
              QStringLiteral("Method record ID: %1").arg(id), QStringLiteral("Name: Fast ramp."),
              QStringLiteral("Thresholds: Onset 10%, Single 50%, Clear 90%."),
              QStringLiteral("Temperatures: Start 50.5 C, Stop 250 C."),
              QStringLiteral("Heating rate: 2.5 C/min.") });
    const int deactivated = auditIdOf(table, key, m_methodId, QStringLiteral("Modify"), 0);
    // Deactivation prints active as 0 and adds no restriction line.
    addText("deactivated, allowed", table, deactivated,
            { modified(deactivated), QStringLiteral("NEW VALUES"),
              QStringLiteral("Active status: 0.") });
    const int changed = auditIdOf(table, key, m_methodId, QStringLiteral("Modify"), 1);
    // The two changed columns print one line each, followed by the restriction line.
    addText("changed, restricted", table, changed,
            { modified(changed), QStringLiteral("NEW VALUES"),
              QStringLiteral("Single threshold: 55%."), QStringLiteral("Heating rate: 0.1 C/min."),
              QStringLiteral("THIS ACTION VIOLATES CHANGE RESTRICTIONS!") });
    // The heading has no %2: the second and third values fill %3 and %4.
    addText("heading with a gap", table,
            insertAuditRow(
                table, { { "methodId", 5 }, { "onsetThreshold", 1200 }, { "action", "Modify" } }),
            { QStringLiteral("Measuring configuration record # 5 was modified by 'anna' on %1.")
                  .arg(directWhen),
              QStringLiteral("NEW VALUES"), QStringLiteral("Onset threshold: 1,200%.") });
    const int deleted = auditIdOf(table, key, m_methodId, QStringLiteral("Delete"));
    // The delete heading quotes the record id in single quotes, unlike the Modify headings.
    addText("delete", table, deleted,
            { QStringLiteral("Measuring configuration record '%1' was deleted by '%2' on %3.")
                  .arg(id, m_super, whenOf(*m_db, table, deleted)),
              QStringLiteral("THIS ACTION VIOLATES DELETE RESTRICTIONS!") });
}

void TestAuditTexts::methodTexts()
{
    compareText(*m_db);
}

void TestAuditTexts::documentTexts_data()
{
    addTextColumns();
    const QString table = QStringLiteral("Documents_audit");
    const QString id = QString::number(m_docId);
    const QString key = QStringLiteral("docId");
    auto modified = [&](int auditId) {
        return QStringLiteral("Measurement record # %1, was modified by '%2' on %3.")
            .arg(id, m_super, whenOf(*m_db, table, auditId));
    };

    const int create = auditIdOf(table, key, m_docId, QStringLiteral("Create"));
    // Create prints batch, chemical, notes and three temperature lines, each with left, center and
    // right at four decimals, so -200 reads as -200.0000.
    addText(
        "create", table, create,
        { QStringLiteral("New measurement was added by '%1' on %2.")
              .arg(m_super, whenOf(*m_db, table, create)),
          QStringLiteral("Measurement ID: %1.").arg(id), QStringLiteral("Batch: B-7."),
          QStringLiteral("Chemical: Benzoic acid."), QStringLiteral("Notes: N/A."),
          QStringLiteral(
              "Onset temperatures:\t[left] 21.5000 C, [center] 121.9000 C, [right] -200.0000 C."),
          QStringLiteral(
              "Single temperatures:\t[left] 122.2500 C, [center] 122.3000 C, [right] -200.0000 C."),
          QStringLiteral("Clear temperatures:\t[left] 122.4000 C, [center] 122.5000 C, [right] "
                         "-200.0000 C.") });
    const int locked = auditIdOf(table, key, m_docId, QStringLiteral("Modify"), 0);
    // Locking prints only the locked state.
    addText("locked", table, locked,
            { modified(locked), QStringLiteral("NEW VALUES"), QStringLiteral("Locked: Yes.") });
    const int unlocked = auditIdOf(table, key, m_docId, QStringLiteral("Modify"), 1);
    addText("unlocked, no raw data id", table, unlocked,
            { modified(unlocked), QStringLiteral("NEW VALUES"), QStringLiteral("Locked: No.") });
    const int changed = auditIdOf(table, key, m_docId, QStringLiteral("Modify"), 2);
    // uGroup reads as Group and acquiredTime gets a UTC suffix. The left onset prints as given,
    // 121.75, unlike the four decimals in the create text.
    addText("changed, restricted", table, changed,
            { modified(changed), QStringLiteral("NEW VALUES"), QStringLiteral("Group: 3."),
              QStringLiteral("Notes: Re-checked."), QStringLiteral("Raw data Id: 12346."),
              QStringLiteral("Acquired time: 2026-02-02 11:30:00 UTC."),
              QStringLiteral("Left onset temperature: 121.75."),
              QStringLiteral("Left plot image hash: %1.").arg(md5("new plot")),
              QStringLiteral("THIS ACTION VIOLATES CHANGE RESTRICTIONS!") });
    const int deleted = auditIdOf(table, key, m_docId, QStringLiteral("Delete"));
    // The delete heading has no comma, unlike the Modify headings of the measurement.
    addText("delete", table, deleted,
            { QStringLiteral("Measurement record # %1 was deleted by '%2' on %3.")
                  .arg(id, m_super, whenOf(*m_db, table, deleted)),
              QStringLiteral("THIS ACTION VIOLATES DELETE RESTRICTIONS!") });
}

void TestAuditTexts::documentTexts()
{
    compareText(*m_db);
}

void TestAuditTexts::signatureTexts_data()
{
    addTextColumns();
    const QString table = QStringLiteral("SignedDocuments_audit");
    const QString id = QString::number(m_signatureId);
    const QString key = QStringLiteral("signedDocId");

    const int create = auditIdOf(table, key, m_signatureId, QStringLiteral("Create"));
    // Signer joins first, middle and last name, signing time gets a UTC suffix, and absent
    // comments read N/A.
    addText("create", table, create,
            { QStringLiteral("New signature was added by '%1' on %2.")
                  .arg(m_super, whenOf(*m_db, table, create)),
              QStringLiteral("Signature ID: %1.").arg(id),
              QStringLiteral("Measurement ID: %1.").arg(m_docId),
              QStringLiteral("Signer: Anna M Berg."), QStringLiteral("Signing reason: Approved."),
              QStringLiteral("Signing time: 2026-02-03 08:15:30 UTC."),
              QStringLiteral("Comments: N/A.") });
    const int modify = auditIdOf(table, key, m_signatureId, QStringLiteral("Modify"));
    // The only changed column is the comment, followed by the restriction line.
    addText("modify, restricted", table, modify,
            { QStringLiteral("Signature record # %1, was modified by '%2' on %3.")
                  .arg(id, m_super, whenOf(*m_db, table, modify)),
              QStringLiteral("NEW VALUES"), QStringLiteral("Comments: Late entry."),
              QStringLiteral("THIS ACTION VIOLATES CHANGE RESTRICTIONS!") });
    // Written straight in without a flag: the hash prints as stored and no restriction line
    // follows.
    addText("modify without flag", table,
            insertAuditRow(table,
                           { { "signedDocId", m_signatureId },
                             { "signingTime", "2026-02-04 09:00:00" },
                             { "docHMAC", "def" },
                             { "action", "Modify" } }),
            { QStringLiteral("Signature record # %1, was modified by 'anna' on %2.")
                  .arg(id, directWhen),
              QStringLiteral("NEW VALUES"),
              QStringLiteral("Signing time: 2026-02-04 09:00:00 UTC."),
              QStringLiteral("Document hash: def.") });
    const int deleted = auditIdOf(table, key, m_signatureId, QStringLiteral("Delete"));
    // The signature's Delete row is followed by the delete-restriction line.
    addText("delete", table, deleted,
            { QStringLiteral("Signature record # %1 was deleted by '%2' on %3.")
                  .arg(id, m_super, whenOf(*m_db, table, deleted)),
              QStringLiteral("THIS ACTION VIOLATES DELETE RESTRICTIONS!") });
}

void TestAuditTexts::signatureTexts()
{
    compareText(*m_db);
}

QTEST_GUILESS_MAIN(TestAuditTexts)
#include "tst_audittexts.moc"
