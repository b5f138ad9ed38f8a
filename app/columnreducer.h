#ifndef COLUMNREDUCER_H
#define COLUMNREDUCER_H

#include <QPointF>
#include <QPolygonF>

// Collects a line's points column by column: each device pixel column keeps
// its first, lowest, highest and last point, the extremes in the order they
// came. Drawn through those points, the line is the same at the device's
// resolution, at a cost that follows the width instead of the point count.
class ColumnReducer
{
public:
    explicit ColumnReducer(QPolygonF& line);

    // Adds a point that falls into the given pixel column; points come in
    // the line's order.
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

    // Appends the open column's points to the line.
    void flush();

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

#endif // COLUMNREDUCER_H
