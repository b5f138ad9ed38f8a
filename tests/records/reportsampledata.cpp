/*
 * Builds a filled report record, draws the PNG pictures the report tests put into it, and renders
 * a record to a PDF file. filledReportData gives a record with every image option off.
 * addDrawnImages fills the plot and camera image places with bytes from meltPlotPng and
 * cameraFramePng. Every picture, logo included, is encoded through pngBytes. The colour table is
 * shared, so in both kinds of picture a capillary keeps the same colour.
 */
#include "reportsampledata.h"

#include "report.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// One colour per capillary, indexed by the capillary argument of both picture functions, so that
// argument must be 0..2.
const QColor CapillaryColours[3] = { QColor(200, 40, 40), QColor(40, 140, 40), QColor(40, 70, 200) };

// Encodes into an in-memory buffer rather than a file, because the report record keeps pictures as
// PNG bytes.
QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

ReportData filledReportData()
{
    ReportData data;
    data.chemical = "Vanillin";
    data.batch = "B7";
    data.systemName = "Lab 3";
    data.serialNumber = 1234;
    data.acquisitionTime = QDateTime(QDate(2026, 12, 8), QTime(9, 5, 3));
    data.initialTemperature = 40.0f;
    data.finalTemperature = 150.0f;
    data.rampRate = 1.0f;
    data.onsetThreshold = 10;
    data.singleThreshold = 50;
    data.clearThreshold = 90;
    // Per capillary onset, single, clear; the single row averages to 101.0.
    const float results[9] = { 80.0f, 100.0f, 120.0f, 81.25f, -200.0f, 121.0f, 82.0f, 102.0f, 122.0f };
    // The 101.0 in the comment above is (100 + 102) / 2, so it holds only when the second
    // capillary's -200 is left out of the average.
    std::copy(results, results + 9, data.results);
    // Average on and every optional section off, so each test turns on only the part it checks.
    data.withAverage = true;
    data.withCompany = false;
    data.withLogo = false;
    data.withMeltPlots = false;
    data.withCameraImages = false;
    return data;
}

bool renderReportPdf(ReportData& data, const QString& pdf)
{
    // Removing first means a PDF left by an earlier call cannot pass as fresh output when render
    // fails.
    QFile::remove(pdf);
    // Report gets the address of data, so the record must outlive the render call, which it does
    // while report is local here.
    Report report(pdf, &data);
    return report.render();
}

void addDrawnImages(ReportData& data)
{
    // Three plot places plus one camera frame per result kind and capillary fill the twelve image
    // places.
    for (int capillary = 0; capillary < 3; ++capillary) {
        data.plotImages[capillary] = meltPlotPng(capillary);
        for (int kind = ReportData::Onset; kind <= ReportData::Clear; ++kind) {
            // Brightness rises by 0.35 per kind step, so the three frames of one capillary differ
            // visibly.
            data.resultImages[ReportData::resultIndex(capillary, ReportData::ResultKind(kind))] =
                cameraFramePng(capillary, 0.3 + 0.35 * kind);
        }
    }
}

QByteArray meltPlotPng(int capillary)
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect frame(50, 20, 570, 420);
    painter.setPen(QPen(QColor(220, 220, 220), 1));
    // Nine grey lines each way cut the frame into tenths; with width 570 and height 420 they fall
    // 57 and 42 px apart.
    for (int i = 1; i < 10; ++i) {
        painter.drawLine(frame.left() + i * frame.width() / 10, frame.top(),
                         frame.left() + i * frame.width() / 10, frame.bottom());
        painter.drawLine(frame.left(), frame.top() + i * frame.height() / 10, frame.right(),
                         frame.top() + i * frame.height() / 10);
    }
    painter.setPen(QPen(Qt::black, 2));
    painter.drawRect(frame);
    for (int c = 0; c < 3; ++c) {
        QPainterPath curve;
        // Samples every 4 px; 570 is not a multiple of 4, so the last point sits at px 568, just
        // short of the right edge.
        for (int px = 0; px <= frame.width(); px += 4) {
            const double t = double(px) / frame.width();
            // Logistic rise centred at t = 0.45, 0.53 and 0.61 for c = 0, 1, 2, with steepness 18;
            // for c = 0 at t = 0 the value is about 1 / (1 + e^8.1), near 0.0003.
            const double value = 1.0 / (1.0 + std::exp(-(t - 0.45 - 0.08 * c) * 18.0));
            // Scaled to 90 % of the frame height, so even values close to 1 stay below the frame's
            // top edge.
            const QPointF point(frame.left() + px, frame.bottom() - value * frame.height() * 0.9);
            if (px == 0)
                curve.moveTo(point);
            else
                curve.lineTo(point);
        }
        // Every curve is drawn, and only the given capillary's is thick, 5 against 1.5.
        painter.setPen(QPen(CapillaryColours[c], c == capillary ? 5 : 1.5));
        painter.drawPath(curve);
    }
    return pngBytes(image);
}

QByteArray cameraFramePng(int capillary, double brightness)
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(35, 35, 35));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int c = 0; c < 3; ++c) {
        // Tubes 40 wide at x = 130, 300 and 470.
        const QRectF tube(130 + c * 170, 60, 40, 360);
        // Brightness 0..1 maps to grey 60..250, so 0.65 gives int(183.5) = 183; the unlit tubes
        // stay at 70.
        const int level = c == capillary ? int(60 + 190 * brightness) : 70;
        painter.setPen(QPen(QColor(150, 150, 150), 3));
        painter.setBrush(QColor(level, level, level));
        painter.drawRoundedRect(tube, 18, 18);
    }
    painter.setPen(QPen(CapillaryColours[capillary], 4));
    painter.setBrush(Qt::NoBrush);
    // The highlight frame lies 15 px outside the chosen tube on every side: 115 against 130, 45
    // against 60, width 70 = 40 + 30, height 390 = 360 + 30.
    painter.drawRect(QRectF(115 + capillary * 170, 45, 70, 390));
    return pngBytes(image);
}

QByteArray logoPng(int width, int height)
{
    // Transparent ARGB background, so only the circle and the bar cover the page under the logo.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(88, 148, 237));
    // A circle as wide as the height at the left, with a half-height bar from 0.6 of the height to
    // the right edge; for 200 x 100 that is a circle over x 0..100 and a bar over x 60..200, y
    // 25..75.
    painter.drawEllipse(QRectF(0, 0, height, height));
    painter.setBrush(QColor(240, 150, 30));
    painter.drawRect(QRectF(height * 0.6, height * 0.25, width - height * 0.6, height * 0.5));
    return pngBytes(image);
}
