#ifndef INSTRUMENTCLOCK_H
#define INSTRUMENTCLOCK_H

#include <QDateTime>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

class Kalvetor;

// How far the instrument's clock may be from the host's before it is set.
constexpr int InstrumentClockToleranceSecs = 300;

// Compares the instrument's last reported date and time with the host's;
// more than the tolerance apart, the instrument's clock is set from the
// host's and a "Time Changed" box (modal, over the parent) says so. True
// when it set the clock.
bool checkInstrumentClock(Kalvetor* device, const QDateTime& hostDateTime, QWidget* parent);

#endif // INSTRUMENTCLOCK_H
