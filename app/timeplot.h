#ifndef TIMEPLOT_H
#define TIMEPLOT_H

#include "curveplot.h"

#include <QString>

// A curve chart over elapsed time: the bottom axis reads hh:mm:ss.
class TimePlot : public CurvePlot
{
    Q_OBJECT

public:
    TimePlot(QWidget* parent, bool showLegend);

    void zoomFullScale() override;
    bool offersAutoScroll() const override;
    QString xValueText(double x) const override;
};

// Seconds as "hh:mm:ss" (with hundredths when withDecimals), preceded by
// "N day(s) " from one day on. Rounded before it is split, so the seconds
// never read 60.
QString formatTime(double seconds, bool withDecimals);

#endif // TIMEPLOT_H
