/*
 * Writes the open column's kept points to the line, then leaves the reducer empty.
 */
#include "columnreducer.h"

ColumnReducer::ColumnReducer(QPolygonF& line)
    : line(line)
{
}

void ColumnReducer::flush()
{
    if (empty)
        return;
    line << first;
    // The extremes go out in arrival order: lowAt 3 and highAt 1 put high first.
    const QPointF& earlier = lowAt <= highAt ? low : high;
    const QPointF& later = lowAt <= highAt ? high : low;
    for (const QPointF* point : { &earlier, &later, static_cast<const QPointF*>(&last) }) {
        if (*point != line.last())
            line << *point;
    }
    empty = true;
}
