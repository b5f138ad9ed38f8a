// Methods looked up, added and read; calibrations added and read by id or as
// the newest of an instrument. The user works on tables of its own, so that
// every stored row is known.

#include "crypto.h"
#include "documenttestsupport.h"

#include <QtTest>

using namespace DocumentTest;

// Lets MethodRecord be a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(MethodRecord)

namespace {

// Its quote, semicolon, dashes and backslash have to pass sign-in unchanged.
const QString password = QStringLiteral("Meth'pw;--\\x");
const QString userLogin = QStringLiteral("tmeth_user");

// Fills only the name and the six settings, leaving every other member, methodId included, at
// MethodRecord's defaults.
MethodRecord method(const QString &name, int onset, int single, int clear, float start,
                    float stop, float rate)
{
    MethodRecord record;
    record.methodName = name;
    record.onsetThreshold = onset;
    record.singleThreshold = single;
    record.clearThreshold = clear;
    record.startTemperature = start;
    record.stopTemperature = stop;
    record.heatingRate = rate;
    return record;
}

// QCOMPARE on two such lists names the first member that differs.
QVariantList fields(const CalibrationRecord &r)
{
    return { r.calibrationId, r.deviceSerial, r.deviceName, r.firmwareRev, r.firmwareBuiltDate,
             r.c_exposure, r.c_offsetY, r.c_offsetX, r.c_height, r.c_width, r.c_top, r.c_bottom,
             r.c_lleft, r.c_lright, r.c_cleft, r.c_cright, r.c_rleft, r.c_rright, r.c_calDate,
             r.t_offset, r.t_gain, r.t_a0, r.t_a1, r.t_a2, r.t_f0, r.t_f1, r.t_f2, r.t_calDate,
             r.calibratedTime, r.calibratedBy };
}

// Values depend on the seed: seed 2 gives the 18 integer settings 201 to 218 in list order and a
// t_calDate of 2025-02-05, so records of different seeds never match.
CalibrationRecord calibration(int serial, int seed)
{
    CalibrationRecord record;
    record.deviceSerial = serial;
    record.deviceName = QStringLiteral("Kalvetor '%1'").arg(seed);
    record.firmwareRev = 300 + seed;
    // Spaces and a tab around the text; addCalibration stores it trimmed.
    record.firmwareBuiltDate = QStringLiteral("  Mar 14 2025 \t");
    int *values[] = { &record.c_exposure, &record.c_offsetY, &record.c_offsetX, &record.c_height,
                      &record.c_width, &record.c_top, &record.c_bottom, &record.c_lleft,
                      &record.c_lright, &record.c_cleft, &record.c_cright, &record.c_rleft,
                      &record.c_rright, &record.t_offset, &record.t_gain, &record.t_f0,
                      &record.t_f1, &record.t_f2 };
    int n = 0;
    for (int *value : values)
        *value = seed * 100 + ++n;
    record.c_calDate = int(Korvalindb::fromQDate(QDate(2025, 1, 10)));
    record.t_calDate = int(Korvalindb::fromQDate(QDate(2025, 2, 3 + seed)));
    record.t_a0 = 0.125f * seed;
    record.t_a1 = 1.0001f;
    record.t_a2 = -3.5e-7f;
    // addCalibration replaces this time, and a 1999 date would stand out if it came back.
    record.calibratedTime = QDate(1999, 1, 1);
    record.calibratedBy = 12;
    return record;
}

} // namespace

class TestMethods : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void lookUp_data();
    void lookUp();
    void lookUpWithoutSettings();
    void addAndRead();
    void invalidMethods();
    void addCalibration();
    void newestCalibration();

private:
    // Signed in once, in initTestCase, and kept for every slot.
    PostgreSQLdb m_db;
    // Maps each key of the stored list to the methodId that addMethod assigned.
    QHash<QString, int> m_ids;
};

void TestMethods::initTestCase()
{
    QString error;
    QVERIFY2(setUpServer(&error), qPrintable(error));
    QVERIFY2(createUser(userLogin, password, PermViewData | PermOperate | PermCalibrate, &error) > 0,
             qPrintable(error));
    // Own Methods and Calibrations tables, so lookups see only the methods stored here.
    QVERIFY2(isolateTables(userLogin, { QStringLiteral("Methods"), QStringLiteral("Calibrations") },
                           &error),
             qPrintable(error));
    QVERIFY2(signIn(m_db, userLogin, password), qPrintable(m_db.lastError()));

    // The twins are identical and the newer one is added second; names stay empty except for
    // "named".
    const QList<QPair<QString, MethodRecord>> stored{
        { "plain", method(QString(), 10, 50, 90, 50.0f, 150.0f, 1.5f) },
        { "inactive", method(QString(), 20, 60, 95, 80.0f, 200.0f, 2.0f) },
        { "older twin", method(QString(), 30, 70, 99, 123.4567f, 250.0f, 0.5f) },
        { "newer twin", method(QString(), 30, 70, 99, 123.4567f, 250.0f, 0.5f) },
        { "named", method(QStringLiteral("O'Brien ramp"), 40, 60, 80, 60.0f, 160.0f, 1.0f) },
    };
    for (const auto &entry : stored) {
        MethodRecord record = entry.second;
        QVERIFY2(m_db.addMethod(record), qPrintable(m_db.lastError()));
        m_ids.insert(entry.first, record.methodId);
    }
    // Deactivated through the superuser, since addMethod stores methods as active.
    QVERIFY(AccountTest::superExec(
        QStringLiteral("UPDATE tmeth_user.Methods SET active = 0 WHERE methodId = ?"),
        { m_ids.value(QStringLiteral("inactive")) }));
}

void TestMethods::cleanupTestCase()
{
    m_db.disconnect();
}

void TestMethods::lookUp_data()
{
    QTest::addColumn<MethodRecord>("request");
    QTest::addColumn<QString>("expected");  // the stored method's key, empty for none
    QTest::newRow("same settings") << method(QString(), 10, 50, 90, 50.0f, 150.0f, 1.5f) << "plain";
    // Temperatures and rate match within a small tolerance: 0.005 and 0.009 off still find
    // "plain", 0.02 off does not, while thresholds must match exactly.
    QTest::newRow("start 0.005 off") << method(QString(), 10, 50, 90, 50.005f, 150.0f, 1.5f) << "plain";
    QTest::newRow("rate 0.009 off") << method(QString(), 10, 50, 90, 50.0f, 150.0f, 1.509f) << "plain";
    QTest::newRow("start 0.02 off") << method(QString(), 10, 50, 90, 50.02f, 150.0f, 1.5f) << "";
    QTest::newRow("stop 0.02 off") << method(QString(), 10, 50, 90, 50.0f, 149.98f, 1.5f) << "";
    QTest::newRow("onset + 1") << method(QString(), 11, 50, 90, 50.0f, 150.0f, 1.5f) << "";
    QTest::newRow("clear - 1") << method(QString(), 10, 50, 89, 50.0f, 150.0f, 1.5f) << "";
    // An inactive method is never returned.
    QTest::newRow("inactive") << method(QString(), 20, 60, 95, 80.0f, 200.0f, 2.0f) << "";
    // Of two equal methods, the one added later is returned.
    QTest::newRow("two matches") << method(QString(), 30, 70, 99, 123.4567f, 250.0f, 0.5f) << "newer twin";
    // Thresholds of -1 and UnsetFloat temperatures are left out of the match, so the temperatures
    // alone or the name alone find a method.
    QTest::newRow("temperatures alone") << method(QString(), -1, -1, -1, 50.0f, 150.0f, 1.5f) << "plain";
    QTest::newRow("name with a quote") << method(QStringLiteral("O'Brien ramp"), 40, 60, 80, 60.0f, 160.0f, 1.0f) << "named";
    // The name must match whole; a shorter part of it finds nothing.
    QTest::newRow("other name") << method(QStringLiteral("O'Brien"), 40, 60, 80, 60.0f, 160.0f, 1.0f) << "";
    QTest::newRow("name only") << method(QStringLiteral("O'Brien ramp"), -1, -1, -1, DbConstants::UnsetFloat,
                                         DbConstants::UnsetFloat, DbConstants::UnsetFloat) << "named";
}

void TestMethods::lookUp()
{
    QFETCH(MethodRecord, request);
    QFETCH(QString, expected);
    // getMethodId also writes the found id, or -1, into the request.
    const int id = m_db.getMethodId(request);
    if (expected.isEmpty()) {
        QCOMPARE(id, -1);
        QCOMPARE(request.methodId, -1);
        QCOMPARE(firstLine(m_db.lastError()), QStringLiteral("Failed to find the method Id."));
    } else {
        QCOMPARE(id, m_ids.value(expected));
        QCOMPARE(request.methodId, id);
    }
}

void TestMethods::lookUpWithoutSettings()
{
    MethodRecord request;
    // A default record matches nothing, and here its error is compared whole.
    QCOMPARE(m_db.getMethodId(request), -1);
    QCOMPARE(m_db.lastError(), QStringLiteral("Failed to find the method Id."));
}

void TestMethods::addAndRead()
{
    // All-zero settings are accepted, unlike the negative values in invalidMethods.
    MethodRecord given = method(QStringLiteral("Zero rate ☃"), 0, 0, 0, 0.0f, 0.0f, 0.0f);
    MethodRecord record = given;
    QVERIFY2(m_db.addMethod(record), qPrintable(m_db.lastError()));
    QVERIFY(record.methodId > 0);
    // The stored digest is of the record as given, before methodId was set.
    QCOMPARE(AccountTest::superValue(QStringLiteral("SELECT hash FROM tmeth_user.Methods WHERE methodId = ?"),
                                     { record.methodId }).toString(),
             Crypto::computeMethodHash(given));

    MethodRecord read;
    QVERIFY2(m_db.getMethod(record.methodId, read), qPrintable(m_db.lastError()));
    QCOMPARE(read.methodId, record.methodId);
    QCOMPARE(read.methodName, given.methodName);
    QCOMPARE(read.onsetThreshold, 0);
    QCOMPARE(read.startTemperature, 0.0f);
    // A new method reads back as active.
    QCOMPARE(read.active, 1);
    const MethodRecord named = method(QStringLiteral("O'Brien ramp"), 40, 60, 80, 60.0f, 160.0f, 1.0f);
    QVERIFY(m_db.getMethod(m_ids.value(QStringLiteral("named")), read));
    QCOMPARE((QVariantList{ read.methodName, read.onsetThreshold, read.singleThreshold,
                            read.clearThreshold, read.startTemperature, read.stopTemperature,
                            read.heatingRate }),
             (QVariantList{ named.methodName, named.onsetThreshold, named.singleThreshold,
                            named.clearThreshold, named.startTemperature, named.stopTemperature,
                            named.heatingRate }));

    QVERIFY(!m_db.getMethod(2147483000, read));
    QCOMPARE(firstLine(m_db.lastError()), QStringLiteral("Failed to find method."));
}

void TestMethods::invalidMethods()
{
    // Refused before the connection is looked at.
    PostgreSQLdb unconnected;
    // A negative rate is refused even by an object that never connected.
    MethodRecord record = method(QString(), 10, 50, 90, 50.0f, 150.0f, -0.5f);
    QVERIFY(!unconnected.addMethod(record));
    QCOMPARE(unconnected.lastError(), QStringLiteral("Adding an invalid method"));
    record = method(QString(), -1, 50, 90, 50.0f, 150.0f, 1.0f);
    // A threshold of -1, which lookups treat as not given, is refused for adding, and methodId
    // stays -1.
    QVERIFY(!m_db.addMethod(record));
    QCOMPARE(m_db.lastError(), QStringLiteral("Adding an invalid method"));
    QCOMPARE(record.methodId, -1);
}

void TestMethods::addCalibration()
{
    const CalibrationRecord given = calibration(4711, 1);
    CalibrationRecord record = given;
    QVERIFY2(m_db.addCalibration(record), qPrintable(m_db.lastError()));
    QVERIFY(record.calibrationId > 0);
    // The caller's record now holds what was stored; the digest is of what it gave.
    QCOMPARE(record.calibratedTime, QDate(2025, 2, 4));
    QCOMPARE(record.firmwareBuiltDate, QStringLiteral("Mar 14 2025"));
    QCOMPARE(AccountTest::superValue(
                 QStringLiteral("SELECT hash FROM tmeth_user.Calibrations WHERE calibrationId = ?"),
                 { record.calibrationId }).toString(),
             Crypto::computeCalHash(given));

    CalibrationRecord read;
    read.deviceSerial = 999;  // ignored for a positive id
    // A positive id selects the calibration by id alone.
    QVERIFY2(m_db.getCalibration(read, record.calibrationId), qPrintable(m_db.lastError()));
    // What is read equals the caller's record after addCalibration, member for member.
    QCOMPARE(fields(read), fields(record));
}

void TestMethods::newestCalibration()
{
    QList<CalibrationRecord> added;
    // Serial 5150 gets two calibrations, seed 2 last, and 5151 one, so a newest-per-serial lookup
    // has another serial to skip.
    for (const auto &serialSeed : { qMakePair(5150, 1), qMakePair(5150, 2), qMakePair(5151, 3) }) {
        CalibrationRecord record = calibration(serialSeed.first, serialSeed.second);
        QVERIFY2(m_db.addCalibration(record), qPrintable(m_db.lastError()));
        added << record;
    }
    // Both -1 and 0 ask for the newest calibration of read.deviceSerial, here the seed-2 record.
    for (int id : { -1, 0 }) {
        CalibrationRecord read;
        read.deviceSerial = 5150;
        QVERIFY2(m_db.getCalibration(read, id), qPrintable(m_db.lastError()));
        QCOMPARE(fields(read), fields(added.at(1)));
    }
    CalibrationRecord read;
    read.deviceSerial = 5152;
    QVERIFY(!m_db.getCalibration(read, -1));
    QCOMPARE(firstLine(m_db.lastError()), QStringLiteral("Failed to find the calibration settings."));

    // Nothing stored for a serial is told apart from a query the server refuses.
    QCOMPARE(m_db.findCalibration(read, -1), Korvalindb::Lookup::NotFound);
    read.deviceSerial = 5150;
    QCOMPARE(m_db.findCalibration(read, -1), Korvalindb::Lookup::Found);
    const QString table = QStringLiteral("tmeth_user.Calibrations");
    // Privileges are granted back before any comparison, so a failed check cannot leave the table
    // unreadable for later slots; the error is read straight after the lookup.
    QVERIFY(AccountTest::superExec(QStringLiteral("REVOKE SELECT ON %1 FROM tmeth_user").arg(table)));
    const Korvalindb::Lookup refused = m_db.findCalibration(read, -1);
    const QString error = m_db.lastError();
    QVERIFY(AccountTest::superExec(QStringLiteral("GRANT SELECT ON %1 TO tmeth_user").arg(table)));
    QCOMPARE(refused, Korvalindb::Lookup::Failed);
    // Failed comes with the server's own error text.
    QVERIFY2(error.contains(QLatin1String("permission denied")), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestMethods)
#include "tst_methods.moc"
