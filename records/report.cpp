#include "report.h"

#include "korvalindb.h"
#include "reportdata.h"
#include "settings.h"
#include "systemlocale.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>

Report::Report(const QString& fileName, ReportData* data, QPagedPaintDevice* device)
    : fileName(fileName),
      device(device),
      pageLayout(new QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                 QMarginsF(MarginPoints, MarginPoints, MarginPoints, MarginPoints),
                                 QPageLayout::Point, QMarginsF(0, 0, 0, 0))),
      data(data),
      locale(&systemLocale()),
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
    setRenderHint(QPainter::SmoothPixmapTransform);
    setPen(QPen(Qt::black));
    setFont(lineFont(BodySize, QFont::Normal));
    drawMainPage();
    if (!data->signatures.isEmpty())
        drawSignaturePages();
    return end();
}

// Primitives ------------------------------------------------------------------

void Report::drawTextLine(const QString& text, Qt::Alignment alignment, int weight, qreal pointSize,
                          bool advance, qreal columnWidth)
{
    const QFont font = lineFont(pointSize < 1 ? BodySize : pointSize, weight);
    setFont(font);
    const QFontMetricsF metrics(font, device);
    const qreal spacing = metrics.lineSpacing();
    const qreal width = metrics.horizontalAdvance(text);
    const int halfColumn = int(columnWidth) / 2;
    y += spacing;
    if (alignment & Qt::AlignHCenter)
        x = (windowWidth() - width) / 2;
    else if (alignment & Qt::AlignRight)
        x = width >= columnWidth ? windowWidth() - width : windowWidth() - halfColumn - width / 2;
    else
        x = width >= columnWidth ? 0.0 : halfColumn - width / 2;
    drawText(QPointF(x, y), text);
    if (!advance)
        y -= spacing;
}

void Report::drawEmptyLine()
{
    drawTextLine(QString(), Qt::AlignLeft, QFont::Normal, BodySize, true);
}

void Report::drawTextAt(const QString& text, qreal atX, int weight)
{
    setFont(lineFont(BodySize, weight));
    x = atX;
    drawText(QPointF(x, y), text);
}

qreal Report::textWidth(const QString& text, qreal pointSize, const QFont& font) const
{
    QFont sized(font);
    sized.setPointSizeF(pointSize);
    const QFontMetricsF metrics(sized, device);
    const qreal space = metrics.horizontalAdvance(QLatin1Char(' '));
    qreal width = 0.0;
    int column = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\t')) {
            const int next = (column / 4 + 1) * 4;
            width += (next - column) * space;
            column = next;
            continue;
        }
        // A character outside the basic plane is one column of two code units.
        const int units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        width += metrics.horizontalAdvance(text.mid(i, units));
        i += units - 1;
        ++column;
    }
    return width;
}

qreal Report::fitFontSize(const QString& text, qreal startSize, qreal maxWidth) const
{
    // Stops at a smallest size, so that a text too wide for any size ends the
    // search; the caller elides what still does not fit.
    const QFont font = QGuiApplication::font();
    qreal size = startSize;
    while (size - 0.5 >= SmallestFontSize && textWidth(text, int(size), font) > maxWidth)
        size -= 0.5;
    return size;
}

void Report::drawFittedText(const QString& text, qreal atX, qreal maxWidth)
{
    const int size = int(fitFontSize(text, BodySize, maxWidth));
    const QFont font = lineFont(size < 1 ? BodySize : size, QFont::Normal);
    QString shown = text;
    if (textWidth(text, font.pointSizeF(), QGuiApplication::font()) > maxWidth)
        shown = QFontMetricsF(font, device).elidedText(text, Qt::ElideRight, maxWidth);
    setFont(font);
    x = atX;
    drawText(QPointF(x, y), shown);
}

int Report::pieceLength(const QString& text, int keep, const QFontMetricsF& metrics, qreal width) const
{
    // As far as the last whole word that fits.
    static const QRegularExpression trailingWord(QStringLiteral("\\S*$"));
    QString piece = metrics.elidedText(text, Qt::ElideRight, width);
    piece.remove(trailingWord);
    if (piece.size() > keep)
        return piece.size();
    // Not even one word fits after the kept prefix: break inside the word, as
    // many characters as fit and at least one, so that every line consumes text.
    int length = keep + 1;
    while (length < text.size() && metrics.horizontalAdvance(text.left(length + 1)) <= width)
        ++length;
    if (length < text.size() && text.at(length - 1).isHighSurrogate())
        ++length;
    return length;
}

int Report::drawWrappedText(const QString& text, const QString& prefix, Qt::Alignment alignment,
                            int weight, int pointSize, bool advance)
{
    const QFontMetricsF metrics(lineFont(pointSize < 1 ? BodySize : pointSize, weight), device);
    QString rest = text;
    int keep = 0;
    int lines = 0;
    while (metrics.horizontalAdvance(rest) > windowWidth()) {
        const int length = pieceLength(rest, keep, metrics, windowWidth());
        drawTextLine(rest.left(length), alignment, weight, pointSize, true);
        ++lines;
        rest.remove(0, length);
        if (rest.isEmpty())
            break;
        rest.prepend(prefix);
        keep = prefix.size();
    }
    if (!rest.isEmpty()) {
        drawTextLine(rest, alignment, weight, pointSize, true);
        ++lines;
    }
    if (!advance)
        y -= metrics.lineSpacing();
    return lines;
}

int Report::drawWrappedColumn(const QString& text, qreal atX, qreal columnWidth, int weight,
                              int pointSize)
{
    const QFont font = lineFont(pointSize < 1 ? BodySize : pointSize, weight);
    const QFontMetricsF metrics(font, device);
    QString rest = text;
    int lines = 0;
    while (!rest.isEmpty()) {
        const int length = metrics.horizontalAdvance(rest) > columnWidth
                               ? pieceLength(rest, 0, metrics, columnWidth)
                               : rest.size();
        drawEmptyLine();
        setFont(font);
        x = atX;
        drawText(QPointF(x, y), rest.left(length));
        rest.remove(0, length);
        ++lines;
    }
    return lines;
}

void Report::drawRule()
{
    const QPen previous = pen();
    QPen rule(Qt::lightGray);
    rule.setWidthF(previous.widthF() * 5);
    setPen(rule);
    drawLine(QPointF(0, y + 20), QPointF(windowWidth(), y + 20));
    setPen(previous);
}

// Pages -----------------------------------------------------------------------

void Report::drawPageHeader()
{
    x = 0.0;
    y = 0.0;
    qreal textX = 0.0;
    if (data->withLogo && !data->companyLogo.isEmpty()) {
        // The logo stands in the top margin, its bottom on the window's top
        // edge. One that does not decode takes no room.
        const QImage logo = QImage::fromData(data->companyLogo, "PNG");
        if (!logo.isNull() && logo.height() > 0) {
            const qreal width = qreal(LogoHeight) * logo.width() / logo.height();
            QPainter::drawImage(QRectF(0, -LogoHeight, width, LogoHeight), logo);
            x = width;
            textX = x + 30;
        }
    }
    const QString header = companyText();
    if (!header.isEmpty())
        drawTextAt(header, textX);
    if (data->dataAltered) {
        QFont mark = lineFont(FooterSize, QFont::Normal);
        mark.setItalic(true);
        setFont(mark);
        const QString text = tr("[!] Data has been altered");
        x = windowWidth() - QFontMetricsF(mark, device).horizontalAdvance(text);
        drawText(QPointF(x, y), text);
    }
    drawRule();
    drawEmptyLine();
}

void Report::drawPageFooter(bool withPageNumber)
{
    const QPen previous = pen();
    setPen(QPen(Qt::gray));
    y = windowHeight();
    drawRule();
    y += QFontMetricsF(lineFont(FooterSize, QFont::Normal), device).lineSpacing() / 2;

    drawTextLine(printedText(tr(" by %1")), Qt::AlignLeft, QFont::Normal, FooterSize, false);
    if (withPageNumber)
        drawTextLine(tr("Page %1").arg(pageCount), Qt::AlignRight, QFont::Normal, FooterSize, false);
    setPen(previous);
}

void Report::drawMainPage()
{
    drawPageHeader();
    drawTextLine(tr("MELTING POINT REPORT"), Qt::AlignHCenter, QFont::Bold, TitleSize, true);
    drawTextLine(QStringLiteral("[%1]").arg(tr("Via VKD Kalvetor")), Qt::AlignHCenter, QFont::Normal,
                 BodySize, true);
    drawEmptyLine();
    if (data->dataAltered) {
        x = 0.0;
        const QImage icon(QStringLiteral(":/images/printing-warning-orange.png"));
        const int iconWidth = icon.height() > 0 ? WarningIconHeight * icon.width() / icon.height() : 0;
        QPainter::drawImage(QRectF(0, y - WarningIconHeight, iconWidth, WarningIconHeight), icon);
        drawTextAt(tr("WARNING: Data has been altered."), iconWidth + 12, QFont::Bold);
    }
    drawSampleSection();
    drawMeasurementTable();
    drawImageRows();
    ++pageCount;
    drawPageFooter(!data->signatures.isEmpty());
}

void Report::drawSignaturePages()
{
    const qreal spacing = QFontMetricsF(lineFont(BodySize, QFont::Normal), device).lineSpacing();
    const QString indent4(4, QLatin1Char(' '));
    const QString indent8(8, QLatin1Char(' '));
    y = 0.0;
    for (int i = 0; i < data->signatures.size(); ++i) {
        const ReportSignature& signature = data->signatures.at(i);
        if (i == 0) {
            openSignaturePage();
        } else {
            // Estimated height of the entry: its comment lines plus five, and
            // two lines to spare.
            const int lines = (signature.comments.size() + 79) / 80 + 5;
            if (int(spacing * (lines + 2)) > windowHeight() - y) {
                drawTextLine(tr("[Continued on next page]"), Qt::AlignLeft, QFont::Normal, BodySize, true);
                openSignaturePage();
            }
        }
        drawTextLine(indent4 + QStringLiteral("%1.").arg(i + 1), Qt::AlignLeft, QFont::Bold, BodySize,
                     false);
        drawTextLine(indent8 + tr(" Digitally signed by %1").arg(signature.signerName), Qt::AlignLeft,
                     QFont::Normal, BodySize, true);
        drawTextLine(indent8 + tr(" Date: %1").arg(Settings::formatDateTime(
                                   signature.signingTime, QLocale::LongFormat, QLocale::LongFormat)),
                     Qt::AlignLeft, QFont::Normal, BodySize, true);
        drawTextLine(indent8 + tr(" Signing reason: %1").arg(signature.signingReason), Qt::AlignLeft,
                     QFont::Normal, BodySize, true);
        if (!signature.comments.isEmpty()) {
            drawWrappedText(indent8 + tr(" Comments: %1").arg(signature.comments),
                            indent8 + QLatin1Char(' '), Qt::AlignLeft, QFont::Normal, BodySize, true);
        }
        drawTextLine(indent8 + tr(" Signature ID: %1").arg(signature.signatureId), Qt::AlignLeft,
                     QFont::Normal, BodySize, true);
        drawEmptyLine();
    }
    drawTextLine(tr("[End of report]"), Qt::AlignLeft, QFont::Normal, BodySize, true);
}

void Report::openSignaturePage()
{
    device->newPage();
    ++pageCount;
    drawPageFooter(true);
    drawPageHeader();
    drawSignatureSummary();
    drawTextLine(tr("Signatures:"), Qt::AlignLeft, QFont::Bold, BodySize, true);
}

void Report::drawSignatureSummary()
{
    const QPen previous = pen();
    setPen(QPen(Qt::gray));
    QString acquired = tr("Acquired on: %1").arg(acquiredText());
    if (!data->acquiredBy.isEmpty())
        acquired += tr(". Acquired by: %1").arg(data->acquiredBy);
    const QString sample = tr("Chemical name: %1. Batch number: %2")
                               .arg(data->chemical.isEmpty() ? notAvailable : data->chemical,
                                    data->batch.isEmpty() ? notAvailable : data->batch);
    const QString serial = data->serialNumber > 0 ? QStringLiteral("#%1").arg(data->serialNumber)
                                                  : QString();
    const QString instrument = tr("Instrument name/serial")
                               + QStringLiteral(": %1 %2").arg(data->systemName, serial);
    // A long chemical name or batch wraps rather than running off the page.
    for (const QString& line : { acquired, sample, instrument })
        drawWrappedText(line, QString(), Qt::AlignLeft, QFont::Normal, SummarySize, true);
    drawTextLine(QString(), Qt::AlignLeft, QFont::Normal, SummarySize, true);
    setPen(previous);
}

// Shared ------------------------------------------------------------------------

QFont Report::lineFont(qreal pointSize, int weight) const
{
    QFont lineFont = font();
    lineFont.setPointSizeF(pointSize);
    lineFont.setWeight(weight);
    lineFont.setItalic(false);
    return lineFont;
}

qreal Report::windowWidth() const
{
    return device->width();
}

qreal Report::windowHeight() const
{
    return device->height();
}

QString Report::temperatureText(float value) const
{
    if (!DbConstants::isResult(double(value)))
        return notAvailable;
    return QStringLiteral("%1 C").arg(locale->toString(double(value), 'f', 1));
}

QString Report::averageText(const float* values) const
{
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (DbConstants::isResult(double(values[i]))) {
            sum += double(values[i]);
            ++count;
        }
    }
    return count == 0 ? notAvailable : QStringLiteral("%1 C").arg(locale->toString(sum / count, 'f', 1));
}

QString Report::dayText(int dayNumber)
{
    return Settings::formatDate(Korvalindb::toQDate(dayNumber), QLocale::ShortFormat);
}

QString Report::companyText() const
{
    const QString company = data->withCompany ? data->companyName : QString();
    const QString country = data->withCountry ? data->companyCountry : QString();
    if (company.isEmpty() || country.isEmpty())
        return company + country;
    return company + QStringLiteral(" - ") + country;
}

QString Report::printedText(const QString& byPattern) const
{
    const QString by = data->withPrintedBy && !data->printedBy.isEmpty()
                           ? byPattern.arg(data->printedBy)
                           : QString();
    QString on;
    if (data->withPrintedTime) {
        on = (by.isEmpty() ? tr(" on ") : tr(", on "))
             + Settings::formatDateTime(data->reportTime, QLocale::ShortFormat, QLocale::LongFormat);
    }
    QString line;
    if (!by.isEmpty() || !on.isEmpty())
        line = QLatin1Char('[') + tr("Printed") + by + on + QStringLiteral("] ");
    if (data->documentId > 0)
        line += QStringLiteral("[ID = %1]").arg(data->documentId);
    return line;
}

QString Report::acquiredText() const
{
    if (data->acquisitionTime.isNull())
        return notAvailable;
    return Settings::formatDateTime(data->acquisitionTime, QLocale::LongFormat, QLocale::LongFormat);
}

QString Report::instrumentText() const
{
    return QStringLiteral("%1%2#%3")
        .arg(data->systemName, data->systemName.isEmpty() ? QString() : QStringLiteral(" "),
             QString::number(data->serialNumber));
}
