#ifndef CURVEPLOT_H
#define CURVEPLOT_H

#include "baseplot.h"

#include <QList>
#include <QVariant>

class QwtLegend;
class QwtPlotCurve;
class QwtPlotMarker;

// A chart of named curves, with an optional checkable legend and a mouse
// tracker: a vertical marker on each curve and one label listing the values
// under the cursor.
class CurvePlot : public BasePlot
{
    Q_OBJECT

public:
    CurvePlot(QWidget* parent, bool showLegend);

    // Appends and attaches the curve, with a tracker marker when withMarker.
    void addCurve(QwtPlotCurve* curve, bool withMarker);
    bool anyCurveVisible() const;
    void hideAllMarkers();

    // The first line of the tracker label, for the x of the nearest sample.
    virtual QString xValueText(double x) const;
    // A curve's value in its line of the tracker label.
    virtual QString yValueText(double y) const;
    // Puts the tracker on the samples nearest to the canvas pixel column x.
    virtual void showMarkerAt(int x);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Shows every curve, with its legend entry checked.
    void showAllCurves();
    // Sets the tracker label on the marker, on the side of its line away from
    // the canvas edge nearer to pixel column x.
    void setTrackerLabel(QwtPlotMarker* marker, const QString& text, int x);

    QList<QwtPlotMarker*> markers;
    QwtLegend* legend = nullptr;
    QList<QwtPlotCurve*> curves;

private slots:
    void showItem(const QVariant& itemInfo, bool on, int index);
};

#endif // CURVEPLOT_H
