/*
 * Draws the data manager's three detector series against its temperature series as three curves,
 * one per capillary. Data manager signals drive it: applySettings attaches the series when a run
 * starts, each new sample triggers a redraw, normalizeCurves runs at the end, and idle clears
 * everything. A loaded file goes through reload, which repeats those steps in the same order. Once
 * data is complete, a click or Enter picks the nearest sample and emits scanSelected, and the
 * image marker shows that temperature. renderCurveImage restyles the plot for good into one black
 * report curve, so curveImage renders with its own short-lived plot.
 */
#include "meltplot.h"

#include "datamanager.h"
#include "measurementplots.h"
#include "plotdatacurve.h"
#include "plotmarkers.h"
#include "settings.h"
#include "systemlocale.h"

#include <QBuffer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_marker.h>

namespace {

// A capillary whose intensity moves less than this shows no melting: it is
// drawn flat at 0 after normalisation.
const double FlatRange = 0.027;
const int MaxMajorSteps = 6;
const double InitialBottomLower = 1.0;
const double InitialBottomUpper = 100.0;
// Fixed intensity axis that normalizeCurves sets in place of autoscaling.
const double NormalizedLower = -0.05;
const double NormalizedUpper = 1.05;
const int ReportPenWidth = 6;

// Indexed like capillaryCurves; applySettings reads these again at each run start, so changed
// colours take effect on the next run.
const char* const ColorKeys[3] = { SettingKeys::LeftLineColor, SettingKeys::CenterLineColor,
                                   SettingKeys::RightLineColor };
// Maps capillary index to its CurveFlag bit; curveImage indexes it directly, so a capillary must
// be 0, 1 or 2.
const int CurveFlags[3] = { MeltPlot::LeftCurve, MeltPlot::CenterCurve, MeltPlot::RightCurve };

} // namespace

MeltPlot::MeltPlot(DataManager* data, QWidget* parent, bool showLegend)
    : CurvePlot(parent, showLegend),
      data(data),
      imageMarker(this, trackerText)
{
    setAxisTitle(QwtPlot::xBottom, tr("Temperature"));
    setAxisTitle(QwtPlot::yLeft, tr("Intensity"));
    setAxisMaxMajor(QwtPlot::xBottom, MaxMajorSteps);
    setAxisMaxMajor(QwtPlot::yLeft, MaxMajorSteps);
    setAxisScale(QwtPlot::xBottom, InitialBottomLower, InitialBottomUpper);
    setAxisAutoScale(QwtPlot::yLeft);

    // The trailing blanks line the legend entries up.
    const QString titles[3] = { tr("Left    "), tr("Center"), tr("Right  ") };
    for (int i = 0; i < 3; ++i) {
        capillaryCurves[i] = new PlotDataCurve;
        capillaryCurves[i]->setTitle(titles[i]);
        capillaryCurves[i]->setPen(settingColor(ColorKeys[i]), CurvePenWidth, Qt::SolidLine);
        addCurve(capillaryCurves[i], true);
    }
    showAllCurves();
    // Until a run starts, each buffer is reset onto the temperature series and the bottom axis
    // spans the configured temperature range.
    resetData();
    connectData();
    setMinimumHeight(200);
}

MeltPlot::~MeltPlot() = default;

void MeltPlot::connectData()
{
    connect(data, &DataManager::dataAcquisitionStarted, this, &MeltPlot::applySettings);
    connect(data, &DataManager::newDataAvailable, this, &MeltPlot::refreshCurves);
    connect(data, &DataManager::dataAcquisitionFinished, this, &MeltPlot::normalizeCurves);
    // Back to an empty plot: buffers reset, tracker and image markers hidden, then a redraw of the
    // now empty curves.
    connect(data, &DataManager::idleStarted, this, [this] {
        resetData();
        hideAllMarkers();
        imageMarker.hide();
        refreshCurves();
    });
    connect(data, &DataManager::fileDataAvailable, this, &MeltPlot::reload);
}

void MeltPlot::resetData()
{
    // With an initial temperature of 40 and a final one of 120, the axis spans 40 to 120 before
    // any sample arrives.
    setAxisScale(QwtPlot::xBottom, double(data->parameters.initialTemperature),
                 double(data->parameters.finalTemperature));
    for (PlotDataCurve* curve : capillaryCurves)
        curve->buffer().reset(&data->temperatureSeries);
    normalized = false;
}

void MeltPlot::applySettings()
{
    zoomFullScale();
    for (int i = 0; i < 3; ++i) {
        capillaryCurves[i]->setPen(settingColor(ColorKeys[i]), CurvePenWidth, Qt::SolidLine);
        // Curve i takes detector i's series as its source, on top of the temperature series that
        // resetData set.
        capillaryCurves[i]->buffer().setSource(&data->detectorSeries[i]);
    }
    normalized = false;
}

void MeltPlot::refreshCurves()
{
    for (PlotDataCurve* curve : capillaryCurves)
        curve->refresh();
    replot();
}

void MeltPlot::zoomFullScale()
{
    setAxisAutoScale(QwtPlot::xBottom);
    setAxisAutoScale(QwtPlot::yLeft);
    replot();
}

void MeltPlot::exportText()
{
    saveMeasurementPlotText();
}

bool MeltPlot::offersExport() const
{
    return data->acquisitionState == DataManager::DataComplete;
}

QString MeltPlot::xValueText(double x) const
{
    // 37.5 with a point locale becomes "     37.50 °C", padded to 10 characters before the unit.
    return systemLocale().toString(x, 'f', 2).rightJustified(10, QLatin1Char(' '))
           + QStringLiteral(" °C");
}

QString MeltPlot::yValueText(double y) const
{
    // 0.5 gives "0.500", already 5 characters, so it gets no padding; longer values are not cut.
    return systemLocale().toString(y, 'f', 3).rightJustified(5, QLatin1Char(' '));
}

void MeltPlot::reload()
{
    // A file without samples leaves the plot as it was rather than clearing it.
    if (data->temperatureSeries.isEmpty())
        return;
    resetData();
    applySettings();
    refreshCurves();
    normalizeCurves();
}

void MeltPlot::normalizeCurves()
{
    // With the setting off, the curves stay raw, the y axis keeps autoscaling and normalized stays
    // false.
    if (!Settings::value(QLatin1String(SettingKeys::IntensityNormalization)).toBool())
        return;
    for (PlotDataCurve* curve : capillaryCurves) {
        curve->buffer().normalize(1.0, true, FlatRange);
        curve->refresh();
    }
    setAxisScale(QwtPlot::yLeft, NormalizedLower, NormalizedUpper);
    replot();
    normalized = true;
}

void MeltPlot::showCurves(int bits)
{
    for (int i = 0; i < 3; ++i) {
        // With bits 5 (left plus right) the centre curve is hidden; a legend's check boxes are
        // kept in step.
        const bool on = (bits & CurveFlags[i]) != 0;
        capillaryCurves[i]->setVisible(on);
        if (!legend)
            continue;
        if (auto* label = qobject_cast<QwtLegendLabel*>(legend->legendWidget(itemToInfo(capillaryCurves[i]))))
            label->setChecked(on);
    }
}

void MeltPlot::showImageAt(int index)
{
    const PlotDataBuffer& left = capillaryCurves[0]->buffer();
    // The index must fall inside both the x and output arrays of the left curve; otherwise nothing
    // is marked.
    if (index < 0 || index >= left.outputCount() || index >= left.xCount())
        return;
    const QPointF point(left.xData()[index], left.outputData()[index]);
    showImageMarker(int(transform(QwtPlot::xBottom, point.x())), point);
    scheduleReplot();
}

void MeltPlot::showImageMarker(int x, const QPointF& point)
{
    imageMarker.show(point,
                     tr("Image at") + QStringLiteral("\r\n")
                         + systemLocale().toString(point.x(), 'f', 2).rightJustified(6, QLatin1Char(' '))
                         + QStringLiteral(" °C"),
                     x, canvas()->width());
}

void MeltPlot::selectScanAt(int x)
{
    const PlotDataCurve* left = capillaryCurves[0];
    // Converts the pixel to a temperature and takes the left curve's nearest sample; a negative
    // index means nothing was found.
    const int index = nearestIndex(*left->data(), invTransform(QwtPlot::xBottom, x));
    if (index < 0)
        return;
    showImageMarker(x, left->sample(size_t(index)));
    scheduleReplot();
    // Queued through the event loop, so listeners run after the click or key handling has
    // returned.
    QTimer::singleShot(0, this, [this, index] { emit scanSelected(index); });
}

bool MeltPlot::eventFilter(QObject* watched, QEvent* event)
{
    // The base class handles the event first and its answer is returned unchanged, so picking a
    // scan never consumes the click.
    const bool consumed = CurvePlot::eventFilter(watched, event);
    if (isLeftClick(watched, event) && anyCurveVisible()
        && data->acquisitionState == DataManager::DataComplete)
        selectScanAt(static_cast<QMouseEvent*>(event)->pos().x());
    return consumed;
}

void MeltPlot::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        imageMarker.hide();
        scheduleReplot();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!anyCurveVisible() || data->acquisitionState != DataManager::DataComplete)
            return;
        // The scan under the tracker: that of the first visible curve whose
        // tracker shows.
        for (int i = 0; i < 3; ++i) {
            const QwtPlotMarker* marker = markers.at(i);
            if (!capillaryCurves[i]->isVisible() || !marker || !isMarkerShown(marker))
                continue;
            // The tracker's temperature is truncated, so 45.7 is looked up as 45.
            const int trackerX = int(marker->xValue());
            const QPointF sample = nearestSample(*capillaryCurves[i]->data(), trackerX);
            selectScanAt(int(transform(QwtPlot::xBottom, sample.x())));
            return;
        }
        return;
    default:
        CurvePlot::keyPressEvent(event);
    }
}

void MeltPlot::renderCurveImage(int width, int height, int curveFlags, QByteArray* out,
                                const char* format)
{
    // No measurement, no picture: the axis would take its range from it.
    if (data->temperatureSeries.isEmpty())
        return;
    resize(width, height);
    // Takes the lowest bit set, so flags 6 (centre plus right) chooses the centre curve, index 1.
    const int chosen = (curveFlags & LeftCurve) ? 0 : (curveFlags & CenterCurve) ? 1 : 2;

    setAxisTitle(QwtPlot::xBottom, QString());
    setAxisTitle(QwtPlot::yLeft, QString());
    setAxisMaxMajor(QwtPlot::xBottom, 5);
    setAxisMaxMinor(QwtPlot::xBottom, 1);
    setAxisMaxMajor(QwtPlot::yLeft, 3);
    setAxisMaxMinor(QwtPlot::yLeft, 1);
    QFont bottomFont;
    // For example, a width of 420 gives 30-pixel temperature labels.
    bottomFont.setPixelSize(width / 14);
    setAxisFont(QwtPlot::xBottom, bottomFont);
    // The intensity scale means nothing in a report picture.
    QFont leftFont;
    leftFont.setPointSize(1);
    setAxisFont(QwtPlot::yLeft, leftFont);

    applySettings();
    // Replaces the autoscaled range that applySettings set, so the picture spans exactly the first
    // to the last recorded temperature.
    setAxisScale(QwtPlot::xBottom, data->temperatureSeries.first(), data->temperatureSeries.last());
    refreshCurves();
    normalizeCurves();
    showCurves(curveFlags);
    // Must follow applySettings, which would put the setting colour back.
    capillaryCurves[chosen]->setPen(Qt::black, ReportPenWidth, Qt::SolidLine);

    QPalette colors = palette();
    colors.setBrush(QPalette::All, QPalette::Window, Qt::white);
    setPalette(colors);
    replot();

    QBuffer buffer(out);
    buffer.open(QIODevice::WriteOnly);
    grab().save(&buffer, format);
}

QByteArray MeltPlot::curveImage(DataManager* data, int capillary, int width, int height)
{
    // A parentless plot without a legend, restyled by the render and destroyed on return.
    MeltPlot plot(data, nullptr, false);
    QByteArray image;
    plot.renderCurveImage(width, height, CurveFlags[capillary], &image, "PNG");
    return image;
}
