// Writes a sample report with every section into the build tree, and its
// pages as PNG pictures, so that a person can look at them: data altered, a
// logo and company, a long chemical name, long notes, drawn melt plots and
// camera frames (one result removed, so its picture is missing), and two
// signatures, one with a long comment.
#include "pdfreader.h"
#include "report.h"
#include "reportsampledata.h"
#include "settingstestsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestReportSample : public QObject
{
    Q_OBJECT

private slots:
    void writeSample();
};

void TestReportSample::writeSample()
{
    QTemporaryDir store;
    redirectUserStore(store);
    Settings settings;

    ReportData data = filledReportData();
    data.documentId = 4711;
    data.chemical = "2-(4-Isobutylphenyl)propanoic acid, racemic, recrystallised from "
                    "ethanol-water and dried under vacuum";
    data.batch = "LOT-2026-0412";
    data.notes = QString("Sample ground in an agate mortar, filled 3 mm high, tapped ten times. ")
                     .repeated(3);
    data.acquiredBy = "Ada Lindqvist";
    data.calibrationId = 12;
    data.ovenCalDate = 730134 + 9800;
    data.detectorCalDate = 730134 + 9750;
    data.printedBy = "Bruno Okafor";
    data.companyName = "Vaskerund Laboratories";
    data.companyCountry = "Norway";
    data.companyLogo = logoPng(240, 96);
    data.withCompany = true;
    data.withCountry = true;
    data.withLogo = true;
    data.withMeltPlots = true;
    data.withCameraImages = true;
    data.dataAltered = true;
    addDrawnImages(data);
    data.results[ReportData::resultIndex(2, ReportData::Clear)] = 151.0f;   // above stop
    QCOMPARE(data.validateMeasurements(), QStringList{ "right Clear 151 C" });
    data.signatures = {
        { 31, "Ada Lindqvist", QDateTime(QDate(2026, 12, 8), QTime(10, 0)), "Performed", QString(), "ab" },
        { 32, "Bruno Okafor", QDateTime(QDate(2026, 12, 9), QTime(14, 30)), "Approved",
          QString("Reviewed against the reference standard; onset and clear points agree within "
                  "the method's tolerance. ")
              .repeated(4),
          "cd" }
    };

    const QString folder = QStringLiteral(KORVALIN_REPORT_SAMPLE_DIR);
    QVERIFY(QDir().mkpath(folder));
    const QString pdf = folder + "/sample-report.pdf";
    QVERIFY(renderReportPdf(data, pdf));
    const PdfReader reader(pdf);
    QCOMPARE(reader.pageCount(), 2);
    const QStringList pages = reader.pages();
    QCOMPARE(pages.size(), 2);
    QVERIFY(pages.at(0).contains("WARNING: Data has been altered."));
    QVERIFY(pages.at(1).contains("[End of report]"));
    const QStringList pictures = reader.writePngPages(folder + "/sample-report");
    QCOMPARE(pictures.size(), 2);
    qInfo("Sample report: %s, pages %s", qPrintable(pdf), qPrintable(pictures.join(", ")));
}

QTEST_MAIN(TestReportSample)
#include "tst_reportsample.moc"
