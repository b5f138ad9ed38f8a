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
#include <QTextLayout>
#include <QVector>

#include <algorithm>

namespace {

// The characters that start a run of text isolated left to right or right
// to left, and the one that ends a run isolated in any direction.
const QChar LeftToRightIsolate(0x2066);
const QChar RightToLeftIsolate(0x2067);
const QChar PopIsolate(0x2069);

bool isIsolate(QChar c)
{
    return c.direction() == QChar::DirLRI || c.direction() == QChar::DirRLI
           || c.direction() == QChar::DirFSI;
}

} // namespace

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
    // Decoded once for every page's header; bytes that do not decode are named.
    logo = QImage();
    if (data->withLogo && !data->companyLogo.isEmpty() && !logo.loadFromData(data->companyLogo, "PNG"))
        qWarning().noquote() << "Report: the company logo does not decode - left out";
    drawMainPage();
    if (!data->signatures.isEmpty())
        drawSignaturePages();
    return end();
}

// Primitives ------------------------------------------------------------------

Report::LineExcess Report::lineExcess(const QString& text, const QFont& font) const
{
    // Laid out on the device, a line takes the ascent and descent of every
    // font that draws part of it: a script the font lacks is drawn by a
    // fallback font, which may be taller.
    QTextLayout layout(text, QFont(font, device), device);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return {};
    const QFontMetricsF metrics(font, device);
    return { std::max(0.0, line.ascent() - metrics.ascent()),
             std::max(0.0, line.descent() - metrics.descent()) };
}

qreal Report::lineStep(const QString& text, const QFont& font) const
{
    return QFontMetricsF(font, device).lineSpacing() + belowExcess + lineExcess(text, font).ascent;
}

qreal Report::stackedStep(const QString& upper, const QString& lower, const QFont& font) const
{
    return QFontMetricsF(font, device).lineSpacing() + lineExcess(upper, font).descent
           + lineExcess(lower, font).ascent;
}

void Report::lineDown(const QString& text, const QFont& font)
{
    y += lineStep(text, font);
    belowExcess = lineExcess(text, font).descent;
}

void Report::drawTextLine(const QString& text, Qt::Alignment alignment, int weight, qreal pointSize,
                          bool advance, qreal columnWidth)
{
    const QFont font = lineFont(pointSize < 1 ? BodySize : pointSize, weight);
    setFont(font);
    const qreal width = QFontMetricsF(font, device).horizontalAdvance(text);
    const int halfColumn = int(columnWidth) / 2;
    const qreal top = y;
    const qreal topExcess = belowExcess;
    lineDown(text, font);
    if (alignment & Qt::AlignHCenter)
        x = (windowWidth() - width) / 2;
    else if (alignment & Qt::AlignRight)
        x = width >= columnWidth ? windowWidth() - width : windowWidth() - halfColumn - width / 2;
    else
        x = width >= columnWidth ? 0.0 : halfColumn - width / 2;
    drawText(QPointF(x, y), text);
    if (!advance) {
        y = top;
        belowExcess = topExcess;
    }
}

void Report::drawEmptyLine()
{
    drawTextLine(QString(), Qt::AlignLeft, QFont::Normal, BodySize, true);
}

void Report::drawTextAt(const QString& text, qreal atX, int weight)
{
    const QFont font = lineFont(BodySize, weight);
    setFont(font);
    x = atX;
    drawText(QPointF(x, y), text);
    belowExcess = std::max(belowExcess, lineExcess(text, font).descent);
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
    // Stops at the readable size: a text too wide there wraps instead.
    const QFont font = QGuiApplication::font();
    qreal size = startSize;
    while (size - 0.5 >= ReadableFontSize && textWidth(text, int(size), font) > maxWidth)
        size -= 0.5;
    return size;
}

Report::FittedText Report::fitText(const QString& text, qreal startSize, qreal maxWidth,
                                   const std::function<int(const QFont&)>& maxLines) const
{
    const int size = int(fitFontSize(text, startSize, maxWidth));
    FittedText fitted{ lineFont(size < 1 ? BodySize : size, QFont::Normal), { text } };
    if (textWidth(text, fitted.font.pointSizeF(), QGuiApplication::font()) <= maxWidth)
        return fitted;
    const QFontMetricsF metrics(fitted.font, device);
    fitted.lines = wrapLines(text, QString(), metrics, maxWidth, std::max(1, maxLines(fitted.font)));
    if (metrics.horizontalAdvance(fitted.lines.last()) > maxWidth)
        fitted.lines.last() = metrics.elidedText(fitted.lines.last(), Qt::ElideRight, maxWidth);
    return fitted;
}

void Report::drawFittedValue(const QString& text, qreal atX, qreal maxWidth, qreal startSize)
{
    const FittedText fitted =
        fitText(text, startSize, maxWidth, [](const QFont&) { return MaxValueLines; });
    setFont(fitted.font);
    for (int i = 0; i < fitted.lines.size(); ++i) {
        if (i > 0)
            lineDown(fitted.lines.at(i), fitted.font);
        else
            belowExcess = std::max(belowExcess, lineExcess(fitted.lines.at(i), fitted.font).descent);
        x = atX;
        drawText(QPointF(x, y), fitted.lines.at(i));
    }
}

QStringList Report::sharedRoom(const QStringList& values, const QFontMetricsF& metrics, qreal room)
{
    QVector<qreal> widths;
    QVector<int> order;
    for (int i = 0; i < values.size(); ++i) {
        widths << metrics.horizontalAdvance(values.at(i));
        order << i;
    }
    // From the narrowest up, each value takes at most an equal share of what
    // the narrower ones left.
    std::sort(order.begin(), order.end(), [&widths](int a, int b) { return widths.at(a) < widths.at(b); });
    QStringList shown = values;
    int left = values.size();
    for (int i : order) {
        const qreal share = room / left--;
        if (widths.at(i) > share)
            shown[i] = metrics.elidedText(values.at(i), Qt::ElideRight, share);
        room -= std::min(widths.at(i), share);
    }
    return shown;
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

QStringList Report::wrapLines(const QString& text, const QString& prefix, const QFontMetricsF& metrics,
                              qreal width, int most) const
{
    QStringList lines;
    QString rest = text;
    int keep = 0;
    while (lines.size() < most - 1 && metrics.horizontalAdvance(rest) > width) {
        const int length = pieceLength(rest, keep, metrics, width);
        lines << rest.left(length);
        rest.remove(0, length);
        if (rest.isEmpty())
            break;
        rest.prepend(prefix);
        keep = prefix.size();
    }
    if (!rest.isEmpty())
        lines << rest;
    // The runs still open at a line's end go on at the next one's start,
    // after its prefix, in the same direction.
    QString open;
    for (int i = 0; i < lines.size(); ++i) {
        const QString reopened = open;
        for (const QChar c : lines.at(i)) {
            if (c == PopIsolate) {
                if (!open.isEmpty())
                    open.chop(1);
            } else if (isIsolate(c)) {
                open += c;
            }
        }
        lines[i].insert(i > 0 ? prefix.size() : 0, reopened);
    }
    return lines;
}

int Report::drawWrappedColumn(const QString& text, qreal atX, qreal columnWidth, int weight,
                              int pointSize)
{
    const QFont font = lineFont(pointSize < 1 ? BodySize : pointSize, weight);
    const QStringList lines = wrapLines(text, QString(), QFontMetricsF(font, device), columnWidth);
    for (const QString& line : lines) {
        lineDown(line, font);
        setFont(font);
        x = atX;
        drawText(QPointF(x, y), line);
    }
    return lines.size();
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
    belowExcess = 0.0;
    // The integrity mark shows whole at the right; the logo and the header
    // text keep to the room left of it.
    qreal room = windowWidth();
    if (data->dataAltered) {
        QFont mark = lineFont(FooterSize, QFont::Normal);
        mark.setItalic(true);
        setFont(mark);
        const QString text = tr("[!] Data has been altered");
        x = windowWidth() - QFontMetricsF(mark, device).horizontalAdvance(text);
        drawText(QPointF(x, y), text);
        room = x - HeaderGap;
    }
    qreal textX = 0.0;
    if (!logo.isNull() && logo.height() > 0) {
        // The logo stands in the top margin, its bottom on the window's top
        // edge; one wider than half the room shrinks to it.
        const qreal width = std::min(qreal(LogoHeight) * logo.width() / logo.height(), room / 2);
        const qreal height = width * logo.height() / logo.width();
        QPainter::drawImage(QRectF(0, -height, width, height), logo);
        x = width;
        textX = x + 30;
    }
    const QString header = companyText(Values::Isolated);
    if (!header.isEmpty()) {
        // A long header wraps upward into the top margin: its last line keeps
        // the baseline, so nothing below it moves.
        const FittedText fitted = fitText(header, BodySize, room - textX, [this, &header](const QFont& font) {
            const QFontMetricsF metrics(font, device);
            const LineExcess most = lineExcess(header, font);
            return 1 + int((marginUnits() - metrics.ascent() - most.ascent)
                           / (metrics.lineSpacing() + most.ascent + most.descent));
        });
        setFont(fitted.font);
        x = textX;
        qreal baseline = y;
        for (int i = fitted.lines.size() - 1; i >= 0; --i) {
            drawText(QPointF(x, baseline), fitted.lines.at(i));
            if (i > 0)
                baseline -= stackedStep(fitted.lines.at(i - 1), fitted.lines.at(i), fitted.font);
        }
    }
    drawRule();
    drawEmptyLine();
}

void Report::drawPageFooter(bool withPageNumber)
{
    const QPen previous = pen();
    setPen(QPen(Qt::gray));
    y = windowHeight();
    belowExcess = 0.0;
    drawRule();
    const QFontMetricsF metrics(lineFont(FooterSize, QFont::Normal), device);
    y += metrics.lineSpacing() / 2;

    qreal room = windowWidth();
    if (withPageNumber) {
        const QString page = tr("Page %1").arg(pageCount);
        drawTextLine(page, Qt::AlignRight, QFont::Normal, FooterSize, false);
        room -= metrics.horizontalAdvance(page) + HeaderGap;
    }
    // A long footer wraps downward in the bottom margin, clear of the page number.
    const qreal baseline = y + metrics.lineSpacing();
    const qreal paperEnd = windowHeight() + marginUnits();
    const QString text = printedText(tr(" by %1"), Values::Isolated);
    const FittedText fitted = fitText(text, FooterSize, room, [this, &text, baseline, paperEnd](const QFont& font) {
        const QFontMetricsF metrics(font, device);
        const LineExcess most = lineExcess(text, font);
        return 1 + int((paperEnd - baseline - metrics.descent() - most.descent)
                       / (metrics.lineSpacing() + most.ascent + most.descent));
    });
    setFont(fitted.font);
    x = 0.0;
    qreal lineY = baseline;
    for (int i = 0; i < fitted.lines.size(); ++i) {
        if (i > 0)
            lineY += stackedStep(fitted.lines.at(i - 1), fitted.lines.at(i), fitted.font);
        drawText(QPointF(x, lineY), fitted.lines.at(i));
    }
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
    const QFont body = lineFont(BodySize, QFont::Normal);
    const QFontMetricsF metrics(body, device);
    const QFontMetricsF bold(lineFont(BodySize, QFont::Bold), device);
    const qreal spacing = metrics.lineSpacing();
    const QString indent4(4, QLatin1Char(' '));
    // The entry text starts at the indent of 8 spaces, further right only as
    // far as the widest number needs.
    qreal textX = metrics.horizontalAdvance(QString(8, QLatin1Char(' ')));
    for (int i = 1; i <= data->signatures.size(); ++i)
        textX = std::max(textX, bold.horizontalAdvance(indent4 + QStringLiteral("%1.").arg(i)));
    // A line fits when below it there is room for an empty line and for
    // "[Continued on next page]" or "[End of report]".
    const auto fits = [this, spacing, &metrics, &body](const QString& line) {
        return y + lineStep(line, body) + lineExcess(line, body).descent + 2 * spacing
                   + metrics.descent()
               <= windowHeight();
    };
    // A fresh page always takes a line, however little room it has.
    bool pageHasLines = false;
    const auto continued = [this, &pageHasLines] {
        drawTextLine(tr("[Continued on next page]"), Qt::AlignLeft, QFont::Normal, BodySize, true);
        openSignaturePage();
        pageHasLines = false;
    };

    y = 0.0;
    for (int i = 0; i < data->signatures.size(); ++i) {
        const ReportSignature& signature = data->signatures.at(i);
        if (i == 0) {
            openSignaturePage();
        } else {
            // Estimated height of the entry: its comment lines plus five, and
            // two lines to spare.
            const int lines = (signature.comments.size() + 79) / 80 + 5;
            if (int(spacing * (lines + 2)) > windowHeight() - y)
                continued();
        }
        // Each line is checked as well: wide scripts take more lines than the
        // estimate, and the entry then goes on on the next page.
        const QStringList lines = signatureLines(signature, metrics, windowWidth() - textX);
        for (int k = 0; k < lines.size(); ++k) {
            if (!fits(lines.at(k)) && pageHasLines)
                continued();
            // The entry's number shares its first line's baseline.
            lineDown(lines.at(k), body);
            if (k == 0)
                drawTextAt(indent4 + QStringLiteral("%1.").arg(i + 1), 0, QFont::Bold);
            setFont(body);
            x = textX;
            drawText(QPointF(x, y), lines.at(k));
            pageHasLines = true;
        }
        drawEmptyLine();
    }
    drawTextLine(tr("[End of report]"), Qt::AlignLeft, QFont::Normal, BodySize, true);
}

QStringList Report::signatureLines(const ReportSignature& signature, const QFontMetricsF& metrics,
                                   qreal width) const
{
    // Continuation lines take one space, under the first word of their line.
    const QString prefix(QLatin1Char(' '));
    QStringList lines;
    const auto add = [&](const QString& text) { lines += wrapLines(text, prefix, metrics, width); };
    add(tr(" Digitally signed by %1").arg(signature.signerName));
    add(tr(" Date: %1").arg(Settings::formatDateTime(signature.signingTime, QLocale::LongFormat,
                                                      QLocale::LongFormat)));
    add(tr(" Signing reason: %1").arg(signature.signingReason));
    if (!signature.comments.isEmpty()) {
        // The comment's own line breaks are kept.
        static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
        const QStringList paragraphs = signature.comments.split(lineBreak);
        add(tr(" Comments: %1").arg(paragraphs.first()));
        for (int i = 1; i < paragraphs.size(); ++i)
            add(prefix + paragraphs.at(i));
    }
    add(tr(" Signature ID: %1").arg(signature.signatureId));
    return lines;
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
    const auto shown = [this](const QString& value) { return value.isEmpty() ? notAvailable : value; };
    // Each value is a run of its own, wrapped or not: the lines keep their
    // labels' direction whatever script the values are written in.
    const QString acquired = tr("Acquired on: %1").arg(isolated(acquiredText()));
    const QString serial = data->serialNumber > 0 ? isolated(QStringLiteral("#%1").arg(data->serialNumber))
                                                  : QString();
    const QStringList lines = {
        summaryLine({ data->acquiredBy },
                    [&](const QStringList& name) {
                        return name.first().isEmpty()
                                   ? acquired
                                   : acquired + tr(". Acquired by: %1").arg(isolated(name.first()));
                    }),
        summaryLine({ shown(data->chemical), shown(data->batch) },
                    [this](const QStringList& sample) {
                        return tr("Chemical name: %1. Batch number: %2")
                            .arg(isolated(sample.at(0)), isolated(sample.at(1)));
                    }),
        summaryLine({ data->systemName }, [&serial](const QStringList& name) {
            return tr("Instrument name/serial") + QStringLiteral(": %1 %2").arg(isolated(name.first()), serial);
        })
    };
    const QFont summary = lineFont(SummarySize, QFont::Normal);
    for (const QString& line : lines) {
        lineDown(line, summary);
        drawFittedValue(line, 0.0, windowWidth(), SummarySize);
    }
    drawTextLine(QString(), Qt::AlignLeft, QFont::Normal, SummarySize, true);
    setPen(previous);
}

QString Report::summaryLine(const QStringList& values,
                            const std::function<QString(const QStringList&)>& compose) const
{
    // Fitted as page 1's values are, each summary line shrinks, wraps to a
    // few lines and is elided, so the summary takes the same room on every
    // page whatever the fields hold. Its values share less room until the
    // line wraps into those lines, so a long one does not crowd out the text
    // after it.
    const QFontMetricsF smallest(lineFont(int(ReadableFontSize), QFont::Normal), device);
    const qreal width = windowWidth();
    QString line;
    for (qreal room = (MaxValueLines - 1) * width; room > 0; room -= width / 4) {
        line = compose(sharedRoom(values, smallest, room));
        if (wrapLines(line, QString(), smallest, width, MaxValueLines + 1).size() <= MaxValueLines)
            break;
    }
    return line;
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

qreal Report::marginUnits()
{
    return MarginPoints * Dpi / 72.0;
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

QString Report::isolated(const QString& value)
{
    if (value.isEmpty())
        return value;
    // The value's own isolates are balanced: an end without a start would
    // close this run early, a start without an end would keep it open past
    // its own end. Other direction marks end with the run.
    QString run(value.isRightToLeft() ? RightToLeftIsolate : LeftToRightIsolate);
    int open = 0;
    for (const QChar c : value) {
        if (c == PopIsolate) {
            if (open == 0)
                continue;
            --open;
        } else if (isIsolate(c)) {
            ++open;
        }
        run += c;
    }
    return run + QString(open + 1, PopIsolate);
}

QString Report::valueText(const QString& value, Values values)
{
    return values == Values::Isolated ? isolated(value) : value;
}

QString Report::companyText(Values values) const
{
    const QString company = data->withCompany ? valueText(data->companyName, values) : QString();
    const QString country = data->withCountry ? valueText(data->companyCountry, values) : QString();
    if (company.isEmpty() || country.isEmpty())
        return company + country;
    return company + QStringLiteral(" - ") + country;
}

QString Report::printedText(const QString& byPattern, Values values) const
{
    const QString by = data->withPrintedBy && !data->printedBy.isEmpty()
                           ? byPattern.arg(valueText(data->printedBy, values))
                           : QString();
    QString on;
    if (data->withPrintedTime) {
        on = (by.isEmpty() ? tr(" on ") : tr(", on "))
             + valueText(Settings::formatDateTime(data->reportTime, QLocale::ShortFormat, QLocale::LongFormat),
                         values);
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
    // Runs of their own, so that the number stays after the name in any script.
    return QStringLiteral("%1%2%3")
        .arg(isolated(data->systemName), data->systemName.isEmpty() ? QString() : QStringLiteral(" "),
             isolated(QStringLiteral("#%1").arg(data->serialNumber)));
}
