// The sections of page 1: sample, configuration and instrument, the
// measurement table with its average column, and the image rows; also the
// texts too long for their place, and image rows too tall for the page.
// Positions are in points from the page's top left (72/300 of a point per
// device unit); Letter paper's window ends at 738 points.
#include "pdfreader.h"
#include "report.h"
#include "reportsampledata.h"
#include "settingstestsupport.h"

#include <QtTest>

namespace {

constexpr double PointsPerUnit = 72.0 / 300.0;
constexpr double WindowBottom = 792 - 54;

// The drawn size of an image in device units.
QSizeF drawnSize(const PdfReader::Image& image)
{
    return QSizeF(image.pixels.width() * 300.0 / image.xPpi, image.pixels.height() * 300.0 / image.yPpi);
}

// The words of one page that lie right of a left edge and whose middles lie
// between two heights, line by line, joined by spaces.
QString wordsIn(const QList<PdfReader::Word>& words, int page, double left, double top, double bottom)
{
    QList<PdfReader::Word> inside;
    for (const PdfReader::Word& word : words) {
        const double middle = word.box.center().y();
        if (word.page == page && word.box.left() >= left && middle >= top && middle <= bottom)
            inside << word;
    }
    std::stable_sort(inside.begin(), inside.end(), [](const PdfReader::Word& a, const PdfReader::Word& b) {
        return a.box.bottom() < b.box.bottom() - 1
               || (qAbs(a.box.bottom() - b.box.bottom()) <= 1 && a.box.left() < b.box.left());
    });
    QStringList texts;
    for (const PdfReader::Word& word : inside)
        texts << word.text;
    return texts.join(' ');
}

} // namespace

class TestReportSections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void measurementTable_data();
    void measurementTable();
    void sampleSection();
    void notesAreCut_data();
    void notesAreCut();
    void removedResultsPrintNA();
    void cameraRowsFollowTheTable();
    void longUnbrokenTexts();
    void imageRowsShrinkToThePage();
    void undecodableImagesAreNamed();

private:
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
};

void TestReportSections::initTestCase()
{
    QVERIFY(dir.isValid());
    redirectUserStore(dir);
    settings = std::make_unique<Settings>();
}

void TestReportSections::measurementTable_data()
{
    QTest::addColumn<bool>("withAverage");
    QTest::addColumn<QVector<float>>("results");   // per capillary onset, single, clear
    QTest::addColumn<QStringList>("rows");

    const QVector<float> mixed{ 80.0f, 100.0f, -200.0f, 81.25f, -200.0f, -200.0f, 82.0f, 102.0f, -250.0f };
    QTest::newRow("average") << true << mixed
                             << QStringList{ "Onset point: 80.0 C 81.3 C 82.0 C 81.1 C",
                                             "Single point: 100.0 C N/A 102.0 C 101.0 C",
                                             "Clear point: N/A N/A N/A N/A" };
    QTest::newRow("no average") << false << mixed
                                << QStringList{ "Onset point: 80.0 C 81.3 C 82.0 C",
                                                "Single point: 100.0 C N/A 102.0 C",
                                                "Clear point: N/A N/A N/A" };
}

void TestReportSections::measurementTable()
{
    QFETCH(bool, withAverage);
    QFETCH(QVector<float>, results);
    QFETCH(QStringList, rows);

    ReportData data = filledReportData();
    data.withAverage = withAverage;
    std::copy(results.begin(), results.end(), data.results);
    const QString pdf = dir.filePath("table.pdf");
    QVERIFY(renderReportPdf(data, pdf));
    const QStringList lines = PdfReader(pdf).pages().value(0).split('\n');
    QStringList simplified;
    for (const QString& line : lines)
        simplified << line.simplified();
    const int titles = simplified.indexOf(QRegularExpression("^Measurements: LEFT CENTER RIGHT.*"));
    QVERIFY(titles > 0);
    QCOMPARE(simplified.at(titles).endsWith("AVERAGE"), withAverage);
    for (const QString& row : rows)
        QVERIFY2(simplified.contains(row), qPrintable(row));
}

void TestReportSections::sampleSection()
{
    ReportData data = filledReportData();
    data.systemName.clear();
    data.calibrationId = 0;
    data.acquiredBy = "Ada Lind";
    data.notes = "Dried.";
    const QString pdf = dir.filePath("sample.pdf");
    QVERIFY(renderReportPdf(data, pdf));
    const PdfReader reader(pdf);
    const QString page = reader.pages().value(0);
    const QString flat = page.simplified();
    // No id: the chemical name opens the section, level with "Acquired on".
    QVERIFY(!flat.contains("Measurement ID"));
    QVERIFY(!flat.contains("Calibration ID"));
    const QRectF chemical = reader.find("Chemical name: Vanillin").box;
    const QRectF acquired = reader.find("Acquired on:").box;
    QVERIFY(qAbs(chemical.bottom() - acquired.bottom()) < 0.5);
    QVERIFY(acquired.left() >= 54 + 1050 * PointsPerUnit - 0.5);
    QVERIFY(reader.find("Batch number: B7").box.bottom() > chemical.bottom());
    QVERIFY(flat.contains("Acquired by: Ada Lind"));
    // A one-line note is followed by an empty line before the configuration.
    const QRectF notes = reader.find("Notes: Dried.").box;
    const QRectF configuration = reader.find("Measuring Configuration:").box;
    const double spacing = reader.find("Batch number:").box.bottom() - chemical.bottom();
    QVERIFY2(qAbs(configuration.bottom() - notes.bottom() - 2 * spacing) < 0.5,
             qPrintable(QString::number(configuration.bottom() - notes.bottom())));
    QVERIFY(flat.contains("Start temperature: 40.0 C"));
    QVERIFY(flat.contains("Heating rate: 1.0 C/min"));
    QVERIFY(flat.contains("Single point threshold: 50%"));
    // An empty device name leaves "#" and the serial number.
    QVERIFY(reader.find("Name/Serial #: #1234").page == 1);

    data.documentId = 17;
    data.calibrationId = 9;
    data.systemName = "Lab 3";
    data.notes.clear();
    QVERIFY(renderReportPdf(data, pdf));
    const QString again = PdfReader(pdf).pages().value(0).simplified();
    QVERIFY(again.contains("Measurement ID: 17 Acquired on:"));
    QVERIFY(again.contains("Notes: N/A"));
    QVERIFY(again.contains("Name/Serial #: Lab 3 #1234"));
    QVERIFY(again.contains("Calibration ID: 9"));
}

void TestReportSections::notesAreCut_data()
{
    QTest::addColumn<QString>("notes");
    QTest::addColumn<int>("kept");      // UTF-16 units before the "..."

    const QString words = QString("abcdefghi ").repeated(14);   // 140 characters
    QTest::newRow("146 letters") << words + "123456" << 145;
    // The letter at 144 and its mark at 145: the cut moves back before both.
    QTest::newRow("combining mark at the cut") << words + "1234" + QString::fromUtf8("e\u0301xyz") << 144;
    QTest::newRow("two marks across the cut") << words + "123" + QString::fromUtf8("a\u0308\u0301xyz") << 143;
    // A character outside the basic plane in units 144 and 145.
    QTest::newRow("surrogate pair at the cut")
        << words + "1234" + QString::fromUcs4(U"\U0001D400") + "xyz" << 144;
}

void TestReportSections::notesAreCut()
{
    QFETCH(QString, notes);
    QFETCH(int, kept);

    ReportData data = filledReportData();
    data.notes = notes;
    const QString pdf = dir.filePath("notes.pdf");
    QVERIFY(renderReportPdf(data, pdf));
    QCOMPARE(data.notes, notes.left(kept) + "...");
    // Across its lines the right column holds the cut note, down to the
    // configuration block: no stray mark or half a character after it.
    const PdfReader reader(pdf);
    const QRectF notesLabel = reader.find("Notes:").box;
    const double below = reader.find("Measuring Configuration:").box.top();
    QCOMPARE(wordsIn(reader.words(), 1, notesLabel.left(), notesLabel.top() - 1, below),
             "Notes: " + notes.left(kept).simplified() + "...");
}

void TestReportSections::removedResultsPrintNA()
{
    ReportData data = filledReportData();
    data.withCameraImages = true;
    addDrawnImages(data);
    data.results[ReportData::resultIndex(0, ReportData::Onset)] = 39.0f;   // below start
    data.results[ReportData::resultIndex(1, ReportData::Onset)] = 81.0f;
    QCOMPARE(data.validateMeasurements(), QStringList{ "left Onset 39 C" });
    const QString pdf = dir.filePath("removed.pdf");
    QVERIFY(renderReportPdf(data, pdf));
    const PdfReader reader(pdf);
    const QString flat = reader.pages().value(0).simplified();
    QVERIFY(flat.contains("Onset point: N/A 81.0 C 82.0 C 81.5 C"));
    QVERIFY(reader.find("Left Onset: N/A").page == 1);
    QVERIFY(reader.find("Center Onset: 81.0 C").page == 1);
    // Its frame gives way to the no-image picture (480 x 360 pixels), as the
    // centre single's does, which had no result from the start.
    const QList<PdfReader::Image> images = reader.images();
    QCOMPARE(images.size(), 9);
    for (int i = 0; i < 9; ++i)
        QCOMPARE(images.at(i).pixels, i == 0 || i == 4 ? QSize(480, 360) : QSize(640, 480));
}

void TestReportSections::cameraRowsFollowTheTable()
{
    ReportData data = filledReportData();
    data.withMeltPlots = false;
    data.withCameraImages = true;
    addDrawnImages(data);
    const QString pdf = dir.filePath("camera.pdf");
    QVERIFY(renderReportPdf(data, pdf));
    const PdfReader reader(pdf);
    QCOMPARE(reader.pageCount(), 1);
    // Table row, its empty line, the image row, the caption line.
    const QRectF clear = reader.find("Clear point:").box;
    const QRectF onset = reader.find("Onset point:").box;
    const QRectF single = reader.find("Single point:").box;
    const double spacing = single.bottom() - onset.bottom();
    const QRectF caption = reader.find("Left Onset:").box;
    QVERIFY2(qAbs(caption.bottom() - clear.bottom() - (2 * spacing + 360 * PointsPerUnit)) < 0.5,
             qPrintable(QString::number(caption.bottom() - clear.bottom())));
    // Nothing shrinks: every frame keeps 480 x 360 units.
    const QList<PdfReader::Image> images = reader.images();
    QCOMPARE(images.size(), 9);
    for (const PdfReader::Image& image : images) {
        QVERIFY(qAbs(drawnSize(image).width() - 480) < 2);
        QVERIFY(qAbs(drawnSize(image).height() - 360) < 2);
    }
    const QRectF nextCaption = reader.find("Left Single:").box;
    QVERIFY(qAbs(nextCaption.bottom() - caption.bottom() - (385 * PointsPerUnit + spacing)) < 0.5);
}

void TestReportSections::longUnbrokenTexts()
{
    const QString word = QString("Dimethylaminobenzaldehyde").repeated(12);   // 300 characters
    QCOMPARE(word.size(), 300);
    ReportData data = filledReportData();
    data.chemical = word;
    data.notes = word;
    data.signatures << ReportSignature{ 1, "Ann Lee", QDateTime(QDate(2026, 1, 2), QTime(3, 4)), "Approved", word, "" };
    const QString pdf = dir.filePath("unbroken.pdf");
    QVERIFY(renderReportPdf(data, pdf));

    const PdfReader reader(pdf);
    QCOMPARE(reader.pageCount(), 2);
    // The chemical name shrinks (and is elided) to end left of the page's middle.
    const PdfReader::Word label = reader.find("Chemical name:");
    const QList<PdfReader::Word> words = reader.words();
    bool found = false;
    for (const PdfReader::Word& w : words) {
        if (w.page == 1 && w.text.startsWith("Dimethylamino") && qAbs(w.box.bottom() - label.box.bottom()) < 3) {
            found = true;
            QVERIFY2(w.box.right() < 306, qPrintable(QString::number(w.box.right())));
        }
    }
    QVERIFY(found);
    // The note (cut to 145 characters) and the comment (whole) are broken
    // inside the word; every character is on the page.
    const QRectF notesLabel = reader.find("Notes:").box;
    const QString notes = wordsIn(words, 1, notesLabel.left(), notesLabel.top() - 1,
                                  reader.find("Measuring Configuration:").box.top());
    QCOMPARE(notes.split(' ').mid(1).join(QString()), word.left(145) + "...");
    const QRectF comments = reader.find("Comments:", 2).box;
    const QString comment = wordsIn(words, 2, comments.left(), comments.top() - 1,
                                    reader.find("Signature ID: 1", 2).box.top());
    QCOMPARE(comment.split(' ').mid(1).join(QString()), word);
    // The signature page's summary wraps the name instead of running off the page.
    const QRectF summary = reader.find("Chemical name:", 2).box;
    QString sample = wordsIn(words, 2, 0, summary.top() - 1, reader.find("Instrument name/serial:", 2).box.top());
    QVERIFY2(sample.remove(' ') == "Chemicalname:" + word + ".Batchnumber:B7", qPrintable(sample));
    for (const PdfReader::Word& w : words)
        QVERIFY(w.box.right() <= 612 - 54 + 0.5);
}

void TestReportSections::imageRowsShrinkToThePage()
{
    ReportData data = filledReportData();
    data.documentId = 4711;
    data.acquiredBy = "Ada Lind";
    data.calibrationId = 3;
    data.notes = QString("Long notes fill four lines of the right column. ").repeated(3);
    data.companyName = "Acme";
    data.withCompany = true;
    data.withLogo = true;
    data.companyLogo = logoPng(96, 96);
    data.dataAltered = true;
    data.withMeltPlots = true;
    data.withCameraImages = true;
    addDrawnImages(data);
    const QString pdf = dir.filePath("shrunk.pdf");
    QVERIFY(renderReportPdf(data, pdf));
    const PdfReader reader(pdf);
    QCOMPARE(reader.pageCount(), 1);
    const QRectF last = reader.find("Right Clear:").box;
    QVERIFY2(last.bottom() < WindowBottom, qPrintable(QString::number(last.bottom())));
    // All rows by one factor; left at the margin, right ending at the other.
    const QList<PdfReader::Image> images = reader.images();
    QCOMPARE(images.size(), 14);   // logo, warning icon, 3 plots, 9 frames
    const QSizeF plot = drawnSize(images.at(2));
    QVERIFY(plot.width() < 479);
    for (int i = 2; i < 14; ++i)
        QVERIFY(qAbs(drawnSize(images.at(i)).width() - plot.width()) < 2);
    const QRectF leftCaption = reader.find("Left Clear:").box;
    const QRectF rightCaption = last;
    const double column = plot.width() * PointsPerUnit;
    QVERIFY(qAbs((leftCaption.left() + leftCaption.right()) / 2 - (54 + column / 2)) < 25);
    QVERIFY(qAbs((rightCaption.left() + rightCaption.right()) / 2 - (612 - 54 - column / 2)) < 25);
}

// A broken logo, melt plot or camera frame is named in the log; a plot or a
// frame gives way to the no-image picture (480 x 360 pixels), the logo to
// nothing. The others are drawn as they are (640 x 480 pixels). Broken:
// cut short, not an image at all, and a damaged chunk.
void TestReportSections::undecodableImagesAreNamed()
{
    ReportData data = filledReportData();
    data.withLogo = true;
    data.companyLogo = "not an image";
    data.withMeltPlots = true;
    data.withCameraImages = true;
    addDrawnImages(data);
    data.plotImages[1] = data.plotImages[1].left(200);     // cut off after its header
    data.resultImages[ReportData::resultIndex(2, ReportData::Single)] = QByteArray(5000, '\x7f');
    data.resultImages[ReportData::resultIndex(0, ReportData::Clear)] = logoPng(64, 64).replace(20, 8, "garbage!");
    QTest::ignoreMessage(QtWarningMsg, "Report: the company logo does not decode - left out");
    QTest::ignoreMessage(QtWarningMsg, "Report: the center melt plot does not decode - left out");
    QTest::ignoreMessage(QtWarningMsg, "Report: the right single camera image does not decode - left out");
    QTest::ignoreMessage(QtWarningMsg, "Report: the left clear camera image does not decode - left out");
    const QString pdf = dir.filePath("undecodable.pdf");
    QVERIFY(renderReportPdf(data, pdf));

    const QList<PdfReader::Image> images = PdfReader(pdf).images();
    QCOMPARE(images.size(), 12);   // 3 plots, 9 frames: no logo
    // In drawing order; the centre single has no result, and so no frame.
    const QSet<int> noImage{ 1, 3 + 3 + 1, 3 + 3 + 2, 3 + 6 };
    for (int i = 0; i < images.size(); ++i) {
        QCOMPARE(images.at(i).pixels, noImage.contains(i) ? QSize(480, 360) : QSize(640, 480));
        QCOMPARE(images.at(i).page, 1);
    }
}

QTEST_MAIN(TestReportSections)
#include "tst_reportsections.moc"
