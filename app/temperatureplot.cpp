/*
 * Plots the data manager's temperature series against its elapsed-time series. The vertical scale
 * runs from the start to the stop temperature. Acquisition start sets the pen and the source, new
 * data refreshes the curve, idle clears the buffer and every marker, and file data reloads
 * everything. Once acquisition is complete, a left click picks the nearest sample, marks it and
 * emits scanSelected with its index.
 */
#include "temperatureplot.h"

#include "datamanager.h"
#include "plotdatacurve.h"
#include "plotmarkers.h"
#include "measurementplots.h"

#include <QMouseEvent>
#include <QTimer>

TemperaturePlot::TemperaturePlot(DataManager* data, QWidget* parent)
    : TimePlot(parent, false),
      data(data),
      curve(new PlotDataCurve),
      imageMarker(this, trackerText)
{
    curve->setTitle(tr("Temperature"));
    addCurve(curve, true);
    setAxisScale(QwtPlot::yLeft, double(data->parameters.initialTemperature),
                 double(data->parameters.finalTemperature));
    // The buffer is reset onto the elapsed series here; applySettings later sets the temperature
    // series as its source.
    curve->buffer().reset(&data->elapsedSeries);

    connect(data, &DataManager::dataAcquisitionStarted, this, &TemperaturePlot::applySettings);
    connect(data, &DataManager::newDataAvailable, this, &TemperaturePlot::refreshCurves);
    connect(data, &DataManager::idleStarted, this, [this] {
        resetData();
        hideAllMarkers();
        imageMarker.hide();
        refreshCurves();
    });
    connect(data, &DataManager::fileDataAvailable, this, &TemperaturePlot::reload);
}

void TemperaturePlot::resetData()
{
    setAxisScale(QwtPlot::yLeft, double(data->parameters.initialTemperature),
                 double(data->parameters.finalTemperature));
    curve->buffer().reset(&data->elapsedSeries);
}

void TemperaturePlot::applySettings()
{
    zoomFullScale();
    curve->setPen(settingColor(SettingKeys::CenterLineColor), CurvePenWidth, Qt::SolidLine);
    curve->buffer().setSource(&data->temperatureSeries);
}

void TemperaturePlot::refreshCurves()
{
    curve->refresh();
    // A refresh always returns to the automatic full view (which replots).
    zoomFullScale();
}

void TemperaturePlot::exportText()
{
    saveMeasurementPlotText();
}

bool TemperaturePlot::offersAutoScroll() const
{
    return false;
}

void TemperaturePlot::reload()
{
    // An empty temperature series leaves the current plot as it is.
    if (data->temperatureSeries.isEmpty())
        return;
    // The buffer is reset before applySettings sets its source, and both happen before
    // refreshCurves reads it.
    resetData();
    applySettings();
    refreshCurves();
}

void TemperaturePlot::showImageAt(int index)
{
    // An index outside the buffer's output, such as a frame beyond the recorded samples, is
    // ignored.
    if (index < 0 || index >= curve->buffer().outputCount())
        return;
    const QPointF point(curve->buffer().xData()[index], curve->buffer().outputData()[index]);
    // The sample's time is turned into a canvas x so the marker can place its label within the
    // canvas width.
    showImageMarker(int(transform(QwtPlot::xBottom, point.x())), point);
    scheduleReplot();
}

void TemperaturePlot::showImageMarker(int x, const QPointF& point)
{
    imageMarker.show(point, tr("Image at") + QStringLiteral("\r\n") + formatTime(point.x(), true), x,
                     canvas()->width());
}

void TemperaturePlot::selectScanAt(int x)
{
    const int index = nearestIndex(*curve->data(), invTransform(QwtPlot::xBottom, x));
    if (index < 0)
        return;
    showImageMarker(x, curve->sample(size_t(index)));
    scheduleReplot();
    // Queued with a zero timer, so the signal is emitted after the current event has been handled.
    QTimer::singleShot(0, this, [this, index] { emit scanSelected(index); });
}

bool TemperaturePlot::eventFilter(QObject* watched, QEvent* event)
{
    // The base filter runs first and its result is returned unchanged; the click selection only
    // adds to it.
    const bool consumed = TimePlot::eventFilter(watched, event);
    if (isLeftClick(watched, event) && anyCurveVisible()
        && data->acquisitionState == DataManager::DataComplete)
        selectScanAt(static_cast<QMouseEvent*>(event)->pos().x());
    return consumed;
}
