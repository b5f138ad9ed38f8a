// The text form of the report, compared with golden files: the run's
// identification, the configuration, the results, the measured curve as a
// table and the signatures, ending with a footer line without a line end.
#include "filesizelimit.h"
#include "filetestsupport.h"
#include "report.h"
#include "reportsampledata.h"
#include "settingstestsupport.h"

#include <QtTest>

#include <limits>

using FileTest::readFile;
using FileTest::writeFile;

namespace {

// Everything a stored, signed document can show, with a curve whose series
// have unequal lengths.
ReportData fullReport()
{
    ReportData data = filledReportData();
    data.documentId = 42;
    data.companyName = "Vaskerund Labs";
    data.companyCountry = "Ελλάδα";
    data.withCompany = true;
    data.withCountry = true;
    data.dataAltered = true;
    data.acquiredBy = "Ada Lovelace";
    data.acquisitionTime = QDateTime(QDate(2026, 12, 8), QTime(9, 5, 3), Qt::UTC);
    data.notes = QString("Recrystallised from ethanol; dried 2 h at 60 C. ").repeated(4).trimmed();
    data.calibrationId = 7;
    data.ovenCalDate = 730134 + 366;         // 2001-01-01
    data.detectorCalDate = 0;                // before the first day: 2000-01-01
    CurveSeries series;
    series.elapsed = { 0.0, 0.5, 1.0 };
    series.temperature = { 40.0, 40.125, 40.25 };
    series.detectors[0] = { 0.1, 0.2, 0.3 };
    series.detectors[1] = { 0.3, 0.4 };
    series.detectors[2] = { 0.5, 0.123456, 0.7 };
    data.curveSeries = series;
    data.signatures = {
        { 11, "Grace M. Hopper", QDateTime(QDate(2026, 12, 9), QTime(14, 30), Qt::UTC), "Reviewed",
          "Checked against batch B6.", "ab12" },
        { 12, "Alan Turing", QDateTime(QDate(2026, 12, 10), QTime(8, 0, 59), Qt::UTC), "Approved",
          QString(), "cd34" },
    };
    data.printedBy = "Grace M. Hopper";
    data.reportTime = QDateTime(QDate(2026, 12, 11), QTime(16, 45, 7), Qt::UTC);
    return data;
}

// A run without company, series, signatures or footer.
ReportData plainReport()
{
    ReportData data = filledReportData();
    data.withAverage = false;
    data.withCompany = true;         // but no name
    data.withCountry = false;
    data.companyCountry = "Norway";
    data.chemical.clear();
    data.notes.clear();
    data.acquisitionTime = QDateTime();
    data.printedBy.clear();
    data.withPrintedTime = false;
    return data;
}

} // namespace

class TestReportText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void goldenFiles_data();
    void goldenFiles();
    void cannotOpen();
    void deviceTargets();
    void fullDiskLeavesNoFile();
    void notANumberIsNoResult();

private:
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
};

void TestReportText::initTestCase()
{
    QVERIFY(dir.isValid());
    redirectUserStore(dir);
    settings = std::make_unique<Settings>();
}

void TestReportText::goldenFiles_data()
{
    QTest::addColumn<QString>("golden");
    QTest::addColumn<QString>("title");
    QTest::newRow("full") << "textreport-full.txt" << "MELTING POINT PLOT";
    QTest::newRow("plain") << "textreport-plain.txt" << "MELTING POINT REPORT";
}

void TestReportText::goldenFiles()
{
    QFETCH(QString, golden);
    QFETCH(QString, title);
    ReportData data = golden.contains("full") ? fullReport() : plainReport();
    const QString name = dir.filePath(golden);
    // An older, longer file of that name is replaced.
    {
        QFile old(name);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(20000, 'x'));
    }

    QVERIFY(Report(name, &data).writeTextReport(title));
    const QByteArray written = readFile(name);
    const QByteArray expected =
        readFile(qEnvironmentVariable("KORVALIN_TEST_SOURCE_DIR") + "/golden/" + golden);
    QVERIFY(!expected.isEmpty());
    // Line by line first, for a readable difference; then every byte (UTF-8,
    // no byte-order mark, LF line ends, no line end after the footer).
    QCOMPARE(QString::fromUtf8(written).split('\n'), QString::fromUtf8(expected).split('\n'));
    QCOMPARE(written, expected);
}

void TestReportText::cannotOpen()
{
    ReportData data = filledReportData();
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Failed to open the text report for writing: "));
    QVERIFY(!Report(dir.filePath("missing/plot.txt"), &data).writeTextReport("MELTING POINT PLOT"));
}

void TestReportText::deviceTargets()
{
    // A device is written directly: no plain file takes its place.
    ReportData data = fullReport();
    QVERIFY(Report("/dev/null", &data).writeTextReport("MELTING POINT PLOT"));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Failed to write the text report: /dev/full"));
    QVERIFY(!Report("/dev/full", &data).writeTextReport("MELTING POINT PLOT"));
    for (const char* device : { "/dev/null", "/dev/full" })
        QVERIFY2(!QFileInfo(device).isFile(), device);
}

void TestReportText::fullDiskLeavesNoFile()
{
    ReportData data = fullReport();
    CurveSeries series;
    for (int i = 0; i < 20000; ++i) {
        series.elapsed << i * 0.5;
        series.temperature << 40.0 + i * 0.01;
        for (QVector<double>& detector : series.detectors)
            detector << 0.5;
    }
    data.curveSeries = series;
    const QString name = dir.filePath("limited.txt");
    {
        QFile old(name);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the previous report");
    }
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    {
        FileSizeLimit limit(64 * 1024);
        QVERIFY(limit.isActive());
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Failed to write the text report: "));
        QVERIFY(!Report(name, &data).writeTextReport("MELTING POINT PLOT"));
    }
    QCOMPARE(readFile(name), QByteArray("the previous report"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
}

// NaN and infinities read from a stored document are no results: "N/A", and
// left out of the averages.
void TestReportText::notANumberIsNoResult()
{
    ReportData data = plainReport();
    data.withAverage = true;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Per capillary onset, single, clear.
    const float results[9] = { nan, -inf, inf, -200.0f, -250.0f, 100.0f, nan, 101.0f, nan };
    std::copy(results, results + 9, data.results);
    const QString name = dir.filePath("nan.txt");
    QVERIFY(Report(name, &data).writeTextReport("MELTING POINT REPORT"));
    const QStringList lines = QString::fromUtf8(readFile(name)).split('\n');
    const int first = lines.indexOf("Onset point (left): N/A");
    QVERIFY(first > 0);
    QCOMPARE(lines.mid(first, 12),
             QStringList({ "Onset point (left): N/A", "Onset point (center): N/A", "Onset point (right): N/A",
                           "Onset point (average): N/A", "Single point (left): N/A",
                           "Single point (center): N/A", "Single point (right): 101.0 C",
                           "Single point (average): 101.0 C", "Clear point (left): N/A",
                           "Clear point (center): 100.0 C", "Clear point (right): N/A",
                           "Clear point (average): 100.0 C" }));
}

QTEST_MAIN(TestReportText)
#include "tst_reporttext.moc"
