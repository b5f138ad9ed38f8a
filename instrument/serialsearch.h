#ifndef SERIALSEARCH_H
#define SERIALSEARCH_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class SearchWorker;

// Probes every serial port at once, one worker thread per port, and reports
// each port on which an instrument answered. Besides the ports the system
// lists, it probes the device paths named in KORVALIN_SERIAL_PORTS
// (colon-separated): pseudo-terminals, such as the simulator's, are never
// listed.
class SerialSearch : public QObject
{
    Q_OBJECT

public:
    static constexpr char ExtraPortsVariable[] = "KORVALIN_SERIAL_PORTS";

    SerialSearch(int baudRate, int dataBits, int stopBits, int flowControl, int timeoutMs,
                 QObject* parent = nullptr);
    ~SerialSearch() override;

    void setPortSettings(int baudRate, int dataBits, int stopBits, int flowControl, int timeoutMs);
    // The port that the instrument link holds open; it is left out of the
    // search. Empty when the link holds none.
    void setPortInUse(const QString& portName);

    // Stops an earlier search, starts the probes and returns at once.
    void search(const QByteArray& query, const QByteArray& expected, char terminator);
    // Asks every probe to end, waits for their threads and drops reports not
    // yet delivered.
    void stop();
    bool isSearching() const;

    // The ports a search would probe, in order: the listed ones, then the extra ones.
    QStringList portNames() const;

signals:
    void serialDeviceFound(const QString& pName, const QByteArray& idStr);

private:
    qint32 baudRate;
    qint32 dataBits;
    qint32 stopBits;
    qint32 flowControl;
    qint32 timeoutMs;
    QString portInUse;
    QList<QPointer<SearchWorker>> workers;
};

#endif // SERIALSEARCH_H
