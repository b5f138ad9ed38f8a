/*
 * Runs one SearchWorker thread per candidate port and passes on their reports. portNames merges
 * the system-listed ports with those named in the extra-ports environment variable, dropping
 * duplicates by where each name leads and leaving out the link's port. search starts all workers
 * at once. stop interrupts, joins and deletes them and drops reports not yet delivered, so it must
 * run before a probed port is opened by anyone else.
 */
#include "serialsearch.h"

#include "searchworker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace {

// Where a port name leads, so that "ttyUSB0", "/dev/ttyUSB0" and a symbolic
// link to it count as one port.
QString portLocation(const QString& name)
{
#ifdef Q_OS_WIN
    // On Windows the names are compared without case, so com3 and COM3 count as one port.
    return name.toUpper();
#else
    const QString path = name.contains(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A path that cannot be resolved, such as one that does not exist, is compared as written.
    return canonical.isEmpty() ? path : canonical;
#endif
}

} // namespace

SerialSearch::SerialSearch(int baudRate, int dataBits, int stopBits, int flowControl, int timeoutMs,
                           QObject* parent)
    : QObject(parent),
      baudRate(baudRate),
      dataBits(dataBits),
      stopBits(stopBits),
      flowControl(flowControl),
      timeoutMs(timeoutMs)
{
}

// A running thread that is destroyed would end the process.
SerialSearch::~SerialSearch()
{
    stop();
}

void SerialSearch::setPortSettings(int baudRate, int dataBits, int stopBits, int flowControl,
                                   int timeoutMs)
{
    this->baudRate = baudRate;
    this->dataBits = dataBits;
    this->stopBits = stopBits;
    this->flowControl = flowControl;
    this->timeoutMs = timeoutMs;
}

void SerialSearch::setPortInUse(const QString& portName)
{
    portInUse = portName;
}

QStringList SerialSearch::portNames() const
{
    QStringList names;
    const auto listed = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : listed)
        names << info.portName();
    const QString extra = qEnvironmentVariable(ExtraPortsVariable);
    // Empty items from doubled or trailing colons are skipped, e.g. ":/dev/pts/3::" gives one
    // name.
    names << extra.split(QLatin1Char(':'), Qt::SkipEmptyParts);

    QStringList locations;
    // Seeding with the link's port drops it and every alias of it. After that the first name with
    // a given location wins, so a listed name beats an extra one.
    if (!portInUse.isEmpty())
        locations << portLocation(portInUse);
    QStringList result;
    for (const QString& name : qAsConst(names)) {
        const QString location = portLocation(name);
        if (locations.contains(location))
            continue;
        locations << location;
        result << name;
    }
    return result;
}

void SerialSearch::search(const QByteArray& query, const QByteArray& expected, char terminator)
{
    // Two probes on one port would each take part of its answer.
    stop();
    const QStringList names = portNames();
    for (const QString& name : names) {
        qDebug().noquote() << name;
        // Passing this as the receiver forwards each report through this object's own signal. The
        // worker emits from its own thread, so the report is queued to this object's thread.
        auto* worker = new SearchWorker(name, this);
        worker->setParent(this);
        worker->setPortSettings(baudRate, dataBits, stopBits, flowControl, timeoutMs);
        worker->setQuery(query, expected, terminator);
        // A finished worker deletes itself, and its QPointer in workers then reads null, which
        // stop and isSearching check.
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        workers << worker;
        worker->start();
    }
}

void SerialSearch::stop()
{
    for (const QPointer<SearchWorker>& worker : qAsConst(workers)) {
        if (worker)
            worker->requestInterruption();
    }
    // Interruption is asked of every worker before any is waited on, so they wind down together
    // rather than one after another.
    for (const QPointer<SearchWorker>& worker : qAsConst(workers)) {
        if (worker) {
            worker->wait();
            delete worker.data();
        }
    }
    workers.clear();
    // Reports of the stopped probes may still wait in the event queue.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

bool SerialSearch::isSearching() const
{
    // A worker that has finished but is not yet deleted counts as not searching.
    for (const QPointer<SearchWorker>& worker : workers) {
        if (worker && !worker->isFinished())
            return true;
    }
    return false;
}
