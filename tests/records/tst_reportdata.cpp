// The report content record: its initial values and the removal of results
// that lie outside the measuring range.
#include "reportdata.h"

#include <QLocale>
#include <QTest>

#include <climits>
#include <limits>

// Qt Test runs initTestCase once before the other private slots, and runs each data-driven slot
// once per row that its _data slot adds.
class TestReportData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void initialValues();
    void validateMeasurements_data();
    void validateMeasurements();
    void messagesFollowTheLocale();
};

void TestReportData::initTestCase()
{
    // validateMeasurements formats numbers with the default locale, so the C locale keeps the
    // expected lines as "39.9" rather than a comma decimal; messagesFollowTheLocale switches it
    // and restores it.
    QLocale::setDefault(QLocale::c());
}

void TestReportData::initialValues()
{
    // reportTime is taken during construction, so it must fall between this reading and one taken
    // after the record exists.
    const QDateTime before = QDateTime::currentDateTime();
    const ReportData data;
    QCOMPARE(data.documentId, 0);
    QCOMPARE(data.group, INT_MIN);
    QVERIFY(data.acquisitionTime.isNull());
    for (float r : data.results)
        QCOMPARE(r, -200.0f);
    QCOMPARE(data.onsetThreshold, INT_MIN);
    QCOMPARE(data.clearThreshold, INT_MIN);
    QCOMPARE(data.initialTemperature, -200.0f);
    QCOMPARE(data.finalTemperature, -200.0f);
    QCOMPARE(data.rampRate, 0.0f);
    QCOMPARE(data.serialNumber, INT_MIN);
    QCOMPARE(data.calibrationId, 0);
    QVERIFY(data.reportTime >= before && data.reportTime <= QDateTime::currentDateTime());
    const bool flags[] = { data.withCompany, data.withCountry, data.withLogo, data.withPrintedBy,
                           data.withPrintedTime, data.withAverage, data.withMeltPlots,
                           data.withCameraImages, data.dataAltered };
    // Same order as flags, nine entries to match the loop bound below.
    const bool expected[] = { true, false, true, true, true, false, true, true, false };
    for (int i = 0; i < 9; ++i)
        QCOMPARE(flags[i], expected[i]);
    QVERIFY(!data.curveSeries);
}

void TestReportData::validateMeasurements_data()
{
    QTest::addColumn<float>("start");
    QTest::addColumn<float>("stop");
    QTest::addColumn<QVector<float>>("results");   // per capillary onset, single, clear
    QTest::addColumn<QVector<float>>("kept");
    QTest::addColumn<QStringList>("lines");

    // Used only by the last row, where stop is -200, so every one of these values lies above the
    // range.
    const QVector<float> inRange{ 60.0f, 61.0f, 62.0f, 60.5f, 61.5f, 62.5f, 40.0f, 50.0f, 45.0f };
    // Both ends are inclusive: 40.0 and 50.0 survive, and no line is produced.
    QTest::newRow("all in range, bounds included")
        << 40.0f << 50.0f
        << QVector<float>{ 41.0f, 42.0f, 43.0f, 44.0f, 45.0f, 46.0f, 40.0f, 50.0f, 49.9f }
        << QVector<float>{ 41.0f, 42.0f, 43.0f, 44.0f, 45.0f, 46.0f, 40.0f, 50.0f, 49.9f }
        << QStringList();
    // Values of -200 and below count as no result: they stay as they are and produce no line.
    QTest::newRow("no results are left alone")
        << 40.0f << 50.0f
        << QVector<float>{ -200.0f, -250.0f, -200.0f, 45.0f, -200.0f, -300.0f, -200.0f, -200.0f, -200.0f }
        << QVector<float>{ -200.0f, -250.0f, -200.0f, 45.0f, -200.0f, -300.0f, -200.0f, -200.0f, -200.0f }
        << QStringList();
    // Named kind by kind, left to right.
    QTest::newRow("outside both ways")
        << 40.0f << 50.0f
        << QVector<float>{ 39.9f, 45.0f, 50.5f, 45.0f, 120.0f, 45.0f, 10.0f, 45.0f, 45.0f }
        << QVector<float>{ -200.0f, 45.0f, -200.0f, 45.0f, -200.0f, 45.0f, -200.0f, 45.0f, 45.0f }
        << QStringList{ "left Onset 39.9 C", "right Onset 10 C", "center Single 120 C",
                        "left Clear 50.5 C" };
    // Not a number: no result, without a line.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and both infinities become -200 silently; only 51 at index 8, which is right Clear, is
    // reported.
    QTest::newRow("NaN and infinities are no results")
        << 40.0f << 50.0f
        << QVector<float>{ nan, 45.0f, inf, -inf, 45.0f, 45.0f, 45.0f, nan, 51.0f }
        << QVector<float>{ -200.0f, 45.0f, -200.0f, -200.0f, 45.0f, 45.0f, 45.0f, -200.0f, -200.0f }
        << QStringList{ "right Clear 51 C" };
    // Index = capillary * 3 + kind (left, center, right; Onset, Single, Clear). Lines come out
    // kind by kind, then capillary, so index 3 (60.5) prints as "center Onset" second.
    QTest::newRow("stop unset removes every result")
        << 40.0f << -200.0f << inRange
        << QVector<float>(9, -200.0f)
        << QStringList{ "left Onset 60 C", "center Onset 60.5 C", "right Onset 40 C",
                        "left Single 61 C", "center Single 61.5 C", "right Single 50 C",
                        "left Clear 62 C", "center Clear 62.5 C", "right Clear 45 C" };
}

void TestReportData::validateMeasurements()
{
    QFETCH(float, start);
    QFETCH(float, stop);
    QFETCH(QVector<float>, results);
    QFETCH(QVector<float>, kept);
    QFETCH(QStringList, lines);

    // Starts from the constructor's defaults, so only the range and the results differ between
    // rows.
    ReportData data;
    data.initialTemperature = start;
    data.finalTemperature = stop;
    for (int i = 0; i < 9; ++i)
        data.results[i] = results.at(i);
    // The lines are returned and the removed results are rewritten to -200 in the same call.
    QCOMPARE(data.validateMeasurements(), lines);
    for (int i = 0; i < 9; ++i)
        QCOMPARE(data.results[i], kept.at(i));
    // A second pass finds nothing more.
    QCOMPARE(data.validateMeasurements(), QStringList());
}

void TestReportData::messagesFollowTheLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ReportData data;
    data.initialTemperature = 40.0f;
    data.finalTemperature = 50.0f;
    // Capillary 2 prints as "right". 1234.5 lies above stop and so yields a German-formatted line.
    data.results[ReportData::resultIndex(2, ReportData::Clear)] = 1234.5f;
    const QStringList lines = data.validateMeasurements();
    // Restored before QCOMPARE, which returns early on failure and would otherwise leave German in
    // force for later slots.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(lines, QStringList{ "right Clear 1.234,5 C" });
}

// Builds main() with a QCoreApplication, because no GUI is needed for these slots.
QTEST_GUILESS_MAIN(TestReportData)
#include "tst_reportdata.moc"
