#ifndef REPORT_H
#define REPORT_H

#include <QCoreApplication>
#include <QLocale>
#include <QPainter>
#include <QString>

class QPageLayout;
class QPagedPaintDevice;
struct ReportData;

// The report of one measurement: painted as a PDF file or on a printer, or
// written as plain text. It reads a filled report data record and nothing else.
class Report : public QPainter
{
    Q_DECLARE_TR_FUNCTIONS(Report)

public:
    // With no device the report writes a PDF file of that name; otherwise it
    // paints on the caller's printer.
    Report(const QString& fileName, ReportData* data, QPagedPaintDevice* device = nullptr);
    ~Report();

    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Paints the whole report; false when painting cannot begin.
    bool render();
    // Writes the text form into the file named at construction; false when
    // the file cannot be opened.
    bool writeTextReport(const QString& title);

private:
    static constexpr int TitleSize = 14;
    static constexpr int BodySize = 10;
    static constexpr double MarginPoints = 54.0;
    static constexpr int Dpi = 300;

    void drawTextLine(const QString& text, Qt::Alignment alignment, int weight, int pointSize,
                      bool advance, int columnWidth = 0);
    void drawEmptyLine();
    void drawMainPage();
    void drawIdentification();
    void drawMeasurementTable();
    QFont bodyFont() const;
    QString temperatureText(float value) const;
    // Mean of the results above no result; "N/A" when there is none.
    QString averageText(const float* values) const;
    QString instrumentText() const;

    QString fileName;
    QPagedPaintDevice* device;
    QPageLayout* pageLayout;
    ReportData* data;
    double x = 0.0;
    double y = 0.0;
    int pageCount = 0;
    bool ownsDevice = false;
    QLocale locale;
    QString notAvailable;
};

#endif // REPORT_H
