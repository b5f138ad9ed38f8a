// The report writer as the file manager uses it so far: the PDF with the
// run's identification and nine results, on its own Letter page or on a
// caller's printer, and the text report with the measured curve.
#include "report.h"
#include "reportdata.h"
#include "settings.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What poppler's tool reads from the file; empty when it fails.
QString pdfTool(const QString& tool, const QString& pdf, const QStringList& extra = {})
{
    QProcess process;
    process.start(tool, QStringList(extra) << pdf << (tool == "pdftotext" ? QStringList{"-"} : QStringList{}));
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

ReportData filledData()
{
    ReportData data;
    data.chemical = "Vanillin";
    data.batch = "B7";
    data.systemName = "Lab 3";
    data.serialNumber = 1234;
    data.acquisitionTime = QDateTime(QDate(2026, 12, 8), QTime(9, 5, 3));
    data.initialTemperature = 40.0f;
    data.finalTemperature = 150.0f;
    // Per capillary onset, single, clear; the single row averages to 101.0.
    const float results[9] = { 80.0f, 100.0f, 120.0f, 81.25f, -200.0f, 121.0f, 82.0f, 102.0f, 122.0f };
    std::copy(results, results + 9, data.results);
    data.withAverage = true;
    return data;
}

} // namespace

class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pdfReport();
    void pdfOnAPrinter();
    void pdfCannotBegin();
    void textReport();
    void textReportCannotOpen();

private:
    QTemporaryDir dir;
    Settings* settings = nullptr;
};

void TestReport::initTestCase()
{
    QVERIFY(dir.isValid());
    for (auto format : { QSettings::NativeFormat, QSettings::IniFormat })
        QSettings::setPath(format, QSettings::UserScope, dir.path() + "/user");
    QLocale::setDefault(QLocale::c());
    settings = new Settings;
}

void TestReport::cleanupTestCase()
{
    delete settings;
}

void TestReport::pdfReport()
{
    ReportData data = filledData();
    const QString pdf = dir.filePath("report.pdf");
    {
        Report report(pdf, &data);
        QVERIFY(report.render());
    }
    const QString info = pdfTool("pdfinfo", pdf);
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
    QVERIFY2(info.contains("612 x 792 pts (letter)"), qPrintable(info));
    QVERIFY(info.contains(QRegularExpression("Title:\\s+Kalvetor Report")));

    const QString text = pdfTool("pdftotext", pdf, {"-layout"});
    for (const char* expected : { "MELTING POINT REPORT", "[Via VKD Kalvetor]", "Vanillin", "B7",
                                  "Lab 3 #1234", "Measurements:", "AVERAGE" })
        QVERIFY2(text.contains(QLatin1String(expected)), expected);
    // Rows read left, centre, right, average; no result prints N/A.
    const QString flat = text.simplified();
    QVERIFY2(flat.contains("Onset point: 80.0 C 81.2 C 82.0 C 81.1 C")
                 || flat.contains("Onset point: 80.0 C 81.3 C 82.0 C 81.1 C"),
             qPrintable(flat));
    QVERIFY2(flat.contains("Single point: 100.0 C N/A 102.0 C 101.0 C"), qPrintable(flat));
    QVERIFY2(flat.contains("Clear point: 120.0 C 121.0 C 122.0 C 121.0 C"), qPrintable(flat));
    QVERIFY(!flat.contains("Measurement ID"));
}

void TestReport::pdfOnAPrinter()
{
    ReportData data = filledData();
    data.withAverage = false;
    data.documentId = 17;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(300);
    const QString pdf = dir.filePath("printed.pdf");
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    {
        Report report(QString(), &data, &printer);
        QVERIFY(report.render());
    }
    // The printer's paper, but always portrait.
    const QString info = pdfTool("pdfinfo", pdf);
    QVERIFY2(info.contains("595 x 842 pts (A4)"), qPrintable(info));
    const QString text = pdfTool("pdftotext", pdf).simplified();
    QVERIFY(text.contains("Measurement ID: 17"));
    QVERIFY(!text.contains("AVERAGE"));
}

void TestReport::pdfCannotBegin()
{
    ReportData data = filledData();
    Report report(dir.filePath("missing/report.pdf"), &data);
    QTest::ignoreMessage(QtCriticalMsg, "Failed to print report");
    QVERIFY(!report.render());
}

void TestReport::textReport()
{
    ReportData data = filledData();
    CurveSeries series;
    series.elapsed = { 0.0, 0.5 };
    series.temperature = { 40.0, 40.125 };
    series.detectors[0] = { 0.1, 0.2 };
    series.detectors[1] = { 0.3, 0.4 };
    series.detectors[2] = { 0.5, 0.123456 };
    data.curveSeries = series;
    const QString name = dir.filePath("plot.txt");
    QFile::remove(name);

    QVERIFY(Report(name, &data).writeTextReport("MELTING POINT PLOT"));
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    QCOMPARE(lines.mid(0, 3), (QStringList{ "MELTING POINT PLOT", "[Via VKD Kalvetor]", "" }));
    QVERIFY(lines.contains("Chemical name: Vanillin"));
    QVERIFY(lines.contains("Batch number: B7"));
    QVERIFY(lines.contains("Instrument serial number: 1234"));
    QVERIFY(lines.contains("Onset point (left): 80.0 C"));
    QVERIFY(lines.contains("Single point (center): N/A"));
    QVERIFY(lines.contains("Single point (average): 101.0 C"));
    const int header = lines.indexOf("Time(s)\t\tTemp(C)\t\tLeft\t\tCenter\t\tRight");
    QVERIFY(header > 0);
    QCOMPARE(lines.at(header + 1), QString("0.000\t\t40.000\t\t0.10000\t\t0.30000\t\t0.50000"));
    QCOMPARE(lines.at(header + 2), QString("0.500\t\t40.125\t\t0.20000\t\t0.40000\t\t0.12346"));
    QCOMPARE(lines.at(header + 3), QString());
    QCOMPARE(lines.at(header + 4), QString("[End of document]"));

    // Without a series there is no curve table; the file is replaced.
    data.curveSeries.reset();
    data.withAverage = false;
    QVERIFY(Report(name, &data).writeTextReport("MELTING POINT PLOT"));
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(!text.contains("Time(s)"));
    QVERIFY(!text.contains("(average)"));
    QVERIFY(text.endsWith("Clear point (right): 122.0 C\n\n[End of document]\n"));
}

void TestReport::textReportCannotOpen()
{
    ReportData data = filledData();
    QVERIFY(!Report(dir.filePath("missing/plot.txt"), &data).writeTextReport("MELTING POINT PLOT"));
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
