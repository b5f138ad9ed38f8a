#include "instrumentdialog.h"

#include "alert.h"
#include "commonconstants.h"
#include "dialogwait.h"
#include "instvalue.h"

InstrumentDialog::InstrumentDialog(InstValue* group, QWidget* parent)
    : QDialog(parent), wait(new DialogWait(this)), group(group)
{
}

InstrumentDialog::~InstrumentDialog()
{
    if (subscribed)
        group->unsubscribe();
}

void InstrumentDialog::startReading()
{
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
