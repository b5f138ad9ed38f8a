#ifndef EVENTWAIT_H
#define EVENTWAIT_H

#include <QCoreApplication>
#include <QTimer>
#include <QtTest>

#include <algorithm>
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

// Runs the event loop until every precise or coarse timer of this thread
// due within ms from now has fired, however long the machine takes, so the
// steps a program has timed within the interval are over when it returns.
// A coarse timer (QTimer's default type) may fire up to 5 % of its interval
// late, and below 100 ms up to 4 ms: the wait lasts that much longer than
// ms. Outside this promise: very coarse timers (and coarse ones of 20 s or
// more, which Qt makes very coarse), which fire to the whole second, and a
// coarse timer of a longer interval that is due within ms only because it
// started earlier. A test that then checks that a later timer has not fired
// yet needs it due after this wait's end by more than its own slack: a
// coarse timer may also fire 5 % early.
inline bool handleTimersDueWithin(int ms, int timeoutMs = 30000)
{
    const int wait = ms + std::max(ms / 20, 4);
    const auto fired = std::make_shared<bool>(false);
    QTimer::singleShot(wait, Qt::PreciseTimer, QCoreApplication::instance(), [fired] { *fired = true; });
    return QTest::qWaitFor([&] { return *fired; }, wait + timeoutMs);
}

#endif // EVENTWAIT_H
