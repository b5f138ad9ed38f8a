// The text form of the report: the run's identification, the results and
// the measured curve as a table.
#include "report.h"
#include "reportsampledata.h"
#include "settingstestsupport.h"

#include <QtTest>

class TestReportText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void textReport();
    void textReportCannotOpen();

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

void TestReportText::textReport()
{
    ReportData data = filledReportData();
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

void TestReportText::textReportCannotOpen()
{
    ReportData data = filledReportData();
    QVERIFY(!Report(dir.filePath("missing/plot.txt"), &data).writeTextReport("MELTING POINT PLOT"));
}

QTEST_MAIN(TestReportText)
#include "tst_reporttext.moc"
