#include "plotdatacurve.h"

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

// Collects a line's points column by column: each device pixel column keeps
// its first, lowest, highest and last point, the extremes in the order they
// came.
class ColumnReducer
{
public:
    explicit ColumnReducer(QPolygonF& line)
        : line(line)
    {
    }

    void add(const QPointF& point, double column)
    {
        if (empty || column != current) {
            flush();
            empty = false;
            current = column;
            first = low = high = last = point;
            lowAt = highAt = count = 0;
            return;
        }
        ++count;
        last = point;
        if (point.y() < low.y()) {
            low = point;
            lowAt = count;
        } else if (point.y() > high.y()) {
            high = point;
            highAt = count;
        }
    }

    void flush()
    {
        if (empty)
            return;
        line << first;
        const QPointF& earlier = lowAt <= highAt ? low : high;
        const QPointF& later = lowAt <= highAt ? high : low;
        for (const QPointF* point : { &earlier, &later, static_cast<const QPointF*>(&last) }) {
            if (*point != line.last())
                line << *point;
        }
        empty = true;
    }

private:
    QPolygonF& line;
    bool empty = true;
    double current = 0.0;
    QPointF first;
    QPointF low;
    QPointF high;
    QPointF last;
    int lowAt = 0;
    int highAt = 0;
    int count = 0;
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
    const QwtSeriesData<QPointF>* series = data();
    QPolygonF line;
    ColumnReducer columns(line);
    for (int i = from; i <= to; ++i) {
        const QPointF sample = series->sample(size_t(i));
        const QPointF point(xMap.transform(sample.x()), yMap.transform(sample.y()));
        columns.add(point, std::floor(point.x() * toDevice.m11() + toDevice.dx()));
    }
    columns.flush();
    const double margin = std::max(1.0, painter->pen().widthF());
    const QRectF clip = canvasRect.adjusted(-margin, -margin, margin, margin);
    QwtPainter::drawPolyline(painter, QwtClipper::clipPolygonF(clip, line, false));
}
