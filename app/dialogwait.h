#ifndef DIALOGWAIT_H
#define DIALOGWAIT_H

#include <QList>
#include <QObject>
#include <QPair>

#include <functional>

QT_BEGIN_NAMESPACE
class QDialog;
class QTimer;
QT_END_NAMESPACE

// The timed steps with which an instrument dialog waits for the instrument
// (it sends no acknowledgement): the wait cursor while they run, then each
// step at its delay, counted from the start. A wait that follows a write is
// committed: the dialog must not end it (the write cannot be taken back, and
// the re-read has to reach the cache before the change is recorded). Any
// wait ends, with the cursor restored, when its dialog closes or goes.
class DialogWait : public QObject
{
    Q_OBJECT

public:
    using Step = std::function<void()>;
    using TimedStep = QPair<int, Step>;

    explicit DialogWait(QDialog* dialog);
    ~DialogWait() override;

    // The cursor is restored before the last step runs; that step may start
    // the next wait.
    void start(bool committed, const QList<TimedStep>& steps);
    // Ends an uncommitted wait; false, with nothing changed, for a committed one.
    bool cancel();

    bool isRunning() const { return !timers.isEmpty(); }
    bool isCommitted() const { return committed; }

private:
    void stop();
    void holdCursor();
    void releaseCursor();

    QList<QTimer*> timers;
    bool committed = false;
    bool holdingCursor = false;
};

#endif // DIALOGWAIT_H
