#include "meltplot.h"

#include "datamanager.h"
#include "settingkeys.h"
#include "settings.h"

#include <QBuffer>
#include <QColor>
#include <QPixmap>
#include <qwt_legend.h>
#include <qwt_plot_curve.h>

#include <algorithm>

namespace {

// A capillary whose intensity moves less than this shows no melting: it is
// drawn flat at 0 after normalisation.
const double FlatRange = 0.027;
const int MaxMajorSteps = 6;

const char* const ColorKeys[3] = { SettingKeys::LeftLineColor, SettingKeys::CenterLineColor,
                                   SettingKeys::RightLineColor };

} // namespace

MeltPlot::MeltPlot(DataManager* data, QWidget* parent, bool showLegend)
    : QwtPlot(parent),
      data(data)
{
    if (showLegend)
        insertLegend(new QwtLegend(this), QwtPlot::BottomLegend);
    setAxisTitle(QwtPlot::xBottom, tr("Temperature"));
    setAxisTitle(QwtPlot::yLeft, tr("Intensity"));
    setAxisMaxMajor(QwtPlot::xBottom, MaxMajorSteps);
    setAxisMaxMajor(QwtPlot::yLeft, MaxMajorSteps);
    setAxisAutoScale(QwtPlot::yLeft);

    // The trailing blanks line the legend entries up.
    const QString titles[3] = { tr("Left    "), tr("Center"), tr("Right  ") };
    for (int i = 0; i < 3; ++i) {
        curves[i] = new QwtPlotCurve(titles[i]);
        curves[i]->setRenderHint(QwtPlotItem::RenderAntialiased);
        curves[i]->attach(this);
        curves[i]->setVisible(true);
    }
    setAxisScale(QwtPlot::xBottom, double(data->parameters.initialTemperature),
                 double(data->parameters.finalTemperature));
    applySettings();
    setMinimumHeight(200);
}

MeltPlot::~MeltPlot() = default;

void MeltPlot::applySettings()
{
    setAxisAutoScale(QwtPlot::yLeft);
    for (int i = 0; i < 3; ++i) {
        const QColor color = Settings::value(QString::fromLatin1(ColorKeys[i])).value<QColor>();
        curves[i]->setPen(color, 2, Qt::SolidLine);
    }
}

void MeltPlot::refreshCurves()
{
    const QVector<double>& temperatures = data->temperatureSeries;
    for (int i = 0; i < 3; ++i) {
        const QVector<double> intensities = data->detectorSeries.value(i);
        const int count = std::min(temperatures.size(), intensities.size());
        curves[i]->setSamples(temperatures.mid(0, count), intensities.mid(0, count));
    }
    replot();
}

void MeltPlot::normalizeCurves()
{
    if (!Settings::value(QString::fromLatin1(SettingKeys::IntensityNormalization)).toBool())
        return;
    for (QwtPlotCurve* curve : curves) {
        const int count = int(curve->dataSize());
        if (count == 0)
            continue;
        QVector<double> xs(count);
        QVector<double> ys(count);
        for (int i = 0; i < count; ++i) {
            const QPointF point = curve->sample(i);
            xs[i] = point.x();
            ys[i] = point.y();
        }
        const auto [low, high] = std::minmax_element(ys.cbegin(), ys.cend());
        const double minimum = *low;
        const double range = *high - minimum;
        for (double& y : ys)
            y = range < FlatRange ? 0.0 : (y - minimum) / range;
        curve->setSamples(xs, ys);
    }
    setAxisScale(QwtPlot::yLeft, -0.05, 1.05);
    replot();
}

void MeltPlot::showCurves(int bits)
{
    const int flags[3] = { LeftCurve, CenterCurve, RightCurve };
    for (int i = 0; i < 3; ++i)
        curves[i]->setVisible((bits & flags[i]) != 0);
}

void MeltPlot::renderCurveImage(int width, int height, int curveFlags, QByteArray* out,
                                const char* format)
{
    resize(width, height);
    const int chosen = (curveFlags & LeftCurve) ? 0 : (curveFlags & CenterCurve) ? 1 : 2;

    setAxisTitle(QwtPlot::xBottom, QString());
    setAxisTitle(QwtPlot::yLeft, QString());
    setAxisMaxMajor(QwtPlot::xBottom, 5);
    setAxisMaxMinor(QwtPlot::xBottom, 1);
    setAxisMaxMajor(QwtPlot::yLeft, 3);
    setAxisMaxMinor(QwtPlot::yLeft, 1);
    QFont bottomFont;
    bottomFont.setPixelSize(width / 14);
    setAxisFont(QwtPlot::xBottom, bottomFont);
    // The intensity scale means nothing in a report picture.
    QFont leftFont;
    leftFont.setPointSize(1);
    setAxisFont(QwtPlot::yLeft, leftFont);

    applySettings();
    const QVector<double>& temperatures = data->temperatureSeries;
    if (!temperatures.isEmpty())
        setAxisScale(QwtPlot::xBottom, temperatures.first(), temperatures.last());
    refreshCurves();
    normalizeCurves();
    showCurves(curveFlags);
    curves[chosen]->setPen(Qt::black, 6, Qt::SolidLine);

    QPalette colors = palette();
    colors.setBrush(QPalette::All, QPalette::Window, Qt::white);
    setPalette(colors);
    setAutoFillBackground(true);
    replot();

    QBuffer buffer(out);
    buffer.open(QIODevice::WriteOnly);
    grab().save(&buffer, format);
}

QByteArray MeltPlot::curveImage(DataManager* data, int capillary, int width, int height)
{
    static const int flags[3] = { LeftCurve, CenterCurve, RightCurve };
    MeltPlot plot(data, nullptr, false);
    QByteArray image;
    plot.renderCurveImage(width, height, flags[capillary], &image, "PNG");
    return image;
}
