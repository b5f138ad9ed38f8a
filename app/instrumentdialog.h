#ifndef INSTRUMENTDIALOG_H
#define INSTRUMENTDIALOG_H

#include <QDialog>
#include <QMetaObject>

#include <functional>

class DialogWait;
class InstValue;
class Kalvetor;

// What the instrument settings dialogs share: they follow their value group
// (subscribed while they live, the form refreshed on every report), write it
// on OK, and where the instrument needs time after a write they wait with
// the wait cursor, re-read, record the change and close. Once such a write
// has gone out the dialog cannot be cancelled until its wait ends.
class InstrumentDialog : public QDialog
{
    Q_OBJECT

public:
    ~InstrumentDialog() override;

public slots:
    virtual void updateUi() {}
    void reject() override;

protected:
    // The group may be null for a dialog that follows none.
    InstrumentDialog(InstValue* group, QWidget* parent);

    // Subscribes, follows the group's reports and asks for it; called once
    // the form is built.
    void startReading();
    // Whether a setter's result lets the dialog go on as written: true when
    // it wrote, and with the link down (nothing can be sent then, as for
    // every setter); false when the command check refused the group, which
    // an "Error" box then shows.
    bool writeAccepted(bool written, const InstValue* writer);
    // After a write: the wait cursor; at refreshMs the re-read; at closeMs the
    // change is recorded and the dialog accepted.
    void settleThenAccept(int refreshMs, const std::function<void()>& refresh, int closeMs,
                          const std::function<void()>& record);
    bool isWaiting() const;
    // OK of a calibration dialog: asks for the instrument's time and on its
    // answer runs the clock check, then the step (5 s later when the check
    // set the clock, so that the instrument has taken it). A repeated OK asks
    // again, as the first answer may be lost, but the step runs once; Cancel
    // stops the wait for the answer.
    void runAfterClockCheck(Kalvetor* device, const std::function<void()>& step);
    // Whatever still waits for the time gives way to a step that starts now.
    void stopWaitingForTime();
    // What Cancel writes back before the dialog closes; nothing by default.
    virtual void restoreStart() {}

    DialogWait* const wait;

private:
    InstValue* const group;
    bool subscribed = false;
    QMetaObject::Connection timeConnection;
    bool clockCheckQueued = false;
};

#endif // INSTRUMENTDIALOG_H
