// The report's frame: its paper and margins on its own PDF and on a printer,
// the page structure with signature pages, the page header and the footer,
// and the values among the labels of those lines in any script.
// PDFs are read back with poppler's tools; positions are in points from the
// page's top left, and one device unit is 72/300 of a point.
#include "pdfreader.h"
#include "report.h"
#include "reportsampledata.h"
#include "reporttestsupport.h"
#include "settingstestsupport.h"

#include <QPrinter>
#include <QRegularExpression>
#include <QtTest>

namespace {

constexpr double PointsPerUnit = 72.0 / 300.0;

// The right-to-left script a letter is written in, as a reading order
// names a run of it; empty for any other character.
QString scriptOf(QChar c)
{
    const ushort u = c.unicode();
    if ((u >= 0x0590 && u <= 0x05ff) || (u >= 0xfb1d && u <= 0xfb4f))
        return "<Hebrew>";
    if ((u >= 0x0600 && u <= 0x06ff) || (u >= 0xfb50 && u <= 0xfdff) || (u >= 0xfe70 && u <= 0xfeff))
        return "<Arabic>";
    return QString();
}

// The letters of a value that a reading order gives back for it.
QString rightToLeftLetters(const QString& value)
{
    QString letters;
    for (const QChar c : value.normalized(QString::NormalizationForm_KC)) {
        if (!scriptOf(c).isEmpty())
            letters += c;
    }
    return letters;
}

// The words whose middle lies in a region of a page, read as a person reads
// a line of left-to-right labels: lines from the top, each from the left.
// A run of right-to-left letters, within a line or across lines, stands as
// its script ("<Arabic>"); a space stands where the words leave room and
// between lines. Each run's letters are read right to left on each of its
// lines.
struct ReadingOrder
{
    QString sequence;
    QStringList runs;
    int lines = 0;
    int mostLinesOfARun = 0;
};

ReadingOrder readingOrder(const PdfReader& reader, int page, const QRectF& region)
{
    QList<PdfReader::Word> inside;
    for (const PdfReader::Word& word : reader.words()) {
        if (word.page == page && region.contains(word.box.center()))
            inside << word;
    }
    std::sort(inside.begin(), inside.end(), [](const PdfReader::Word& a, const PdfReader::Word& b) {
        return a.box.center().y() < b.box.center().y();
    });
    // Fonts of other scripts have boxes of other heights: a line is the
    // words whose middles lie within 3 points of its first one's.
    QList<QList<PdfReader::Word>> lines;
    for (const PdfReader::Word& word : inside) {
        if (lines.isEmpty() || word.box.center().y() - lines.last().first().box.center().y() > 3)
            lines << QList<PdfReader::Word>();
        lines.last() << word;
    }

    ReadingOrder order;
    order.lines = lines.size();
    QString script;            // of the run being read
    QString glyphs;            // its letters in the word being read
    QStringList pieces;        // its words on this line, from the left
    int runLines = 0;
    const auto endPiece = [&] {
        if (!glyphs.isEmpty())
            pieces << glyphs;
        glyphs.clear();
    };
    // The run's letters on this line, right to left.
    const auto endLine = [&] {
        endPiece();
        if (pieces.isEmpty())
            return;
        std::reverse(pieces.begin(), pieces.end());
        order.runs.last() += pieces.join(QString());
        pieces.clear();
        order.mostLinesOfARun = std::max(order.mostLinesOfARun, ++runLines);
    };
    for (QList<PdfReader::Word>& line : lines) {
        std::sort(line.begin(), line.end(), [](const PdfReader::Word& a, const PdfReader::Word& b) {
            return a.box.left() < b.box.left();
        });
        // A space stands where the words leave one, and between lines.
        bool spaced = true;
        for (int i = 0; i < line.size(); ++i) {
            const PdfReader::Word& word = line.at(i);
            spaced = spaced || word.box.left() - line.at(i - 1).box.right() > 0.8;
            for (const QChar c : word.text) {
                const QString letterScript = scriptOf(c);
                const bool space = spaced && !order.sequence.isEmpty();
                spaced = false;
                if (letterScript == script && !script.isEmpty()) {
                    glyphs += c;
                    continue;
                }
                if (!script.isEmpty()) {
                    endLine();
                    script.clear();
                }
                if (space)
                    order.sequence += ' ';
                if (letterScript.isEmpty()) {
                    order.sequence += c;
                    continue;
                }
                script = letterScript;
                order.sequence += script;
                order.runs << QString();
                runLines = 0;
                glyphs += c;
            }
            endPiece();
        }
        endLine();
    }
    return order;
}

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

} // namespace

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
    void valuesKeepTheirPlace_data();
    void valuesKeepTheirPlace();

private:
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
};

void TestReport::initTestCase()
{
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

// Each value of a line of labels is a run of its own: a right-to-left one
// reads correctly in its place, and no label or other value moves, whether
// the line wraps or not. Read back from the boxes of the words as a person
// reads the labels, left to right: each label is followed by its own value,
// the serial number by nothing, and the value's letters read right to left.
void TestReport::valuesKeepTheirPlace_data()
{
    QTest::addColumn<QString>("chemical");
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<QString>("acquiredBy");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("printedBy");
    QTest::addColumn<bool>("wrapped");

    const QString arabic = QString::fromUtf8("اختبار نقطة الانصهار للعينة ");
    const QString hebrew = QString::fromUtf8("בדיקת נקודת התכה של דגימה ");
    QTest::newRow("wrapped: Arabic chemical, Hebrew batch")
        << arabic.repeated(7) << hebrew.repeated(4) << arabic.repeated(6) << hebrew.repeated(6)
        << arabic.repeated(6) << hebrew.repeated(3) << hebrew.repeated(6) << true;
    QTest::newRow("one line: Hebrew chemical, Arabic batch")
        << hebrew.left(10) << arabic.left(11) << arabic.left(11) << hebrew.left(10)
        << hebrew.left(15) << arabic.left(11) << arabic.left(20) << false;
    // Direction marks of their own neither end a value's run early nor keep
    // it open past its end.
    const QChar isolateStart(0x2067);
    const QChar isolateEnd(0x2069);
    const QChar override(0x202e);
    QTest::newRow("values with direction marks")
        << isolateStart + arabic.left(11) << hebrew.left(5) + isolateEnd + hebrew.mid(5, 5)
        << override + arabic.left(11) << isolateStart + hebrew.left(10)
        << isolateStart + hebrew.left(15) << isolateEnd + arabic.left(11) << override + arabic.left(20)
        << false;
}

void TestReport::valuesKeepTheirPlace()
{
    QFETCH(QString, chemical);
    QFETCH(QString, batch);
    QFETCH(QString, instrument);
    QFETCH(QString, acquiredBy);
    QFETCH(QString, company);
    QFETCH(QString, country);
    QFETCH(QString, printedBy);
    QFETCH(bool, wrapped);

    ReportData data = filledReportData();
    data.chemical = chemical;
    data.batch = batch;
    data.systemName = instrument;
    data.serialNumber = 4711;
    data.calibrationId = 12;
    data.acquiredBy = acquiredBy;
    data.withCompany = data.withCountry = true;
    data.companyName = company;
    data.companyCountry = country;
    data.withPrintedBy = data.withPrintedTime = true;
    data.printedBy = printedBy;
    data.reportTime = QDateTime(QDate(2026, 12, 10), QTime(16, 45, 12));
    data.documentId = 17;
    data.signatures << signature(5, "Checked.");
    const QString pdf = dir.filePath("directions.pdf");
    QVERIFY(renderReportPdf(data, pdf));
    const PdfReader reader(pdf);
    QCOMPARE(reader.pageCount(), 2);

    // The marks that make the runs are not text a reader finds.
    const QRegularExpression isolates("[\\x{2066}-\\x{2069}]");
    QVERIFY(!reader.pages().join('\n').contains(isolates));
    for (const PdfReader::Word& word : reader.words())
        QVERIFY2(!word.text.contains(isolates), qPrintable(word.text));

    const auto shown = [](const QString& value) {
        for (const QChar c : value) {
            if (!scriptOf(c).isEmpty())
                return scriptOf(c);
        }
        return QString();
    };
    const auto top = [&reader](const QString& phrase, int page) {
        const QRectF box = reader.find(phrase, page).box;
        return box.isNull() ? -1.0 : box.top() - 0.5;
    };
    const double paperBottom = 792;
    const double pageNumber = reader.find("Page 2", 2).box.left();
    const double half = Margin + 1050 * PointsPerUnit;
    const double acquiredTop = top("Acquired on:", 2);
    const double chemicalTop = top("Chemical name:", 2);
    const double instrumentTop = top("Instrument name/serial:", 2);
    const double signaturesTop = top("Signatures:", 2);
    const double nameTop = top("Name/Serial #:", 1);
    const double calibrationTop = top("Calibration ID:", 1);
    QVERIFY(acquiredTop > 0 && chemicalTop > acquiredTop && instrumentTop > chemicalTop
            && signaturesTop > instrumentTop && pageNumber > 0 && calibrationTop > nameTop && nameTop > 0);
    const QString acquiredTime = Settings::formatDateTime(data.acquisitionTime, QLocale::LongFormat,
                                                          QLocale::LongFormat);
    const QString printedTime = Settings::formatDateTime(data.reportTime, QLocale::ShortFormat,
                                                         QLocale::LongFormat);
    const struct
    {
        const char* name;
        int page;
        QRectF region;
        QString sequence;
        QStringList values;
    } lines[] = {
        { "acquired", 2, QRectF(QPointF(0, acquiredTop), QPointF(612, chemicalTop)),
          QString("Acquired on: %1. Acquired by: %2").arg(acquiredTime, shown(acquiredBy)), { acquiredBy } },
        { "sample", 2, QRectF(QPointF(0, chemicalTop), QPointF(612, instrumentTop)),
          QString("Chemical name: %1. Batch number: %2").arg(shown(chemical), shown(batch)), { chemical, batch } },
        { "instrument", 2, QRectF(QPointF(0, instrumentTop), QPointF(612, signaturesTop)),
          QString("Instrument name/serial: %1 #4711").arg(shown(instrument)), { instrument } },
        { "header", 2, QRectF(0, 0, 612, Margin), QString("%1 - %2").arg(shown(company), shown(country)),
          { company, country } },
        { "footer", 2, QRectF(QPointF(0, paperBottom - Margin), QPointF(pageNumber, paperBottom)),
          QString("[Printed by %1, on %2] [ID = 17]").arg(shown(printedBy), printedTime), { printedBy } },
        { "page 1 instrument", 1, QRectF(QPointF(0, nameTop), QPointF(half, calibrationTop)),
          QString("Name/Serial #: %1 #4711").arg(shown(instrument)), { instrument } },
    };
    for (const auto& line : lines) {
        const ReadingOrder order = readingOrder(reader, line.page, line.region);
        QCOMPARE(order.sequence, line.sequence.simplified());
        QCOMPARE(order.runs.size(), line.values.size());
        for (int i = 0; i < line.values.size(); ++i)
            QCOMPARE(order.runs.at(i), rightToLeftLetters(line.values.at(i)));
        // Wrapped, a value goes on at the start of the next line.
        if (wrapped)
            QVERIFY2(order.mostLinesOfARun >= 2, line.name);
        else
            QVERIFY2(order.lines == 1, line.name);
    }
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
