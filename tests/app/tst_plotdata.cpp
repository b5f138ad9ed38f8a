// What the charts draw from a measurement: the curve buffer's transform and
// normalisation, a curve that reads its series as they are when it draws,
// the dense-line drawing against the plain one, the nearest sample to an x
// and the elapsed-time texts.
#include "plotdatabuffer.h"
#include "plotdatacurve.h"
#include "plotmarkers.h"
#include "timeplot.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_renderer.h>
#include <qwt_point_data.h>

#include <cmath>

namespace {

// Replots first so the image reflects the curves' current data, then renders onto a white 600×400
// image.
QImage render(QwtPlot& plot)
{
    plot.replot();
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QwtPlotRenderer().renderTo(&plot, image);
    return image;
}

// Pixels of the colour (or close to it, as antialiasing leaves them).
QImage maskOf(const QImage& image, QColor color)
{
    QImage mask(image.size(), QImage::Format_Mono);
    mask.fill(0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Channel differences are summed: an antialiased (90, 90, 255) is 180 from pure blue
            // and counts, (100, 100, 255) is 200 and does not.
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green())
                    + std::abs(c.blue() - color.blue()) < 200)
                mask.setPixel(x, y, 1);
        }
    }
    return mask;
}

} // namespace

class TestPlotData : public QObject
{
    Q_OBJECT

private slots:
    void bufferTransform_data();
    void bufferTransform();
    void curveReadsItsSeriesWhenItDraws();
    void denseCurveDrawsAsEveryPoint_data();
    void denseCurveDrawsAsEveryPoint();
    void nearestIndex_data();
    void nearestIndex();
    void formatTime_data();
    void formatTime();
};

void TestPlotData::bufferTransform_data()
{
    QTest::addColumn<QVector<double>>("y");
    QTest::addColumn<bool>("lagging");
    QTest::addColumn<QVector<double>>("later");
    QTest::addColumn<QVector<double>>("output");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("factor");

    // The rows of range 0.02 and 0.03 lie either side of the 0.027 given to normalize: the
    // narrower is flattened to 0 with factor 0, the wider stretched by 1/0.03, so 0.415 becomes
    // (0.415−0.40)/0.03 = 0.5.
    QTest::newRow("range 0.02: flat at 0")
        << QVector<double>{ 0.50, 0.51, 0.52 } << false << QVector<double>()
        << QVector<double>{ 0.0, 0.0, 0.0 } << 0.50 << 0.0;
    QTest::newRow("range 0.03: spans 0 to 1")
        << QVector<double>{ 0.40, 0.415, 0.43 } << false << QVector<double>()
        << QVector<double>{ 0.0, 0.5, 1.0 } << 0.40 << 1.0 / 0.03;
    // A constant series is left as it is, with offset 0 and factor 1.
    QTest::newRow("constant: unchanged")
        << QVector<double>{ 0.3, 0.3, 0.3 } << false << QVector<double>()
        << QVector<double>{ 0.3, 0.3, 0.3 } << 0.0 << 1.0;
    // The later samples reuse offset 0.2 and factor 1: 0.45 becomes 0.25 and 1.7 becomes 1.5,
    // beyond the 0 to 1 of the first three.
    QTest::newRow("appended after normalising: same offset and factor")
        << QVector<double>{ 0.2, 0.7, 1.2 } << false << QVector<double>{ 0.45, 1.7 }
        << QVector<double>{ 0.0, 0.5, 1.0, 0.25, 1.5 } << 0.2 << 1.0;
    // Update runs before the last sample is added, so the output lags its source when normalize is
    // called, and normalize leaves it alone.
    QTest::newRow("output lagging its source: not normalised")
        << QVector<double>{ 0.2, 0.7, 1.2 } << true << QVector<double>()
        << QVector<double>{ 0.2, 0.7, 1.2 } << 0.0 << 1.0;
}

void TestPlotData::bufferTransform()
{
    QFETCH(QVector<double>, y);
    QFETCH(bool, lagging);
    QFETCH(QVector<double>, later);
    QFETCH(QVector<double>, output);
    QFETCH(double, offset);
    QFETCH(double, factor);

    QVector<double> xs;
    QVector<double> ys;
    PlotDataBuffer buffer;
    buffer.reset(&xs);
    buffer.setSource(&ys);
    for (int i = 0; i < y.size(); ++i) {
        // In the lagging row, update sees only the first two samples, leaving the output one
        // behind the source.
        if (lagging && i == y.size() - 1)
            buffer.update();
        xs << i;
        ys << y.at(i);
    }
    if (!lagging)
        buffer.update();
    buffer.normalize(1.0, true, 0.027);
    for (double value : later) {
        xs << xs.size();
        ys << value;
    }
    // Brings the output up to the source, transforming samples appended since normalize with the
    // offset and factor it kept.
    buffer.update();

    QCOMPARE(buffer.outputCount(), output.size());
    for (int i = 0; i < output.size(); ++i)
        QVERIFY2(std::abs(buffer.outputData()[i] - output.at(i)) < 1e-9,
                 qPrintable(QStringLiteral("%1: %2").arg(i).arg(buffer.outputData()[i])));
    QVERIFY(std::abs(buffer.offset() - offset) < 1e-12);
    QVERIFY(std::abs(buffer.factor() - factor) < 1e-9);
}

void TestPlotData::curveReadsItsSeriesWhenItDraws()
{
    QwtPlot plot;
    plot.resize(600, 400);
    auto* curve = new PlotDataCurve;
    curve->attach(&plot);
    QVector<double> xs{ 1.0, 2.0, 3.0 };
    QVector<double> ys{ 0.1, 0.2, 0.3 };
    curve->buffer().reset(&xs);
    curve->buffer().setSource(&ys);
    // Refresh takes the buffer's current count, which dataSize reports.
    curve->refresh();
    QCOMPARE(curve->dataSize(), size_t(3));

    // Grown far past its capacity, so the series moved: the curve keeps its
    // count until refreshed and reads the x values where they are now.
    for (int i = 0; i < 100000; ++i) {
        xs << 4.0 + i;
        ys << 0.5;
    }
    // Changed after the move, and read back below: the curve reads the series where it now is
    // rather than a copy.
    xs[0] = 0.5;
    QCOMPARE(curve->dataSize(), size_t(3));
    QCOMPARE(curve->sample(0).x(), 0.5);
    // Drawn with the stale count of 3, before the refresh.
    render(plot);
    curve->refresh();
    QCOMPARE(curve->dataSize(), size_t(100003));
    // The last x is 4.0 + 99999 = 100003.
    QCOMPARE(curve->sample(100002), QPointF(100003.0, 0.5));

    // Cleared and freed: nothing to draw, before and after a refresh.
    xs.clear();
    xs.squeeze();
    ys.clear();
    ys.squeeze();
    // Unlike growth, emptying the series drops the size to 0 at once, without a refresh.
    QCOMPARE(curve->dataSize(), size_t(0));
    render(plot);
    curve->refresh();
    // A refresh over the emptied series leaves nothing in the output; a sample appended afterwards
    // shows after the next refresh.
    QCOMPARE(curve->buffer().outputCount(), 0);
    xs << 1.0;
    ys << 0.7;
    curve->refresh();
    QCOMPARE(curve->sample(0), QPointF(1.0, 0.7));
}

void TestPlotData::denseCurveDrawsAsEveryPoint_data()
{
    QTest::addColumn<QRectF>("view");
    QTest::newRow("whole line in view") << QRectF(0.0, -1.5, 200.0, 3.0);
    // The line leaves the canvas on every side and is clipped.
    QTest::newRow("zoomed in") << QRectF(50.0, -0.6, 70.0, 1.2);
}

void TestPlotData::denseCurveDrawsAsEveryPoint()
{
    // 20 000 noisy samples over 600 pixels, one of them a spike: drawn
    // through the columns' extremes, the line covers the pixels that the
    // whole line covers.
    QFETCH(QRectF, view);
    QVector<double> xs;
    QVector<double> ys;
    // A fixed seed makes the noise, and so both drawings, the same on every run.
    quint32 noise = 7;
    const int count = 20000;
    for (int i = 0; i < count; ++i) {
        noise = noise * 1664525u + 1013904223u;
        xs << i * 200.0 / count;
        // noise >> 8 keeps 24 bits and dividing by 2^24 gives [0, 1), so the noise adds up to 0.3
        // to a sine over 0 to 10 radians as x runs from 0 to 200.
        ys << std::sin(i * 10.0 / count) + double(noise >> 8) / double(1u << 24) * 0.3;
    }
    // A one-sample spike at index 6666 that the reduced drawing must not lose.
    ys[count / 3] = 1.4;
    QwtPlot plot;
    plot.resize(600, 400);
    plot.setAxisScale(QwtPlot::xBottom, view.left(), view.right());
    // QRectF's bottom is top + height, so the first row's y axis runs from −1.5 to 1.5.
    plot.setAxisScale(QwtPlot::yLeft, view.top(), view.bottom());
    const QPen pen(Qt::blue, 2);

    auto* dense = new PlotDataCurve;
    dense->setPen(pen);
    dense->setRenderHint(QwtPlotItem::RenderAntialiased);
    dense->buffer().reset(&xs);
    dense->buffer().setSource(&ys);
    dense->refresh();
    dense->attach(&plot);
    const QImage reduced = maskOf(render(plot), Qt::blue);
    // Removed before the plain curve is drawn, so each image holds one line only.
    dense->detach();
    delete dense;

    auto* plain = new QwtPlotCurve;
    plain->setPen(pen);
    plain->setRenderHint(QwtPlotItem::RenderAntialiased);
    // The plain QwtPlotCurve draws every one of the 20 000 points and is the reference.
    plain->setSamples(xs, ys);
    plain->attach(&plot);
    const QImage full = maskOf(render(plot), Qt::blue);

    // Antialiasing may shade a pixel at a line's edge differently; a pixel
    // that one drawing covers and the other misses by more than that counts.
    const auto near = [](const QImage& mask, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (mask.valid(x + dx, y + dy) && mask.pixelIndex(x + dx, y + dy))
                    return true;
            }
        }
        return false;
    };
    int covered = 0;
    int differing = 0;
    for (int y = 0; y < full.height(); ++y) {
        for (int x = 0; x < full.width(); ++x) {
            covered += full.pixelIndex(x, y);
            // Counted both ways: a pixel of the full line with nothing near it in the reduced one,
            // and the reverse.
            differing += (full.pixelIndex(x, y) && !near(reduced, x, y))
                         + (reduced.pixelIndex(x, y) && !near(full, x, y));
        }
    }
    // At least 10 000 covered pixels shows a line was drawn at all; fewer than one differing pixel
    // per thousand passes, so 15 000 covered allows 14.
    QVERIFY2(covered > 10000, qPrintable(QString::number(covered)));
    QVERIFY2(differing * 1000 < covered, qPrintable(QStringLiteral("%1 of %2").arg(differing).arg(covered)));
}

void TestPlotData::nearestIndex_data()
{
    QTest::addColumn<QVector<double>>("xs");
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("index");
    const QVector<double> five{ 0.0, 1.0, 2.0, 3.0, 4.0 };
    QTest::newRow("before the first") << five << -5.0 << 0;
    QTest::newRow("beyond the last") << five << 10.0 << 4;
    // Half way between 1 and 2 goes to the higher index.
    QTest::newRow("half way rounds up") << five << 1.5 << 2;
    QTest::newRow("just below half way") << five << 1.49 << 1;
    // Only the ends are used: 0 to 10 over two steps gives a spacing of 5, so x = 5 gives index 1.
    QTest::newRow("taken as evenly spaced") << QVector<double>{ 0.0, 1.0, 10.0 } << 5.0 << 1;
    // No samples gives −1, and nearestSample is then not checked.
    QTest::newRow("no samples") << QVector<double>() << 1.0 << -1;
    QTest::newRow("one sample") << QVector<double>{ 3.0 } << 7.0 << 0;
    // Equal first and last x leave no spacing to divide by, and the first index is returned.
    QTest::newRow("equal first and last x") << QVector<double>{ 3.0, 3.0, 3.0 } << 3.0 << 0;
}

void TestPlotData::nearestIndex()
{
    QFETCH(QVector<double>, xs);
    QFETCH(double, x);
    QFETCH(int, index);
    QVector<QPointF> samples;
    for (int i = 0; i < xs.size(); ++i)
        samples << QPointF(xs.at(i), 10.0 * i);
    const QwtPointSeriesData series(samples);
    QCOMPARE(::nearestIndex(series, x), index);
    if (index >= 0)
        QCOMPARE(nearestSample(series, x), samples.at(index));
}

void TestPlotData::formatTime_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("decimals");
    QTest::addColumn<QString>("text");
    // Whole seconds as hh:mm:ss, 59.4 rounding down to 59.
    QTest::newRow("59.4 s") << 59.4 << false << "00:00:59";
    QTest::newRow("60 s") << 60.0 << false << "00:01:00";
    QTest::newRow("3725 s") << 3725.0 << false << "01:02:05";
    // 90061 s is 86400 + 3600 + 60 + 1: days come before the time, "day" for one and "days" for
    // more.
    QTest::newRow("a day, an hour, a minute and a second") << 90061.0 << false << "1 day 01:01:01";
    QTest::newRow("two days") << 172800.0 << false << "2 days 00:00:00";
    QTest::newRow("65 s") << 65.0 << false << "00:01:05";
    QTest::newRow("65.25 s with decimals") << 65.25 << true << "00:01:05.25";
    // Rounding carries into the next unit: 59.6 s becomes a minute, 86399.5 s a whole day, and
    // with two decimals 59.996 s rounds to 60.00 and carries the same way.
    QTest::newRow("59.6 s rounds to a minute") << 59.6 << false << "00:01:00";
    QTest::newRow("59.996 s with decimals rounds to a minute") << 59.996 << true << "00:01:00.00";
    QTest::newRow("23:59:59.5 rounds to a day") << 86399.5 << false << "1 day 00:00:00";
    // A negative time keeps its digits and takes a leading minus.
    QTest::newRow("before the start") << -20.0 << false << "-00:00:20";
}

void TestPlotData::formatTime()
{
    QFETCH(double, seconds);
    QFETCH(bool, decimals);
    QFETCH(QString, text);
    QCOMPARE(::formatTime(seconds, decimals), text);
}

QTEST_MAIN(TestPlotData)
#include "tst_plotdata.moc"
