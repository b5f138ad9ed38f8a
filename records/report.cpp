#include "report.h"

#include "reportdata.h"
#include "settings.h"

#include <QDebug>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextStream>

namespace {

const QString Indent = QStringLiteral("    ");

} // namespace

Report::Report(const QString& fileName, ReportData* data, QPagedPaintDevice* device)
    : fileName(fileName),
      device(device),
      pageLayout(new QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                 QMarginsF(MarginPoints, MarginPoints, MarginPoints, MarginPoints),
                                 QPageLayout::Point, QMarginsF(0, 0, 0, 0))),
      data(data),
      locale(QLocale::system()),
      notAvailable(tr("N/A", "Short for Not Available"))
{
    if (!this->device) {
        auto* writer = new QPdfWriter(fileName);
        writer->setResolution(Dpi);
        writer->setTitle(tr("Kalvetor Report"));
        writer->setCreator(QCoreApplication::applicationName());
        this->device = writer;
        ownsDevice = true;
    } else if (auto* printer = dynamic_cast<QPrinter*>(this->device)) {
        // The printer's paper, always portrait with the report's own margins.
        pageLayout->setPageSize(printer->pageLayout().pageSize(), QMarginsF(0, 0, 0, 0));
    }
    this->device->setPageLayout(*pageLayout);
}

Report::~Report()
{
    if (isActive())
        end();
    delete pageLayout;
    if (ownsDevice)
        delete device;
}

bool Report::render()
{
    x = 0.0;
    y = 0.0;
    pageCount = 0;
    if (!begin(device)) {
        qCritical() << "Failed to print report";
        return false;
    }
    setPen(QPen(Qt::black));
    setFont(bodyFont());
    drawMainPage();
    return end();
}

void Report::drawMainPage()
{
    drawTextLine(tr("MELTING POINT REPORT"), Qt::AlignHCenter, QFont::Bold, TitleSize, true);
    drawTextLine(QStringLiteral("[%1]").arg(tr("Via VKD Kalvetor")), Qt::AlignHCenter, QFont::Normal,
                 BodySize, true);
    drawEmptyLine();
    drawIdentification();
    drawEmptyLine();
    drawMeasurementTable();
    ++pageCount;
}

void Report::drawIdentification()
{
    if (data->documentId >= 1) {
        drawTextLine(tr("Measurement ID: %1").arg(data->documentId), Qt::AlignLeft, QFont::Normal,
                     BodySize, true);
    }
    const QString chemical = data->chemical.isEmpty() ? notAvailable : data->chemical;
    const QString batch = data->batch.isEmpty() ? notAvailable : data->batch;
    drawTextLine(tr("Chemical name:") + QStringLiteral("   ") + chemical, Qt::AlignLeft, QFont::Normal,
                 BodySize, true);
    drawTextLine(tr("Batch number:") + QStringLiteral("    ") + batch, Qt::AlignLeft, QFont::Normal,
                 BodySize, true);
    const QString acquired = data->acquisitionTime.isNull()
                                 ? notAvailable
                                 : Settings::formatDateTime(data->acquisitionTime, QLocale::LongFormat,
                                                            QLocale::LongFormat);
    drawTextLine(tr("Acquired on: %1").arg(acquired), Qt::AlignLeft, QFont::Normal, BodySize, true);
    drawEmptyLine();
    drawTextLine(tr("Instrument:"), Qt::AlignLeft, QFont::Bold, BodySize, true);
    drawTextLine(Indent + tr("Name/Serial #") + QStringLiteral(":\t") + instrumentText(), Qt::AlignLeft,
                 QFont::Normal, BodySize, true);
}

QString Report::instrumentText() const
{
    return QStringLiteral("%1%2#%3")
        .arg(data->systemName, data->systemName.isEmpty() ? QString() : QStringLiteral(" "))
        .arg(data->serialNumber);
}

void Report::drawMeasurementTable()
{
    const QFont body = bodyFont();
    const double indent = QFontMetricsF(body, device).horizontalAdvance(Indent);
    const int col = device->width() / 5;

    drawTextLine(tr("Measurements:"), Qt::AlignLeft, QFont::Bold, BodySize, true);
    setFont(body);
    const QString titles[4] = { tr("LEFT"), tr("CENTER"), tr("RIGHT"), tr("AVERAGE") };
    const int columns = data->withAverage ? 4 : 3;
    for (int c = 0; c < columns; ++c)
        drawText(QPointF(int((c + 1) * col + indent), y), titles[c]);
    drawEmptyLine();

    const QString labels[3] = { tr("Onset point:"), tr("Single point:"), tr("Clear point:") };
    for (int kind = ReportData::Onset; kind <= ReportData::Clear; ++kind) {
        setFont(body);
        drawText(QPointF(indent, y), labels[kind]);
        float row[3];
        for (int capillary = 0; capillary < 3; ++capillary) {
            row[capillary] = data->results[ReportData::resultIndex(capillary, ReportData::ResultKind(kind))];
            drawText(QPointF(int((capillary + 1) * col + indent), y), temperatureText(row[capillary]));
        }
        if (data->withAverage)
            drawText(QPointF(int(4 * col + indent), y), averageText(row));
        drawEmptyLine();
    }
}

QFont Report::bodyFont() const
{
    QFont body = font();
    body.setPointSize(BodySize);
    body.setWeight(QFont::Normal);
    return body;
}

QString Report::temperatureText(float value) const
{
    if (value <= ReportData::NoResult)
        return notAvailable;
    return QStringLiteral("%1 C").arg(locale.toString(double(value), 'f', 1));
}

QString Report::averageText(const float* values) const
{
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (values[i] > ReportData::NoResult) {
            sum += double(values[i]);
            ++count;
        }
    }
    return count == 0 ? notAvailable : QStringLiteral("%1 C").arg(locale.toString(sum / count, 'f', 1));
}

void Report::drawTextLine(const QString& text, Qt::Alignment alignment, int weight, int pointSize,
                          bool advance, int columnWidth)
{
    QFont lineFont = font();
    lineFont.setPointSize(pointSize < 1 ? BodySize : pointSize);
    lineFont.setWeight(weight);
    setFont(lineFont);
    const QFontMetricsF metrics(lineFont, device);
    const double spacing = metrics.lineSpacing();
    const double width = metrics.horizontalAdvance(text);
    const double windowWidth = device->width();
    y += spacing;
    if (alignment & Qt::AlignHCenter) {
        x = (windowWidth - width) / 2;
    } else if (alignment & Qt::AlignRight) {
        x = (columnWidth == 0 || width >= columnWidth) ? windowWidth - width
                                                        : windowWidth - columnWidth / 2 - width / 2;
    } else {
        x = (columnWidth == 0 || width >= columnWidth) ? 0.0 : columnWidth / 2 - width / 2;
    }
    drawText(QPointF(x, y), text);
    if (!advance)
        y -= spacing;
}

void Report::drawEmptyLine()
{
    drawTextLine(QString(), Qt::AlignLeft, QFont::Normal, BodySize, true);
}

bool Report::writeTextReport(const QString& title)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    const QString acquired = data->acquisitionTime.isNull()
                                 ? notAvailable
                                 : Settings::formatDateTime(data->acquisitionTime, QLocale::LongFormat,
                                                            QLocale::LongFormat);
    out << title << '\n';
    out << tr("[Via VKD Kalvetor]") << '\n' << '\n';
    if (data->dataAltered)
        out << tr("WARNING: Data has been altered.") << '\n';
    if (data->documentId > 0)
        out << tr("Measurement ID: ") << data->documentId << '\n';
    out << tr("Acquired on: ") << acquired << '\n';
    if (!data->acquiredBy.isEmpty())
        out << tr("Acquired by: ") << data->acquiredBy << '\n';
    out << tr("Chemical name: ") << (data->chemical.isEmpty() ? notAvailable : data->chemical) << '\n';
    out << tr("Batch number: ") << (data->batch.isEmpty() ? notAvailable : data->batch) << '\n';
    out << tr("Notes: ") << (data->notes.isEmpty() ? notAvailable : data->notes) << '\n' << '\n';
    out << tr("Instrument name: ") << (data->systemName.isEmpty() ? notAvailable : data->systemName) << '\n';
    out << tr("Instrument serial number: ") << data->serialNumber << '\n' << '\n';

    const char* const kinds[3][4] = {
        { QT_TR_NOOP("Onset point (left): "), QT_TR_NOOP("Onset point (center): "),
          QT_TR_NOOP("Onset point (right): "), QT_TR_NOOP("Onset point (average): ") },
        { QT_TR_NOOP("Single point (left): "), QT_TR_NOOP("Single point (center): "),
          QT_TR_NOOP("Single point (right): "), QT_TR_NOOP("Single point (average): ") },
        { QT_TR_NOOP("Clear point (left): "), QT_TR_NOOP("Clear point (center): "),
          QT_TR_NOOP("Clear point (right): "), QT_TR_NOOP("Clear point (average): ") }
    };
    for (int kind = ReportData::Onset; kind <= ReportData::Clear; ++kind) {
        float row[3];
        for (int capillary = 0; capillary < 3; ++capillary) {
            row[capillary] = data->results[ReportData::resultIndex(capillary, ReportData::ResultKind(kind))];
            out << tr(kinds[kind][capillary]) << temperatureText(row[capillary]) << '\n';
        }
        if (data->withAverage)
            out << tr(kinds[kind][3]) << averageText(row) << '\n';
    }

    if (const std::optional<CurveSeries>& series = data->curveSeries) {
        out << '\n';
        out << QStringList{ tr("Time(s)", "time (in seconds)"),
                            tr("Temp(C)", "short for temperature (in celcius)"), tr("Left"),
                            tr("Center"), tr("Right") }
                   .join(QStringLiteral("\t\t"))
            << '\n';
        const int count = series->elapsed.size();
        for (int i = 0; i < count; ++i) {
            out << QStringLiteral("%1\t\t%2\t\t%3\t\t%4\t\t%5")
                       .arg(locale.toString(series->elapsed.value(i), 'f', 3),
                            locale.toString(series->temperature.value(i), 'f', 3),
                            locale.toString(series->detectors[0].value(i), 'f', 5),
                            locale.toString(series->detectors[1].value(i), 'f', 5),
                            locale.toString(series->detectors[2].value(i), 'f', 5))
                << '\n';
        }
    }
    out << '\n' << tr("[End of document]") << '\n';
    out.flush();
    return out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
}
