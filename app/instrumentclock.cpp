/*
 * Reads the device's parameters into a local Parameters, takes its acquisitionTime after
 * updateDateTime, and resets the instrument clock when it is more than
 * InstrumentClockToleranceSecs from the host's.
 */
#include "instrumentclock.h"

#include "kalvetor.h"
#include "parameters.h"

#include <QCoreApplication>
#include <QMessageBox>

bool checkInstrumentClock(Kalvetor* device, const QDateTime& hostDateTime, QWidget* parent)
{
    Parameters instrument;
    device->fillParameters(instrument, false);
    instrument.updateDateTime();
    // The offset is positive when the instrument is ahead, and qAbs makes the test symmetric: 300
    // s apart passes, while 301 s sets the clock.
    const qint64 offset = hostDateTime.secsTo(instrument.acquisitionTime);
    if (qAbs(offset) <= InstrumentClockToleranceSecs)
        return false;

    device->setInstrumentDateTime();
    // The box is modal, so the function returns only after the user dismisses it.
    QMessageBox::information(parent, QCoreApplication::translate("InstrumentClock", "Time Changed"),
                             QCoreApplication::translate("InstrumentClock",
                                                         "The instrument time has been changed since connected. "
                                                         "It's now synced to the host time."),
                             QMessageBox::Ok);
    return true;
}
