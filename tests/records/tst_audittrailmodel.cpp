// The audit trail model on the throw-away server: the statement it builds for
// each choice of log groups, when it runs it, and how the alert column shows.

#include "audittrailmodel.h"
#include "audittestsupport.h"

#include <QColor>
#include <QIcon>
#include <QSignalSpy>
#include <QSqlError>

using namespace AuditTest;
using namespace DocumentTest;

namespace {

// Characters special to SQL in the password shared by both logins.
const QString password = QStringLiteral("Trail'pw;--");
const QString viewerLogin = QStringLiteral("tatm_viewer");   // view audit logs, manage users
const QString outsiderLogin = QStringLiteral("tatm_outsider");   // view data only

// The statements as they must read, byte for byte.
QString flagTable(const QString &word, const QString &table)
{
    return QStringLiteral(
               "SELECT   a.eventTime::timestamptz,   a.modifierLogin,   a.action,   '%1' AS "
               "displayedTableName,   a.flag,   a.auditId,   '%2' AS tableName,   COUNT(ac.*) AS "
               "commentCount FROM %2 a LEFT JOIN AuditComments ac ON ac.auditId = a.auditId AND "
               "ac.auditTable = '%2' GROUP BY   a.eventTime,   a.modifierLogin,   a.action,   "
               "a.flag,   a.auditId ")
        .arg(word, table);
}

// Logins put source in the target place and failedAttempts in the flag place, which lets the alert
// column show failed attempts.
const QString logins = QStringLiteral(
    "SELECT   a.eventTime::timestamptz,   a.loginName,   a.action,   a.source AS "
    "displayedTableName,   a.failedAttempts,   a.auditId,   'Logins_audit' AS tableName,   "
    "COUNT(ac.*) AS commentCount FROM Logins_audit a LEFT JOIN AuditComments ac ON ac.auditId = "
    "a.auditId AND ac.auditTable = 'Logins_audit' GROUP BY   a.eventTime,   a.loginName,   "
    "a.action,   a.source,   a.failedAttempts,   a.auditId ");

// There are four spaces before 'Maintenance_audit' where the other parts have three; the
// comparison is byte for byte.
const QString maintenance = QStringLiteral(
    "SELECT   a.eventTime::timestamptz,   a.loginName,   a.action,   a.target AS "
    "displayedTableName,   a.flag,   a.auditId,    'Maintenance_audit' AS tableName,   "
    "COUNT(ac.*) AS commentCount FROM Maintenance_audit a LEFT JOIN AuditComments ac ON "
    "ac.auditId = a.auditId AND ac.auditTable = 'Maintenance_audit' GROUP BY   a.eventTime,   "
    "a.loginName,   a.action,   a.target,   a.flag,   a.auditId ");

const QString unionAll = QStringLiteral("UNION ALL ");
// Closes every statement; the single space is enough because each part already ends with one.
const QString orderBy = QStringLiteral(" ORDER BY eventTime ASC");
// Logged when SystemConfig_audit is left out for an older schema; statements counts it.
const QString schemaWarning = QStringLiteral(
    "The SystemConfig_audit is not available in this database schema. It's recommended to "
    "upgrade the server database to a newer version.");

// The library as a server of an older schema would make it.
class SchemaDb : public PostgreSQLdb
{
public:
    SchemaDb()
        : PostgreSQLdb(QStringLiteral("Korvalin"))
    {
    }
    // Lets each data row set the schema version the model sees; statements puts back 2 afterwards.
    int schemaVersion() override { return version; }
    int version = 2;
};

// The log gathers lines from the whole run, so callers compare counts taken before and after a
// call.
int countLines(const QString &text)
{
    int count = 0;
    for (const QString &line : AccountTest::logLines())
        count += line.contains(text) ? 1 : 0;
    return count;
}

// Icons are compared through their 16 x 16 pixels, since QIcon itself has no equality.
QImage iconImage(const QVariant &value)
{
    return value.value<QIcon>().pixmap(16, 16).toImage();
}

// value goes in as SQL text, so "NULL" stores a null and "-1" a negative limit.
bool setThreshold(const QString &value)
{
    return AccountTest::superExec(QStringLiteral("UPDATE SystemConfig SET maxLoginAttempt = %1").arg(value));
}

} // namespace

class TestAuditTrailModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void statements_data();
    void statements();
    void emptyGroups();
    void unchangedStatementRunsOnce();
    void rowsOfAllTablesByTime();
    void refusedStatementLeavesModelEmpty();
    void alerts_data();
    void alerts();
    void thresholdOfZeroCountsAsThree();
    void eventTimeAndAlignment();

private:
    QString alertRows() const;

    // One connection for every test; its version field steers which statement the model builds.
    SchemaDb m_db;
};

void TestAuditTrailModel::initTestCase()
{
    // UTC makes the shown text and the QDateTime checks in eventTimeAndAlignment independent of
    // the machine's time zone.
    qputenv("TZ", "UTC");
    AccountTest::captureLog();
    QString error;
    QVERIFY2(setUpServer(&error), qPrintable(error));
    QVERIFY2(createUser(viewerLogin, password, PermViewAudit | PermManageUsers, &error) > 0,
             qPrintable(error));
    QVERIFY2(createUser(outsiderLogin, password, PermViewData, &error) > 0, qPrintable(error));
    QVERIFY2(signIn(m_db, viewerLogin, password), qPrintable(m_db.lastError()));
    // Fixed formats make the model's shown event time comparable as plain text.
    m_db.setDateFormat(QStringLiteral("yyyy-MM-dd"), QStringLiteral("d MMMM yyyy"));
    m_db.setTimeFormat(QStringLiteral("HH:mm"), QStringLiteral("HH:mm:ss"));
}

void TestAuditTrailModel::cleanupTestCase()
{
    // Puts back 3 in case thresholdOfZeroCountsAsThree stopped before its own reset.
    setThreshold(QStringLiteral("3"));
    AccountTest::finish(m_db);
}

void TestAuditTrailModel::statements_data()
{
    // Group indices as the rows below show: 0 users, 1 calibrations, 2 measurements, methods and
    // signatures, 3 logins, 4 configuration and signing reasons, 5 maintenance.
    QTest::addColumn<QList<int>>("groups");
    QTest::addColumn<int>("schema");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("warnings");

    const QString users = flagTable(QStringLiteral("User"), QStringLiteral("Users_audit"));
    const QString measurements
        = flagTable(QStringLiteral("Measurement"), QStringLiteral("Documents_audit")) + unionAll
        + flagTable(QStringLiteral("Method"), QStringLiteral("Methods_audit")) + unionAll
        + flagTable(QStringLiteral("Signature"), QStringLiteral("SignedDocuments_audit"));
    const QString config
        = flagTable(QStringLiteral("System Configuration"), QStringLiteral("SystemConfig_audit"));
    const QString reasons
        = flagTable(QStringLiteral("Signing Reason"), QStringLiteral("SigningReasons_audit"));

    // Groups without the configuration table must give the same statement under both schemas.
    for (int schema : {2, 1}) {
        const QByteArray suffix = schema == 2 ? ", schema 2" : ", schema 1";
        const auto name = [&suffix](const char *groups) { return QByteArray(groups) + suffix; };
        QTest::newRow(name("users").constData()) << QList<int>{0} << schema << users + orderBy << 0;
        QTest::newRow(name("measurements").constData())
            << QList<int>{2} << schema << measurements + orderBy << 0;
        QTest::newRow(name("logins and maintenance").constData())
            << QList<int>{3, 5} << schema << logins + unionAll + maintenance + orderBy << 0;
    }
    QTest::newRow("system, schema 2")
        << QList<int>{4} << 2 << config + unionAll + reasons + orderBy << 0;
    // Schema 1 leaves out SystemConfig_audit and logs the warning once; an unreadable schema (0)
    // also leaves it out but logs nothing.
    QTest::newRow("system, schema 1") << QList<int>{4} << 1 << reasons + orderBy << 1;
    QTest::newRow("system, schema unreadable") << QList<int>{4} << 0 << reasons + orderBy << 0;
    // Every group, joined by UNION ALL in group order, with one ORDER BY at the end.
    QTest::newRow("all, schema 2")
        << QList<int>{0, 1, 2, 3, 4, 5} << 2
        << users + unionAll
               + flagTable(QStringLiteral("Calibration"), QStringLiteral("Calibrations_audit"))
               + unionAll + measurements + unionAll + logins + unionAll + config + unionAll
               + reasons + unionAll + maintenance + orderBy
        << 0;
}

void TestAuditTrailModel::statements()
{
    QFETCH(QList<int>, groups);
    QFETCH(int, schema);
    QFETCH(QString, statement);
    QFETCH(int, warnings);

    // Set before the model is built; put back to 2 at the end for later rows and tests.
    m_db.version = schema;
    AuditTrailModel model(&m_db, nullptr);
    const int warned = countLines(schemaWarning);
    // Without force the statement runs because it differs from the new model's empty one.
    QVERIFY(model.getData(groups, false));
    QCOMPARE(model.query().lastQuery(), statement);
    QCOMPARE(countLines(schemaWarning) - warned, warnings);
    QVERIFY(!model.lastError().isValid());
    // Eight columns: time, user, action, target, alert, id, table and comment count.
    QCOMPARE(model.columnCount(), 8);
    QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Alert"));
    m_db.version = 2;
}

void TestAuditTrailModel::emptyGroups()
{
    AuditTrailModel model(&m_db, nullptr);
    // Each run of a statement resets the model, so counting resets shows whether one ran.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Nothing shown and nothing asked: nothing runs.
    QVERIFY(model.getData({}, false));
    QCOMPARE(resets.count(), 0);
    // With force set, even no groups run and leave an empty model.
    QVERIFY(model.getData({}, true));
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.rowCount(), 0);

    QVERIFY(model.getData({3}, false));
    QVERIFY(model.rowCount() > 0);
    // A forced run with no groups clears rows loaded before.
    QVERIFY(model.getData({}, true));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.lastError().isValid());
}

void TestAuditTrailModel::unchangedStatementRunsOnce()
{
    AuditTrailModel model(&m_db, nullptr);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QVERIFY(model.getData({2, 3}, false));
    QCOMPARE(resets.count(), 1);
    // The same groups without force do not run again; force does, and so does a different group
    // list.
    QVERIFY(model.getData({2, 3}, false));
    QCOMPARE(resets.count(), 1);
    QVERIFY(model.getData({2, 3}, true));
    QCOMPARE(resets.count(), 2);
    QVERIFY(model.getData({3}, false));
    QCOMPARE(resets.count(), 3);
}

void TestAuditTrailModel::rowsOfAllTablesByTime()
{
    // The login is an hour after the backup but inserted first, so only sorting by time puts the
    // backup first.
    const int login = insertReturning(
        QStringLiteral("INSERT INTO Logins_audit (loginName, source, action, eventTime, "
                       "successful, failedAttempts) VALUES ('tatm_sorter', 'Korvalin', 'Log-in', "
                       "'2026-01-02 10:00:00', true, 0) RETURNING auditId"));
    const int backup = insertReturning(
        QStringLiteral("INSERT INTO Maintenance_audit (loginName, action, target, eventTime, flag) "
                       "VALUES ('tatm_sorter', 'Backup-Start', 'Database', "
                       "'2026-01-02 09:00:00', 0) RETURNING auditId"));
    QVERIFY(login > 0 && backup > 0);

    AuditTrailModel model(&m_db, nullptr);
    QVERIFY(model.getData({3, 5}, false));
    QDateTime previous;
    bool timeless = false;
    QStringList ours;
    for (int row = 0; row < model.rowCount(); ++row) {
        // EditRole gives the QDateTime, while the display role gives text.
        const QDateTime time = model.index(row, 0).data(Qt::EditRole).toDateTime();
        // Rows without a time (written by hand) come last.
        QVERIFY(!timeless || !time.isValid());
        timeless = !time.isValid();
        // Times never go down, once rows without a time are set aside.
        QVERIFY(timeless || !previous.isValid() || previous <= time);
        if (!timeless)
            previous = time;
        // Collects "table auditId" for the two rows inserted here; columns 6 and 5 hold table name
        // and id.
        if (model.index(row, 1).data().toString() == QLatin1String("tatm_sorter"))
            ours << model.index(row, 6).data().toString() + QLatin1Char(' ')
                    + model.index(row, 5).data().toString();
    }
    QCOMPARE(ours, (QStringList{QStringLiteral("Maintenance_audit %1").arg(backup),
                                QStringLiteral("Logins_audit %1").arg(login)}));
}

void TestAuditTrailModel::refusedStatementLeavesModelEmpty()
{
    // A view-data login, for which getData is expected to fail.
    PostgreSQLdb outsider(QStringLiteral("Korvalin"));
    // The shared connection signs out first and signs in again at the end, so later tests keep it.
    m_db.signout(QString());
    m_db.disconnect();
    QVERIFY2(signIn(outsider, outsiderLogin, password), qPrintable(outsider.lastError()));
    {
        AuditTrailModel model(&outsider, nullptr);
        QVERIFY(!model.getData({3}, false));
        QCOMPARE(model.rowCount(), 0);
        // The failure is logged under the method's name.
        QVERIFY(countLines(QStringLiteral("AuditTrailModel::getData")) > 0);
    }
    outsider.signout(QString());
    outsider.disconnect();
    QVERIFY2(signIn(m_db, viewerLogin, password), qPrintable(m_db.lastError()));
}

// Rows as a VALUES query gives them: time, user, action, target, flag, id,
// table and comment count.
QString TestAuditTrailModel::alertRows() const
{
    // Rows in the eight columns the model expects, so the alert column can be checked without real
    // audit rows; the casts in the first row give the time and count columns their types.
    return QStringLiteral(
        "SELECT * FROM (VALUES "
        "('2026-03-14 09:00:00'::timestamptz, 'anna', 'Backup-End', 'Database', 100001, 1, "
        "'Maintenance_audit', 0::bigint), "
        "('2026-03-14 09:01:00', 'anna', 'Backup-End', 'Database', 10001, 2, 'Maintenance_audit', 2), "
        "('2026-03-14 09:02:00', 'anna', 'Restore-End', 'Database', 10002, 3, 'Maintenance_audit', 1), "
        "('2026-03-14 09:03:00', 'bert', 'Log-in', 'Korvalin', 3, 4, 'Logins_audit', 0), "
        "('2026-03-14 09:04:00', 'bert', 'Log-in', 'Korvalin', 2, 5, 'Logins_audit', 1), "
        "('2026-03-14 09:05:00', 'bert', 'Log-in', 'Korvalin', 2, 6, 'Logins_audit', 0), "
        "('2026-03-14 09:06:00', 'carl', 'update', 'User', 5, 7, 'Users_audit', 0), "
        "('2026-03-14 09:07:00', 'carl', 'update', 'User', 5, 8, 'Users_audit', 3), "
        "('2026-03-14 09:08:00', 'carl', 'Log-in', 'Korvalin', 0, 9, 'Logins_audit', 0)"
        ") AS v(eventTime, modifierLogin, action, displayedTableName, flag, auditId, tableName, "
        "commentCount)");
}

void TestAuditTrailModel::alerts_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("colour");
    QTest::addColumn<QString>("icon");

    // An invalid QVariant stands for no colour or no icon at all.
    const QVariant none;
    const QString noIcon;
    QTest::newRow("restriction violation") << 0 << QStringLiteral("Restriction violation")
                                           << QVariant(QColor(Qt::red))
                                           << QStringLiteral(":/images/warning-orange.png");
    QTest::newRow("successful, with comments")
        << 1 << QStringLiteral("Successful") << QVariant(QColor(Qt::darkGreen)) << noIcon;
    QTest::newRow("failed, with comments")
        << 2 << QStringLiteral("Failed") << QVariant(QColor(Qt::red)) << noIcon;
    // Three failed attempts reach the threshold of 3 and give black text with a yellow icon; rows
    // 4 and 5 have two, below it, and show only comments when there are any.
    QTest::newRow("login, 3 failed attempts")
        << 3 << QStringLiteral("Failed attempt 3") << QVariant(QColor(Qt::black))
        << QStringLiteral(":/images/warning-yellow.png");
    QTest::newRow("login, 2 failed attempts, comments")
        << 4 << QStringLiteral("Comments added") << none
        << QStringLiteral(":/images/comments-darkgray.png");
    QTest::newRow("login, 2 failed attempts") << 5 << QString() << none << noIcon;
    // A flag of 5 in a users row shows no alert text; comments still show in the next row.
    QTest::newRow("user row, code 5") << 6 << QString() << none << noIcon;
    QTest::newRow("user row, code 5, comments")
        << 7 << QStringLiteral("Comments added") << none
        << QStringLiteral(":/images/comments-darkgray.png");
    QTest::newRow("login, no failure") << 8 << QString() << none << noIcon;
}

void TestAuditTrailModel::alerts()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(QVariant, colour);
    QFETCH(QString, icon);

    AuditTrailModel model(&m_db, nullptr);
    // 3 is the limit the server holds while the tests run; the threshold tests put it back.
    QCOMPARE(model.failedAttemptThreshold(), 3);
    // setQuery skips getData and feeds the fixed rows in directly.
    model.setQuery(alertRows(), m_db.sqlDb());
    QVERIFY2(!model.lastError().isValid(), qPrintable(model.lastError().text()));
    const QModelIndex alert = model.index(row, AuditTrailModel::AlertColumn);
    QCOMPARE(alert.data().toString(), text);
    // The row filter and sorting see what is shown.
    QCOMPARE(alert.data(Qt::EditRole).toString(), text);
    // Colour comes through the foreground role; rows without one return an invalid QVariant.
    QCOMPARE(alert.data(Qt::ForegroundRole), colour);
    const QVariant decoration = alert.data(Qt::DecorationRole);
    if (icon.isEmpty())
        QVERIFY(!decoration.isValid());
    else
        QCOMPARE(iconImage(decoration), QIcon(icon).pixmap(16, 16).toImage());
}

void TestAuditTrailModel::thresholdOfZeroCountsAsThree()
{
    // 0, -1 and null all count as 3: row 8 with no attempts shows nothing and row 3 with three
    // shows the alert.
    for (const QString &stored : {QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("NULL")}) {
        QVERIFY(setThreshold(stored));
        AuditTrailModel model(&m_db, nullptr);
        QCOMPARE(model.failedAttemptThreshold(), 3);
        model.setQuery(alertRows(), m_db.sqlDb());
        QCOMPARE(model.index(8, AuditTrailModel::AlertColumn).data().toString(), QString());
        QCOMPARE(model.index(3, AuditTrailModel::AlertColumn).data().toString(),
                 QStringLiteral("Failed attempt 3"));
    }
    // With a limit of 2, row 5's two attempts reach it and give "Failed attempt 2".
    QVERIFY(setThreshold(QStringLiteral("2")));
    AuditTrailModel model(&m_db, nullptr);
    model.setQuery(alertRows(), m_db.sqlDb());
    QCOMPARE(model.index(5, AuditTrailModel::AlertColumn).data().toString(),
             QStringLiteral("Failed attempt 2"));
    // Back to 3 for the other tests.
    QVERIFY(setThreshold(QStringLiteral("3")));
}

void TestAuditTrailModel::eventTimeAndAlignment()
{
    AuditTrailModel model(&m_db, nullptr);
    model.setQuery(alertRows(), m_db.sqlDb());
    // The display text has date and seconds, and EditRole gives the same moment as a UTC
    // QDateTime.
    QCOMPARE(model.index(3, 0).data().toString(), QStringLiteral("2026-03-14 09:03:00"));
    QCOMPARE(model.index(3, 0).data(Qt::EditRole).toDateTime(),
             QDateTime(QDate(2026, 3, 14), QTime(9, 3), Qt::UTC));
    // Each of the eight columns is centred.
    for (int column = 0; column < 8; ++column)
        QCOMPARE(model.index(3, column).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    // An invalid index gives an invalid QVariant.
    QCOMPARE(model.data(QModelIndex()), QVariant());
}

QTEST_MAIN(TestAuditTrailModel)
#include "tst_audittrailmodel.moc"
