#include "plotdatacurve.h"

#include "columnreducer.h"

#include <QPainter>

#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_scale_map.h>
#include <qwt_series_data.h>

#include <algorithm>
#include <cmath>

namespace {

// The buffer seen as the curve's samples: x from the x source, y from the
// output, as many as both hold.
class BufferSeries : public QwtSeriesData<QPointF>
{
public:
    explicit BufferSeries(const PlotDataBuffer* buffer)
        : buffer(buffer)
    {
    }

    size_t size() const override
    {
        return size_t(std::min(buffer->xCount(), buffer->outputCount()));
    }

    QPointF sample(size_t i) const override
    {
        return QPointF(buffer->xData()[i], buffer->outputData()[i]);
    }

    QRectF boundingRect() const override
    {
        const size_t count = size();
        if (count == 0)
            return QRectF(1.0, 1.0, -2.0, -2.0);
        const double* x = buffer->xData();
        const double* y = buffer->outputData();
        const auto [left, right] = std::minmax_element(x, x + count);
        const auto [top, bottom] = std::minmax_element(y, y + count);
        return QRectF(*left, *top, *right - *left, *bottom - *top);
    }

private:
    const PlotDataBuffer* const buffer;
};

} // namespace

PlotDataCurve::PlotDataCurve()
    : QwtPlotCurve(QString())
{
    setData(new BufferSeries(&dataBuffer));
}

void PlotDataCurve::refresh()
{
    dataBuffer.update();
    itemChanged();
}

void PlotDataCurve::drawLines(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                              const QRectF& canvasRect, int from, int to) const
{
    // Columns are the device's: a painter that rotates has none to follow,
    // and a filled curve needs every point.
    const QTransform& toDevice = painter->transform();
    if (from > to || toDevice.type() > QTransform::TxScale || brush().style() != Qt::NoBrush) {
        QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, from, to);
        return;
    }
    // The buffer's arrays are the samples: read in place, not one virtual
    // sample() call per point of a long run.
    const double* x = dataBuffer.xData();
    const double* y = dataBuffer.outputData();
    reducedLine.clear();
    ColumnReducer columns(reducedLine);
    for (int i = from; i <= to; ++i) {
        const QPointF point(xMap.transform(x[i]), yMap.transform(y[i]));
        columns.add(point, std::floor(point.x() * toDevice.m11() + toDevice.dx()));
    }
    columns.flush();
    // Only a line that leaves the canvas needs the clipper (a zoomed view);
    // it copies the line.
    const double margin = std::max(1.0, painter->pen().widthF());
    const QRectF clip = canvasRect.adjusted(-margin, -margin, margin, margin);
    const QRectF bounds = reducedLine.boundingRect();
    if (bounds.left() >= clip.left() && bounds.right() <= clip.right() && bounds.top() >= clip.top()
        && bounds.bottom() <= clip.bottom())
        QwtPainter::drawPolyline(painter, reducedLine);
    else
        QwtPainter::drawPolyline(painter, QwtClipper::clipPolygonF(clip, reducedLine, false));
}
