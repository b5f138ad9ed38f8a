// The sections of page 1: sample, measuring configuration and instrument in
// two columns each, the measurement table and the image rows.
#include "report.h"

#include "dbconstants.h"
#include "reportdata.h"

#include <QDebug>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

const QString Indent = QStringLiteral("    ");

} // namespace

// Draws the sample, configuration and instrument blocks one below the other, each starting at the
// y the previous one left. Every right column starts at half, the window width cut to a whole
// number and halved: a width of 1001.6 gives 500.
void Report::drawSampleSection()
{
    const qreal half = int(windowWidth()) / 2;
    drawSampleBlock(half);
    drawConfigurationBlock(half);
    drawInstrumentBlock(half);
}

void Report::drawSampleBlock(qreal half)
{
    const QFont body = lineFont(BodySize, QFont::Normal);
    // The top y and belowExcess are saved so that the right column can start on the same line as
    // the left one.
    const qreal top = y;
    const qreal topExcess = belowExcess;
    // A documentId of zero or below gets no ID line.
    if (data->documentId >= 1) {
        drawTextLine(tr("Measurement ID: %1").arg(data->documentId), Qt::AlignLeft, QFont::Normal,
                     BodySize, true);
    }
    // Label and value on one line; a long value shrinks, then wraps, to end
    // before the middle.
    const auto labelled = [this, half, &body](const QString& label, const QString& value) {
        // An empty value is shown as notAvailable, so a label never stands alone.
        const QString shown = value.isEmpty() ? notAvailable : value;
        // lineDown measures the whole label and value in the body font to move y down before
        // anything is drawn at it.
        lineDown(label + shown, body);
        drawTextAt(label, 0);
        // The value starts where the label ends, measured in the application font, and gets the
        // room from there to half.
        const int labelWidth = int(textWidth(label, BodySize, QGuiApplication::font()));
        drawFittedValue(shown, labelWidth, half - labelWidth);
    };
    labelled(tr("Chemical name:") + QStringLiteral("   "), data->chemical);
    labelled(tr("Batch number:") + QStringLiteral("    "), data->batch);
    const qreal leftEnd = y;
    const qreal leftExcess = belowExcess;

    // Back to the block's top, with its saved belowExcess, for the right column: acquisition, the
    // optional acquirer and the notes.
    y = top;
    belowExcess = topExcess;
    const auto rightValue = [this, half, &body](const QString& text) {
        lineDown(text, body);
        // Right-column values get the room from half to the right edge of the window.
        drawFittedValue(text, half, windowWidth() - half);
    };
    rightValue(tr("Acquired on: %1").arg(acquiredText()));
    if (!data->acquiredBy.isEmpty())
        rightValue(tr("Acquired by: %1").arg(data->acquiredBy));
    // The shortened notes plus "..." replace data->notes itself, so anything that reads the notes
    // afterwards sees the cut form.
    if (data->notes.size() > NotesLimit) {
        // The cut keeps whole characters: never half a surrogate pair, never a
        // letter without its marks.
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, data->notes);
        characters.setPosition(NotesLimit);
        // When NotesLimit falls inside a character, the cut moves back to where that character
        // starts, so the kept part can be shorter than NotesLimit.
        if (!characters.isAtBoundary())
            characters.toPreviousBoundary();
        data->notes = data->notes.left(characters.position()) + QStringLiteral("...");
    }
    if (!data->notes.isEmpty()) {
        // drawWrappedColumn wraps the notes in the right column and returns how many lines it
        // drew, which decides the padding below.
        const int lines = drawWrappedColumn(tr("Notes: %1").arg(data->notes), half,
                                            int(windowWidth()) / 2, QFont::Normal, BodySize);
        // One line of notes, or none, gets an empty line after it, as the else branch ends with
        // one.
        if (lines <= 1)
            drawEmptyLine();
    } else {
        // Without notes the label is drawn with notAvailable between two empty lines.
        drawEmptyLine();
        drawTextAt(tr("Notes: %1").arg(notAvailable), half);
        drawEmptyLine();
    }
    // y ends below whichever column reached lower.
    endBlock(leftEnd, leftExcess);
}

void Report::drawConfigurationBlock(qreal half)
{
    // The heading spans the full width; both columns start from the y below it.
    drawTextLine(tr("Measuring Configuration:"), Qt::AlignLeft, QFont::Bold, BodySize, true);
    const qreal top = y;
    const qreal topExcess = belowExcess;
    // One decimal in the report's locale: 120 becomes "120.0" in an English locale and "120,0" in
    // a German one.
    const auto degrees = [this](float value) { return locale->toString(double(value), 'f', 1); };
    const QString left[3] = {
        Indent + tr("Start temperature") + QStringLiteral(":\t%1 C").arg(degrees(data->initialTemperature)),
        Indent + tr("Stop temperature") + QStringLiteral(":\t%1 C").arg(degrees(data->finalTemperature)),
        Indent + tr("Heating rate") + QStringLiteral(":    \t%1 C/min").arg(degrees(data->rampRate))
    };
    for (const QString& line : left)
        drawTextLine(line, Qt::AlignLeft, QFont::Normal, BodySize, true);

    // The right column starts at the same top; its leading empty line moves y down before the
    // first threshold is drawn at half.
    y = top;
    belowExcess = topExcess;
    drawEmptyLine();
    // Thresholds go in through arg() without the locale and get a percent sign; they sit beside
    // the three temperatures line by line.
    const QString right[3] = {
        tr("Onset point threshold") + QStringLiteral(":\t%1%").arg(data->onsetThreshold),
        tr("Single point threshold") + QStringLiteral(":\t%1%").arg(data->singleThreshold),
        tr("Clear point threshold") + QStringLiteral(":\t%1%").arg(data->clearThreshold)
    };
    // No endBlock follows: y stays where the right column's last empty line left it.
    for (const QString& line : right) {
        drawTextAt(line, half);
        drawEmptyLine();
    }
}

void Report::drawInstrumentBlock(qreal half)
{
    drawTextLine(tr("Instrument:"), Qt::AlignLeft, QFont::Bold, BodySize, true);
    const qreal top = y;
    const qreal topExcess = belowExcess;
    const QString label = Indent + tr("Name/Serial #") + QStringLiteral(":\t");
    const QString value = instrumentText();
    // The fit test measures in the system's fixed-width font, while the long branch positions the
    // value by the label's width in the application font.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A label and value that together reach half or more take the long branch.
    if (textWidth(label + value, BodySize, fixed) >= half) {
        // Too long for one line: the value shrinks, then wraps, beside its label.
        lineDown(label + value, lineFont(BodySize, QFont::Normal));
        drawTextAt(label, 0);
        const qreal valueX = textWidth(label, BodySize, QGuiApplication::font());
        drawFittedValue(value, valueX, half - valueX);
        if (data->calibrationId >= 1) {
            // The calibration label line is drawn first, then its number at valueX on that line,
            // so it lines up with the instrument value above.
            drawTextLine(Indent + tr("Calibration ID") + QStringLiteral(": \t"), Qt::AlignLeft,
                         QFont::Normal, BodySize, true);
            drawTextAt(QString::number(data->calibrationId), valueX);
        }
    } else {
        // Short enough: label and value on one line, and the calibration ID on the next when it is
        // 1 or more.
        drawTextLine(label + value, Qt::AlignLeft, QFont::Normal, BodySize, true);
        if (data->calibrationId >= 1) {
            drawTextLine(Indent + tr("Calibration ID") + QStringLiteral(": \t%1").arg(data->calibrationId),
                         Qt::AlignLeft, QFont::Normal, BodySize, true);
        }
    }

    const qreal leftEnd = y;
    const qreal leftExcess = belowExcess;

    // Right column: an empty line, the oven date at half, another empty line, the camera date, and
    // a closing empty line that endBlock counts on.
    y = top;
    belowExcess = topExcess;
    drawEmptyLine();
    drawTextAt(tr("Oven calibrated date") + QStringLiteral(":\t%1").arg(dayText(data->ovenCalDate)), half);
    drawEmptyLine();
    drawTextAt(tr("Camera calibrated date") + QStringLiteral(":\t%1").arg(dayText(data->detectorCalDate)),
               half);
    drawEmptyLine();
    endBlock(leftEnd, leftExcess);
}

// Compares the left column's end with the right one's, which is the current y. If the left column
// ends at 300 and the right one at 280, y becomes 300 with the left's belowExcess, plus one empty
// line. Equal ends keep the larger belowExcess. If the left column ends at 260 and the right one
// at 280, nothing changes.
void Report::endBlock(qreal leftEnd, qreal leftExcess)
{
    // Below the longer column; a longer left column gets the empty line that
    // the right one ends with.
    if (leftEnd > y) {
        y = leftEnd;
        belowExcess = leftExcess;
        drawEmptyLine();
    } else if (leftEnd == y) {
        belowExcess = std::max(belowExcess, leftExcess);
    }
}

void Report::drawMeasurementTable()
{
    const QFont body = lineFont(BodySize, QFont::Normal);
    const qreal indent = QFontMetricsF(body, device).horizontalAdvance(Indent);
    // col is a fifth of the window width: with 1000 units the LEFT, CENTER, RIGHT and AVERAGE
    // titles start at 200, 400, 600 and 800 plus indent, and the row labels at indent.
    const int col = int(windowWidth()) / 5;

    drawTextLine(tr("Measurements:"), Qt::AlignLeft, QFont::Bold, BodySize, true);
    const QString titles[4] = { tr("LEFT"), tr("CENTER"), tr("RIGHT"), tr("AVERAGE") };
    // The AVERAGE title and column appear only with withAverage.
    const int columns = data->withAverage ? 4 : 3;
    for (int c = 0; c < columns; ++c)
        drawTextAt(titles[c], int((c + 1) * col + indent));
    drawEmptyLine();

    const QString labels[3] = { tr("Onset point:"), tr("Single point:"), tr("Clear point:") };
    // kind serves both as the ResultKind and as the index into labels.
    for (int kind = ReportData::Onset; kind <= ReportData::Clear; ++kind) {
        drawTextAt(labels[kind], indent);
        // The three values are kept so that averageText works from the same row that was printed.
        float row[3];
        for (int capillary = 0; capillary < 3; ++capillary) {
            // resultIndex maps the capillary and kind to their place in data->results.
            row[capillary] = data->results[ReportData::resultIndex(capillary, ReportData::ResultKind(kind))];
            drawTextAt(temperatureText(row[capillary]), int((capillary + 1) * col + indent));
        }
        if (data->withAverage)
            drawTextAt(averageText(row), int(4 * col + indent));
        drawEmptyLine();
    }
}

// Draws one image at the current y without moving y; only x changes, chosen by alignment. A
// centred image 300 wide in a window of 1000 starts at x = 350, and a right-aligned one starts at
// 700.
void Report::drawImage(const QByteArray& bytes, const QString& name, Qt::Alignment alignment,
                       qreal scale)
{
    // Bytes that do not decode are named in the log and give way to the
    // no-image picture, as a missing image does.
    QImage image;
    // The bytes are read only as PNG; empty bytes skip both the decode and the warning.
    if (!bytes.isEmpty() && !image.loadFromData(bytes, "PNG"))
        qWarning().noquote() << "Report:" << name << "does not decode - left out";
    if (image.isNull())
        image.load(QStringLiteral(":/images/no-image.png"));
    const qreal width = ImageWidth * scale;
    if (alignment & Qt::AlignHCenter)
        x = int((windowWidth() - width) / 2);
    else if (alignment & Qt::AlignRight)
        x = windowWidth() - width;
    else
        x = 0.0;
    // Width and height scale by the same factor, so every image is drawn at the ImageWidth to
    // ImageHeight ratio, whatever its own size.
    QPainter::drawImage(QRectF(x, y, width, ImageHeight * scale), image);
}

// The height the image rows need at a given scale: one row of melt plots, and for camera images
// three rows, each with a caption line. The caption's line spacing does not shrink in step with
// scale, so the height is not proportional to scale.
qreal Report::imageRowsHeight(qreal scale) const
{
    // A scaled caption size below 1 is measured at the full BodySize.
    const qreal captionSize = BodySize * scale < 1 ? BodySize : BodySize * scale;
    const qreal caption = QFontMetricsF(lineFont(captionSize, QFont::Normal), device).lineSpacing();
    qreal height = 0.0;
    if (data->withMeltPlots)
        height += (ImageHeight + RowGap) * scale;
    if (data->withCameraImages)
        height += 3 * ((ImageHeight + RowGap) * scale + caption);
    return height;
}

void Report::drawImageRows()
{
    // Page 1 never runs onto a second page: when the rows do not fit above the
    // footer, all of them shrink by one factor, captions and gaps included.
    const qreal room = windowHeight() - y;
    qreal scale = 1.0;
    // The first guess divides the room by the full-size height: 400 of room for 500 gives 0.8.
    // Because captions do not shrink in proportion, the loop then takes 2% off at a time until the
    // rows fit.
    if (imageRowsHeight(scale) > room) {
        scale = room / imageRowsHeight(1.0);
        while (scale > 0.05 && imageRowsHeight(scale) > room)
            scale *= 0.98;
        // At 0.05 or below nothing is drawn: the warning names what is left out, and y stays
        // unchanged.
        if (scale <= 0.05) {
            QStringList left;
            if (data->withMeltPlots)
                left << QStringLiteral("the melt plots");
            if (data->withCameraImages)
                left << QStringLiteral("the camera images");
            qWarning().noquote() << "Report: page 1 has no room left for"
                                 << left.join(QStringLiteral(" and ")) << "- left out";
            return;
        }
    }
    const Qt::Alignment sides[3] = { Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight };
    const char* const sideNames[3] = { "left", "center", "right" };
    // The three melt plots share one row; drawImage leaves y alone, so y moves once after the row.
    if (data->withMeltPlots) {
        for (int capillary = 0; capillary < 3; ++capillary) {
            drawImage(data->plotImages[capillary],
                      QStringLiteral("the %1 melt plot").arg(QLatin1String(sideNames[capillary])),
                      sides[capillary], scale);
        }
        y += (ImageHeight + RowGap) * scale;
    }
    if (!data->withCameraImages)
        return;
    // QT_TR_NOOP only marks the captions for translation; tr() translates them when they are
    // drawn. Rows are kinds and columns are capillaries.
    const char* const captions[3][3] = {
        { QT_TR_NOOP("Left Onset: "), QT_TR_NOOP("Center Onset: "), QT_TR_NOOP("Right Onset: ") },
        { QT_TR_NOOP("Left Single: "), QT_TR_NOOP("Center Single: "), QT_TR_NOOP("Right Single: ") },
        { QT_TR_NOOP("Left Clear: "), QT_TR_NOOP("Center Clear: "), QT_TR_NOOP("Right Clear: ") }
    };
    const char* const kindNames[3] = { "onset", "single", "clear" };
    const qreal column = ImageWidth * scale;
    for (int kind = ReportData::Onset; kind <= ReportData::Clear; ++kind) {
        float results[3];
        for (int capillary = 0; capillary < 3; ++capillary) {
            const int index = ReportData::resultIndex(capillary, ReportData::ResultKind(kind));
            results[capillary] = data->results[index];
            // A value that isResult rejects gets empty bytes, and so the no-image picture without
            // a log line, even when an image is stored.
            drawImage(DbConstants::isResult(double(results[capillary])) ? data->resultImages[index]
                                                                         : QByteArray(),
                      QStringLiteral("the %1 %2 camera image")
                          .arg(QLatin1String(sideNames[capillary]), QLatin1String(kindNames[kind])),
                      sides[capillary], scale);
        }
        // The captions go below the image row at the scaled text size; the left and right ones get
        // column, the scaled image width, as their last argument.
        y += ImageHeight * scale;
        const qreal size = BodySize * scale;
        drawTextLine(tr(captions[kind][0]) + temperatureText(results[0]), Qt::AlignLeft, QFont::Normal,
                     size, false, column);
        drawTextLine(tr(captions[kind][1]) + temperatureText(results[1]), Qt::AlignHCenter,
                     QFont::Normal, size, false);
        drawTextLine(tr(captions[kind][2]) + temperatureText(results[2]), Qt::AlignRight, QFont::Normal,
                     size, true, column);
        // The gap after each caption line shrinks with the images, as imageRowsHeight counts it.
        y += RowGap * scale;
    }
}
