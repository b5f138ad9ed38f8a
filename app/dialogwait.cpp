/*
 * Runs a list of single-shot timers, all owned by this object, each firing its step at its own
 * delay from start. The application's wait cursor is held until the step listed last fires or the
 * wait is stopped. As a child of the dialog connected to its finished signal, the object stops
 * when the dialog closes and releases the cursor when it is destroyed.
 */
#include "dialogwait.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

DialogWait::DialogWait(QDialog* dialog)
    : QObject(dialog)
{
    connect(dialog, &QDialog::finished, this, &DialogWait::stop);
}

DialogWait::~DialogWait()
{
    releaseCursor();
}

void DialogWait::start(bool isCommitted, const QList<TimedStep>& steps)
{
    // A new start first discards the timers of any earlier wait, even a committed one.
    stop();
    if (steps.isEmpty())
        return;
    committed = isCommitted;
    holdCursor();
    // Every delay counts from now, not from the previous step. Steps at 1500 and 2000 therefore
    // run 500 ms apart.
    for (int i = 0; i < steps.size(); ++i) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        // The instrument's time is a minimum: a coarse timer may fire early.
        timer->setTimerType(Qt::PreciseTimer);
        const bool last = i == steps.size() - 1;
        const Step step = steps.at(i).second;
        connect(timer, &QTimer::timeout, this, [this, timer, last, step] {
            timers.removeOne(timer);
            timer->deleteLater();
            // stop runs before the step, so the cursor is released and committed is cleared first;
            // the step can then call start without its new wait being wiped.
            if (last)
                stop();
            step();
        });
        timers.append(timer);
        timer->start(steps.at(i).first);
    }
}

bool DialogWait::cancel()
{
    // A committed wait that still has timers refuses to end.
    if (committed && isRunning())
        return false;
    stop();
    return true;
}

void DialogWait::stop()
{
    for (QTimer* timer : qAsConst(timers)) {
        timer->stop();
        timer->deleteLater();
    }
    timers.clear();
    committed = false;
    releaseCursor();
}

void DialogWait::holdCursor()
{
    // The flag keeps the override cursor stack balanced, with one set for each restore.
    if (holdingCursor)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    holdingCursor = true;
}

void DialogWait::releaseCursor()
{
    if (!holdingCursor)
        return;
    QApplication::restoreOverrideCursor();
    holdingCursor = false;
}
