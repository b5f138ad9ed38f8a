#include "communication.h"

#include "commandcheck.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

// After a lost or refused reply the link writes nothing from its queue until
// the instrument has answered the identification query and fallen quiet; the
// identifications it gave are remembered, so that a late one is never taken
// for another command's answer.

namespace {

// A peer that answers with ever other identifications is not remembered
// without end.
const int MaxIdentifications = 4;

} // namespace

// A resynchronisation that failed is repeated once its own reply time-out
// has passed, not sooner; one that is still timed waits for that time-out,
// which counts.
bool Communication::resyncQueryAllowed() const
{
    return !commTimer->isActive() && (!resyncClock.isValid() || resyncClock.elapsed() >= replyTimeoutMs);
}

// Every byte is discarded until a line holding the identification has
// arrived; nothing of it reaches the listeners, and it does not count as an
// answer for the time-outs.
void Communication::takeResyncInput(const QByteArray& bytes)
{
    if (resyncPhase == ResyncDue)
        return;
    if (resyncPhase == ResyncSettling) {
        restartResync();
        return;
    }
    receiveBuffer += bytes;
    int from = 0;
    for (int eol = receiveBuffer.indexOf('\n'); eol >= 0; eol = receiveBuffer.indexOf('\n', from)) {
        const QByteArray line = receiveBuffer.mid(from, eol - from);
        from = eol + 1;
        const QByteArray id = CommandCheck::identification(line);
        if (id.isEmpty())
            continue;
        noteIdentification(id);
        if (from < receiveBuffer.size()) {
            restartResync();
            return;
        }
        receiveBuffer.clear();
        resyncPhase = ResyncSettling;
        commTimer->start(ResyncQuietMs);
        return;
    }
    receiveBuffer.remove(0, from);
    // An identification line is short: of a line without end only its tail
    // can still become one.
    if (receiveBuffer.size() > MaxHandshakeInput)
        receiveBuffer = receiveBuffer.right(MaxHandshakeInput);
}

// More came after the identification: it may have answered an earlier
// query. The resynchronisation fails at its reply time-out and starts again.
void Communication::restartResync()
{
    qWarning() << "Input after the resynchronisation answer";
    receiveBuffer.clear();
    resyncPhase = ResyncDue;
    commTimer->start(int(qMax<qint64>(0, replyTimeoutMs - resyncClock.elapsed())));
}

void Communication::finishResync()
{
    qInfo() << "Resynchronised";
    resyncPhase = InStep;
    if (!sendQueue.isEmpty())
        sendCmdTimer->start();
}

void Communication::noteIdentification(const QByteArray& id)
{
    if (id.isEmpty() || identifications.contains(id))
        return;
    if (identifications.size() >= MaxIdentifications)
        identifications.removeFirst();
    identifications.append(id);
}

bool Communication::holdsIdentification(const QByteArray& line) const
{
    return std::any_of(identifications.cbegin(), identifications.cend(),
                       [&line](const QByteArray& id) { return line.contains(id); });
}
