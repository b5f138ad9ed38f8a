// The report's frame: its paper and margins on its own PDF and on a printer,
// the page structure with signature pages, the page header and the footer,
// and hostile records that must still keep every word on the paper.
// PDFs are read back with poppler's tools; positions are in points from the
// page's top left, and one device unit is 72/300 of a point.
#include "pdfreader.h"
#include "report.h"
#include "reportsampledata.h"
#include "settingstestsupport.h"

#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPrinter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <QtTest>

#include <limits>

namespace {

constexpr double PointsPerUnit = 72.0 / 300.0;
constexpr double Margin = 54.0;

// The last non-empty line of a page's text, its spaces made single.
QString lastLine(const QString& page)
{
    const QStringList lines = page.split('\n');
    for (int i = lines.size() - 1; i >= 0; --i) {
        if (!lines.at(i).trimmed().isEmpty())
            return lines.at(i).simplified();
    }
    return QString();
}

ReportSignature signature(int id, const QString& comments)
{
    return { id, "Ann Lee", QDateTime(QDate(2026, 12, 9), QTime(10, 0)), "Approved", comments, "00" };
}

ReportSignature signature(int id, const QString& name, const QString& reason, const QString& comments)
{
    return { id, name, QDateTime(QDate(2026, 12, 9), QTime(10, id % 60)), reason, comments, "00" };
}

// The word repeated, separated by spaces, to the given length.
QString wordsOf(const QString& word, int length)
{
    return QString(word + ' ').repeated(length / (word.size() + 1) + 1).left(length);
}

// A report record made hostile by one row of the table.
using Fill = void (*)(ReportData&);

// The paper's size in points, as the file says.
QSizeF paperSize(const PdfReader& reader)
{
    const QRegularExpressionMatch match =
        QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts").match(reader.info());
    return QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble());
}

QString describe(const PdfReader::Word& word)
{
    const QRectF& b = word.box;
    return QString("page %1 '%2' (%3, %4)-(%5, %6)").arg(word.page).arg(word.text.left(30)).arg(b.left())
        .arg(b.top()).arg(b.right()).arg(b.bottom());
}

// Text on the signature pages only written in scripts whose words the
// reader gives back as written (left to right, with a font at hand).
bool readsBack(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x0590)
            return false;
    }
    return true;
}

// The heights below are taken at a large pixel size, where the rounding of
// the font engine's metrics to whole pixels does not matter, and given in
// points at the font's point size.
QFont measured(const QFont& font)
{
    QFont large(font);
    large.setPixelSize(1000);
    return large;
}

// The height (ascent and descent) of the tallest font other than the body
// font that draws the text; 0 when the body font draws all of it.
double fallbackHeight(const QString& text, const QFont& body)
{
    QTextLayout layout(text, measured(body));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QString family = QRawFont::fromFont(measured(body)).familyName();
    double height = 0.0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont font = run.rawFont();
        if (font.familyName() != family)
            height = std::max(height, (font.ascent() + font.descent()) / 1000 * body.pointSizeF());
    }
    return height;
}

// The body font's line spacing.
double lineSpacing(const QFont& body)
{
    const QRawFont font = QRawFont::fromFont(measured(body));
    return (font.ascent() + font.descent() + font.leading()) / 1000 * body.pointSizeF();
}

} // namespace

Q_DECLARE_METATYPE(Fill)

class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void letterPdf();
    void printerKeepsItsPaper();
    void pdfCannotBegin();
    void pageStructure_data();
    void pageStructure();
    void signaturePagesFollowTheEstimate();
    void footer_data();
    void footer();
    void header_data();
    void header();
    void dataAlteredMarks();
    void longSampleFields_data();
    void longSampleFields();
    void hostileData_data();
    void hostileData();

private:
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
};

void TestReport::initTestCase()
{
    // Run with a font hidden from fontconfig, the report must not see it,
    // and must still have fonts to draw with.
    const QString hidden = qEnvironmentVariable("KORVALIN_HIDDEN_FONT");
    if (!hidden.isEmpty()) {
        const QStringList families = QFontDatabase().families();
        QVERIFY(!families.isEmpty());
        QVERIFY2(!families.contains(hidden), qPrintable(hidden));
    }
    QVERIFY(dir.isValid());
    redirectUserStore(dir);
    settings = std::make_unique<Settings>();
}

void TestReport::letterPdf()
{
    ReportData data = filledReportData();
    data.dataAltered = true;
    const QString pdf = dir.filePath("report.pdf");
    QVERIFY(renderReportPdf(data, pdf));
    const PdfReader reader(pdf);
    const QString info = reader.info();
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
    QVERIFY2(info.contains("612 x 792 pts (letter)"), qPrintable(info));
    QVERIFY(info.contains(QRegularExpression("Title:\\s+Kalvetor Report")));
    // Margins of 54 points: text starts at the left one and the mark at the
    // top right ends at the right one.
    const QRectF chemical = reader.find("Chemical name:").box;
    QVERIFY2(chemical.left() >= Margin && chemical.left() < Margin + 1.5, qPrintable(QString::number(chemical.left())));
    const QRectF mark = reader.find("[!] Data has been altered").box;
    QVERIFY2(qAbs(mark.right() - (612 - Margin)) < 1.0, qPrintable(QString::number(mark.right())));
}

void TestReport::printerKeepsItsPaper()
{
    ReportData data = filledReportData();
    data.dataAltered = true;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(300);
    const QString pdf = dir.filePath("printed.pdf");
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
    {
        Report report(QString(), &data, &printer);
        QVERIFY(report.render());
    }
    // The printer's paper, but portrait and with the report's own margins.
    const PdfReader reader(pdf);
    QVERIFY2(reader.info().contains("595 x 842 pts (A4)"), qPrintable(reader.info()));
    const QRectF chemical = reader.find("Chemical name:").box;
    QVERIFY2(chemical.left() >= Margin && chemical.left() < Margin + 1.5, qPrintable(QString::number(chemical.left())));
    const QRectF mark = reader.find("[!] Data has been altered").box;
    QVERIFY2(qAbs(mark.right() - (595 - Margin)) < 1.0, qPrintable(QString::number(mark.right())));
    // The footer stands below the window, which ends 54 points above the paper's edge.
    const QRectF footer = reader.find("[Printed on").box;
    QVERIFY(footer.top() > 842 - Margin && footer.bottom() < 842);
}

void TestReport::pdfCannotBegin()
{
    ReportData data = filledReportData();
    Report report(dir.filePath("missing/report.pdf"), &data);
    QTest::ignoreMessage(QtCriticalMsg, "Failed to print report");
    QVERIFY(!report.render());
}

void TestReport::pageStructure_data()
{
    QTest::addColumn<QStringList>("comments");     // one per signature
    QTest::addColumn<int>("pages");

    QTest::newRow("no signatures") << QStringList() << 1;
    QTest::newRow("one signature") << QStringList{ "Checked." } << 2;
    QTest::newRow("two short signatures share a page") << QStringList{ QString(), "Checked." } << 2;
    QTest::newRow("many long comments") << QStringList(QVector<QString>(14, QString("Reviewed; all clear. ").repeated(20)).toList()) << 0;
}

void TestReport::pageStructure()
{
    QFETCH(QStringList, comments);
    QFETCH(int, pages);

    ReportData data = filledReportData();
    data.documentId = 17;
    for (int i = 0; i < comments.size(); ++i)
        data.signatures << signature(101 + i, comments.at(i));
    const QString pdf = dir.filePath("structure.pdf");
    QVERIFY(renderReportPdf(data, pdf));
    const QStringList text = PdfReader(pdf).pages();
    if (pages > 0)
        QCOMPARE(text.size(), pages);
    else
        QVERIFY(text.size() > 2);

    if (comments.isEmpty()) {
        QVERIFY(!text.at(0).contains("Page"));
        QVERIFY(!text.at(0).contains("[End of report]"));
        return;
    }
    int entries = 0;
    for (int page = 1; page <= text.size(); ++page) {
        const QString& content = text.at(page - 1);
        QVERIFY2(lastLine(content).endsWith(QString("Page %1").arg(page)), qPrintable(lastLine(content)));
        if (page == 1) {
            QVERIFY(!content.contains("Signatures:"));
            continue;
        }
        // Each signature page: header rule, the grey summary, then the signatures.
        const QStringList lines = content.split('\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.at(0).trimmed().startsWith("Acquired on: "), qPrintable(lines.at(0)));
        QVERIFY(lines.at(1).trimmed().startsWith("Chemical name: Vanillin. Batch number: B7"));
        QCOMPARE(lines.at(2).simplified(), QString("Instrument name/serial: Lab 3 #1234"));
        QCOMPARE(lines.at(3).trimmed(), QString("Signatures:"));
        entries += content.simplified().count("Digitally signed by Ann Lee");
        const bool last = page == text.size();
        QCOMPARE(content.contains("[Continued on next page]"), !last);
        QCOMPARE(content.count("[End of report]"), last ? 1 : 0);
        const QString ending = lines.at(lines.size() - 2).trimmed();   // the footer comes last
        QCOMPARE(ending, QString(last ? "[End of report]" : "[Continued on next page]"));
    }
    QCOMPARE(entries, comments.size());
    QVERIFY(text.last().contains(QString("Signature ID: %1").arg(100 + comments.size())));
}

// A later signature goes to a new page exactly when its estimate (comment
// length / 80 rounded up, plus 5 lines, plus 2 to spare) is more than the
// room left. Positions come from the PDF; the line spacing from two lines of
// an entry.
void TestReport::signaturePagesFollowTheEstimate()
{
    ReportData data = filledReportData();
    const int lengths[] = { 0, 81, 400, 160, 700, 0, 240, 81, 560, 30, 1000, 81, 320, 0, 480, 81, 800 };
    int id = 200;
    for (int length : lengths)
        data.signatures << signature(++id, QString("word ").repeated(length / 5 + 1).left(length));
    const QString pdf = dir.filePath("estimate.pdf");
    QVERIFY(renderReportPdf(data, pdf));
    const PdfReader reader(pdf);
    QVERIFY(reader.pageCount() > 3);

    const PdfReader::Word date = reader.find("Date:", 2);
    const PdfReader::Word reason = reader.find("Signing reason:", 2);
    const double spacing = reason.box.bottom() - date.box.bottom();
    QVERIFY(spacing > 10 && spacing < 16);
    const double windowBottom = 792 - Margin;
    int moved = 0;
    for (int i = 1; i < data.signatures.size(); ++i) {
        const PdfReader::Word previous = reader.find(QString("Signature ID: %1").arg(201 + i - 1));
        const PdfReader::Word current = reader.find(QString("Signature ID: %1").arg(201 + i));
        QVERIFY(previous.page > 0 && current.page >= previous.page);
        // The cursor rests on the empty line below the previous entry; a box
        // bottom lies a few points below its baseline.
        const double cursor = previous.box.bottom() + spacing;
        const double room = windowBottom - cursor;
        const double estimate = spacing * ((lengths[i] + 79) / 80 + 5 + 2);
        const QString where = QString("signature %1: room %2, estimate %3").arg(i + 1).arg(room).arg(estimate);
        if (current.page == previous.page) {
            QVERIFY2(estimate <= room + 3, qPrintable(where));
        } else {
            ++moved;
            QVERIFY2(estimate > room - 3, qPrintable(where));
            QCOMPARE(reader.find("[Continued on next page]", previous.page).page, previous.page);
        }
    }
    QCOMPARE(moved, reader.pageCount() - 2);
}

void TestReport::footer_data()
{
    QTest::addColumn<bool>("withPrintedBy");
    QTest::addColumn<QString>("printedBy");
    QTest::addColumn<bool>("withPrintedTime");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("expected");     // %1 is the printed time

    QTest::newRow("by, time and id") << true << "Bo Berg" << true << 17 << "[Printed by Bo Berg, on %1] [ID = 17]";
    QTest::newRow("by and id") << true << "Bo Berg" << false << 17 << "[Printed by Bo Berg] [ID = 17]";
    QTest::newRow("time, name empty, no id") << true << "" << true << 0 << "[Printed on %1]";
    QTest::newRow("by off, time and id") << false << "Bo Berg" << true << 17 << "[Printed on %1] [ID = 17]";
    QTest::newRow("id alone") << false << "Bo Berg" << false << 17 << "[ID = 17]";
    QTest::newRow("nothing") << true << "" << false << 0 << "";
}

void TestReport::footer()
{
    QFETCH(bool, withPrintedBy);
    QFETCH(QString, printedBy);
    QFETCH(bool, withPrintedTime);
    QFETCH(int, id);
    QFETCH(QString, expected);

    ReportData data = filledReportData();
    data.withPrintedBy = withPrintedBy;
    data.printedBy = printedBy;
    data.withPrintedTime = withPrintedTime;
    data.documentId = id;
    data.reportTime = QDateTime(QDate(2026, 12, 10), QTime(16, 45, 12));
    const QString pdf = dir.filePath("footer.pdf");
    QVERIFY(renderReportPdf(data, pdf));
    const QString page = PdfReader(pdf).pages().value(0);
    const QString time = Settings::formatDateTime(data.reportTime, QLocale::ShortFormat, QLocale::LongFormat);
    const QString footer = expected.contains("%1") ? expected.arg(time) : expected;
    if (footer.isEmpty()) {
        QVERIFY(!page.contains("Printed") && !page.contains("[ID ="));
        QVERIFY(lastLine(page).startsWith("Clear point:"));
    } else {
        QCOMPARE(lastLine(page), footer.simplified());
    }
    QVERIFY(!page.contains("Page"));
}

void TestReport::header_data()
{
    QTest::addColumn<bool>("withCompany");
    QTest::addColumn<QString>("company");
    QTest::addColumn<bool>("withCountry");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QByteArray>("logo");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<double>("textLeft");      // device units from the window's left

    const QByteArray logo = logoPng(240, 96);   // drawn 240 units wide
    QTest::newRow("company and country")
        << true << "Acme Labs" << true << "Norway" << QByteArray() << "Acme Labs - Norway" << 0.0;
    QTest::newRow("company alone, country off")
        << true << "Acme Labs" << false << "Norway" << QByteArray() << "Acme Labs" << 0.0;
    QTest::newRow("country alone, company empty")
        << true << "" << true << "Norway" << QByteArray() << "Norway" << 0.0;
    QTest::newRow("logo moves the text") << true << "Acme Labs" << false << "" << logo << "Acme Labs" << 270.0;
    QTest::newRow("undecodable logo takes no room")
        << true << "Acme Labs" << false << "" << QByteArray("not an image") << "Acme Labs" << 0.0;
    QTest::newRow("nothing") << false << "Acme Labs" << false << "Norway" << QByteArray() << "" << 0.0;
}

void TestReport::header()
{
    QFETCH(bool, withCompany);
    QFETCH(QString, company);
    QFETCH(bool, withCountry);
    QFETCH(QString, country);
    QFETCH(QByteArray, logo);
    QFETCH(QString, expected);
    QFETCH(double, textLeft);

    ReportData data = filledReportData();
    data.withCompany = withCompany;
    data.companyName = company;
    data.withCountry = withCountry;
    data.companyCountry = country;
    data.withLogo = true;
    data.companyLogo = logo;
    data.signatures << signature(5, QString());
    if (!logo.isEmpty() && QImage::fromData(logo).isNull())
        QTest::ignoreMessage(QtWarningMsg, "Report: the company logo does not decode - left out");
    const QString pdf = dir.filePath("header.pdf");
    QVERIFY(renderReportPdf(data, pdf));
    const PdfReader reader(pdf);
    const QStringList pages = reader.pages();
    QCOMPARE(pages.size(), 2);
    for (int page = 1; page <= 2; ++page) {
        const QString first = pages.at(page - 1).split('\n', Qt::SkipEmptyParts).value(0).simplified();
        if (expected.isEmpty()) {
            QVERIFY2(first.startsWith(page == 1 ? "MELTING POINT REPORT" : "Acquired on"), qPrintable(first));
            continue;
        }
        QCOMPARE(first, expected);
        const QRectF box = reader.find(expected, page).box;
        QVERIFY2(qAbs(box.left() - (Margin + textLeft * PointsPerUnit)) < 1.5,
                 qPrintable(QString::number(box.left())));
        // The baseline lies on the window's top edge, in the top margin.
        QVERIFY(box.bottom() > Margin - 3 && box.bottom() < Margin + 6);
    }
    QCOMPARE(reader.images().size(), logo.startsWith("\x89PNG") ? 2 : 0);
}

void TestReport::dataAlteredMarks()
{
    ReportData data = filledReportData();
    data.dataAltered = true;
    data.signatures << signature(5, QString());
    for (int id = 6; id <= 8; ++id)
        data.signatures << signature(id, QString("Within tolerance. ").repeated(70));
    const QString pdf = dir.filePath("altered.pdf");
    QVERIFY(renderReportPdf(data, pdf));
    const PdfReader reader(pdf);
    const QStringList pages = reader.pages();
    QVERIFY(pages.size() >= 3);
    for (int page = 1; page <= pages.size(); ++page) {
        QVERIFY(pages.at(page - 1).split('\n').value(0).trimmed().endsWith("[!] Data has been altered"));
        QCOMPARE(pages.at(page - 1).contains("WARNING: Data has been altered."), page == 1);
    }
    // The warning stands under the subtitle, its icon to the left.
    const QRectF subtitle = reader.find("[Via VKD Kalvetor]").box;
    const QRectF warning = reader.find("WARNING: Data has been altered.").box;
    QVERIFY(warning.top() >= subtitle.top() && warning.top() < subtitle.bottom() + 15);
    QVERIFY(qAbs(warning.left() - (Margin + 60 * PointsPerUnit)) < 1.5);
    const QList<PdfReader::Image> images = reader.images();
    QCOMPARE(images.size(), 1);
    QCOMPARE(images.at(0).page, 1);
    QCOMPARE(images.at(0).pixels.height() * 300 / images.at(0).yPpi, 48);
}

// Sample fields of 5,000 characters take the pages that ordinary ones take:
// every block that shows them is bounded. The summary of each signature page
// still shows the batch number after the chemical name, and the serial
// number after the instrument's name.
void TestReport::longSampleFields_data()
{
    QTest::addColumn<QString>("field");

    QTest::newRow("words") << wordsOf("Hydroxymethylphenyl", 5000);
    QTest::newRow("one unbroken word") << QString("Dimethylaminobenzaldehyde").repeated(200);
    QTest::newRow("CJK") << QString::fromUtf8("融点測定試料の再結晶化 ").repeated(420).left(5000);
}

void TestReport::longSampleFields()
{
    QFETCH(QString, field);
    QCOMPARE(field.size(), 5000);

    ReportData ordinary = filledReportData();
    for (int id = 1; id <= 3; ++id)
        ordinary.signatures << signature(id, "Checked.");
    ReportData data = ordinary;
    data.chemical = data.batch = data.notes = data.acquiredBy = data.systemName = field;
    const QString pdf = dir.filePath("long.pdf");
    QVERIFY(renderReportPdf(ordinary, pdf));
    const int pages = PdfReader(pdf).pageCount();
    QVERIFY(pages > 1);
    QVERIFY(renderReportPdf(data, pdf));
    const PdfReader reader(pdf);
    QCOMPARE(reader.pageCount(), pages);
    const QStringList text = reader.pages();
    for (int page = 2; page <= pages; ++page) {
        const QString content = text.at(page - 1).simplified();
        QVERIFY2(content.contains("Batch number:") && content.contains("#1234"), qPrintable(content.left(2000)));
    }
    QCOMPARE(text.join('\n').count("Digitally signed by Ann Lee"), 3);
}

// Hostile but realistic records: every word stays on the paper and in the
// window (the header and footer in the margins above and below it), no two
// words overprint each other, the integrity mark shows on every page, every
// comment line is there in order, and a result that is not a number prints
// "N/A".
void TestReport::hostileData_data()
{
    QTest::addColumn<Fill>("fill");
    QTest::addColumn<QSizeF>("paper");        // points; empty: the report's own Letter PDF
    QTest::addColumn<QString>("warning");     // logged while rendering
    QTest::addColumn<QStringList>("page1");   // shown as written, spaces made single
    // The notes and the first comment are stacked lines of CJK text, spaced
    // for the font that draws them.
    QTest::addColumn<bool>("cjkLines");

    QTest::newRow("300-character names") << Fill([](ReportData& data) {
        const QString spaced = wordsOf("Hydroxymethylphenyl", 300);
        const QString unbroken = QString("Dimethylaminobenzaldehyde").repeated(12);
        data.documentId = 4711;
        data.chemical = spaced;
        data.batch = unbroken;
        data.systemName = spaced;
        data.calibrationId = 12;
        data.acquiredBy = unbroken;
        data.printedBy = spaced;
        data.notes = spaced;
        data.withCompany = data.withCountry = true;
        data.companyName = spaced;
        data.companyCountry = "Norway";
        data.dataAltered = true;
        data.signatures << signature(1, spaced, unbroken, spaced) << signature(2, unbroken, spaced, unbroken);
    }) << QSizeF() << QString() << QStringList() << false;
    QTest::newRow("right-to-left and CJK text") << Fill([](ReportData& data) {
        const QString hebrew = QString::fromUtf8("בדיקת נקודת התכה של דגימה ");
        const QString arabic = QString::fromUtf8("اختبار نقطة الانصهار للعينة ");
        const QString cjk = QString::fromUtf8("融点測定試料の再結晶化");
        data.chemical = hebrew.repeated(5);
        data.batch = cjk.repeated(3);
        data.systemName = arabic.repeated(3);
        data.acquiredBy = hebrew.repeated(2);
        data.notes = arabic.repeated(5);
        data.withCompany = true;
        data.companyName = cjk + ' ' + hebrew.repeated(2);
        data.dataAltered = true;
        // CJK takes about 50 characters a line, far fewer than the estimate's 80.
        for (int id = 1; id <= 6; ++id)
            data.signatures << signature(id, hebrew.repeated(2), arabic.repeated(2), cjk.repeated(40))
                            << signature(id + 10, arabic, hebrew, hebrew.repeated(30));
    }) << QSizeF() << QString() << QStringList() << false;
    // CJK text in every place that stacks lines of a record's text; drawn by
    // a fallback font, which with the install script's fonts is taller than
    // the body font.
    QTest::newRow("CJK text in every place") << Fill([](ReportData& data) {
        const QString cjk = QString::fromUtf8("融点測定試料の再結晶化 ");
        data.documentId = 88;
        data.chemical = cjk.repeated(8);
        data.batch = cjk.repeated(4);
        data.systemName = cjk.repeated(6);
        data.calibrationId = 5;
        data.acquiredBy = cjk.repeated(5);
        data.notes = cjk.repeated(12);
        data.printedBy = cjk.repeated(60);   // more than the bottom margin holds
        data.withCompany = data.withCountry = true;
        data.companyName = cjk.repeated(60);   // more than the top margin holds
        data.companyCountry = cjk;
        data.signatures << signature(1, cjk.repeated(6), cjk.repeated(6), cjk.repeated(20))
                        << signature(2, "Ann Lee", cjk, QString("Checked.\n") + cjk.repeated(3));
    }) << QSizeF() << QString() << QStringList() << true;
    QTest::newRow("5,000-character sample fields") << Fill([](ReportData& data) {
        data.documentId = 4711;
        data.chemical = data.notes = data.systemName = wordsOf("Hydroxymethylphenyl", 5000);
        data.batch = data.acquiredBy = QString("Dimethylaminobenzaldehyde").repeated(200);
        data.calibrationId = 12;
        data.dataAltered = true;
        for (int id = 1; id <= 3; ++id)
            data.signatures << signature(id, "Checked.");
    }) << QSizeF() << QString() << QStringList{ "Batch number:" } << false;
    QTest::newRow("markup and placeholders in names") << Fill([](ReportData& data) {
        data.chemical = "<b>Vanillin</b> & <i>co</i>";
        data.batch = "&amp; &lt;tr&gt;";
        data.systemName = "Oven %1 %2";
        data.withCompany = true;
        data.companyName = "<h1>Acme %1</h1>";
        data.signatures << signature(1, "<script>alert(1)</script>", "%1 %2",
                                     "<table><tr><td>x</td></tr></table>");
    }) << QSizeF() << QString()
       << QStringList{ "<b>Vanillin</b> & <i>co</i>", "&amp; &lt;tr&gt;", "Oven %1 %2 #1234", "<h1>Acme %1</h1>" } << false;
    QTest::newRow("many signatures") << Fill([](ReportData& data) {
        const QString lengths[] = { QString(), "Checked.", wordsOf("Reviewed", 81),
                                    wordsOf("Within tolerance;", 400), wordsOf("Agreed", 160),
                                    wordsOf("Repeat", 700) };
        data.dataAltered = true;
        for (int id = 1; id <= 14; ++id)
            data.signatures << signature(id, QString("Signer %1").arg(id), "Approved", lengths[id % 6]);
    }) << QSizeF() << QString() << QStringList() << false;
    QTest::newRow("multi-line comments") << Fill([](ReportData& data) {
        QStringList many;
        for (int line = 1; line <= 70; ++line)
            many << QString("Line %1 of the long comment.").arg(line);
        data.signatures << signature(1, "Ann Lee", "Reviewed", "first line\nsecond line")
                        << signature(2, "Bo Berg", "Approved", "one\r\ntwo\rthree\n\nfive")
                        << signature(3, "Cy Dahl", "Approved", many.join('\n'))
                        << signature(4, "Di Ek", "Approved", "\nafter an empty first line")
                        << signature(5, "Ed Fo", "Approved", wordsOf("Wrapped and", 200) + "\nthen a new line");
    }) << QSizeF() << QString() << QStringList() << false;
    QTest::newRow("long reasons and signer names") << Fill([](ReportData& data) {
        const QString reason = wordsOf("The measurement was repeated and agrees with the reference standard;", 260);
        data.signatures << signature(1, wordsOf("Maximiliana-Theodora", 150), reason, "Fine.")
                        << signature(2, QString("Bartholomew").repeated(10), reason, wordsOf("See above.", 300));
    }) << QSizeF() << QString() << QStringList() << false;
    QTest::newRow("company name with a logo and the integrity mark") << Fill([](ReportData& data) {
        data.withCompany = data.withCountry = data.withLogo = true;
        data.companyName = "Vaskerund Analytical and Pharmaceutical Laboratories ASA";   // 56
        data.companyCountry = "Norway";
        data.companyLogo = logoPng(240, 96);
        data.dataAltered = true;
        data.signatures << signature(1, "Ann Lee", "Approved", "Checked.");
    }) << QSizeF() << QString()
       << QStringList{ "Vaskerund Analytical and Pharmaceutical Laboratories ASA - Norway" } << false;
    QTest::newRow("missing and NaN results") << Fill([](ReportData& data) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        const float results[9] = { nan, -inf, inf, -200.0f, -250.0f, 100.0f, nan, 101.0f, nan };
        std::copy(results, results + 9, data.results);
        data.withCameraImages = true;
        addDrawnImages(data);
    }) << QSizeF() << QString()
       << QStringList{ "Onset point: N/A N/A N/A N/A", "Single point: N/A N/A 101.0 C 101.0 C",
                       "Clear point: N/A 100.0 C N/A 100.0 C", "Left Onset: N/A", "Right Single: 101.0 C" } << false;
    QTest::newRow("nearly full page 1 with images") << Fill([](ReportData& data) {
        const QString spaced = wordsOf("Hydroxymethylphenyl", 300);
        data.documentId = 4711;
        data.chemical = data.batch = data.systemName = data.acquiredBy = data.notes = spaced;
        data.calibrationId = 12;
        data.withCompany = data.withCountry = data.withLogo = true;
        data.companyName = "Vaskerund Analytical and Pharmaceutical Laboratories ASA";
        data.companyCountry = "Norway";
        data.companyLogo = logoPng(240, 96);
        data.dataAltered = true;
        data.withMeltPlots = data.withCameraImages = true;
        addDrawnImages(data);
    }) << QSizeF() << QString() << QStringList{ "Right Clear: 122.0 C" } << false;
    // On short paper the image rows find no room; they are named as left out.
    QTest::newRow("no room for images") << Fill([](ReportData& data) {
        data.withMeltPlots = data.withCameraImages = true;
        addDrawnImages(data);
    }) << QSizeF(612, 372)
       << "Report: page 1 has no room left for the melt plots and the camera images - left out"
       << QStringList{ "Clear point:" } << false;
}

void TestReport::hostileData()
{
    QFETCH(Fill, fill);
    QFETCH(QSizeF, paper);
    QFETCH(QString, warning);
    QFETCH(QStringList, page1);
    QFETCH(bool, cjkLines);

    ReportData data = filledReportData();
    fill(data);
    const QList<ReportSignature> signatures = data.signatures;
    const QString pdf = dir.filePath("hostile.pdf");
    QFile::remove(pdf);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    if (paper.isEmpty()) {
        QVERIFY(renderReportPdf(data, pdf));
    } else {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(300);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(paper, QPageSize::Point));
        Report report(QString(), &data, &printer);
        QVERIFY(report.render());
    }

    const PdfReader reader(pdf);
    const QStringList pages = reader.pages();
    // Page 1 is one page; the signatures follow it.
    QVERIFY(!pages.isEmpty());
    QCOMPARE(pages.size() == 1, signatures.isEmpty());
    for (int page = 2; page <= pages.size(); ++page)
        QVERIFY2(!pages.at(page - 1).contains("MELTING POINT REPORT")
                     && pages.at(page - 1).contains("Signatures:"),
                 qPrintable(QString::number(page)));

    const QString first = pages.first().simplified();
    for (const QString& phrase : page1)
        QVERIFY2(first.contains(phrase), qPrintable(phrase));

    // Every word on the paper and in the window; the header's lines stand
    // above the window (their last baseline on its top edge), the footer's
    // below it.
    const QSizeF size = paperSize(reader);
    QVERIFY(!size.isEmpty());
    const QRectF window(Margin, Margin, size.width() - 2 * Margin, size.height() - 2 * Margin);
    const QList<PdfReader::Word> words = reader.words();
    QVERIFY(!words.isEmpty());
    QStringList outside;
    for (const PdfReader::Word& word : words) {
        const QRectF& box = word.box;
        const bool onPaper = box.left() >= 0 && box.top() >= 0 && box.right() <= size.width()
                             && box.bottom() <= size.height();
        const bool across = box.left() >= window.left() - 0.5 && box.right() <= window.right() + 0.5;
        const bool down = (box.top() >= window.top() - 0.5 && box.bottom() <= window.bottom() + 0.5)
                          || box.bottom() <= window.top() + 3 || box.top() >= window.bottom() - 0.5;
        if (!onPaper || !across || !down)
            outside << describe(word);
    }
    QVERIFY2(outside.isEmpty(), qPrintable(outside.mid(0, 10).join('\n')));

    // No two words overprint each other. Boxes span the font's ascent and
    // descent: lines touch, and the title's descent reaches under a point
    // into the subtitle's ascent, where no glyph is.
    QStringList overlapping;
    for (int i = 0; i < words.size(); ++i) {
        for (int k = i + 1; k < words.size() && words.at(k).page == words.at(i).page; ++k) {
            const QRectF common = words.at(i).box.intersected(words.at(k).box);
            if (common.width() > 0.5 && common.height() > 1.0)
                overlapping << describe(words.at(i)) + " / " + describe(words.at(k));
        }
    }
    QVERIFY2(overlapping.isEmpty(), qPrintable(overlapping.mid(0, 10).join('\n')));

    // The integrity mark on every page, whole, at the right.
    if (data.dataAltered) {
        for (int page = 1; page <= pages.size(); ++page) {
            const PdfReader::Word mark = reader.find("[!] Data has been altered", page);
            QVERIFY2(mark.page == page, qPrintable(QString::number(page)));
            QVERIFY(qAbs(mark.box.right() - window.right()) < 1.0);
        }
    }

    // No number that is not one.
    for (const QString& page : pages)
        QVERIFY2(!page.contains(QRegularExpression("\\b(nan|inf)\\b", QRegularExpression::CaseInsensitiveOption)),
                 qPrintable(page));

    // The signature entries, page by page from "Signatures:" to the line that
    // ends the page, read line by line without spaces: every line of every
    // entry in order, each line of a comment starting a line of its own.
    QString entries;
    for (int page = 2; page <= pages.size(); ++page) {
        const double from = reader.find("Signatures:", page).box.bottom();
        double to = reader.find("[Continued on next page]", page).box.top();
        if (to <= 0)
            to = reader.find("[End of report]", page).box.top();
        QVERIFY(from > 0 && to > from);
        QList<PdfReader::Word> region;
        for (const PdfReader::Word& word : words) {
            if (word.page == page && word.box.top() >= from - 0.5 && word.box.bottom() <= to + 0.5)
                region << word;
        }
        std::stable_sort(region.begin(), region.end(), [](const PdfReader::Word& a, const PdfReader::Word& b) {
            return a.box.bottom() < b.box.bottom() - 1
                   || (qAbs(a.box.bottom() - b.box.bottom()) <= 1 && a.box.left() < b.box.left());
        });
        for (int i = 0; i < region.size(); ++i) {
            if (i > 0 && region.at(i).box.bottom() > region.at(i - 1).box.bottom() + 1)
                entries += '\n';
            entries += region.at(i).text;
        }
        entries += '\n';
    }
    int at = 0;
    // Finds the text from where the last one ended, its spaces and the line
    // ends in between left out; with startsLine it must begin a line.
    const auto expect = [&entries, &at](const QString& text, bool startsLine = false) {
        QString bare = text;
        bare.remove(QRegularExpression("\\s"));
        for (int start = at; start < entries.size(); ++start) {
            if (startsLine && start > 0 && entries.at(start - 1) != '\n')
                continue;
            int i = start;
            int k = 0;
            while (k < bare.size() && i < entries.size()) {
                if (entries.at(i) == '\n') {
                    ++i;
                    continue;
                }
                if (entries.at(i) != bare.at(k))
                    break;
                ++i;
                ++k;
            }
            if (k == bare.size()) {
                at = i;
                return true;
            }
        }
        return false;
    };
    for (int i = 0; i < signatures.size(); ++i) {
        const ReportSignature& entry = signatures.at(i);
        const QString where = QString("signature %1").arg(i + 1);
        QVERIFY2(expect(QString("%1.").arg(i + 1), true), qPrintable(where));
        if (readsBack(entry.signerName))
            QVERIFY2(expect("Digitally signed by " + entry.signerName), qPrintable(where));
        if (readsBack(entry.signingReason))
            QVERIFY2(expect("Signing reason: " + entry.signingReason, true), qPrintable(where));
        if (!entry.comments.isEmpty() && readsBack(entry.comments)) {
            const QStringList lines = entry.comments.split(QRegularExpression("\\r\\n|\\r|\\n"));
            QVERIFY2(expect("Comments: " + lines.first(), true), qPrintable(where));
            for (const QString& line : lines.mid(1))
                QVERIFY2(line.isEmpty() || expect(line, true), qPrintable(where + ": " + line));
        }
        QVERIFY2(expect(QString("Signature ID: %1").arg(entry.signatureId), true), qPrintable(where));
    }

    if (!cjkLines)
        return;
    // A line of CJK text reaches as far as its fallback font does: where
    // that font is taller than a body line, stacked lines are spaced for it.
    QFont body = QGuiApplication::font();
    body.setPointSize(10);
    const double tall = fallbackHeight(data.notes, body);
    if (tall - 0.5 <= lineSpacing(body))
        QSKIP("No fallback font taller than the body font draws CJK text on this machine "
              "(fonts-droid-fallback is missing or hidden): line heights are not checked");
    const QRectF notes = reader.find("Notes:", 1).box;
    const QRectF comments = reader.find("Comments:", 2).box;
    const struct
    {
        int page;
        QRectF box;
        double end;
    } blocks[] = { { 1, notes, reader.find("Measuring Configuration:", 1).box.top() },
                   { 2, comments, reader.find("Signature ID: 1", 2).box.top() } };
    for (const auto& block : blocks) {
        QVERIFY(!block.box.isNull() && block.end > block.box.top());
        // Every CJK word of a line ends on the same bottom: its baseline
        // plus the fallback font's descent.
        QList<double> bottoms;
        for (const PdfReader::Word& word : words) {
            if (word.page == block.page && word.box.left() >= block.box.left() - 0.5
                && word.box.top() >= block.box.top() - 1 && word.box.bottom() <= block.end
                && word.text.contains(QRegularExpression("[\\x{3000}-\\x{9fff}]")))
                bottoms << word.box.bottom();
        }
        std::sort(bottoms.begin(), bottoms.end());
        bottoms.erase(std::unique(bottoms.begin(), bottoms.end(), [](double a, double b) { return b - a < 1; }),
                      bottoms.end());
        QVERIFY2(bottoms.size() >= 3, qPrintable(QString::number(bottoms.size())));
        for (int i = 1; i < bottoms.size(); ++i) {
            QVERIFY2(bottoms.at(i) - bottoms.at(i - 1) >= tall - 0.5,
                     qPrintable(QString("page %1: %2 after %3, font %4 high").arg(block.page)
                                    .arg(bottoms.at(i)).arg(bottoms.at(i - 1)).arg(tall)));
        }
    }
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
