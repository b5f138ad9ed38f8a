/*
 * Sets up a curve chart whose bottom axis counts elapsed seconds: XAxisScaleDraw labels its ticks
 * through formatTime in whole seconds, while xValueText reads a point's time with hundredths. The
 * bottom axis starts fixed at 0 to 120 seconds, and zoomFullScale hands both axes back to
 * autoscaling and redraws.
 */
#include "timeplot.h"

#include "systemlocale.h"
#include "xaxisscaledraw.h"

#include <QCoreApplication>

#include <cmath>

namespace {

const int MaxMajorSteps = 6;
const double InitialSpanSeconds = 120.0;

} // namespace

TimePlot::TimePlot(QWidget* parent, bool showLegend)
    : CurvePlot(parent, showLegend)
{
    setAxisTitle(QwtPlot::xBottom, tr("Time (hh:mm:ss)"));
    setAxisTitle(QwtPlot::yLeft, tr("Temperature"));
    setAxisMaxMajor(QwtPlot::xBottom, MaxMajorSteps);
    setAxisMaxMajor(QwtPlot::yLeft, MaxMajorSteps);
    setAxisAutoScale(QwtPlot::yLeft);
    // Fixing the span also stops the bottom axis from autoscaling until zoomFullScale turns it
    // back on.
    setAxisScale(QwtPlot::xBottom, 0.0, InitialSpanSeconds);
    setAxisScaleDraw(QwtPlot::xBottom, new XAxisScaleDraw);
}

void TimePlot::zoomFullScale()
{
    setAxisAutoScale(QwtPlot::xBottom);
    setAxisAutoScale(QwtPlot::yLeft);
    replot();
}

bool TimePlot::offersAutoScroll() const
{
    return true;
}

QString TimePlot::xValueText(double x) const
{
    return QStringLiteral("%1: %2").arg(tr("Time"), formatTime(x, true));
}

QString formatTime(double seconds, bool withDecimals)
{
    // Whole hundredths (or seconds) first, then split.
    const qint64 perSecond = withDecimals ? 100 : 1;
    // The magnitude is rounded once and then split, and the sign is added back below. For 3661.257
    // with decimals, 366126 hundredths give 1 hour, 1 minute and 126, which reads as 01:01:01.26.
    qint64 rest = qRound64(std::abs(seconds) * double(perSecond));
    const qint64 days = rest / (86400 * perSecond);
    rest %= 86400 * perSecond;
    const qint64 hours = rest / (3600 * perSecond);
    rest %= 3600 * perSecond;
    const qint64 minutes = rest / (60 * perSecond);
    rest %= 60 * perSecond;

    const QLocale& locale = systemLocale();
    QString text;
    // A chart panned left of its start shows negative times.
    if (seconds < 0.0 && (days > 0 || hours > 0 || minutes > 0 || rest > 0))
        text = QStringLiteral("-");
    // Only 1 reads "day". The count is never negative, since it comes from the magnitude.
    if (days > 0)
        text += QStringLiteral("%1 %2 ").arg(days).arg(
            days < 2 ? QCoreApplication::translate("TimePlot", "day")
                     : QCoreApplication::translate("TimePlot", "days"));
    const QString secondsText = withDecimals
                                    ? locale.toString(double(rest) / 100.0, 'f', 2).rightJustified(5, locale.zeroDigit())
                                    : locale.toString(rest).rightJustified(2, locale.zeroDigit());
    text += QStringLiteral("%1:%2:%3")
                .arg(hours, 2, 10, QLatin1Char('0'))
                .arg(minutes, 2, 10, QLatin1Char('0'))
                .arg(secondsText);
    return text;
}
