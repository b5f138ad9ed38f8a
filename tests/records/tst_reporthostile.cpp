// Hostile records and sample fields of 5,000 characters, which must still
// keep every word on the paper and take no more pages than ordinary ones.
// PDFs are read back with poppler's tools; positions are in points from the
// page's top left.
#include "pdfreader.h"
#include "report.h"
#include "reportsampledata.h"
#include "reporttestsupport.h"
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

class TestReportHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void longSampleFields_data();
    void longSampleFields();
    void hostileData_data();
    void hostileData();

private:
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
};

void TestReportHostile::initTestCase()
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

// Sample fields of 5,000 characters take the pages that ordinary ones take:
// every block that shows them is bounded. The summary of each signature page
// still shows the batch number after the chemical name, and the serial
// number after the instrument's name.
void TestReportHostile::longSampleFields_data()
{
    QTest::addColumn<QString>("field");

    QTest::newRow("words") << wordsOf("Hydroxymethylphenyl", 5000);
    QTest::newRow("one unbroken word") << QString("Dimethylaminobenzaldehyde").repeated(200);
    QTest::newRow("CJK") << QString::fromUtf8("融点測定試料の再結晶化 ").repeated(420).left(5000);
}

void TestReportHostile::longSampleFields()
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
void TestReportHostile::hostileData_data()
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

void TestReportHostile::hostileData()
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

QTEST_MAIN(TestReportHostile)
#include "tst_reporthostile.moc"
