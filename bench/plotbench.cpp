// The charts against plain QPainter drawing of the same work. A run of 1, 6,
// 24 and 67 hours (two samples a second; 67 hours is about the longest run the
// method dialogs allow) is drawn by the melt plot and by the temperature plot
// and, in the same rounds, by a plain drawing: the same background, canvas,
// grid, axes with their ticks, labels and titles, legend, and the same curve
// points through the chart's own column reduction (ColumnReducer: per pixel
// column the first, lowest, highest and last point), drawn with QPainter
// polylines in the curves' pens. Both sides read the same series in place.
// - Redraw: the finished run drawn whole into an image of the plot's size,
//   by the chart's renderer and by the plain drawing over the chart's ranges.
// - Refresh: one sample more during a run, the chart refreshes and repaints
//   itself; the plain drawing finds the ranges of all points (as the chart's
//   automatic scales do) and draws the image anew.
// Rounds are paired and take turns going first; the figure is the median of
// the rounds' ratios with their range. Goal: each ratio at most 1.5.
// With --save-images DIR it writes both sides' pictures of the longest run.

#include "benchsupport.h"
#include "columnreducer.h"
#include "datamanager.h"
#include "meltplot.h"
#include "plotdatacurve.h"
#include "settings.h"
#include "temperatureplot.h"
#include "timeplot.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <qwt_legend.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_renderer.h>
#include <qwt_scale_widget.h>

#include <cmath>
#include <functional>
#include <tuple>
#include <vector>

namespace {

const int FramesPerSecond = 2;
const QVector<int> Hours = inputsToRun(QVector<int>{ 1, 6, 24, 67 });
const QSize PlotSize(1200, 800);
const int Rounds = roundsToRun(7);
const double Goal = 1.5;
const int MaxMajorSteps = 6;
const int MinorSteps = 5;
const int PolylinePiece = 8;

// A run of count samples: the oven ramps at 0.1 degrees a minute from 0,
// each capillary melts at its own temperature, and the camera adds a little
// noise.
void fillRun(DataManager& data, int count)
{
    data.clearSeries();
    data.parameters.initialTemperature = 0.0f;
    data.parameters.finalTemperature = 400.0f;
    const double meltAt[3] = { 180.0, 200.0, 220.0 };
    quint32 noise = 12345;
    for (int i = 0; i < count; ++i) {
        const double seconds = double(i) / FramesPerSecond;
        const double temperature = seconds / 600.0;
        data.timeOfDaySeries.append(std::fmod(36000.0 + seconds, 86400.0));
        data.elapsedSeries.append(seconds);
        data.temperatureSeries.append(temperature);
        for (int c = 0; c < 3; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double jitter = (double(noise >> 8) / double(1u << 24) - 0.5) * 0.01;
            data.detectorSeries[c].append(0.2 + 0.6 / (1.0 + std::exp(meltAt[c] - temperature)) + jitter);
        }
    }
}

// One sample more on every series, as the acquisition appends it.
void appendSample(DataManager& data)
{
    const int i = data.elapsedSeries.size();
    const double seconds = double(i) / FramesPerSecond;
    data.timeOfDaySeries.append(std::fmod(36000.0 + seconds, 86400.0));
    data.elapsedSeries.append(seconds);
    data.temperatureSeries.append(seconds / 600.0);
    for (int c = 0; c < 3; ++c)
        data.detectorSeries[c].append(data.detectorSeries[c].last());
}

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Range
{
    double low = 0.0;
    double high = 1.0;
};

// The range of a series from its first count values.
Range rangeOf(const double* values, int count)
{
    Range range{ values[0], values[0] };
    for (int i = 1; i < count; ++i) {
        range.low = std::min(range.low, values[i]);
        range.high = std::max(range.high, values[i]);
    }
    return range;
}

// A round step (1, 2 or 5 times a power of ten) that cuts the range into at
// most maxSteps parts.
double niceStep(const Range& range, int maxSteps)
{
    const double span = std::max(range.high - range.low, 1e-9);
    const double rough = span / maxSteps;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double norm = rough / magnitude;
    return (norm <= 1.0 ? 1.0 : norm <= 2.0 ? 2.0 : norm <= 5.0 ? 5.0 : 10.0) * magnitude;
}

// The range grown to whole steps, as an automatic scale grows it.
void alignToSteps(Range& range, int maxSteps)
{
    const double step = niceStep(range, maxSteps);
    range.low = std::floor(range.low / step) * step;
    range.high = std::ceil(range.high / step) * step;
}

// What a plain drawing of a chart draws, taken from the chart once: its
// layout, colours, fonts and texts, and where each curve's points lie.
struct PlainChart
{
    struct Line
    {
        const PlotDataBuffer* buffer;
        QPen pen;
        QString title;
        // Kept between drawings, as the chart keeps its own.
        mutable QPolygonF reduced;
    };

    QRect canvas;
    QColor window;
    QBrush canvasBrush;
    QPen majorGrid{ QColor(225, 225, 225), 0.0 };
    QPen minorGrid{ QColor(245, 245, 245), 0.0 };
    QFont axisFont;
    QFont titleFont;
    QString xTitle;
    QString yTitle;
    bool legend = false;
    std::function<QString(double)> xLabel;
    std::vector<Line> lines;
};

PlainChart plainChartOf(const QwtPlot& plot, bool timeAxis)
{
    PlainChart chart;
    chart.canvas = plot.canvas()->geometry();
    chart.window = plot.palette().color(QPalette::Window);
    chart.canvasBrush = plot.canvasBackground();
    chart.axisFont = plot.axisFont(QwtPlot::xBottom);
    chart.titleFont = plot.axisWidget(QwtPlot::xBottom)->title().font();
    chart.xTitle = plot.axisTitle(QwtPlot::xBottom).text();
    chart.yTitle = plot.axisTitle(QwtPlot::yLeft).text();
    chart.legend = plot.legend() != nullptr;
    if (timeAxis)
        chart.xLabel = [](double x) { return formatTime(x, false); };
    else
        chart.xLabel = [](double x) { return QString::number(x); };
    for (const QwtPlotItem* item : plot.itemList(QwtPlotItem::Rtti_PlotCurve)) {
        const auto* curve = static_cast<const PlotDataCurve*>(item);
        if (curve->isVisible())
            chart.lines.push_back({ &curve->buffer(), curve->pen(), curve->title().text(), QPolygonF() });
    }
    return chart;
}

int pointCount(const PlotDataBuffer& buffer)
{
    return std::min(buffer.xCount(), buffer.outputCount());
}

// The ranges of all the chart's points.
void findRanges(const PlainChart& chart, Range* x, Range* y)
{
    bool first = true;
    for (const PlainChart::Line& line : chart.lines) {
        const int count = pointCount(*line.buffer);
        if (count == 0)
            continue;
        const Range lineX = rangeOf(line.buffer->xData(), count);
        const Range lineY = rangeOf(line.buffer->outputData(), count);
        if (first) {
            *x = lineX;
            *y = lineY;
            first = false;
            continue;
        }
        x->low = std::min(x->low, lineX.low);
        x->high = std::max(x->high, lineX.high);
        y->low = std::min(y->low, lineY.low);
        y->high = std::max(y->high, lineY.high);
    }
}

// Major and minor tick values over the range.
void ticks(Range range, double step, std::vector<double>* major, std::vector<double>* minor)
{
    const double minorStep = step / MinorSteps;
    const double first = std::ceil(range.low / minorStep - 1e-9);
    const double last = std::floor(range.high / minorStep + 1e-9);
    for (double i = first; i <= last; ++i) {
        const double value = i * minorStep;
        (std::fmod(i, double(MinorSteps)) == 0.0 ? major : minor)->push_back(value);
    }
}

// The whole chart with plain QPainter calls over the given ranges.
void drawPlain(const PlainChart& chart, Range x, Range y, QImage& image)
{
    const double xStep = niceStep(x, MaxMajorSteps);
    const double yStep = niceStep(y, MaxMajorSteps);
    std::vector<double> xMajor;
    std::vector<double> xMinor;
    std::vector<double> yMajor;
    std::vector<double> yMinor;
    ticks(x, xStep, &xMajor, &xMinor);
    ticks(y, yStep, &yMajor, &yMinor);

    const QRectF canvas(chart.canvas);
    const double sx = canvas.width() / std::max(x.high - x.low, 1e-9);
    const double sy = canvas.height() / std::max(y.high - y.low, 1e-9);
    const auto px = [&](double v) { return canvas.left() + (v - x.low) * sx; };
    const auto py = [&](double v) { return canvas.bottom() - (v - y.low) * sy; };

    image.fill(chart.window);
    QPainter painter(&image);
    painter.fillRect(canvas, chart.canvasBrush);

    // Grid: minor lines under major ones.
    for (const auto& [values, pen, vertical] :
         { std::make_tuple(&xMinor, &chart.minorGrid, true), std::make_tuple(&yMinor, &chart.minorGrid, false),
           std::make_tuple(&xMajor, &chart.majorGrid, true), std::make_tuple(&yMajor, &chart.majorGrid, false) }) {
        painter.setPen(*pen);
        for (double v : *values) {
            if (vertical)
                painter.drawLine(QPointF(px(v), canvas.top()), QPointF(px(v), canvas.bottom()));
            else
                painter.drawLine(QPointF(canvas.left(), py(v)), QPointF(canvas.right(), py(v)));
        }
    }

    // Curves, through the chart's reduction, inside the canvas.
    painter.save();
    painter.setClipRect(canvas);
    for (const PlainChart::Line& line : chart.lines) {
        const int count = pointCount(*line.buffer);
        const double* xs = line.buffer->xData();
        const double* ys = line.buffer->outputData();
        QPolygonF& polyline = line.reduced;
        polyline.clear();
        ColumnReducer columns(polyline);
        for (int i = 0; i < count; ++i) {
            const QPointF point(px(xs[i]), py(ys[i]));
            columns.add(point, std::floor(point.x()));
        }
        columns.flush();
        painter.setPen(line.pen);
        // The raster engine strokes a wide pen along a long zigzag far more
        // slowly than along short pieces of it, so it gets pieces.
        for (int i = 0; i + 1 < polyline.size(); i += PolylinePiece)
            painter.drawPolyline(polyline.constData() + i, std::min(PolylinePiece + 1, int(polyline.size()) - i));
    }
    painter.restore();
    painter.setPen(Qt::gray);
    painter.drawRect(canvas);

    // Axes: ticks, labels and titles.
    painter.setPen(Qt::black);
    painter.setFont(chart.axisFont);
    const QFontMetrics metrics(chart.axisFont);
    for (double v : xMinor)
        painter.drawLine(QPointF(px(v), canvas.bottom()), QPointF(px(v), canvas.bottom() + 4));
    for (double v : yMinor)
        painter.drawLine(QPointF(canvas.left() - 4, py(v)), QPointF(canvas.left(), py(v)));
    for (double v : xMajor) {
        painter.drawLine(QPointF(px(v), canvas.bottom()), QPointF(px(v), canvas.bottom() + 8));
        const QString label = chart.xLabel(v);
        painter.drawText(QPointF(px(v) - metrics.horizontalAdvance(label) / 2.0,
                                 canvas.bottom() + 10 + metrics.ascent()),
                         label);
    }
    for (double v : yMajor) {
        painter.drawLine(QPointF(canvas.left() - 8, py(v)), QPointF(canvas.left(), py(v)));
        const QString label = QString::number(v);
        painter.drawText(QPointF(canvas.left() - 10 - metrics.horizontalAdvance(label),
                                 py(v) + metrics.ascent() / 2.0),
                         label);
    }
    painter.setFont(chart.titleFont);
    painter.drawText(QRectF(canvas.left(), canvas.bottom() + 12 + metrics.height(), canvas.width(),
                            metrics.height() * 2),
                     Qt::AlignHCenter | Qt::AlignTop, chart.xTitle);
    painter.save();
    painter.translate(2, canvas.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-canvas.height() / 2.0, 0, canvas.height(), metrics.height() * 2),
                     Qt::AlignHCenter | Qt::AlignTop, chart.yTitle);
    painter.restore();

    // Legend: a stroke of each pen and the curve's title, right of the canvas.
    if (chart.legend) {
        double top = canvas.center().y() - chart.lines.size() * metrics.height();
        for (const PlainChart::Line& line : chart.lines) {
            const double middle = top + metrics.height() / 2.0;
            painter.setPen(line.pen);
            painter.drawLine(QPointF(canvas.right() + 12, middle), QPointF(canvas.right() + 32, middle));
            painter.setPen(Qt::black);
            painter.drawText(QPointF(canvas.right() + 38, middle + metrics.ascent() / 2.0), line.title);
            top += metrics.height() * 2;
        }
    }
}

Range axisRange(const QwtPlot& plot, int axis)
{
    const QwtScaleDiv& division = plot.axisScaleDiv(axis);
    return { division.lowerBound(), division.upperBound() };
}

// Prints one comparison; whether it meets the goal.
bool printFigures(const char* name, int hours, const char* what, const Pairs& pairs)
{
    const Spread ratio = pairs.ratio();
    out() << QStringLiteral("%1 h  %2 %3  chart %4 ms  plain %5 ms  ratio %6%7\n")
                 .arg(hours, 2)
                 .arg(QLatin1String(name), -17)
                 .arg(QLatin1String(what), -8)
                 .arg(spreadOf(pairs.ours).median, 8, 'f', 2)
                 .arg(spreadOf(pairs.baseline).median, 8, 'f', 2)
                 .arg(spreadText(ratio))
                 .arg(ratio.median <= Goal ? QString() : QStringLiteral("  GOAL NOT MET (<= %1)").arg(Goal));
    out().flush();
    return ratio.median <= Goal;
}

void saveImage(const QString& dir, const QString& name, const QImage& image)
{
    if (!dir.isEmpty())
        image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// The finished run drawn whole, by the chart's renderer and plainly.
bool compareRedraw(const char* name, QwtPlot& plot, bool timeAxis, int hours, const QString& saveDir)
{
    plot.updateLayout();
    const PlainChart chart = plainChartOf(plot, timeAxis);
    const Range x = axisRange(plot, QwtPlot::xBottom);
    const Range y = axisRange(plot, QwtPlot::yLeft);
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    // Once each first: the font and glyph caches fill alike.
    QwtPlotRenderer().renderTo(&plot, image);
    drawPlain(chart, x, y, image);
    Pairs pairs;
    pairedRounds(
        Rounds,
        [&] {
            QElapsedTimer timer;
            timer.start();
            image.fill(Qt::white);
            QwtPlotRenderer().renderTo(&plot, image);
            return msSince(timer);
        },
        [&] {
            QElapsedTimer timer;
            timer.start();
            drawPlain(chart, x, y, image);
            return msSince(timer);
        },
        &pairs);
    const bool met = printFigures(name, hours, "redraw", pairs);
    if (!saveDir.isEmpty()) {
        QwtPlotRenderer().renderTo(&plot, image);
        saveImage(saveDir, QStringLiteral("%1-%2h").arg(QLatin1String(name)).arg(hours), image);
        drawPlain(chart, x, y, image);
        saveImage(saveDir, QStringLiteral("%1-%2h-plain").arg(QLatin1String(name)).arg(hours), image);
    }
    return met;
}

// One sample more, then the chart refreshes and repaints itself, and the
// plain drawing finds the ranges and draws anew.
bool compareRefresh(const char* name, BasePlot& plot, bool timeAxis, DataManager& data, int hours)
{
    const PlainChart chart = plainChartOf(plot, timeAxis);
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    Pairs pairs;
    // Round -1 fills the caches and is not counted.
    for (int round = -1; round < Rounds; ++round) {
        appendSample(data);
        const auto charted = [&] {
            QElapsedTimer timer;
            timer.start();
            plot.refreshCurves();
            plot.repaint();
            return msSince(timer);
        };
        const auto plain = [&] {
            QElapsedTimer timer;
            timer.start();
            Range x;
            Range y;
            findRanges(chart, &x, &y);
            alignToSteps(x, MaxMajorSteps);
            alignToSteps(y, MaxMajorSteps);
            drawPlain(chart, x, y, image);
            return msSince(timer);
        };
        // Both read the series in place; the plain side draws the chart's
        // points, so the chart takes the new sample first when it goes second.
        if (round % 2 == 0) {
            const double c = charted();
            const double p = plain();
            if (round >= 0)
                pairs.add(c, p);
        } else {
            plot.refreshCurves();
            const double p = plain();
            const double c = charted();
            if (round >= 0)
                pairs.add(c, p);
        }
    }
    return printFigures(name, hours, "refresh", pairs);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString saveDir;
    const QStringList arguments = app.arguments();
    const int saveAt = arguments.indexOf(QStringLiteral("--save-images"));
    if (saveAt > 0 && saveAt + 1 < arguments.size())
        saveDir = arguments.at(saveAt + 1);

    // The settings' defaults, not the user's.
    QTemporaryDir store;
    for (auto format : { QSettings::NativeFormat, QSettings::IniFormat })
        QSettings::setPath(format, QSettings::UserScope, store.filePath(QStringLiteral("settings")));
    Settings settings;

    out() << QStringLiteral("Charts against plain QPainter drawing of the same points through the "
                            "same column reduction, %1 x %2 pixels; median of %3 paired rounds, "
                            "ratio chart/plain with its range; goal <= %4\n")
                 .arg(PlotSize.width())
                 .arg(PlotSize.height())
                 .arg(Rounds)
                 .arg(Goal);
    bool goalsMet = true;
    for (int hours : Hours) {
        DataManager data(nullptr);
        fillRun(data, hours * 3600 * FramesPerSecond - 1);
        out() << QStringLiteral("%1 samples per series:\n").arg(data.elapsedSeries.size() + 1);
        {
            data.acquisitionState = DataManager::DataComplete;
            MeltPlot melt(&data, nullptr, true);
            TemperaturePlot temperature(&data, nullptr);
            melt.resize(PlotSize);
            temperature.resize(PlotSize);
            emit data.fileDataAvailable();
            const QString dir = hours == Hours.last() ? saveDir : QString();
            goalsMet = compareRedraw("melt plot", melt, false, hours, dir) && goalsMet;
            goalsMet = compareRedraw("temperature plot", temperature, true, hours, dir) && goalsMet;
        }
        {
            MeltPlot melt(&data, nullptr, true);
            TemperaturePlot temperature(&data, nullptr);
            for (QwtPlot* plot : { static_cast<QwtPlot*>(&melt), static_cast<QwtPlot*>(&temperature) }) {
                plot->resize(PlotSize);
                plot->show();
            }
            data.acquisitionState = DataManager::Acquiring;
            emit data.dataAcquisitionStarted();
            emit data.newDataAvailable();
            QApplication::processEvents();
            goalsMet = compareRefresh("melt plot", melt, false, data, hours) && goalsMet;
            goalsMet = compareRefresh("temperature plot", temperature, true, data, hours) && goalsMet;
        }
    }
    out() << (goalsMet ? QStringLiteral("All goals met.\n") : QStringLiteral("Some goals are not met.\n"));
    return 0;
}
