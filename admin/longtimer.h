#ifndef LONGTIMER_H
#define LONGTIMER_H

#include <QObject>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

// A timer for waits of days or months: it ticks once a second and times out
// after a target number of ticks, so the wait is not bound by a millisecond
// timer's range.
class LongTimer : public QObject
{
    Q_OBJECT

public:
    explicit LongTimer(QObject* parent = nullptr);

    // Counts to the number of ticks anew; a negative number keeps the last
    // target. A running timer starts over.
    void start(int ticks);
    // The count stays until the next start.
    void stop();
    bool isActive() const;

    // Stop after the first timeout instead of counting again; off at first.
    void setSingleShot(bool on) { singleShot = on; }
    bool isSingleShot() const { return singleShot; }

signals:
    void timeout();

private slots:
    void onTimeout();

private:
    QTimer* timer;
    const int tickInterval = 1000;
    int ticks = 0;
    int target = 0;
    bool singleShot = false;
};

#endif // LONGTIMER_H
