#ifndef XAXISSCALEDRAW_H
#define XAXISSCALEDRAW_H

#include <qwt_scale_draw.h>

// Tick labels of an elapsed-time axis as hh:mm:ss.
class XAxisScaleDraw : public QwtScaleDraw
{
public:
    QwtText label(double value) const override;
};

#endif // XAXISSCALEDRAW_H
