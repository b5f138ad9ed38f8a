/*
 * Keeps two parallel lists, curves and markers, with one entry per added curve and a null marker
 * where none was asked for. Every index loop relies on the two lists staying the same length.
 * Mouse moves on the canvas, seen through the event filter, drive showMarkerAt: it moves the
 * marker of each visible curve to that curve's nearest sample and hangs one combined label on the
 * last marker placed. Legend checks reach showItem, which toggles the item and hides the curve's
 * marker. Each change ends with scheduleReplot rather than an immediate redraw.
 */
#include "curveplot.h"

#include "plotmarkers.h"
#include "systemlocale.h"

#include <QApplication>
#include <QMouseEvent>

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>

CurvePlot::CurvePlot(QWidget* parent, bool showLegend)
    : BasePlot(parent)
{
    // Without a legend, legend stays null; showAllCurves checks for that before it touches any
    // legend label.
    if (!showLegend)
        return;
    legend = new QwtLegend;
    // Checkable entries let the user toggle a curve; the checked signal carries the item info and
    // the new state to showItem.
    legend->setDefaultItemMode(QwtLegendData::Checkable);
    insertLegend(legend, QwtPlot::RightLegend);
    connect(legend, &QwtLegend::checked, this, &CurvePlot::showItem);
}

void CurvePlot::addCurve(QwtPlotCurve* curve, bool withMarker)
{
    curves.append(curve);
    curve->attach(this);
    // Appending nullptr keeps markers index-aligned with curves, even for a curve without a
    // tracker.
    markers.append(withMarker ? createMarker(this, Qt::green, true) : nullptr);
}

bool CurvePlot::anyCurveVisible() const
{
    for (const QwtPlotCurve* curve : curves) {
        if (curve->isVisible())
            return true;
    }
    return false;
}

void CurvePlot::hideAllMarkers()
{
    for (QwtPlotMarker* marker : qAsConst(markers)) {
        if (marker)
            hideMarker(marker);
    }
}

void CurvePlot::showAllCurves()
{
    for (QwtPlotCurve* curve : qAsConst(curves)) {
        curve->setVisible(true);
        if (!legend)
            continue;
        if (auto* label = qobject_cast<QwtLegendLabel*>(legend->legendWidget(itemToInfo(curve))))
            label->setChecked(true);
    }
}

QString CurvePlot::xValueText(double x) const
{
    return QString::number(x, 'g', 6);
}

QString CurvePlot::yValueText(double y) const
{
    return systemLocale().toString(y, 'f', 2);
}

void CurvePlot::showMarkerAt(int x)
{
    // Turns the pixel column into a bottom-axis value, so the nearest-sample search works in data
    // units.
    const double t = invTransform(QwtPlot::xBottom, x);
    QString text;
    QwtPlotMarker* last = nullptr;
    for (int i = 0; i < curves.size(); ++i) {
        QwtPlotMarker* marker = markers.at(i);
        if (!marker)
            continue;
        // Every label is cleared first, so only the last marker placed ends up carrying text.
        marker->setLabel(QwtText());
        const QwtPlotCurve* curve = curves.at(i);
        // A hidden curve or one with zero samples has no nearest point, so its marker is hidden.
        if (!curve->isVisible() || curve->dataSize() == 0) {
            hideMarker(marker);
            continue;
        }
        const QPointF sample = nearestSample(*curve->data(), t);
        moveMarker(marker, sample);
        // The x line comes from the first shown curve's sample only. Each later curve adds one
        // "title: value" line, for example "12.5\r\nA: 3.00\r\nB: 4.10".
        if (!last)
            text = xValueText(sample.x());
        text += QStringLiteral("\r\n%1: %2").arg(curve->title().text(), yValueText(sample.y()));
        last = marker;
    }
    // When no curve got a shown marker, no label is set.
    if (last)
        setTrackerLabel(last, text, x);
}

void CurvePlot::setTrackerLabel(QwtPlotMarker* marker, const QString& text, int x)
{
    // Copies trackerText so its font and colours carry over; only the text changes.
    QwtText label = trackerText;
    label.setText(text);
    marker->setLabel(label);
    // The label goes left of the line once the cursor is past the canvas middle. For example, with
    // width 400 and x 250, 250 > 200, so it is aligned left.
    marker->setLabelAlignment(x > canvas()->width() / 2 ? Qt::AlignTop | Qt::AlignLeft
                                                        : Qt::AlignTop | Qt::AlignRight);
}

bool CurvePlot::eventFilter(QObject* watched, QEvent* event)
{
    // The base filter always runs first, and its result is what this method returns; the tracker
    // only adds to it.
    const bool consumed = BasePlot::eventFilter(watched, event);
    // Events on other objects, or while the application has no active window, leave the tracker
    // alone.
    if (watched != canvas() || !QApplication::activeWindow())
        return consumed;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() == Qt::NoButton) {
            showMarkerAt(mouse->pos().x());
        } else {
            // Panning or zooming: the lines stay, their labels go.
            for (QwtPlotMarker* marker : qAsConst(markers)) {
                if (marker)
                    marker->setLabel(QwtText());
            }
        }
        scheduleReplot();
        break;
    }
    case QEvent::Leave:
        // Leaving the canvas hides the lines as well as the labels.
        hideAllMarkers();
        scheduleReplot();
        break;
    default:
        break;
    }
    return consumed;
}

void CurvePlot::showItem(const QVariant& itemInfo, bool on, int index)
{
    Q_UNUSED(index)
    QwtPlotItem* item = infoToItem(itemInfo);
    if (!item)
        return;
    item->setVisible(on);
    // The legend's index counts entries within the item; the marker to hide
    // is the one of this curve.
    const int position = curves.indexOf(dynamic_cast<QwtPlotCurve*>(item));
    if (!on && position >= 0 && markers.at(position))
        hideMarker(markers.at(position));
    scheduleReplot();
}
