#ifndef SIMCHANNEL_H
#define SIMCHANNEL_H

#include "simtypes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>

class QTimer;

// One client connection of the simulator: splits what arrives into command
// lines and sends replies in order, each optionally held back for a while, at
// an optional line rate. The transports derive from it.
class SimChannel : public QObject
{
    Q_OBJECT

public:
    SimChannel(SimTransport transport, QObject* parent);
    ~SimChannel() override;

    SimTransport transport() const;
    void setLineRate(int bytesPerSecond);
    // Queues bytes behind everything queued before; they leave no earlier than delayMs from now.
    void send(const QByteArray& bytes, int delayMs = 0);
    // Queues bytes and closes the connection once they are out.
    void sendThenClose(const QByteArray& bytes, int delayMs = 0);
    void discardOutput();
    // Sends bytes over and over, as fast as the transport takes them, until
    // the connection closes or the output is discarded.
    void flood(const QByteArray& bytes);
    virtual SimLineSettings lineSettings() const;
    virtual void close() = 0;

signals:
    void lineReceived(const QByteArray& line);
    void closed();

protected:
    // Splits at "\n" and "\r"; empty lines (the keep-alive) are dropped.
    void receiveBytes(const QByteArray& bytes);
    // Writes what the transport takes now: the count written, or -1 when the connection is gone.
    virtual qint64 writeBytes(const char* data, qint64 size) = 0;

private:
    struct Chunk
    {
        QByteArray data;
        qint64 notBefore = 0;
        bool closeAfter = false;
    };

    void enqueue(const QByteArray& bytes, int delayMs, bool closeAfter);
    void pump();

    SimTransport kind;
    QByteArray inputBuffer;
    QList<Chunk> queue;
    QByteArray floodBytes;
    QTimer* pumpTimer;
    QElapsedTimer clock;
    int rate = 0;
    qint64 pacingStart = 0;
    qint64 pacedBytes = 0;
};

#endif // SIMCHANNEL_H
