// The system configuration: reading the row in force, writing only what a
// caller changed, and the schema revision.

#include "accounttestsupport.h"

#include <QtTest>

using namespace AccountTest;

namespace {
const QString managerLogin = QStringLiteral("tcfg_manager");
const QString managerPassword = QStringLiteral("Cfg'pw\\1");
// The exact text lastError holds when the connection a call needs is not open.
const QString notOpenText =
    QStringLiteral("Database not open. Please check connection to the database server.");
}

class TestSystemCfg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void needsTheRightConnection();
    void readsTheRowInForce();
    void unchangedValuesWriteNothing();
    void updatesOneColumn();
    void updatesSeveralColumns();
    void logoIsWrittenWheneverGiven();

private:
    int auditRows() const;
    int currentId() const;
    QVariant stored(const QString &column) const;

    PostgreSQLdb m_db{ QStringLiteral("Korvalin-Admin") };
    SystemCfgRecord m_original;
};

int TestSystemCfg::auditRows() const
{
    // Each write to the configuration adds one audit row, so tests compare this count to tell
    // whether an update wrote anything.
    return superValue(QStringLiteral("SELECT count(*) FROM SystemConfig_audit")).toInt();
}

int TestSystemCfg::currentId() const
{
    // The row in force is the one with the highest systemCfgId.
    return superValue(QStringLiteral("SELECT max(systemCfgId) FROM SystemConfig")).toInt();
}

QVariant TestSystemCfg::stored(const QString &column) const
{
    // The column text goes straight into the SQL. Callers pass only fixed column names or
    // expressions such as md5(companyLogo).
    return superValue(QStringLiteral("SELECT %1 FROM SystemConfig WHERE systemCfgId = ?").arg(column),
                      { currentId() });
}

void TestSystemCfg::initTestCase()
{
    const QString error = prepare(managerLogin, managerPassword);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Put back what the tests changed: other programs of the run read the policy.
void TestSystemCfg::cleanupTestCase()
{
    // m_original is filled only once sign-in and getSystemCfg succeed in needsTheRightConnection.
    // Otherwise nothing is restored.
    if (m_original.systemCfgId > 0) {
        SystemCfgRecord restore = m_original;
        // A cleared logo counts as not given, so the restore does not write the logo.
        restore.companyLogo.clear();
        m_db.updateSystemCfg(restore);
        // A null logo cannot be written through updateSystemCfg, so it is set back directly.
        if (m_original.companyLogo.isNull())
            superExec(QStringLiteral("UPDATE SystemConfig SET companyLogo = NULL WHERE systemCfgId = ?"),
                      { m_original.systemCfgId });
    }
    finish(m_db);
}

void TestSystemCfg::needsTheRightConnection()
{
    // The schema revision goes over the system connection, the rest over the user's.
    QCOMPARE(m_db.schemaVersion(), -1);
    QCOMPARE(m_db.lastError(), notOpenText);

    // connect opens only the system connection. The schema revision becomes readable, while
    // reading and writing the configuration still fail.
    QVERIFY2(m_db.connect(PgTestServer::host(), PgTestServer::port()), qPrintable(m_db.lastError()));
    QCOMPARE(m_db.schemaVersion(), stored(QStringLiteral("schemaRevision")).toInt());
    QVERIFY(m_db.schemaVersion() >= 2);
    SystemCfgRecord cfg;
    QVERIFY(!m_db.getSystemCfg(cfg));
    QCOMPARE(m_db.lastError(), notOpenText);
    QVERIFY(!m_db.updateSystemCfg(cfg));
    QCOMPARE(m_db.lastError(), notOpenText);

    // Sign-in opens the user's connection. The m_original read here is what cleanupTestCase puts
    // back, so this slot must run before the slots that change values.
    QVERIFY2(m_db.signin(managerLogin, managerPassword, QString()), qPrintable(m_db.lastError()));
    QVERIFY2(m_db.getSystemCfg(m_original), qPrintable(m_db.lastError()));
}

void TestSystemCfg::readsTheRowInForce()
{
    SystemCfgRecord cfg;
    cfg.companyName = QStringLiteral("Caller's company");
    cfg.countryRegion = QStringLiteral("Caller's country");
    // The pre-filled company name and country must survive the read.
    QVERIFY2(m_db.getSystemCfg(cfg), qPrintable(m_db.lastError()));
    QCOMPARE(cfg.systemCfgId, currentId());
    QCOMPARE(cfg.schemaRevision, stored(QStringLiteral("schemaRevision")).toInt());
    QCOMPARE(cfg.minUsernameLen, stored(QStringLiteral("minUsernameLen")).toInt());
    QCOMPARE(cfg.pwdStrength, stored(QStringLiteral("pwdStrength")).toInt());
    QCOMPARE(cfg.pwdExpiredAfter, stored(QStringLiteral("pwdExpiredAfter")).toInt());
    QCOMPARE(cfg.maxLoginAttempt, stored(QStringLiteral("maxLoginAttempt")).toInt());
    QCOMPARE(cfg.inactivityTimeout, stored(QStringLiteral("inactivityTimeout")).toInt());
    QCOMPARE(cfg.reportShowCompany, stored(QStringLiteral("reportShowCompany")).toInt());
    QCOMPARE(cfg.reportShowCountry, stored(QStringLiteral("reportShowCountry")).toInt());
    QCOMPARE(cfg.reportShowLogo, stored(QStringLiteral("reportShowLogo")).toInt());
    QCOMPARE(cfg.reportShowPrintedBy, stored(QStringLiteral("reportShowPrintedBy")).toInt());
    QCOMPARE(cfg.reportShowPrintedTimestamp,
             stored(QStringLiteral("reportShowPrintedTimestamp")).toInt());
    // Company name and country are the caller's: neither read nor written here.
    QCOMPARE(cfg.companyName, QStringLiteral("Caller's company"));
    QCOMPARE(cfg.countryRegion, QStringLiteral("Caller's country"));
}

void TestSystemCfg::unchangedValuesWriteNothing()
{
    const int rows = auditRows();
    const QVariant company = stored(QStringLiteral("companyName"));

    // Nothing given.
    QVERIFY(m_db.updateSystemCfg(SystemCfgRecord()));
    // Everything equal to the stored row, with a company name that is ignored.
    SystemCfgRecord same;
    QVERIFY(m_db.getSystemCfg(same));
    same.companyLogo.clear();
    same.companyName = QStringLiteral("x'); DROP TABLE SystemConfig; --");
    same.countryRegion = QStringLiteral("Elsewhere");
    // Equal values write nothing, and the given company name is not stored.
    QVERIFY(m_db.updateSystemCfg(same));
    // A policy value of 0 is never written.
    SystemCfgRecord zero;
    zero.minUsernameLen = 0;
    zero.maxLoginAttempt = 0;
    QVERIFY(m_db.updateSystemCfg(zero));

    // None of the three calls added an audit row.
    QCOMPARE(auditRows(), rows);
    QCOMPARE(stored(QStringLiteral("companyName")), company);
    QVERIFY(stored(QStringLiteral("minUsernameLen")).toInt() > 0);
}

void TestSystemCfg::updatesOneColumn()
{
    const int rows = auditRows();
    SystemCfgRecord change;
    // Toggling the strength guarantees a value that differs from the stored one.
    change.pwdStrength = m_original.pwdStrength == PwdStrong ? PwdWeak : PwdStrong;
    QVERIFY2(m_db.updateSystemCfg(change), qPrintable(m_db.lastError()));
    QCOMPARE(stored(QStringLiteral("pwdStrength")).toInt(), change.pwdStrength);
    QCOMPARE(stored(QStringLiteral("maxLoginAttempt")).toInt(), m_original.maxLoginAttempt);
    // One changed column gives exactly one audit row.
    QCOMPARE(auditRows(), rows + 1);
}

void TestSystemCfg::updatesSeveralColumns()
{
    SystemCfgRecord change;
    change.maxLoginAttempt = m_original.maxLoginAttempt + 2;
    change.inactivityTimeout = m_original.inactivityTimeout + 5;
    change.reportShowLogo = 0;          // a report flag may be 0
    change.reportShowPrintedBy = 0;
    // Four columns change in a single call.
    QVERIFY2(m_db.updateSystemCfg(change), qPrintable(m_db.lastError()));

    SystemCfgRecord cfg;
    QVERIFY(m_db.getSystemCfg(cfg));
    QCOMPARE(cfg.maxLoginAttempt, change.maxLoginAttempt);
    QCOMPARE(cfg.inactivityTimeout, change.inactivityTimeout);
    QCOMPARE(cfg.reportShowLogo, 0);
    QCOMPARE(cfg.reportShowPrintedBy, 0);
    // Columns left at their defaults keep their original values.
    QCOMPARE(cfg.minUsernameLen, m_original.minUsernameLen);
    QCOMPARE(cfg.pwdExpiredAfter, m_original.pwdExpiredAfter);
}

void TestSystemCfg::logoIsWrittenWheneverGiven()
{
    QByteArray logo("\x89PNG\r\n\x1a\n", 8);
    // The bytes include zero, a quote, a backslash, 0xff and 4096 filler bytes, so the binary
    // column must round-trip byte for byte.
    logo += QByteArray("\0\x01\xff'\\\"", 6) + QByteArray(4096, '\xab');
    SystemCfgRecord change;
    change.companyLogo = logo;
    QVERIFY2(m_db.updateSystemCfg(change), qPrintable(m_db.lastError()));
    SystemCfgRecord cfg;
    QVERIFY(m_db.getSystemCfg(cfg));
    QCOMPARE(cfg.companyLogo, logo);

    // The same logo again is still written: nothing compares it.
    const int rows = auditRows();
    QVERIFY2(m_db.updateSystemCfg(change), qPrintable(m_db.lastError()));
    QCOMPARE(auditRows(), rows + 1);
    // The server's md5 of the stored logo must equal the hash computed here, which checks the
    // stored bytes without reading them through the class.
    QCOMPARE(stored(QStringLiteral("md5(companyLogo)")).toString(),
             QString::fromLatin1(QCryptographicHash::hash(logo, QCryptographicHash::Md5).toHex()));
}

QTEST_GUILESS_MAIN(TestSystemCfg)
#include "tst_systemcfg.moc"
