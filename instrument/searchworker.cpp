#include "searchworker.h"

#include "commandcheck.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSerialPort>

namespace {

// Waits are cut into slices this long, so that a stop request is seen quickly.
const int WaitSliceMs = 50;

} // namespace

SearchWorker::SearchWorker(const QString& portName, QObject* receiver)
    : portName(portName),
      receiver(receiver)
{
    if (receiver) {
        forwarding = connect(this, SIGNAL(serialDeviceFound(QString, QByteArray)),
                             receiver, SIGNAL(serialDeviceFound(QString, QByteArray)));
    }
}

SearchWorker::~SearchWorker()
{
    disconnect(forwarding);
}

void SearchWorker::setPortSettings(int baudRate, int dataBits, int stopBits, int flowControl,
                                   int timeoutMs)
{
    this->baudRate = baudRate;
    this->dataBits = dataBits;
    this->stopBits = stopBits;
    this->flowControl = flowControl;
    this->timeoutMs = timeoutMs;
}

void SearchWorker::setQuery(const QByteArray& query, const QByteArray& expected, char terminator)
{
    this->query = query;
    this->expected = expected;
    this->terminator = terminator;
}

void SearchWorker::run()
{
    QSerialPort port;
    port.setPortName(portName);
    if (!port.open(QIODevice::ReadWrite)) {
        qDebug().noquote() << QStringLiteral("Open COM port error %1, error code %2")
                                  .arg(portName, QString::number(int(port.error())));
        return;
    }
    port.setBaudRate(baudRate);
    port.setDataBits(QSerialPort::DataBits(dataBits));
    port.setStopBits(QSerialPort::StopBits(stopBits));
    port.setFlowControl(QSerialPort::FlowControl(flowControl));

    // The leading terminator ends whatever half line the instrument holds.
    port.write(terminator + query + terminator);
    if (!port.waitForBytesWritten(timeoutMs)) {
        qDebug().noquote() << "Error in writing to " + portName;
        return;
    }

    const int deadlineMs = DeadlineTimeouts * timeoutMs;
    QElapsedTimer sinceStart;
    QElapsedTimer sinceData;
    sinceStart.start();
    sinceData.start();
    QByteArray reply;
    while (!isInterruptionRequested() && sinceStart.elapsed() < deadlineMs) {
        if (!port.waitForReadyRead(WaitSliceMs)) {
            // Anything but a plain time-out means the port is gone.
            if (port.error() != QSerialPort::TimeoutError && port.error() != QSerialPort::NoError)
                break;
            port.clearError();
            if (sinceData.elapsed() >= timeoutMs)
                break;
            continue;
        }
        sinceData.restart();
        reply += port.readAll();
        if (reply.size() > MaxReplyBytes)
            reply = reply.right(MaxReplyBytes);
        const QByteArray idStr = identification(reply);
        if (!idStr.isEmpty()) {
            // Free the port before anyone acts on the report and connects to it.
            port.close();
            qDebug().noquote() << portName + QStringLiteral(": ") + QString::fromLatin1(idStr);
            emit serialDeviceFound(portName, idStr);
            return;
        }
    }
}

// The first complete line that holds the expected word, from that word on:
// lines of noise, or noise ahead of it on its line, are no part of it.
QByteArray SearchWorker::identification(const QByteArray& reply) const
{
    const QList<QByteArray> lines = reply.split(terminator);
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray id = CommandCheck::identification(lines.at(i), expected);
        if (!id.isEmpty())
            return id;
    }
    return QByteArray();
}
