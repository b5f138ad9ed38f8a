#ifndef PLOTDATACURVE_H
#define PLOTDATACURVE_H

#include "plotdatabuffer.h"

#include <qwt_plot_curve.h>

// A chart curve drawn from a data source's series in place, through its
// buffer. It keeps no pointer into a series: whenever it is drawn or asked
// for its samples it reads the buffer's x source and output as they are
// then, so a series that grew (and moved) or was cleared since the last
// refresh is never read past its end.
class PlotDataCurve : public QwtPlotCurve
{
public:
    PlotDataCurve();

    PlotDataBuffer& buffer() { return dataBuffer; }
    const PlotDataBuffer& buffer() const { return dataBuffer; }
    // Takes the samples that arrived since the last refresh.
    void refresh();

protected:
    // Where many samples fall into one pixel column, the line through them
    // is drawn through the column's first, lowest, highest and last sample:
    // the same line at the device's resolution, at a cost that follows the
    // canvas width instead of the length of the run.
    void drawLines(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                   const QRectF& canvasRect, int from, int to) const override;

private:
    PlotDataBuffer dataBuffer;
    // The reduced line of the last drawing, kept for the next: a live chart
    // draws several times a second, and a fresh buffer each time made the
    // allocator give its memory back to the system and take it again.
    mutable QPolygonF reducedLine;
};

#endif // PLOTDATACURVE_H
