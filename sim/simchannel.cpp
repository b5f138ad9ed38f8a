/*
 * Buffers a connection's traffic in both directions for the transport subclasses. Incoming bytes
 * are cut into lines and emitted. Outgoing replies are queued as chunks, each with a release time,
 * and pump() pushes them through the subclass's writeBytes, in part when the transport or the line
 * rate accepts only part. enqueue and flood call pump at once, and a 5 ms timer retries while
 * anything still waits. Pacing compares the bytes written since pacingStart with the time elapsed
 * on the channel clock.
 */
#include "simchannel.h"

#include <QTimer>

namespace {
constexpr int PumpIntervalMs = 5;
}

SimChannel::SimChannel(SimTransport transport, QObject* parent)
    : QObject(parent)
    , kind(transport)
    , pumpTimer(new QTimer(this))
{
    pumpTimer->setInterval(PumpIntervalMs);
    connect(pumpTimer, &QTimer::timeout, this, &SimChannel::pump);
    clock.start();
}

SimChannel::~SimChannel() = default;

SimTransport SimChannel::transport() const
{
    return kind;
}

void SimChannel::setLineRate(int bytesPerSecond)
{
    // A negative rate becomes 0, meaning unpaced. The pacing window restarts so that earlier
    // output is not counted against the new rate.
    rate = qMax(0, bytesPerSecond);
    pacingStart = clock.elapsed();
    pacedBytes = 0;
}

void SimChannel::send(const QByteArray& bytes, int delayMs)
{
    enqueue(bytes, delayMs, false);
}

void SimChannel::sendThenClose(const QByteArray& bytes, int delayMs)
{
    enqueue(bytes, delayMs, true);
}

void SimChannel::discardOutput()
{
    queue.clear();
    floodBytes.clear();
    pumpTimer->stop();
}

void SimChannel::flood(const QByteArray& bytes)
{
    // Replaces any earlier flood content. The flood only goes out once the queue is empty, so
    // replies already queued leave first.
    floodBytes = bytes;
    pump();
    if (!floodBytes.isEmpty() && !pumpTimer->isActive())
        pumpTimer->start();
}

SimLineSettings SimChannel::lineSettings() const
{
    return SimLineSettings();
}

void SimChannel::receiveBytes(const QByteArray& bytes)
{
    inputBuffer += bytes;
    int start = 0;
    for (int i = 0; i < inputBuffer.size(); ++i) {
        const char c = inputBuffer.at(i);
        if (c != '\n' && c != '\r')
            continue;
        // Given "A\r\nB", this emits "A" and drops the empty piece between \r and \n. "B" stays
        // buffered until its terminator arrives.
        const QByteArray line = inputBuffer.mid(start, i - start);
        start = i + 1;
        if (!line.isEmpty())
            emit lineReceived(line);
    }
    inputBuffer.remove(0, start);
}

void SimChannel::enqueue(const QByteArray& bytes, int delayMs, bool closeAfter)
{
    const qint64 now = clock.elapsed();
    if (queue.isEmpty()) {
        // An idle line has no backlog: pacing starts afresh with this chunk.
        pacingStart = now;
        pacedBytes = 0;
    }
    // notBefore is an absolute time on the channel clock, not a delay.
    queue.append(Chunk{bytes, now + qMax(0, delayMs), closeAfter});
    pump();
    if (!queue.isEmpty() && !pumpTimer->isActive())
        pumpTimer->start();
}

void SimChannel::pump()
{
    // One more round of the flood each time the transport has taken the last.
    if (queue.isEmpty() && !floodBytes.isEmpty())
        queue.append(Chunk{floodBytes, 0, false});
    while (!queue.isEmpty()) {
        Chunk& chunk = queue.first();
        const qint64 now = clock.elapsed();
        if (now < chunk.notBefore)
            return;
        qint64 allowed = chunk.data.size();
        if (rate > 0) {
            // A delayed chunk that opens a fresh pacing window starts counting at its release
            // time. Otherwise the wait would be credited as sending time and let a burst out at
            // once.
            if (pacingStart < chunk.notBefore && pacedBytes == 0)
                pacingStart = chunk.notBefore;
            // At 2880 bytes/s, 500 ms after pacingStart and with 1000 bytes already written, 1440
            // - 1000 = 440 bytes may go now.
            allowed = qMin(allowed, (now - pacingStart) * rate / 1000 - pacedBytes);
            if (allowed <= 0)
                return;
        }
        // An empty chunk writes nothing, so sendThenClose with no bytes just closes once its delay
        // has passed.
        const qint64 written = chunk.data.isEmpty() ? 0 : writeBytes(chunk.data.constData(), allowed);
        if (written < 0) {
            discardOutput();
            return;
        }
        pacedBytes += written;
        chunk.data.remove(0, int(written));
        // A partial write leaves the rest at the head of the queue for the next timer round.
        if (!chunk.data.isEmpty())
            return;
        const bool closeNow = chunk.closeAfter;
        queue.removeFirst();
        if (closeNow) {
            discardOutput();
            close();
            return;
        }
    }
    // While flooding, the timer keeps running even with an empty queue, so the next round is
    // queued again.
    if (floodBytes.isEmpty())
        pumpTimer->stop();
}
