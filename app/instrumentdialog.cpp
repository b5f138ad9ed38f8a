/*
 * Shared behaviour of the instrument settings dialogs. The subscribed flag pairs a subscription
 * taken in startReading with one release in the destructor. Cancel first asks the wait object,
 * then drops any pending request for the instrument time and restores the start values.
 * settleThenAccept hands the wait object an optional re-read step and a final record-and-accept
 * step. timeConnection and clockCheckQueued together track the one outstanding request for the
 * instrument's time, and stopWaitingForTime clears both.
 */
#include "instrumentdialog.h"

#include "alert.h"
#include "commonconstants.h"
#include "dialogwait.h"
#include "hostcontext.h"
#include "instrumentclock.h"
#include "instvalue.h"
#include "kalvetor.h"

#include <QTimer>

namespace {

// After the clock was set, before a calibration goes on.
const int ClockSettleMs = 5000;

} // namespace

InstrumentDialog::InstrumentDialog(InstValue* group, QWidget* parent)
    : QDialog(parent), wait(new DialogWait(this)), group(group)
{
}

InstrumentDialog::~InstrumentDialog()
{
    // Only a dialog that startReading subscribed releases a subscription here; one with a null
    // group, or never started, leaves the group alone.
    if (subscribed)
        group->unsubscribe();
}

void InstrumentDialog::startReading()
{
    // A second call returns here, so the group is subscribed and its report connected once.
    if (!group || subscribed)
        return;
    group->subscribe();
    subscribed = true;
    connect(group, &InstValue::valueAvailable, this, &InstrumentDialog::updateUi);
    group->requestValue();
}

void InstrumentDialog::reject()
{
    // Escape and the close button come here as well.
    if (!wait->cancel())
        return;
    stopWaitingForTime();
    restoreStart();
    QDialog::reject();
}

bool InstrumentDialog::writeAccepted(bool written, const InstValue* writer)
{
    if (written || !writer->linkReady())
        return true;
    const QString refusal = writer->lastRefusal();
    Alert::critical(this, CommonConstants::errorTitle(),
                    refusal.isEmpty() ? tr("The instrument does not accept these values.")
                                      : tr("The instrument does not accept these values: %1").arg(refusal));
    return false;
}

void InstrumentDialog::settleThenAccept(int refreshMs, const std::function<void()>& refresh, int closeMs,
                                        const std::function<void()>& record)
{
    QList<DialogWait::TimedStep> steps;
    if (refresh)
        steps.append({refreshMs, refresh});
    // The close step is always added, so without a refresh the wait holds that single step at
    // closeMs.
    steps.append({closeMs, [this, record] {
                      record();
                      QDialog::accept();
                  }});
    wait->start(true, steps);
}

bool InstrumentDialog::isWaiting() const
{
    return wait->isRunning();
}

void InstrumentDialog::runAfterClockCheck(Kalvetor* device, const std::function<void()>& step)
{
    // A repeated call keeps the existing connection and only asks again. The first answer
    // disconnects it through stopWaitingForTime, so answers to later requests reach nothing.
    if (!timeConnection) {
        timeConnection = connect(device, &Kalvetor::timeReceived, this, [this, device, step] {
            stopWaitingForTime();
            // The check may show a box: it runs once the link's delivery of
            // the time is over.
            clockCheckQueued = true;
            QTimer::singleShot(0, this, [this, device, step] {
                // A Cancel between the answer and this queued call clears the flag, and the check
                // and step are dropped.
                if (!clockCheckQueued)
                    return;
                clockCheckQueued = false;
                if (checkInstrumentClock(device, HostContext::currentDateTime(), this))
                    wait->start(false, {{ClockSettleMs, step}});
                else
                    step();
            });
        });
    }
    device->requestDateTime();
}

void InstrumentDialog::stopWaitingForTime()
{
    disconnect(timeConnection);
    // The handle is reset so that the next runAfterClockCheck, which tests it, connects anew.
    timeConnection = QMetaObject::Connection();
    clockCheckQueued = false;
}
