/*
 * Labels each tick of an elapsed-time axis in whole seconds through formatTime.
 */
#include "xaxisscaledraw.h"

#include "timeplot.h"

QwtText XAxisScaleDraw::label(double value) const
{
    return QwtText(formatTime(value, false));
}
