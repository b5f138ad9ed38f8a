#ifndef PLOTMARKERS_H
#define PLOTMARKERS_H

#include <QColor>
#include <QPointF>

#include <qwt_series_data.h>

class QwtPlot;
class QwtPlotMarker;

// The vertical markers of the charts' trackers and scan selection, and the
// sample of a curve nearest to an x value.

// A vertical line of the colour (with an 8 x 8 dot where it meets the curve
// when withSymbol), attached to the plot and hidden until it is moved.
QwtPlotMarker* createMarker(QwtPlot* plot, const QColor& color, bool withSymbol);
// Shows the marker on the point.
void moveMarker(QwtPlotMarker* marker, const QPointF& point);
// Hides the marker (also out of the way of any range) and clears its label.
void hideMarker(QwtPlotMarker* marker);
bool isMarkerShown(const QwtPlotMarker* marker);

// The index of the sample nearest to x, taking the samples as evenly spaced
// between the first and the last x; -1 without samples, 0 when the first and
// last x are equal.
int nearestIndex(const QwtSeriesData<QPointF>& series, double x);
// The sample at nearestIndex; a null point without samples.
QPointF nearestSample(const QwtSeriesData<QPointF>& series, double x);

#endif // PLOTMARKERS_H
