#ifndef EVENTWAIT_H
#define EVENTWAIT_H

#include <QCoreApplication>
#include <QTimer>
#include <QtTest>

#include <memory>

// Runs the event loop until everything queued before the call has been
// handled, and what that queued in turn, a few hops deep: posted events,
// queued calls and zero-delay timers. A box a window posts for once control
// is back in the event loop has shown when it returns, however slow the
// machine. False when the queue does not get there within the time.
inline bool handleQueuedEvents(int hops = 3, int timeoutMs = 10000)
{
    for (int hop = 0; hop < hops; ++hop) {
        const auto queued = std::make_shared<bool>(false);
        const auto timed = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [queued] { *queued = true; }, Qt::QueuedConnection);
        QTimer::singleShot(0, QCoreApplication::instance(), [timed] { *timed = true; });
        if (!QTest::qWaitFor([&] { return *queued && *timed; }, timeoutMs))
            return false;
    }
    return true;
}

// Runs the event loop until a timer of this interval, started now, has
// fired. Timers of this thread due earlier fire before it, so the steps a
// program has timed within the interval are over when it returns, however
// long the machine takes.
inline bool handleTimersDueWithin(int ms, int timeoutMs = 30000)
{
    const auto fired = std::make_shared<bool>(false);
    QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), [fired] { *fired = true; });
    return QTest::qWaitFor([&] { return *fired; }, ms + timeoutMs);
}

#endif // EVENTWAIT_H
