/*
 * Checks with Qt Test the plain record types of records.h and two helper areas: default field
 * values, copying and moving, the texts EnumUtil gives for permissions and password strengths,
 * TimeUtil's zone abbreviations, and DocRecord::validateMeasurements. Most slots come in pairs:
 * the _data slot builds named rows and its partner fetches each row and compares. defaults_data
 * reads every field while building rows, so defaults itself only compares two QVariants.
 * validateMeasurements reaches the nine temperature fields through pointers to members, so one
 * table of rows drives every field.
 */
#include "enumutil.h"
#include "records.h"
#include "timeutil.h"

#include <QTest>
#include <QTimeZone>

#include <limits>

// Lets QTimeZone be a column type, which zoneAbbreviation_data needs.
Q_DECLARE_METATYPE(QTimeZone)

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void defaults_data();
    void defaults();
    void copyAndMoveKeepEveryField();
    void permissionText_data();
    void permissionText();
    void pwdStrengthText_data();
    void pwdStrengthText();
    void permissionsText_data();
    void permissionsText();
    void zoneAbbreviation_data();
    void zoneAbbreviation();
    void validateMeasurements_data();
    void validateMeasurements();
    void validateMeasurementsExample();
};

void TestRecords::defaults_data()
{
    QTest::addColumn<QVariant>("actual");
    QTest::addColumn<QVariant>("expected");

    // INT_MIN written as -2147483647 - 1, since the literal 2147483648 does not fit an int; the
    // rows expect it as the unset value of uGroup and of the signing reason's integers.
    const QVariant unsetInt(int(-2147483647 - 1));
    // -2^31 as a float, which it represents exactly; the unset value of the doc temperatures and
    // of the method's temperatures and heating rate.
    const QVariant unsetFloat(-2147483648.0f);
    const DocRecord doc;
    QTest::newRow("doc docId") << QVariant(doc.docId) << QVariant(-1);
    QTest::newRow("doc dataId") << QVariant(doc.dataId) << QVariant(-1);
    QTest::newRow("doc methodId") << QVariant(doc.methodId) << QVariant(-1);
    QTest::newRow("doc calibrationId") << QVariant(doc.calibrationId) << QVariant(-1);
    QTest::newRow("doc acquiredBy") << QVariant(doc.acquiredBy) << QVariant(-1);
    QTest::newRow("doc contentId") << QVariant(doc.contentId) << QVariant(0u);
    QTest::newRow("doc locked") << QVariant(doc.locked) << QVariant(0);
    QTest::newRow("doc acquiredTime valid") << QVariant(doc.acquiredTime.isValid()) << QVariant(false);
    // Nine temperatures in one array, giving rows "doc temperature 0" to "doc temperature 8" in
    // this order.
    const float temperatures[] = { doc.leftOnset, doc.leftSingle, doc.leftClear,
                                   doc.centerOnset, doc.centerSingle, doc.centerClear,
                                   doc.rightOnset, doc.rightSingle, doc.rightClear };
    int i = 0;
    for (float t : temperatures)
        QTest::addRow("doc temperature %d", i++) << QVariant(t) << unsetFloat;
    QTest::newRow("doc uGroup") << QVariant(doc.uGroup) << unsetInt;
    // Only these three images are checked, together in one row.
    QTest::newRow("doc images empty")
        << QVariant(doc.leftPlotImg.isEmpty() && doc.centerPlotImg.isEmpty()
                    && doc.rightClearImg.isEmpty())
        << QVariant(true);

    const UserRecord user;
    // Six UserRecord ints, each expected at -1.
    const int userInts[] = { user.userId, user.active, user.locked, user.tempPassword,
                             user.permissions, user.signingPermissions };
    i = 0;
    for (int v : userInts)
        QTest::addRow("user int %d", i++) << QVariant(v) << QVariant(-1);
    QTest::newRow("user passwordExpiredDate valid")
        << QVariant(user.passwordExpiredDate.isValid()) << QVariant(false);

    const MethodRecord method;
    QTest::newRow("method methodId") << QVariant(method.methodId) << QVariant(-1);
    QTest::newRow("method onsetThreshold") << QVariant(method.onsetThreshold) << QVariant(-1);
    QTest::newRow("method singleThreshold") << QVariant(method.singleThreshold) << QVariant(-1);
    QTest::newRow("method clearThreshold") << QVariant(method.clearThreshold) << QVariant(-1);
    QTest::newRow("method startTemperature") << QVariant(method.startTemperature) << unsetFloat;
    QTest::newRow("method stopTemperature") << QVariant(method.stopTemperature) << unsetFloat;
    QTest::newRow("method heatingRate") << QVariant(method.heatingRate) << unsetFloat;
    // Unlike most fields, active defaults to 1.
    QTest::newRow("method active") << QVariant(method.active) << QVariant(1);

    const CalibrationRecord calibration;
    QTest::newRow("calibration calibrationId") << QVariant(calibration.calibrationId) << QVariant(-1);
    QTest::newRow("calibration calibratedBy") << QVariant(calibration.calibratedBy) << QVariant(-1);
    QTest::newRow("calibration calibratedTime valid")
        << QVariant(calibration.calibratedTime.isValid()) << QVariant(false);

    const SignedDocRecord signature;
    QTest::newRow("signature signedDocId") << QVariant(signature.signedDocId) << QVariant(-1);
    QTest::newRow("signature docId") << QVariant(signature.docId) << QVariant(-1);
    QTest::newRow("signature signerId") << QVariant(signature.signerId) << QVariant(-1);

    const SigningReasonRecord reason;
    QTest::newRow("reason reasonId") << QVariant(reason.reasonId) << QVariant(-1);
    QTest::newRow("reason iValue") << QVariant(reason.iValue) << unsetInt;
    QTest::newRow("reason iOrder") << QVariant(reason.iOrder) << unsetInt;
    QTest::newRow("reason active") << QVariant(reason.active) << unsetInt;

    const SystemCfgRecord cfg;
    // Twelve config ints, each expected at -1.
    const int cfgInts[] = { cfg.systemCfgId, cfg.schemaRevision, cfg.minUsernameLen,
                            cfg.pwdStrength, cfg.pwdExpiredAfter, cfg.maxLoginAttempt,
                            cfg.inactivityTimeout, cfg.reportShowCompany,
                            cfg.reportShowCountry, cfg.reportShowLogo, cfg.reportShowPrintedBy,
                            cfg.reportShowPrintedTimestamp };
    i = 0;
    for (int v : cfgInts)
        QTest::addRow("system config int %d", i++) << QVariant(v) << QVariant(-1);
    // Null, not merely empty, strings.
    QTest::newRow("system config companyName null") << QVariant(cfg.companyName.isNull()) << QVariant(true);
    QTest::newRow("system config countryRegion null") << QVariant(cfg.countryRegion.isNull()) << QVariant(true);

    const MaintenanceAuditRecord maintenance;
    QTest::newRow("maintenance auditId") << QVariant(maintenance.auditId) << QVariant(-1);
    // flag defaults to 0 rather than -1.
    QTest::newRow("maintenance flag") << QVariant(maintenance.flag) << QVariant(0);

    const AuditCommentRecord comment;
    QTest::newRow("comment commentId") << QVariant(comment.commentId) << QVariant(-1);
    QTest::newRow("comment auditId") << QVariant(comment.auditId) << QVariant(-1);

    const VDocRecord joined;
    // The records inside VDocRecord keep their own defaults, including method.active at 1.
    QTest::newRow("joined doc docId") << QVariant(joined.doc.docId) << QVariant(-1);
    QTest::newRow("joined method active") << QVariant(joined.method.active) << QVariant(1);
}

void TestRecords::defaults()
{
    QFETCH(QVariant, actual);
    QFETCH(QVariant, expected);
    // Both values were taken when defaults_data ran; this only compares them.
    QCOMPARE(actual, expected);
}

void TestRecords::copyAndMoveKeepEveryField()
{
    // Fields of several types are moved off their defaults, among them a contentId above INT_MAX
    // and a UTC time.
    DocRecord original;
    original.docId = 12;
    original.notes = QStringLiteral("n");
    original.contentId = 4000000000u;
    original.acquiredTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::UTC);
    original.centerClear = 83.5f;
    original.rightClearImg = QByteArrayLiteral("image bytes");
    original.uGroup = 5;
    original.hash = QStringLiteral("abc");

    // Compares only the fields set above, each with original.
    auto check = [&original](const DocRecord &r) {
        return r.docId == original.docId && r.notes == original.notes
               && r.contentId == original.contentId && r.acquiredTime == original.acquiredTime
               && r.centerClear == original.centerClear
               && r.rightClearImg == original.rightClearImg && r.uGroup == original.uGroup
               && r.hash == original.hash;
    };
    DocRecord copy(original);
    QVERIFY(check(copy));
    DocRecord assigned;
    assigned = original;
    QVERIFY(check(assigned));
    // Moves from copy after it was checked; no moved-from object is checked afterwards.
    DocRecord moved(std::move(copy));
    QVERIFY(check(moved));
    DocRecord moveAssigned;
    moveAssigned = std::move(assigned);
    QVERIFY(check(moveAssigned));
}

void TestRecords::permissionText_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    // Each single bit maps to one name.
    QTest::newRow("0") << 0 << "None";
    QTest::newRow("1") << 1 << "View Data";
    QTest::newRow("2") << 2 << "Operate";
    QTest::newRow("4") << 4 << "Sign";
    QTest::newRow("8") << 8 << "Calibrate";
    QTest::newRow("16") << 16 << "View Audit Logs";
    QTest::newRow("32") << 32 << "Manage Users";
    QTest::newRow("64") << 64 << "Back Up";
    // Two bits at once, or a bit with no name, give an empty text.
    QTest::newRow("3, two bits") << 3 << "";
    QTest::newRow("128") << 128 << "";
}

void TestRecords::permissionText()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(EnumUtil::text(PermissionType(value)), text);
}

void TestRecords::pwdStrengthText_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    // Strengths 1 to 3 have names; 0 and 4 fall outside and give an empty text.
    QTest::newRow("0") << 0 << "";
    QTest::newRow("1") << 1 << "Weak";
    QTest::newRow("2") << 2 << "Medium";
    QTest::newRow("3") << 3 << "Strong";
    QTest::newRow("4") << 4 << "";
}

void TestRecords::pwdStrengthText()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(EnumUtil::text(PwdStrength(value)), text);
}

void TestRecords::permissionsText_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "";
    // Names of the set bits, low to high, joined with ", " and in sentence case, unlike
    // permissionText's title case.
    QTest::newRow("3") << 3 << "View data, Operate";
    QTest::newRow("127") << 127
                         << "View data, Operate, Sign, Calibrate, View audit logs, Manage users, Back up";
    QTest::newRow("128") << 128 << "";
    // 160 is 128 + 32: the unnamed bit is dropped and only 32 is named.
    QTest::newRow("128 + 32") << 160 << "Manage users";
}

void TestRecords::permissionsText()
{
    QFETCH(int, bits);
    QFETCH(QString, text);
    QCOMPARE(EnumUtil::permissionsText(bits), text);
}

void TestRecords::zoneAbbreviation_data()
{
    QTest::addColumn<QTimeZone>("zone");
    QTest::addColumn<QString>("abbreviation");
    const QByteArray id("Custom/Zone");
    // The abbreviation takes the first letter of each word of the zone's name: Coordinated
    // Universal Time gives CUT.
    QTest::newRow("three words")
        << QTimeZone(id, 0, "Coordinated Universal Time", "Coordinated Universal Time")
        << "CUT";
    // Two spaces in a row add no letter.
    QTest::newRow("adjacent spaces")
        << QTimeZone(id, 3600, "Central  European Time", "Central  European Time") << "CET";
    // A leading space adds no letter either.
    QTest::newRow("leading space")
        << QTimeZone(id, -18000, " Eastern Standard Time", " Eastern Standard Time") << "EST";
    // A named zone on 15 January, expected as CET.
    QTest::newRow("one word") << QTimeZone("Europe/Berlin") << "CET";
    // A zone given only by its offset: 19800 s is 5 h 30 min, written UTC+05:30.
    QTest::newRow("offset") << QTimeZone(19800) << "UTC+05:30";
}

void TestRecords::zoneAbbreviation()
{
    QFETCH(QTimeZone, zone);
    QFETCH(QString, abbreviation);
    // One fixed winter date for every row, so a named zone is in its standard time.
    const QDateTime time(QDate(2024, 1, 15), QTime(12, 0), zone);
    QCOMPARE(TimeUtil::timeZoneAbbreviation(time), abbreviation);
}

void TestRecords::validateMeasurements_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("line");  // empty: the value is in range and stays; "-": no result, no line

    // Fields in visiting order: onsets, singles, clears, each left, center, right.
    const char *names[] = { "left Onset", "center Onset", "right Onset",
                            "left Single", "center Single", "right Single",
                            "left Clear", "center Clear", "right Clear" };
    // Each field gets a row at 420.5, above the maximum of 300, with a line of its name and value.
    for (int field = 0; field < 9; ++field)
        QTest::addRow("%s above", names[field])
            << field << 420.5f << QStringLiteral("%1 420.5 C").arg(QLatin1String(names[field]));
    // Bounds are inclusive: 29.99 lies below 30 and is reported, while 30 and 300 stay.
    QTest::newRow("below minimum") << 0 << 29.99f << "left Onset 29.99 C";
    QTest::newRow("equal to minimum") << 0 << 30.0f << "";
    QTest::newRow("equal to maximum") << 8 << 300.0f << "";
    // -199.5 is an ordinary value out of range; exactly -200 counts as no result and stays without
    // a line.
    QTest::newRow("just above -200") << 4 << -199.5f << "center Single -199.5 C";
    QTest::newRow("-200, no result") << 4 << -200.0f << "";
    // Values print with six significant digits: 1234.5678 gives 1234.57.
    QTest::newRow("six significant digits") << 2 << 1234.5678f << "right Onset 1234.57 C";
    // Not a number: no result, without a line.
    QTest::newRow("NaN") << 5 << std::numeric_limits<float>::quiet_NaN() << "-";
    QTest::newRow("infinity") << 7 << std::numeric_limits<float>::infinity() << "-";
}

void TestRecords::validateMeasurements()
{
    QFETCH(int, field);
    QFETCH(float, value);
    QFETCH(QString, line);

    DocRecord record;
    // Same order as names in validateMeasurements_data, so a row's field index picks the matching
    // member.
    float DocRecord::*const fields[] = {
        &DocRecord::leftOnset, &DocRecord::centerOnset, &DocRecord::rightOnset,
        &DocRecord::leftSingle, &DocRecord::centerSingle, &DocRecord::rightSingle,
        &DocRecord::leftClear, &DocRecord::centerClear, &DocRecord::rightClear,
    };
    record.*fields[field] = value;
    // Bounds 30 and 300, which the rows assume.
    const QStringList lines = record.validateMeasurements(30.0f, 300.0f);
    // Rows whose line is "" or "-" expect no line at all.
    QCOMPARE(lines, line.isEmpty() || line == "-" ? QStringList() : QStringList{ line });
    // A reported or non-finite value is replaced with -200; an in-range one stays.
    QCOMPARE(record.*fields[field], line.isEmpty() ? value : -200.0f);
    // The other eight keep the unset value, which screening neither reports nor changes.
    for (int other = 0; other < 9; ++other) {
        if (other != field)
            QCOMPARE(record.*fields[other], -2147483648.0f);
    }
}

void TestRecords::validateMeasurementsExample()
{
    DocRecord record;
    // Set out of visiting order, yet the lines follow visiting order: left Onset before center
    // Single.
    record.centerSingle = 310.0f;
    record.leftOnset = 25.0f;
    record.rightClear = 300.0f;
    // 25 prints as "25", with no decimals.
    QCOMPARE(record.validateMeasurements(30.0f, 300.0f),
             QStringList({ "left Onset 25 C", "center Single 310 C" }));
    QCOMPARE(record.leftOnset, -200.0f);
    QCOMPARE(record.centerSingle, -200.0f);
    // 300 equals the maximum and stays.
    QCOMPARE(record.rightClear, 300.0f);
    // Discarded values take no part in a second screening.
    QCOMPARE(record.validateMeasurements(30.0f, 300.0f), QStringList());
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
