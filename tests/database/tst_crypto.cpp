/*
 * Checks the digest, HMAC, key and random helpers of Crypto. initTestCase runs the library on a
 * set of records, zones and files and stores each result in a DigestCase beside the same inputs in
 * JSON form. It then hands all of them to referenceDigests in one array and keeps the answers in
 * m_expected. knownAnswers_data pairs m_cases with m_expected by index, so both lists must keep
 * one order, and initTestCase must have filled them; QTest runs it before any data function. The
 * remaining slots need no reference answers: they check which document fields the hash reads, the
 * result for a directory, key round trips, and the shape of random strings, salts, keys and
 * numbers.
 */
#include "crypto.h"
#include "records.h"
#include "refdigests.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <functional>

namespace {

// A zone as the library gets it, and as the reference script is told of it.
struct Zone
{
    // The zone handed to Crypto. A default-constructed QTimeZone is invalid and is the no-zone
    // case.
    QTimeZone zone;
    // How the same zone reaches referenceDigests: JSON null for no zone, the id as a string, or
    // the offset in seconds as a number.
    QJsonValue description;
};

// Pairs an invalid QTimeZone with JSON null, so both sides get the no-zone case.
Zone noZone()
{
    return { QTimeZone(), QJsonValue() };
}

// The id goes to both sides unchanged; "Europe/Berlin" builds the QTimeZone and is also sent as
// that text.
Zone namedZone(const char *id)
{
    return { QTimeZone(id), QString::fromLatin1(id) };
}

Zone offsetZone(int seconds)
{
    // A fixed offset in seconds east of UTC on both sides: 19800 is +05:30 and -12600 is -03:30.
    return { QTimeZone(seconds), seconds };
}

QDateTime utc(const QString &iso)
{
    // ISODateWithMs keeps the milliseconds, so "2024-03-05T14:07:09.123Z" gives 123 ms, and the
    // trailing Z gives a UTC time spec.
    QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs);
    // Only debug builds check this. A string without Z would parse as local time and shift every
    // zone case.
    Q_ASSERT(time.isValid() && time.timeSpec() == Qt::UTC);
    return time;
}

QJsonValue jsonText(const QString &text)
{
    // A null QString becomes JSON null while an empty one stays "". This keeps the null-notes and
    // empty-notes cases apart for the reference.
    return text.isNull() ? QJsonValue() : QJsonValue(text);
}

QJsonValue jsonTime(const QDateTime &time)
{
    // Invalid times, as in the default records, are sent as null. Other times are sent as
    // milliseconds since the epoch, the instant itself with no zone applied.
    return time.isValid() ? QJsonValue(time.toMSecsSinceEpoch()) : QJsonValue();
}

// Only these fields are sent for a document. docId, dataId, fileName, images, locked, uGroup and
// hash stay out, the same fields docHashCoversExactlyItsFields finds outside the digest. contentId
// is cast to qint64 so that a value such as 4000000000 reaches the JSON as that number.
QJsonObject docFields(const DocRecord &r)
{
    return {
        { "leftOnset", r.leftOnset }, { "leftSingle", r.leftSingle }, { "leftClear", r.leftClear },
        { "centerOnset", r.centerOnset }, { "centerSingle", r.centerSingle },
        { "centerClear", r.centerClear }, { "rightOnset", r.rightOnset },
        { "rightSingle", r.rightSingle }, { "rightClear", r.rightClear },
        { "chemical", jsonText(r.chemical) }, { "batch", jsonText(r.batch) },
        { "methodId", r.methodId }, { "calibrationId", r.calibrationId },
        { "notes", jsonText(r.notes) }, { "contentId", qint64(r.contentId) },
        { "acquiredBy", r.acquiredBy }, { "acquiredTime", jsonTime(r.acquiredTime) },
    };
}

QJsonObject methodFields(const MethodRecord &r)
{
    return {
        { "methodName", jsonText(r.methodName) }, { "onsetThreshold", r.onsetThreshold },
        { "singleThreshold", r.singleThreshold }, { "clearThreshold", r.clearThreshold },
        { "startTemperature", r.startTemperature }, { "stopTemperature", r.stopTemperature },
        { "heatingRate", r.heatingRate }, { "active", r.active },
    };
}

// sampleCalibration also sets calibrationId, firmwareBuiltDate and calibratedTime, but none of
// them is sent. The calibration case therefore only agrees if the digest is made from these fields
// alone.
QJsonObject calibrationFields(const CalibrationRecord &r)
{
    return {
        { "deviceSerial", r.deviceSerial }, { "deviceName", jsonText(r.deviceName) },
        { "firmwareRev", r.firmwareRev }, { "c_exposure", r.c_exposure },
        { "c_offsetY", r.c_offsetY }, { "c_offsetX", r.c_offsetX }, { "c_height", r.c_height },
        { "c_width", r.c_width }, { "c_top", r.c_top }, { "c_bottom", r.c_bottom },
        { "c_lleft", r.c_lleft }, { "c_lright", r.c_lright }, { "c_cleft", r.c_cleft },
        { "c_cright", r.c_cright }, { "c_rleft", r.c_rleft }, { "c_rright", r.c_rright },
        { "c_calDate", r.c_calDate }, { "t_offset", r.t_offset }, { "t_gain", r.t_gain },
        { "t_a0", r.t_a0 }, { "t_a1", r.t_a1 }, { "t_a2", r.t_a2 }, { "t_f0", r.t_f0 },
        { "t_f1", r.t_f1 }, { "t_f2", r.t_f2 }, { "t_calDate", r.t_calDate },
        { "calibratedBy", r.calibratedBy },
    };
}

QJsonObject maintenanceFields(const MaintenanceAuditRecord &r)
{
    return {
        { "loginName", jsonText(r.loginName) }, { "action", jsonText(r.action) },
        { "target", jsonText(r.target) }, { "eventTime", jsonTime(r.eventTime) },
        { "flag", r.flag }, { "fileLocation", jsonText(r.fileLocation) },
        { "notes", jsonText(r.notes) },
    };
}

QJsonObject commentFields(const AuditCommentRecord &r)
{
    return {
        { "comments", jsonText(r.comments) }, { "commentedBy", jsonText(r.commentedBy) },
        { "commentedTime", jsonTime(r.commentedTime) }, { "auditTable", jsonText(r.auditTable) },
        { "auditId", r.auditId },
    };
}

// Sets fields both inside and outside the digest. Left and right onset, 81.2 and 81.0, differ, so
// swapping them changes the input. rightSingle is negative, so a sign is part of the input too.
DocRecord sampleDoc()
{
    DocRecord r;
    r.docId = 17;
    r.dataId = 4711;
    r.batch = QStringLiteral("B-2024-03");
    r.chemical = QStringLiteral("Vanillin");
    r.methodId = 3;
    r.calibrationId = 9;
    r.notes = QStringLiteral("second run");
    r.fileName = QStringLiteral("/data/run-17.klv");
    r.contentId = 16453;
    r.acquiredBy = 2;
    r.acquiredTime = utc(QStringLiteral("2024-03-05T14:07:09.123Z"));
    r.leftOnset = 81.2f;
    r.leftSingle = 82.05f;
    r.leftClear = 83.7f;
    r.centerOnset = 81.4f;
    r.centerSingle = 82.1f;
    r.centerClear = 83.9f;
    r.rightOnset = 81.0f;
    r.rightSingle = -200.0f;
    r.rightClear = 84.25f;
    r.leftPlotImg = QByteArrayLiteral("\x89PNG left");
    r.hash = QStringLiteral("0123456789abcdef0123456789abcdef");
    return r;
}

MethodRecord sampleMethod()
{
    MethodRecord r;
    r.methodId = 5;
    r.methodName = QStringLiteral("Vanillin 1 C/min");
    r.onsetThreshold = 10;
    r.singleThreshold = 50;
    r.clearThreshold = 90;
    r.startTemperature = 65.0f;
    r.stopTemperature = 95.5f;
    r.heatingRate = 1.1f;
    r.active = 1;
    return r;
}

CalibrationRecord sampleCalibration()
{
    CalibrationRecord r;
    r.calibrationId = 4;
    r.deviceSerial = 120034;
    r.deviceName = QStringLiteral("Kalvetor lab 2");
    r.firmwareRev = 214;
    r.firmwareBuiltDate = QStringLiteral("Jan 12 2024");
    int value = 1;
    // Gives the 18 int fields distinct values. value starts at 1 and is post-incremented, so the
    // fields get 107, 114 and so on up to 226 (100 + 7 × 18). Mixing up any two of them changes
    // the input.
    for (int *field : { &r.c_exposure, &r.c_offsetY, &r.c_offsetX, &r.c_height, &r.c_width,
                        &r.c_top, &r.c_bottom, &r.c_lleft, &r.c_lright, &r.c_cleft,
                        &r.c_cright, &r.c_rleft, &r.c_rright, &r.t_offset, &r.t_gain,
                        &r.t_f0, &r.t_f1, &r.t_f2 })
        *field = 100 + 7 * value++;
    r.c_calDate = 738900;
    r.t_calDate = 738905;
    r.t_a0 = -0.125f;
    r.t_a1 = 1.0003f;
    r.t_a2 = 2.5e-6f;
    r.calibratedTime = QDate(2024, 3, 5);
    r.calibratedBy = 2;
    return r;
}

MaintenanceAuditRecord sampleMaintenance()
{
    MaintenanceAuditRecord r;
    r.auditId = 12;
    r.loginName = QStringLiteral("admin");
    r.action = QStringLiteral("Backup-End");
    r.target = QStringLiteral("korvalin");
    // 22:15:41.999 UTC is 00:15:41.999 on the next day in Berlin summer time, so the Berlin case
    // moves both the day and the month.
    r.eventTime = utc(QStringLiteral("2024-06-30T22:15:41.999Z"));
    r.flag = 3;
    r.fileLocation = QStringLiteral("D:/backup/korvalin-20240701.backup");
    r.notes = QStringLiteral("***SUCCESS: done");
    return r;
}

AuditCommentRecord sampleComment()
{
    AuditCommentRecord r;
    r.commentId = 8;
    r.comments = QStringLiteral("Checked; the value \"83.7\" is right.");
    r.commentedBy = QStringLiteral("vkdsystemuser");
    // 23:30 UTC on the last day of the year is 00:30 in Berlin winter time. The "date moves into
    // the next year" case relies on this.
    r.commentedTime = utc(QStringLiteral("2024-12-31T23:30:00.000Z"));
    r.auditTable = QStringLiteral("Documents_audit");
    r.auditId = 77;
    return r;
}

// One known-answer row. name is the QTest row name, kind chooses which digest the reference
// computes, fields and zone are its inputs, and actual is Crypto's result, taken when the case was
// added.
struct DigestCase
{
    QByteArray name;
    QString kind;
    QJsonObject fields;
    QJsonValue zone;
    QString actual;
};

} // namespace

class TestCrypto : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void knownAnswers_data();
    void knownAnswers();
    void docHashCoversExactlyItsFields();
    void hmacOfDirectoryIsEmpty();
    void keyEncoding();
    void randomStrings();
    void saltAndKeyLengths_data();
    void saltAndKeyLengths();
    void randomNumbersDiffer();

private:
    void addDoc(const QByteArray &name, const DocRecord &record, const Zone &zone);
    void addHmac(const QByteArray &name, const QString &path, const QString &key,
                 const QDateTime &time, const Zone &zone);
    QString writeFile(const QString &name, const QByteArray &content);

    // Holds the HMAC input files. QTemporaryDir removes the directory together with the test
    // object.
    QTemporaryDir m_dir;
    // Filled by initTestCase in the order sent to referenceDigests. The index links each case to
    // its entry in m_expected.
    QVector<DigestCase> m_cases;
    QStringList m_expected;
};

void TestCrypto::addDoc(const QByteArray &name, const DocRecord &record, const Zone &zone)
{
    // The library digest is taken here, from the same record the JSON fields were built from.
    m_cases.append({ name, QStringLiteral("doc"), docFields(record), zone.description,
                     Crypto::computeDocHash(record, zone.zone) });
}

void TestCrypto::addHmac(const QByteArray &name, const QString &path, const QString &key,
                         const QDateTime &time, const Zone &zone)
{
    // The reference gets the file path rather than the content, together with the key and the
    // signing time as epoch milliseconds.
    const QJsonObject fields{ { "path", path }, { "key", key }, { "signingTime", jsonTime(time) } };
    m_cases.append({ name, QStringLiteral("hmac"), fields, zone.description,
                     Crypto::computeDocHMAC(path, key, time, zone.zone) });
}

QString TestCrypto::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // qFatal stops the whole run, because every HMAC case after this one depends on the file.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestCrypto::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const Zone utcZone = namedZone("UTC");
    const Zone berlin = namedZone("Europe/Berlin");

    addDoc("doc, UTC", sampleDoc(), utcZone);
    addDoc("doc, no zone", sampleDoc(), noZone());
    // A half-hour offset changes the local minute: 14:07 UTC is 19:37 at +05:30.
    addDoc("doc, +05:30 moves the minutes", sampleDoc(), offsetZone(19800));
    DocRecord record = sampleDoc();
    // 22:59:59.001 UTC on the last day of July is 00:59:59.001 on the first day of the next month
    // in Berlin summer time (+2), so both the day and the month move.
    record.acquiredTime = utc(QStringLiteral("2024-07-31T22:59:59.001Z"));
    addDoc("doc, Berlin summer time crosses the month", record, berlin);
    record = sampleDoc();
    record.notes = QString();
    addDoc("doc, null notes", record, utcZone);
    // QLatin1String("") gives an empty but non-null QString. The check below guards that
    // difference, since jsonText maps null and empty differently.
    record.notes = QLatin1String("");
    QVERIFY(!record.notes.isNull());
    addDoc("doc, empty notes", record, utcZone);
    record = sampleDoc();
    std::swap(record.leftOnset, record.rightOnset);
    addDoc("doc, left and right onset swapped", record, utcZone);
    record = sampleDoc();
    // The text includes a character outside the Basic Multilingual Plane, which QString stores as
    // a surrogate pair. contentId 4000000000 is above 2^31.
    record.chemical = QStringLiteral("S\u00e4ure \u03b2-\U0001D6FD");
    record.contentId = 4000000000u;
    addDoc("doc, non-ASCII text and a large object id above 2^31", record, berlin);
    // In a default record the strings are null and the time is invalid, so they reach the
    // reference as JSON null.
    addDoc("doc, default record", DocRecord(), utcZone);

    // Method and calibration digests take no zone, so their zone is sent as null.
    m_cases.append({ "method", QStringLiteral("method"), methodFields(sampleMethod()),
                     QJsonValue(), Crypto::computeMethodHash(sampleMethod()) });
    m_cases.append({ "method, default record", QStringLiteral("method"),
                     methodFields(MethodRecord()), QJsonValue(),
                     Crypto::computeMethodHash(MethodRecord()) });
    m_cases.append({ "calibration", QStringLiteral("calibration"),
                     calibrationFields(sampleCalibration()), QJsonValue(),
                     Crypto::computeCalHash(sampleCalibration()) });

    // This is two seconds before Berlin moves to summer time, so local time still uses the +1
    // offset.
    const QDateTime loginTime = utc(QStringLiteral("2024-03-31T00:59:58.250Z"));
    // The empty previous hash gives the first-row case. The second text is any 32-digit hex value
    // and gives the chained case.
    for (const QString &previous : { QString(QLatin1String("")),
                                     QStringLiteral("5d41402abc4b2a76b9719d911017c592") }) {
        const QJsonObject fields{ { "loginName", "jdoe" }, { "action", "Log-in" },
                                  { "previousHash", previous },
                                  { "eventTime", jsonTime(loginTime) } };
        m_cases.append({ previous.isEmpty() ? "login, first row" : "login, chained",
                         QStringLiteral("login"), fields, berlin.description,
                         Crypto::computeLoginsAuditHash(QStringLiteral("jdoe"),
                                                        QStringLiteral("Log-in"), loginTime,
                                                        berlin.zone, previous) });
    }

    m_cases.append({ "maintenance, Berlin", QStringLiteral("maintenance"),
                     maintenanceFields(sampleMaintenance()), berlin.description,
                     Crypto::computeMaintenanceAuditHash(sampleMaintenance(), berlin.zone) });
    m_cases.append({ "maintenance, default record", QStringLiteral("maintenance"),
                     maintenanceFields(MaintenanceAuditRecord()), utcZone.description,
                     Crypto::computeMaintenanceAuditHash(MaintenanceAuditRecord(),
                                                         utcZone.zone) });
    m_cases.append({ "comment, date moves into the next year", QStringLiteral("comment"),
                     commentFields(sampleComment()), berlin.description,
                     Crypto::computeAuditCommentHash(sampleComment(), berlin.zone) });
    m_cases.append({ "comment, no zone", QStringLiteral("comment"),
                     commentFields(sampleComment()), QJsonValue(),
                     Crypto::computeAuditCommentHash(sampleComment(), QTimeZone()) });

    // Larger than two read chunks and not a multiple of one.
    QByteArray large(2 * 1024 * 1024 + 524288 + 7, Qt::Uninitialized);
    // Byte i is (7i + i/4096) mod 251, so neighbouring 4096-byte blocks differ. Byte 4096 is 59,
    // not the 58 a plain 7i pattern gives. The file is 2,621,447 bytes long.
    for (int i = 0; i < large.size(); ++i)
        large[i] = char((i * 7 + i / 4096) % 251);
    const QString largeFile = writeFile(QStringLiteral("large.klv"), large);
    // QByteArrayLiteral keeps the embedded NUL byte, and writeFile writes the full size, so the
    // content goes on past the zero.
    const QString smallFile = writeFile(QStringLiteral("small.klv"), QByteArrayLiteral("KLV\x00\x04 raw"));
    const QString emptyFile = writeFile(QStringLiteral("empty.klv"), QByteArray());
    // 01:30 UTC falls in the hour after Berlin leaves summer time. The Berlin wall-clock times of
    // that hour occur twice.
    const QDateTime signingTime = utc(QStringLiteral("2024-10-27T01:30:00.042Z"));
    const QString key = QStringLiteral("3f9a0c1b2d4e5f60718293a4b5c6d7e8");
    addHmac("hmac, large file, Berlin", largeFile, key, signingTime, berlin);
    // The same file, key and time under no zone, the UTC zone and -03:30 show how the zone enters
    // the HMAC.
    addHmac("hmac, small file, no zone", smallFile, key, signingTime, noZone());
    addHmac("hmac, small file, UTC zone", smallFile, key, signingTime, utcZone);
    addHmac("hmac, small file, -03:30", smallFile, key, signingTime, offsetZone(-12600));
    addHmac("hmac, empty file", emptyFile, key, signingTime, berlin);
    // This file is never written. The case still expects whatever the reference gives for that
    // path.
    addHmac("hmac, missing file", m_dir.filePath(QStringLiteral("missing.klv")), key,
            signingTime, berlin);

    // One entry per case, in m_cases order. name and actual stay local.
    QJsonArray input;
    for (const DigestCase &c : qAsConst(m_cases))
        input.append(QJsonObject{ { "kind", c.kind }, { "zone", c.zone }, { "fields", c.fields } });

    QString error;
    // An empty list means failure, and error then holds the text shown by QVERIFY2.
    m_expected = referenceDigests(input, &error);
    QVERIFY2(!m_expected.isEmpty(), qPrintable(error));
}

void TestCrypto::knownAnswers_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    // Row i pairs the library's result with reference answer i.
    for (int i = 0; i < m_cases.size(); ++i)
        QTest::newRow(m_cases.at(i).name.constData()) << m_cases.at(i).actual << m_expected.at(i);
}

void TestCrypto::knownAnswers()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

// Shifting acquiredTime by a whole hour must keep the digest, while a minute or a millisecond must
// change it, so the time enters the digest without its hour. docId, dataId, fileName, locked, the
// images, uGroup and hash must not affect it.
void TestCrypto::docHashCoversExactlyItsFields()
{
    const QTimeZone zone("Europe/Berlin");
    const QString base = Crypto::computeDocHash(sampleDoc(), zone);
    const struct {
        const char *change;
        std::function<void(DocRecord &)> apply;
        bool sameDigest;
    } cases[] = {
        { "hour", [](DocRecord &r) { r.acquiredTime = r.acquiredTime.addSecs(3600); }, true },
        { "minute", [](DocRecord &r) { r.acquiredTime = r.acquiredTime.addSecs(60); }, false },
        { "millisecond", [](DocRecord &r) { r.acquiredTime = r.acquiredTime.addMSecs(1); }, false },
        { "null notes", [](DocRecord &r) { r.notes = QString(); }, false },
        { "left and right onset swapped",
          [](DocRecord &r) { std::swap(r.leftOnset, r.rightOnset); }, false },
        { "docId", [](DocRecord &r) { r.docId = 99; }, true },
        { "dataId", [](DocRecord &r) { r.dataId = 99; }, true },
        { "fileName", [](DocRecord &r) { r.fileName = QStringLiteral("other.klv"); }, true },
        { "locked", [](DocRecord &r) { r.locked = 1; }, true },
        { "image", [](DocRecord &r) { r.rightClearImg = QByteArrayLiteral("png"); }, true },
        { "uGroup", [](DocRecord &r) { r.uGroup = 4; }, true },
        { "hash", [](DocRecord &r) { r.hash.clear(); }, true },
    };
    for (const auto &c : cases) {
        // Each change starts from a fresh sample, so only one field differs from base.
        DocRecord record = sampleDoc();
        c.apply(record);
        QVERIFY2((Crypto::computeDocHash(record, zone) == base) == c.sameDigest, c.change);
    }
}

void TestCrypto::hmacOfDirectoryIsEmpty()
{
    // A directory path gives an empty QString instead of a digest.
    QCOMPARE(Crypto::computeDocHMAC(m_dir.path(), QStringLiteral("k"),
                                    QDateTime::currentDateTimeUtc(), QTimeZone()),
             QString());
}

void TestCrypto::keyEncoding()
{
    // For "abc" the encoding is the text reversed.
    QCOMPARE(Crypto::encodeKey(QStringLiteral("abc")), QStringLiteral("cba"));
    const QString key = Crypto::generateSignatureKey(32);
    // A random 32-character key must survive encode followed by decode, and must not encode to
    // itself.
    QCOMPARE(Crypto::decodeKey(Crypto::encodeKey(key)), key);
    QVERIFY(Crypto::encodeKey(key) != key);
}

void TestCrypto::randomStrings()
{
    const QString first = Crypto::generateRandomString(24);
    // Exactly 24 characters, each a letter or a digit.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{24}$")).match(first).hasMatch());
    QVERIFY(first != Crypto::generateRandomString(24));
    // A length of zero or below gives an empty string.
    QCOMPARE(Crypto::generateRandomString(0), QString());
    QCOMPARE(Crypto::generateRandomString(-3), QString());

    // Every character of the alphabet turns up, and nothing else does.
    const QString many = Crypto::generateRandomString(20000);
    // 62 is 26 + 26 + 10. With 20000 characters, every one of them is all but sure to turn up.
    const QSet<QChar> seen(many.cbegin(), many.cend());
    QCOMPARE(seen.size(), 62);
}

void TestCrypto::saltAndKeyLengths_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("digits");
    QTest::newRow("32") << 32 << 32;
    // The expected digit count is the length rounded down to an even number: 7 gives 6 and 1 gives
    // 0.
    QTest::newRow("7") << 7 << 6;
    QTest::newRow("1") << 1 << 0;
}

void TestCrypto::saltAndKeyLengths()
{
    QFETCH(int, length);
    QFETCH(int, digits);
    // Lower-case hex only. The * lets the empty text for length 1 match.
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]*$"));
    // The salt and the key must both follow the same length rule.
    for (const QString &text : { Crypto::generatePwdSalt(length),
                                 Crypto::generateSignatureKey(length) }) {
        QCOMPARE(text.size(), digits);
        QVERIFY2(hex.match(text).hasMatch(), qPrintable(text));
    }
}

void TestCrypto::randomNumbersDiffer()
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const qint64 first = Crypto::generateRandomNumber();
    const qint64 second = Crypto::generateRandomNumber();
    // Two calls in a row must differ, and the first must be above the millisecond clock read
    // before it.
    QVERIFY(first != second);
    QVERIFY(first > before);
}

QTEST_GUILESS_MAIN(TestCrypto)
#include "tst_crypto.moc"
