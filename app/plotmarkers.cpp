/*
 * Creates, moves and hides the vertical Qwt markers and finds the sample nearest to an x value.
 * Visibility, not position, tells a shown marker from a hidden one. The nearest-index search takes
 * the x values as evenly spaced, so it computes the index directly instead of searching.
 */
#include "plotmarkers.h"

#include <QPen>

#include <qwt_plot.h>
#include <qwt_plot_marker.h>
#include <qwt_symbol.h>

#include <cmath>

namespace {

// Where a hidden marker stands. A time axis of a long run reaches it, so
// the marker is also made invisible.
const double HiddenPosition = -1000.0;
const int LabelSpacing = 15;
const int SymbolSize = 8;

} // namespace

QwtPlotMarker* createMarker(QwtPlot* plot, const QColor& color, bool withSymbol)
{
    auto* marker = new QwtPlotMarker;
    // The marker is hidden before it is attached, so it is not drawn until moveMarker places it.
    hideMarker(marker);
    marker->setLineStyle(QwtPlotMarker::VLine);
    marker->setLabelAlignment(Qt::AlignRight);
    marker->setSpacing(LabelSpacing);
    marker->setLinePen(color, 0.0, Qt::SolidLine);
    if (withSymbol)
        marker->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(color), QPen(Qt::lightGray),
                                        QSize(SymbolSize, SymbolSize)));
    marker->attach(plot);
    return marker;
}

void moveMarker(QwtPlotMarker* marker, const QPointF& point)
{
    marker->setValue(point);
    marker->setVisible(true);
}

void hideMarker(QwtPlotMarker* marker)
{
    marker->setValue(HiddenPosition, HiddenPosition);
    marker->setLabel(QwtText());
    marker->setVisible(false);
}

bool isMarkerShown(const QwtPlotMarker* marker)
{
    return marker->isVisible();
}

int nearestIndex(const QwtSeriesData<QPointF>& series, double x)
{
    const int count = int(series.size());
    if (count == 0)
        return -1;
    const double first = series.sample(0).x();
    const double last = series.sample(size_t(count - 1)).x();
    if (count == 1 || first == last)
        return 0;
    // With first x 0, last x 100 and 11 samples, x 37 gives r 3.7 and index 4; x -5 gives 0 and x
    // 120 gives 10.
    const double r = (x - first) / (last - first) * (count - 1);
    if (r < 0.0)
        return 0;
    if (r > count - 1)
        return count - 1;
    // floor(r + 0.5) rounds halves up, so 3.5 gives 4.
    return int(std::floor(r + 0.5));
}

QPointF nearestSample(const QwtSeriesData<QPointF>& series, double x)
{
    const int index = nearestIndex(series, x);
    // An empty series yields a default QPointF, not a sample.
    return index < 0 ? QPointF() : series.sample(size_t(index));
}
