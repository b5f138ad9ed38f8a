#ifndef REPORT_H
#define REPORT_H

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>

class QLocale;
class QPageLayout;
class QPagedPaintDevice;
struct ReportData;
struct ReportSignature;

// The report of one measurement: painted as a PDF file or on a printer, or
// written as plain text. It reads a filled report data record and nothing else.
//
// Painting works in device units (1/300 inch) inside the page margins: the
// origin is the top left of the printable area, and x and y are the cursor of
// every drawing step. Page 1 holds the sample, the measuring configuration,
// the instrument, the results and the images; each signature page repeats the
// header and a short summary before its signatures.
class Report : public QPainter
{
    Q_DECLARE_TR_FUNCTIONS(Report)

public:
    // With no device the report writes a PDF file of that name; otherwise it
    // paints on the caller's printer, which the caller keeps owning.
    Report(const QString& fileName, ReportData* data, QPagedPaintDevice* device = nullptr);
    ~Report();

    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Paints the whole report; false when painting cannot begin.
    bool render();
    // Writes the text form into the file named at construction, whole or not
    // at all; false (and logged) when the file cannot be written.
    bool writeTextReport(const QString& title);

private:
    // Style: point sizes, and the size of one image in device units.
    static constexpr int TitleSize = 14;
    static constexpr int BodySize = 10;
    static constexpr int FooterSize = 8;
    static constexpr int SummarySize = 8;
    static constexpr int ImageWidth = 480;
    static constexpr int ImageHeight = 360;
    // Fixed lengths: margins in points, the rest in device units or characters.
    static constexpr double MarginPoints = 54.0;
    static constexpr int LogoHeight = 96;
    static constexpr int WarningIconHeight = 48;
    static constexpr int NotesLimit = 145;
    static constexpr int Dpi = 300;
    // Gap below each image row; the smallest size a fitted text shrinks to
    // (below it the text wraps), and the most lines a page 1 value wraps to.
    static constexpr int RowGap = 25;
    static constexpr double ReadableFontSize = 7.0;
    static constexpr int MaxValueLines = 4;
    // Room kept between the header text and the integrity mark.
    static constexpr int HeaderGap = 30;

    // A text fitted into a width: its font and its lines.
    struct FittedText
    {
        QFont font;
        QStringList lines;
    };

    // Primitives (report.cpp).
    // How far the fonts that draw a text reach above and below its baseline,
    // fallback fonts included, beyond the font asked for.
    struct LineExcess
    {
        qreal ascent = 0.0;
        qreal descent = 0.0;
    };
    LineExcess lineExcess(const QString& text, const QFont& font) const;
    // The distance from the cursor's baseline down to that of a line of text
    // in font: one line spacing, more when the text or the line above it is
    // drawn by fonts that reach further.
    qreal lineStep(const QString& text, const QFont& font) const;
    // The distance between the baselines of two lines of text in font, one
    // above the other.
    qreal stackedStep(const QString& upper, const QString& lower, const QFont& font) const;
    // Moves the cursor down to the baseline of a line of text in font.
    void lineDown(const QString& text, const QFont& font);
    void drawTextLine(const QString& text, Qt::Alignment alignment, int weight, qreal pointSize,
                      bool advance, qreal columnWidth = 0);
    void drawEmptyLine();
    void drawTextAt(const QString& text, qreal atX, int weight = QFont::Normal);
    qreal textWidth(const QString& text, qreal pointSize, const QFont& font) const;
    qreal fitFontSize(const QString& text, qreal startSize, qreal maxWidth) const;
    // One line shrunk as far as the readable size; below it, lines at that
    // size, at most as many as maxLines allows for its font, the last one
    // elided when text is left over.
    FittedText fitText(const QString& text, qreal startSize, qreal maxWidth,
                       const std::function<int(const QFont&)>& maxLines) const;
    // Draws a fitted value from (atX, y) down; y ends on its last baseline.
    void drawFittedValue(const QString& text, qreal atX, qreal maxWidth, qreal startSize = BodySize);
    // The values elided to share room between them, a shorter one leaving
    // what it does not need to the others.
    static QStringList sharedRoom(const QStringList& values, const QFontMetricsF& metrics, qreal room);
    int drawWrappedColumn(const QString& text, qreal atX, qreal columnWidth, int weight,
                          int pointSize);
    // The text broken into lines no wider than width, after whole words where
    // it can; every line after the first starts with the prefix. With most
    // lines, the last one holds the rest of the text, however wide.
    // A run isolated for its direction (isolated()) and cut by the wrap is
    // isolated again on the next line.
    QStringList wrapLines(const QString& text, const QString& prefix, const QFontMetricsF& metrics,
                          qreal width, int most = std::numeric_limits<int>::max()) const;
    int pieceLength(const QString& text, int keep, const QFontMetricsF& metrics, qreal width) const;
    void drawRule();

    // Pages (report.cpp).
    void drawPageHeader();
    void drawPageFooter(bool withPageNumber);
    void drawMainPage();
    void drawSignaturePages();
    // The lines of one signature entry, drawn from the entry's text column.
    QStringList signatureLines(const ReportSignature& signature, const QFontMetricsF& metrics,
                               qreal width) const;
    void openSignaturePage();
    void drawSignatureSummary();
    // A line of the summary that compose() makes of the values, elided so
    // that it wraps into a few lines.
    QString summaryLine(const QStringList& values,
                        const std::function<QString(const QStringList&)>& compose) const;

    // Sections of page 1 (reportsections.cpp).
    void drawSampleSection();
    void drawSampleBlock(qreal half);
    void drawConfigurationBlock(qreal half);
    void drawInstrumentBlock(qreal half);
    // Ends a two-column block whose right column left y where it is; the left
    // one ended on leftEnd, reaching leftExcess below its font's descent.
    void endBlock(qreal leftEnd, qreal leftExcess);
    void drawMeasurementTable();
    // name says which image it is when its bytes do not decode.
    void drawImage(const QByteArray& bytes, const QString& name, Qt::Alignment alignment,
                   qreal scale = 1.0);
    void drawImageRows();
    qreal imageRowsHeight(qreal scale) const;

    // Shared by the pages and the text form.
    // How a line of labels holds the record's values: as they are (the text
    // form), or each as a run of its own (the pages, see isolated()).
    enum class Values { AsTheyAre, Isolated };
    // A value as a run of its own inside a line of labels: isolated in its
    // own direction, so that a right-to-left value reads correctly in its
    // place and moves no label and no other value. Such a line takes its
    // direction from its first letter outside the runs, a label's, and is
    // left to right where it holds values only.
    static QString isolated(const QString& value);
    static QString valueText(const QString& value, Values values);
    QFont lineFont(qreal pointSize, int weight) const;
    qreal windowWidth() const;
    qreal windowHeight() const;
    // The page margin in device units (the same on all four sides).
    static qreal marginUnits();
    QString temperatureText(float value) const;
    // Mean of the results above no result; "N/A" when there is none.
    QString averageText(const float* values) const;
    QString acquiredText() const;
    // A calibration date's day number in the short date format.
    static QString dayText(int dayNumber);
    // "Company - Country" as the report's header shows it; empty when neither applies.
    QString companyText(Values values) const;
    // The footer's "[Printed by ... on ...] [ID = ...]"; byPattern holds %1
    // for the printed-by name.
    QString printedText(const QString& byPattern, Values values) const;
    QString instrumentText() const;

    QString fileName;
    QPagedPaintDevice* device;
    QPageLayout* pageLayout;
    ReportData* data;
    qreal x = 0.0;
    qreal y = 0.0;
    // How far the text on the cursor's baseline reaches below its font's descent.
    qreal belowExcess = 0.0;
    int pageCount = 0;
    bool ownsDevice = false;
    const QLocale* locale;
    QString notAvailable;
    // The company logo, decoded once per rendering; null when there is none.
    QImage logo;
};

#endif // REPORT_H
