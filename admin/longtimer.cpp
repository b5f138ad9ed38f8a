/*
 * Counts the one-second ticks of an inner QTimer and emits timeout when the count reaches the
 * target, then either stops or counts again from zero.
 */
#include "longtimer.h"

#include <QTimer>

LongTimer::LongTimer(QObject* parent)
    : QObject(parent)
    , timer(new QTimer(this))
{
    timer->setInterval(tickInterval);
    connect(timer, &QTimer::timeout, this, &LongTimer::onTimeout);
}

void LongTimer::start(int newTarget)
{
    if (newTarget >= 0)
        target = newTarget;
    ticks = 0;
    timer->start();
}

void LongTimer::stop()
{
    timer->stop();
}

bool LongTimer::isActive() const
{
    return timer->isActive();
}

void LongTimer::onTimeout()
{
    ++ticks;
    // A target of 0 or 1 times out on the first tick.
    if (ticks < target)
        return;
    if (singleShot)
        timer->stop();
    else
        ticks = 0;
    emit timeout();
}
