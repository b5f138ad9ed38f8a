// The run record: its stream form against an independent build of the bytes,
// its digest, the date and time texts, the calibration exchange, the camera
// geometry and the report content.
#include "parameters.h"
#include "records.h"
#include "reportdata.h"
#include "runrecordfields.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <functional>
#include <time.h>

namespace {

using namespace RunRecordFields;

// Serialises p with the given stream version, byte order and float precision. The default version
// is this Qt build's compiled default.
QByteArray streamed(const Parameters& p, QDataStream::ByteOrder order,
                    QDataStream::FloatingPointPrecision precision,
                    int version = QDataStream::Qt_DefaultCompiledVersion)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(version);
    stream.setByteOrder(order);
    // From Qt_4_6 on, SinglePrecision writes both float and double fields as 4 bytes and
    // DoublePrecision writes them as 8, so this choice changes the length of the form.
    stream.setFloatingPointPrecision(precision);
    stream << p;
    return bytes;
}

// Settings of the current data files.
QByteArray fileForm(const Parameters& p)
{
    // Pins all three settings, so the bytes do not depend on the Qt build running the test.
    return streamed(p, QDataStream::LittleEndian, QDataStream::SinglePrecision,
                    QDataStream::Qt_4_6);
}

// Reads with exactly the settings fileForm writes with.
Parameters readFileForm(const QByteArray& bytes, bool* atEnd)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_4_6);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.setFloatingPointPrecision(QDataStream::SinglePrecision);
    Parameters p;
    // atEnd is true only if the read did not fail and used every byte, so a short input and
    // trailing bytes both give false.
    stream >> p;
    *atEnd = stream.status() == QDataStream::Ok && stream.atEnd();
    return p;
}

// The reference script's answer: the stream bytes and their MD5.
bool reference(const Parameters& p, const char* order, const char* precision,
               QByteArray* bytes, QByteArray* md5)
{
    // The script path comes from KORVALIN_TEST_SOURCE_DIR. The script gets one compact JSON object
    // on standard input, holding order, precision and the fields from fieldsOf(p).
    const QString script = QDir(qEnvironmentVariable("KORVALIN_TEST_SOURCE_DIR"))
                               .filePath(QStringLiteral("runrecordstream.py"));
    QProcess python;
    python.start(QStringLiteral("python3"), { script });
    // Returns false when python3 cannot start, and the caller then fails with its message.
    if (!python.waitForStarted())
        return false;
    const QJsonObject input{ { "order", order }, { "precision", precision },
                             { "fields", fieldsOf(p) } };
    python.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    // Closing the write channel gives the script end of input. A script that reads all of stdin
    // would otherwise wait until the 60 s timeout.
    python.closeWriteChannel();
    // A timeout or a non-zero exit logs the script's standard error and counts as failure.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return false;
    }
    // The answer is hex text under "hex" and "md5". A missing key decodes to an empty array, which
    // then fails the comparisons.
    const QJsonObject out = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    *bytes = QByteArray::fromHex(out.value("hex").toString().toLatin1());
    *md5 = QByteArray::fromHex(out.value("md5").toString().toLatin1());
    return true;
}

} // namespace

class TestParameters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void defaults();
    void streamFormMatchesLayout();
    void streamRoundTrip();
    void digest();
    void updateDateTime_data();
    void updateDateTime();
    void calibrationExchange();
    void calibrationFromWideRecord();
    void sameCameraCalibration();
    void sameOvenCalibration_data();
    void sameOvenCalibration();
    void imageWindow_data();
    void imageWindow();
    void detectorRects();
    void toReportData();
};

// Runs once, before every other test slot.
void TestParameters::initTestCase()
{
    // Acquisition times are local times; pin the zone so the table is exact.
    qputenv("TZ", "Europe/Berlin");
    // tzset makes the C library reread TZ, so local time conversions after it use the pinned zone.
    tzset();
}

void TestParameters::defaults()
{
    // A default record has temperatures 40 and 50, no acquisition time, and an empty date, notes
    // and extra bytes.
    const Parameters p;
    QCOMPARE(p.initialTemperature, 40.0f);
    QCOMPARE(p.finalTemperature, 50.0f);
    QVERIFY(!p.acquisitionTime.isValid());
    QVERIFY(p.date.isEmpty() && p.notes.isEmpty() && p.extraBytes.isEmpty());
}

void TestParameters::streamFormMatchesLayout()
{
    const Parameters p = sampleRecord();
    QByteArray expected;
    QByteArray md5;
    // Little-endian single precision is the file form, so the script's bytes must equal fileForm's
    // byte for byte. Comparing hex shows where they differ.
    QVERIFY2(reference(p, "little", "single", &expected, &md5), "python3 reference failed");
    const QByteArray bytes = fileForm(p);
    QCOMPARE(bytes.toHex(), expected.toHex());

    // The data-file writer rewrites the results in place: the last 36 bytes.
    QByteArray tail;
    // Nine single-precision results at 4 bytes each make the 36 bytes. The default stream version
    // already honours the precision setting.
    QDataStream results(&tail, QIODevice::WriteOnly);
    results.setByteOrder(QDataStream::LittleEndian);
    results.setFloatingPointPrecision(QDataStream::SinglePrecision);
    for (float v : p.results)
        results << v;
    // The results must be the stream's last 36 bytes so the writer can overwrite them in place.
    QCOMPARE(bytes.right(36), tail);
}

void TestParameters::streamRoundTrip()
{
    const Parameters original = sampleRecord();
    bool atEnd = false;
    // Writes the file form, reads it back and requires that the read consumed every byte.
    const Parameters copy = readFileForm(fileForm(original), &atEnd);
    QVERIFY(atEnd);

    // The stream form is injective on these values: equal bytes, equal fields.
    QCOMPARE(fileForm(copy), fileForm(original));
    QCOMPARE(copy.notes, original.notes);
    // An empty extraBytes comes back null, while extraText comes back empty but not null. Code
    // that tells null from empty must expect this.
    QVERIFY(copy.extraBytes.isNull());
    QVERIFY(!copy.extraText.isNull() && copy.extraText.isEmpty());
    // Negative 16-bit and 8-bit fields keep their sign through the stream.
    QCOMPARE(copy.detectorLeft0, qint16(-3));
    QCOMPARE(copy.beep, qint8(-1));
    QCOMPARE(copy.userOvenCal[2], 1.7f);
    QCOMPARE(copy.results[8], 82.9f);

    // Not part of the stream form.
    QVERIFY(copy.header.isEmpty());
    QCOMPARE(copy.settingsEnd, 0);
    QVERIFY(!copy.acquisitionTime.isValid());
    QCOMPARE(copy.resultFrames[3], 0);

    // A record cut short leaves the stream failed rather than reading past it.
    readFileForm(fileForm(original).chopped(5), &atEnd);
    QVERIFY(!atEnd);
}

void TestParameters::digest()
{
    const Parameters inMemory = sampleRecord();
    QByteArray bytes;
    QByteArray md5;
    // The digest covers the big-endian double-precision form, not the file form, so the script
    // builds that form here.
    QVERIFY2(reference(inMemory, "big", "double", &bytes, &md5), "python3 reference failed");
    QCOMPARE(md5.size(), 16);
    QCOMPARE(inMemory.digest().toHex(), md5.toHex());
    // Ties the script's MD5 to its own bytes. A match with digest() therefore means digest()
    // hashes exactly those bytes.
    QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Md5), md5);

    bool atEnd = false;
    const Parameters fromFile = readFileForm(fileForm(inMemory), &atEnd);
    QVERIFY(atEnd);
    // A record read back from the single-precision file form gives the same digest as the one it
    // was written from.
    QCOMPARE(fromFile.digest(), inMemory.digest());

    // Fields outside the stream form leave the digest alone; streamed ones do not.
    Parameters other = inMemory;
    other.resultFrames[0] = 9999;
    other.header = "x";
    QCOMPARE(other.digest(), inMemory.digest());
    // Moving one result from 82.9 to 82.95 is enough to change the digest.
    other.results[8] = 82.95f;
    QVERIFY(other.digest() != inMemory.digest());
}

void TestParameters::updateDateTime_data()
{
    // Each row gives the date text (two-digit day, month name, two-digit year), the time text
    // (hour:minute), and the date and time updateDateTime should derive.
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QByteArray>("time");
    QTest::addColumn<QDate>("expectedDate");
    QTest::addColumn<QTime>("expectedTime");

    const QDate dec8(2026, 12, 8);
    const QDate fallback(2001, 1, 1);
    // "08Dec26" and "14:05" give 8 Dec 2026 at 14:05. The two-digit year 26 becomes 2026, and 00
    // becomes 2000.
    QTest::newRow("08Dec26 14:05") << QByteArray("08Dec26") << QByteArray("14:05") << dec8 << QTime(14, 5);
    QTest::newRow("unpadded hour") << QByteArray("08Dec26") << QByteArray("9:07") << dec8 << QTime(9, 7);
    QTest::newRow("blanks around") << QByteArray("08Dec26 ") << QByteArray(" 9:07 ") << dec8 << QTime(9, 7);
    QTest::newRow("midnight") << QByteArray("01Jan00") << QByteArray("00:00") << QDate(2000, 1, 1) << QTime(0, 0);
    // An unrecognised month name, including lower-case "dec", gives January. "Non" instead yields
    // 1 Jan 2001, the same result as an impossible date such as 31 Feb.
    QTest::newRow("no month name") << QByteArray("08xyz26") << QByteArray("14:05") << QDate(2026, 1, 8) << QTime(14, 5);
    QTest::newRow("lower-case month") << QByteArray("08dec26") << QByteArray("14:05") << QDate(2026, 1, 8) << QTime(14, 5);
    QTest::newRow("Non gives month 0") << QByteArray("08Non26") << QByteArray("14:05") << fallback << QTime(14, 5);
    // A day of 00, of 32 or of non-digits becomes day 1 of the given month and year.
    QTest::newRow("day 00") << QByteArray("00Dec26") << QByteArray("14:05") << QDate(2026, 12, 1) << QTime(14, 5);
    QTest::newRow("day 32") << QByteArray("32Dec26") << QByteArray("14:05") << QDate(2026, 12, 1) << QTime(14, 5);
    QTest::newRow("day letters") << QByteArray("xxDec26") << QByteArray("14:05") << QDate(2026, 12, 1) << QTime(14, 5);
    // 31 Feb falls back to 1 Jan 2001, while 29 Feb of the leap year 2028 is kept.
    QTest::newRow("31 Feb") << QByteArray("31Feb26") << QByteArray("14:05") << fallback << QTime(14, 5);
    QTest::newRow("29 Feb leap") << QByteArray("29Feb28") << QByteArray("23:59") << QDate(2028, 2, 29) << QTime(23, 59);
    // An out-of-range time or one without a colon becomes 01:01. Empty texts give 1 Jan 2000 at
    // 01:01.
    QTest::newRow("time 25:70") << QByteArray("08Dec26") << QByteArray("25:70") << dec8 << QTime(1, 1);
    QTest::newRow("time without colon") << QByteArray("08Dec26") << QByteArray("1405") << dec8 << QTime(1, 1);
    QTest::newRow("empty texts") << QByteArray() << QByteArray() << QDate(2000, 1, 1) << QTime(1, 1);
}

void TestParameters::updateDateTime()
{
    QFETCH(QByteArray, date);
    QFETCH(QByteArray, time);
    QFETCH(QDate, expectedDate);
    QFETCH(QTime, expectedTime);

    Parameters p;
    p.date = date;
    p.time = time;
    p.updateDateTime();
    // The result is in local time, which is why initTestCase pins the zone.
    QCOMPARE(p.acquisitionTime.timeSpec(), Qt::LocalTime);
    QCOMPARE(p.acquisitionTime.date(), expectedDate);
    QCOMPARE(p.acquisitionTime.time(), expectedTime);
}

void TestParameters::calibrationExchange()
{
    const Parameters original = sampleRecord();
    CalibrationRecord record;
    // Copies the calibration part of the sample record into the record's int and float fields.
    original.toCalibrationRecord(record);

    QCOMPARE(record.deviceSerial, 40817);
    QCOMPARE(record.deviceName, QStringLiteral("KV-Lab 3"));
    QCOMPARE(record.firmwareRev, 217);
    QCOMPARE(record.firmwareBuiltDate, QStringLiteral("Mar 04 2026 11:02:33"));
    const int camera[] = { record.c_exposure, record.c_offsetY, record.c_offsetX, record.c_height,
                           record.c_width, record.c_top, record.c_bottom, record.c_lleft,
                           record.c_lright, record.c_cleft, record.c_cright, record.c_rleft,
                           record.c_rright };
    // 65533 is the detectorLeft0 of -3 widened as an unsigned 16-bit value: 65536 − 3.
    const int expectedCamera[] = { 300, 112, 76, 96, 512, 20, 70, 65533, 120, 200, 310, 390, 500 };
    for (int i = 0; i < 13; ++i)
        QCOMPARE(camera[i], expectedCamera[i]);
    QCOMPARE(record.c_calDate, 739850);
    QCOMPARE(record.t_offset, -1234);
    QCOMPARE(record.t_gain, 56789);
    QCOMPARE(record.t_a1, -0.125f);
    QCOMPARE(record.t_f1, -1002);
    QCOMPARE(record.t_calDate, 739900);

    Parameters back;
    back.fromCalibrationRecord(record);
    // Reading the record back restores -3, since 65533 in 16 bits is -3, and both calibration
    // comparisons accept the copy.
    QVERIFY(back.sameCameraCalibration(original));
    QVERIFY(back.sameOvenCalibration(original));
    QCOMPARE(back.detectorLeft0, qint16(-3));
    QCOMPARE(back.windowWidth, original.windowWidth);
    QCOMPARE(back.systemName, original.systemName);
    QCOMPARE(back.firmwareDateTime, original.firmwareDateTime);
    QCOMPARE(back.serialNumber, original.serialNumber);
    QCOMPARE(back.firmwareRevision, original.firmwareRevision);
    QCOMPARE(back.detectorCalDate, original.detectorCalDate);
    QCOMPARE(back.ovenCalDate, original.ovenCalDate);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(back.userOvenCal[i], original.userOvenCal[i]);
    // Only the calibration part is exchanged.
    QCOMPARE(back.chemical, QByteArray());
    QCOMPARE(back.results[0], Parameters().results[0]);
}

void TestParameters::calibrationFromWideRecord()
{
    CalibrationRecord record;
    // 0x12345 keeps its low 16 bits, 0x2345. A negative int such as -7 stays -7 in qint16.
    record.c_exposure = 0x12345;    // only the low 16 bits count
    record.c_lleft = -7;
    record.deviceName = QStringLiteral("Süd-Labor");
    Parameters p;
    p.fromCalibrationRecord(record);
    QCOMPARE(p.exposure, qint16(0x2345));
    QCOMPARE(p.detectorLeft0, qint16(-7));
    // The name is converted to Latin-1, so ü becomes the single byte 0xFC. The literal is split
    // because the hex escape would otherwise swallow the following "d" as a hex digit.
    QCOMPARE(p.systemName, QByteArray("S\xfc" "d-Labor"));
}

void TestParameters::sameCameraCalibration()
{
    const Parameters base = sampleRecord();
    // Each lambda moves one camera field by one. All twelve must break the comparison, and the
    // index in the message names any that did not.
    const std::function<void(Parameters&)> changes[] = {
        [](Parameters& p) { p.exposure++; }, [](Parameters& p) { p.windowTop++; },
        [](Parameters& p) { p.windowLeft++; }, [](Parameters& p) { p.windowHeight++; },
        [](Parameters& p) { p.detectorTop++; }, [](Parameters& p) { p.detectorBottom++; },
        [](Parameters& p) { p.detectorLeft0++; }, [](Parameters& p) { p.detectorRight0++; },
        [](Parameters& p) { p.detectorLeft1++; }, [](Parameters& p) { p.detectorRight1++; },
        [](Parameters& p) { p.detectorLeft2++; }, [](Parameters& p) { p.detectorRight2++; },
    };
    int i = 0;
    for (const auto& change : changes) {
        Parameters other = base;
        change(other);
        QVERIFY2(!base.sameCameraCalibration(other), qPrintable(QString::number(i++)));
    }
    // windowWidth and userOvenCal are outside the camera comparison, so changing them leaves it
    // true.
    Parameters widthOnly = base;
    widthOnly.windowWidth = 64;
    widthOnly.userOvenCal[0] = 5.0f;
    QVERIFY(base.sameCameraCalibration(widthOnly));
}

void TestParameters::sameOvenCalibration_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<float>("userValue");
    QTest::addColumn<bool>("same");
    // For each of the three slots, user values 0.009 apart in either direction count as the same,
    // and values 0.01 apart do not.
    for (int slot = 0; slot < 3; ++slot) {
        const QByteArray n = QByteArray::number(slot);
        QTest::newRow(QByteArray("equal " + n).constData()) << slot << 0.0f << true;
        QTest::newRow(QByteArray("0.009 apart " + n).constData()) << slot << 0.009f << true;
        QTest::newRow(QByteArray("-0.009 apart " + n).constData()) << slot << -0.009f << true;
        QTest::newRow(QByteArray("0.01 apart " + n).constData()) << slot << 0.01f << false;
    }
}

void TestParameters::sameOvenCalibration()
{
    QFETCH(int, slot);
    QFETCH(float, userValue);
    QFETCH(bool, same);

    Parameters a = sampleRecord();
    a.userOvenCal[slot] = 0.0f;
    // b differs from a only in the chosen slot.
    Parameters b = a;
    b.userOvenCal[slot] = userValue;
    QCOMPARE(a.sameOvenCalibration(b), same);
    // Checked both ways, so the tolerance must be symmetric.
    QCOMPARE(b.sameOvenCalibration(a), same);

    // The integer words must match exactly; the camera does not count.
    Parameters c = a;
    // exposure is a camera field and does not affect the oven comparison.
    c.exposure = 1;
    QVERIFY(a.sameOvenCalibration(c));
    // slot % 2 picks one of the two adcCal words. A change of one in adcCal or in factoryOvenCal
    // makes the records differ.
    c.adcCal[slot % 2]++;
    QVERIFY(!a.sameOvenCalibration(c));
    c = a;
    c.factoryOvenCal[slot]--;
    QVERIFY(!a.sameOvenCalibration(c));
}

void TestParameters::imageWindow_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("valid");
    // Left and top must be at least 1, width at least 16 and height at least 11. "smallest" is the
    // lowest accepted case, and each failing row falls one short of a single bound.
    QTest::newRow("usual") << 76 << 112 << 512 << 96 << true;
    QTest::newRow("smallest") << 1 << 1 << 16 << 11 << true;
    QTest::newRow("left 0") << 0 << 112 << 512 << 96 << false;
    QTest::newRow("top 0") << 76 << 0 << 512 << 96 << false;
    QTest::newRow("width 15") << 76 << 112 << 15 << 96 << false;
    QTest::newRow("height 10") << 76 << 112 << 512 << 10 << false;
}

void TestParameters::imageWindow()
{
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, valid);
    Parameters p;
    p.windowLeft = qint16(left);
    p.windowTop = qint16(top);
    p.windowWidth = qint16(width);
    p.windowHeight = qint16(height);
    QRect window;
    QCOMPARE(p.imageWindow(&window), valid);
    // The window is filled in from the fields even when the check fails.
    QCOMPARE(window, QRect(left, top, width, height));
}

void TestParameters::detectorRects()
{
    Parameters p = sampleRecord();
    p.detectorLeft0 = 10;
    // The vector starts with a stale entry to show that detectorRects replaces its content rather
    // than appending to it.
    QVector<QRect> rects{ QRect(1, 1, 1, 1) };
    QVERIFY(p.detectorRects(rects));
    QCOMPARE(rects.size(), 3);
    // Edges are inclusive: left 10 to right 120 gives width 111, and top 20 to bottom 70 gives
    // height 51, so bottomRight is (120, 70).
    QCOMPARE(rects.at(0), QRect(10, 20, 111, 51));
    QCOMPARE(rects.at(0).bottomRight(), QPoint(120, 70));
    QCOMPARE(rects.at(1), QRect(200, 20, 111, 51));
    QCOMPARE(rects.at(2), QRect(390, 20, 111, 51));

    // Each change must make detectorRects return false: neighbours sharing a column, a top or left
    // of 0, a right edge before its left, or regions out of left-to-right order.
    const std::function<void(Parameters&)> breaks[] = {
        [](Parameters& q) { q.detectorRight0 = q.detectorLeft1; },   // touching neighbours
        [](Parameters& q) { q.detectorRight1 = q.detectorLeft2; },
        [](Parameters& q) { q.detectorTop = 0; },
        [](Parameters& q) { q.detectorLeft0 = 0; },
        [](Parameters& q) { q.detectorRight2 = q.detectorLeft2 - 1; }, // right before left
        [](Parameters& q) { q.detectorLeft1 = q.detectorLeft0; },      // out of order
    };
    for (const auto& change : breaks) {
        Parameters q = p;
        change(q);
        QVERIFY(!q.detectorRects(rects));
        // Even on failure the vector holds three rects.
        QCOMPARE(rects.size(), 3);
    }
}

void TestParameters::toReportData()
{
    const Parameters p = sampleRecord();
    ReportData report;
    p.toReportData(report);

    // Onset L C R, clear L C R, single L C R becomes per capillary onset, single, clear.
    const float expected[9] = { 81.1f, 82.7f, 83.4f, 81.2f, 82.8f, 83.5f, 81.3f, 82.9f, 83.6f };
    for (int i = 0; i < 9; ++i)
        QCOMPARE(report.results[i], expected[i]);
    // resultIndex(2, Single) is 7, the slot holding 82.9, which the record stores at results[8].
    QCOMPARE(report.results[ReportData::resultIndex(2, ReportData::Single)], 82.9f);

    QCOMPARE(report.batch, QStringLiteral("B-0042"));
    QCOMPARE(report.chemical, QStringLiteral("Vanillin"));
    QCOMPARE(report.notes, p.notes);
    // A QDateTime built from a date and a time is local time, so this also checks the time spec.
    QCOMPARE(report.acquisitionTime, QDateTime(QDate(2026, 12, 8), QTime(14, 5)));
    QCOMPARE(report.onsetThreshold, 10);
    QCOMPARE(report.singleThreshold, 40);
    QCOMPARE(report.clearThreshold, 90);
    QCOMPARE(report.initialTemperature, 75.5f);
    QCOMPARE(report.finalTemperature, 90.25f);
    QCOMPARE(report.rampRate, 1.3f);
    QCOMPARE(report.serialNumber, 40817);
    QCOMPARE(report.systemName, QStringLiteral("KV-Lab 3"));
    QCOMPARE(report.detectorCalDate, 739850);
    QCOMPARE(report.ovenCalDate, 739900);

    // What only the database loader fills stays as constructed.
    const ReportData fresh;
    QCOMPARE(report.documentId, fresh.documentId);
    QCOMPARE(report.group, fresh.group);
    QCOMPARE(report.calibrationId, fresh.calibrationId);
    QVERIFY(report.acquiredBy.isEmpty() && report.printedBy.isEmpty());
    QVERIFY(report.resultImages[0].isEmpty() && report.signatures.isEmpty());
}

// Runs without a GUI application. The moc include below is needed because Q_OBJECT is declared in
// this .cpp.
QTEST_GUILESS_MAIN(TestParameters)
#include "tst_parameters.moc"
