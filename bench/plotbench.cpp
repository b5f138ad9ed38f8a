// The charts against plain drawing. The longest run the method dialogs allow
// (0 to 400 degrees at 0.1 degrees a minute: 4 000 minutes at two frames a
// second, 480 000 samples per series) is drawn by the melt plot and by the
// temperature plot into an image of fixed size, and the same points as
// plain QPainter polylines (same pens and render hints) into an image of
// that size, in the same run; the ratio should stay at or below 2.
// Live: a run of 6, 24 and 67 hours of samples gets one more sample, and both
// charts refresh and repaint; the cost per sample should grow no faster than
// the points drawn (67 hours at most 11 times 6 hours) and stay inside the
// half-second frame interval at 67 hours. Appending one sample to a curve's
// buffer should cost the same at any length.
// With --save-images DIR it also writes the drawn charts as PNG pictures.

#include "datamanager.h"
#include "meltplot.h"
#include "plotdatabuffer.h"
#include "plotdatacurve.h"
#include "settings.h"
#include "temperatureplot.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_renderer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

const int FramesPerSecond = 2;
const int LongestRun = 4000 * 60 * FramesPerSecond;
const QSize ImageSize(1200, 800);
const int Rounds = 3;
const int LiveRounds = 10;
const int AppendRounds = 20000;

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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double renderPlot(QwtPlot* plot, QImage& image)
{
    QElapsedTimer timer;
    timer.start();
    image.fill(Qt::white);
    QwtPlotRenderer().renderTo(plot, image);
    return msSince(timer);
}

// The curves' own points as plain polylines over the whole image, with the
// curves' pens and render hints.
double drawPlain(const QList<const QwtPlotCurve*>& curves, QImage& image)
{
    QElapsedTimer timer;
    timer.start();
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const QwtPlotCurve* curve : curves) {
        const QRectF bounds = curve->boundingRect();
        const double sx = image.width() / std::max(bounds.width(), 1e-9);
        const double sy = image.height() / std::max(bounds.height(), 1e-9);
        const size_t count = curve->dataSize();
        QPolygonF line(static_cast<int>(count));
        for (size_t i = 0; i < count; ++i) {
            const QPointF p = curve->sample(i);
            line[int(i)] = QPointF((p.x() - bounds.left()) * sx, image.height() - (p.y() - bounds.top()) * sy);
        }
        painter.setRenderHint(QPainter::Antialiasing, curve->testRenderHint(QwtPlotItem::RenderAntialiased));
        painter.setPen(curve->pen());
        painter.drawPolyline(line);
    }
    return msSince(timer);
}

QList<const QwtPlotCurve*> curvesOf(const QwtPlot* plot)
{
    QList<const QwtPlotCurve*> curves;
    for (const QwtPlotItem* item : plot->itemList(QwtPlotItem::Rtti_PlotCurve))
        curves.append(static_cast<const QwtPlotCurve*>(item));
    return curves;
}

void compare(const char* name, QwtPlot* plot, const QString& saveDir)
{
    QImage image(ImageSize, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> charted;
    std::vector<double> plain;
    for (int round = 0; round < Rounds; ++round) {
        charted.push_back(renderPlot(plot, image));
        if (!saveDir.isEmpty() && round == 0)
            image.save(QDir(saveDir).filePath(QStringLiteral("%1.png").arg(QLatin1String(name))));
        plain.push_back(drawPlain(curvesOf(plot), image));
        if (!saveDir.isEmpty() && round == 0)
            image.save(QDir(saveDir).filePath(QStringLiteral("%1-plain.png").arg(QLatin1String(name))));
    }
    const double c = median(charted);
    const double p = median(plain);
    std::printf("%-18s chart %8.1f ms   plain polylines %8.1f ms   ratio %6.3f (goal <= 2)\n", name, c, p, c / p);
}

// One sample more on every series, then both charts refresh and repaint.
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

struct LiveFigures
{
    double melt;
    double temperature;
};

LiveFigures liveRefresh(int hours)
{
    DataManager data(nullptr);
    MeltPlot melt(&data, nullptr, true);
    TemperaturePlot temperature(&data, nullptr);
    for (QwtPlot* plot : { static_cast<QwtPlot*>(&melt), static_cast<QwtPlot*>(&temperature) }) {
        plot->resize(ImageSize);
        plot->show();
    }
    fillRun(data, hours * 3600 * FramesPerSecond - 1);
    data.acquisitionState = DataManager::Acquiring;
    emit data.dataAcquisitionStarted();
    emit data.newDataAvailable();
    QApplication::processEvents();

    std::vector<double> meltTimes;
    std::vector<double> temperatureTimes;
    for (int round = 0; round < LiveRounds; ++round) {
        appendSample(data);
        QElapsedTimer timer;
        timer.start();
        melt.refreshCurves();
        melt.canvas()->repaint();
        meltTimes.push_back(msSince(timer));
        timer.restart();
        temperature.refreshCurves();
        temperature.canvas()->repaint();
        temperatureTimes.push_back(msSince(timer));
    }
    return { median(meltTimes), median(temperatureTimes) };
}

struct AppendFigures
{
    double median;
    double mean;
};

// Nanoseconds per sample appended to the series and taken by the buffer, at
// a run already count samples long: the typical (median) cost and the mean,
// which includes the rare reallocations as the vectors grow.
AppendFigures appendCost(int count)
{
    QVector<double> x;
    QVector<double> y;
    PlotDataBuffer buffer;
    buffer.reset(&x);
    buffer.setSource(&y);
    for (int i = 0; i < count; ++i) {
        x.append(i);
        y.append(0.5);
    }
    buffer.update();
    std::vector<double> times;
    times.reserve(AppendRounds);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < AppendRounds; ++i) {
        const qint64 before = timer.nsecsElapsed();
        x.append(count + i);
        y.append(0.5);
        buffer.update();
        times.push_back(double(timer.nsecsElapsed() - before));
    }
    const double total = std::accumulate(times.begin(), times.end(), 0.0);
    return { median(times), total / AppendRounds };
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

    std::printf("Longest run: %d samples per series, drawn into %d x %d pixels (median of %d)\n",
                LongestRun, ImageSize.width(), ImageSize.height(), Rounds);
    {
        DataManager data(nullptr);
        fillRun(data, LongestRun);
        data.acquisitionState = DataManager::DataComplete;
        MeltPlot melt(&data, nullptr, true);
        TemperaturePlot temperature(&data, nullptr);
        melt.resize(ImageSize);
        temperature.resize(ImageSize);
        emit data.fileDataAvailable();
        compare("melt plot", &melt, saveDir);
        compare("temperature plot", &temperature, saveDir);
    }

    std::printf("\nLive: one sample appended, both charts refreshed and repainted (median of %d)\n",
                LiveRounds);
    const int hours[3] = { 6, 24, 67 };
    LiveFigures figures[3];
    for (int i = 0; i < 3; ++i) {
        figures[i] = liveRefresh(hours[i]);
        std::printf("%2d h (%6d samples)  melt plot %7.2f ms   temperature plot %7.2f ms   together %7.2f ms\n",
                    hours[i], hours[i] * 3600 * FramesPerSecond, figures[i].melt, figures[i].temperature,
                    figures[i].melt + figures[i].temperature);
    }
    const double growth = (figures[2].melt + figures[2].temperature) / (figures[0].melt + figures[0].temperature);
    std::printf("67 h / 6 h: %.2f (goal <= 11, the ratio of the points drawn is 11.2); "
                "67 h together %.1f ms (goal < 500)\n",
                growth, figures[2].melt + figures[2].temperature);

    std::printf("\nOne sample appended to the series and taken by a curve's buffer (%d samples):\n",
                AppendRounds);
    for (int h : hours) {
        const int count = h * 3600 * FramesPerSecond;
        const AppendFigures append = appendCost(count);
        std::printf("%2d h (%6d samples)  median %6.1f ns   mean %7.1f ns\n", h, count, append.median,
                    append.mean);
    }
    return 0;
}
