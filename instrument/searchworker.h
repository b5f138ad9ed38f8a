#ifndef SEARCHWORKER_H
#define SEARCHWORKER_H

#include <QByteArray>
#include <QString>
#include <QThread>

// Probes one serial port on a thread of its own: sends an identification
// query and reports the port when its answer holds the expected word. A probe
// ends at its first match, at a quiet time-out, at its deadline or when it is
// asked to stop, whichever comes first.
class SearchWorker : public QThread
{
    Q_OBJECT

public:
    // A port that keeps sending without ever matching is given up after this
    // many time-outs, and only the newest bytes of its answer are kept.
    static constexpr int DeadlineTimeouts = 5;
    static constexpr int MaxReplyBytes = 4096;

    SearchWorker(const QString& portName, QObject* receiver);
    ~SearchWorker() override;

    void setPortSettings(int baudRate, int dataBits, int stopBits, int flowControl, int timeoutMs);
    void setQuery(const QByteArray& query, const QByteArray& expected, char terminator);

signals:
    void serialDeviceFound(const QString& pName, const QByteArray& idStr);

protected:
    void run() override;

private:
    QByteArray identification(const QByteArray& reply) const;

    qint32 baudRate = 9600;
    qint32 dataBits = 8;
    qint32 stopBits = 1;
    qint32 flowControl = 0;
    QString portName;
    QByteArray query;
    QByteArray expected;
    char terminator = '\n';
    qint32 timeoutMs = 1000;
    QObject* receiver;
    QMetaObject::Connection forwarding;
};

#endif // SEARCHWORKER_H
