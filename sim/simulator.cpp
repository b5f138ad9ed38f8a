/*
 * Coordinates the simulated instrument: it owns the value store, the run model, the TCP server and
 * the chatter timer, and it wires every channel to the command handling. startPty and
 * onNewTcpConnection create channels and pass them to attachChannel, which routes each received
 * line to onLine and frees TCP channels when they close. Most setters only record values or fault
 * settings that the protocol code reads when it answers. DATE, TIME, MPST and TEMP go to the run
 * model instead of the store. The violation log keeps only the newest MaxLogEntries entries.
 */
#include "simulator.h"

#include "simcamera.h"
#include "simptychannel.h"
#include "simrunmodel.h"
#include "simtcpchannel.h"
#include "simvaluestore.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Builds the DATE reply as a two-digit day, a month abbreviation and a two-digit year: 5 March
// 2026 gives "05Mar26".
QByteArray formatDate(const QDate& date)
{
    static const char* const names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QStringLiteral("%1%2%3")
            .arg(date.day(), 2, 10, QLatin1Char('0'))
            .arg(QLatin1String(names[date.month() - 1]))
            .arg(date.year() % 100, 2, 10, QLatin1Char('0'))
            .toLatin1();
}

} // namespace

Simulator::Simulator(QObject* parent)
    : QObject(parent)
    , store(new SimValueStore)
    , runModel(new SimRunModel(store, this))
    , tcpServer(new QTcpServer(this))
    , chatterTimer(new QTimer(this))
    , startMsecs(QDateTime::currentMSecsSinceEpoch())
{
    // Registration is needed before these types can travel through queued signal connections.
    qRegisterMetaType<SimTransport>();
    qRegisterMetaType<SimViolation>();
    qRegisterMetaType<SimMeltResult>();
    connect(tcpServer, &QTcpServer::newConnection, this, &Simulator::onNewTcpConnection);
    connect(runModel, &SimRunModel::stateChanged, this, &Simulator::stateChanged);
    connect(runModel, &SimRunModel::meltFinished, this, &Simulator::meltFinished);
    connect(chatterTimer, &QTimer::timeout, this, &Simulator::onChatterTick);
}

Simulator::~Simulator()
{
    // The store is created without a parent, so it is deleted by hand; runModel, the server and
    // the timer are children and go with the QObject.
    stop();
    delete store;
}

QString Simulator::startPty(const QString& symlinkPath)
{
    // A second call returns the existing path instead of opening another pair.
    if (ptyChannel)
        return ptyPath();
    auto* channel = new SimPtyChannel(this);
    // On failure, open fills errorText, which lastError reports.
    if (!channel->open(&errorText)) {
        delete channel;
        return QString();
    }
    if (!symlinkPath.isEmpty()) {
        // Replace an old link of ours, never a real file.
        const QFileInfo old(symlinkPath);
        // Only a symlink is removed; if a regular file sits at the path, QFile::link fails and the
        // call returns empty with errorText set.
        if (old.isSymLink())
            QFile::remove(symlinkPath);
        if (!QFile::link(channel->slavePath(), symlinkPath)) {
            errorText = tr("Cannot create the link %1").arg(symlinkPath);
            delete channel;
            return QString();
        }
        symlink = symlinkPath;
    }
    // ptyChannel is assigned only after the link step succeeded, so a failed start leaves no
    // channel behind.
    ptyChannel = channel;
    attachChannel(channel);
    return channel->slavePath();
}

QString Simulator::ptyPath() const
{
    return ptyChannel ? static_cast<SimPtyChannel*>(ptyChannel)->slavePath() : QString();
}

quint16 Simulator::listenTcp(quint16 port, const QHostAddress& address)
{
    // Listening again drops the old listening socket; clients already connected are not touched.
    if (tcpServer->isListening())
        tcpServer->close();
    if (!tcpServer->listen(address, port)) {
        errorText = tcpServer->errorString();
        return 0;
    }
    // The address and the actual port are remembered so setTcpFault can listen again on the same
    // port later; with port 0 this stores the port the system chose.
    tcpAddress = address;
    boundTcpPort = tcpServer->serverPort();
    // With Refuse active, the port is bound just long enough to learn its number and is then
    // closed, so connects fail.
    if (tcpFault == SimTcpFault::Refuse)
        tcpServer->close();
    return boundTcpPort;
}

quint16 Simulator::tcpPort() const
{
    return boundTcpPort;
}

void Simulator::setCredentials(const QString& name, const QString& secret)
{
    userName = name;
    password = secret;
}

void Simulator::disconnectTcpClients()
{
    // Iterates over a copy because close() can emit closed, and its handler removes the channel
    // from tcpChannels.
    const QList<SimChannel*> clients = tcpChannels;
    for (SimChannel* channel : clients)
        channel->close();
}

void Simulator::stop()
{
    chatterTimer->stop();
    tcpServer->close();
    boundTcpPort = 0;
    // The list is cleared and each channel's connections to this object are cut before closing, so
    // no clientDisconnected is emitted during shutdown; deletion waits for the event loop.
    const QList<SimChannel*> clients = tcpChannels;
    tcpChannels.clear();
    for (SimChannel* channel : clients) {
        channel->disconnect(this);
        channel->close();
        channel->deleteLater();
    }
    closePty();
}

void Simulator::closePty()
{
    if (ptyChannel) {
        // Disconnecting first keeps close() from emitting clientDisconnected through the handler
        // set up in attachChannel.
        ptyChannel->disconnect(this);
        ptyChannel->close();
        delete ptyChannel;
        ptyChannel = nullptr;
    }
    if (!symlink.isEmpty()) {
        // Only a symlink is removed, as in startPty.
        if (QFileInfo(symlink).isSymLink())
            QFile::remove(symlink);
        symlink.clear();
    }
}

void Simulator::hangUp()
{
    closePty();
    // Unlike disconnectTcpClients, abort drops unsent bytes and cuts each TCP connection at once.
    const QList<SimChannel*> clients = tcpChannels;
    for (SimChannel* channel : clients)
        static_cast<SimTcpChannel*>(channel)->abort();
}

void Simulator::setBusy(int ms)
{
    // busyUntil is an absolute time; a negative ms counts as 0 and so ends any busy period.
    busyUntil = QDateTime::currentMSecsSinceEpoch() + qMax(0, ms);
}

int Simulator::busyDelay() const
{
    // Remaining busy time, never negative: setBusy(500) followed 200 ms later by this call gives
    // 300. Replies take the larger of this and their own fault delay.
    return int(qMax<qint64>(0, busyUntil - QDateTime::currentMSecsSinceEpoch()));
}

void Simulator::setIdentificationNoise(const QByteArray& line, int afterMs)
{
    noiseLine = line;
    noiseAfterMs = qMax(0, afterMs);
}

void Simulator::setIdentificationRepeat(int afterMs)
{
    identificationRepeatMs = qMax(0, afterMs);
}

void Simulator::setIdentificationPrefix(const QByteArray& bytes)
{
    identificationPrefix = bytes;
}

void Simulator::setIdentificationFlood(bool on)
{
    identificationFlood = on;
    // Switching the flood off also discards whatever flood output is still queued on the pty and
    // on every TCP channel.
    if (on)
        return;
    if (ptyChannel)
        ptyChannel->discardOutput();
    for (SimChannel* channel : qAsConst(tcpChannels))
        channel->discardOutput();
}

QString Simulator::lastError() const
{
    return errorText;
}

void Simulator::setTimeScale(double factor)
{
    runModel->setTimeScale(factor);
}

double Simulator::timeScale() const
{
    return runModel->timeScale();
}

QByteArray Simulator::value(const QByteArray& mnemonic, int index) const
{
    // DATE and TIME come from the run model's simulated clock, not from the store.
    if (mnemonic == "DATE")
        return formatDate(runModel->clock().date());
    if (mnemonic == "TIME")
        return runModel->clock().time().toString(QStringLiteral("hh:mm")).toLatin1();
    return store->value(mnemonic, index);
}

bool Simulator::setValue(const QByteArray& mnemonic, const QByteArray& text)
{
    return setValue(mnemonic, -1, text);
}

bool Simulator::setValue(const QByteArray& mnemonic, int index, const QByteArray& text)
{
    // MPST and TEMP ignore the index, go straight to the run model and always report success.
    if (mnemonic == "MPST") {
        runModel->forceState(text.toInt());
        return true;
    }
    if (mnemonic == "TEMP") {
        runModel->setTemperature(text.toDouble());
        return true;
    }
    // The store decides whether the mnemonic exists, and its result is returned as is.
    return store->setValue(mnemonic, index, text);
}

bool Simulator::diagnosisMode() const
{
    return diagnosis;
}

int Simulator::runState() const
{
    return runModel->state();
}

void Simulator::setRunState(int state)
{
    runModel->forceState(state);
}

double Simulator::temperature() const
{
    return runModel->temperature();
}

void Simulator::setTemperature(double celsius)
{
    runModel->setTemperature(celsius);
}

void Simulator::setClock(const QDateTime& dateTime)
{
    runModel->setClock(dateTime);
}

void Simulator::setMeltRange(int capillary, double from, double to)
{
    runModel->setMeltRange(capillary, from, to);
}

void Simulator::resetMeltRanges()
{
    runModel->resetMeltRanges();
}

void Simulator::dropReply(const QByteArray& mnemonic, int times)
{
    // A new fault replaces any earlier one for the same mnemonic; times -1 keeps it for good,
    // while a positive count is used up by takeReplyFault.
    ReplyFault fault;
    fault.drop = true;
    fault.times = times;
    replyFaults.insert(mnemonic, fault);
}

void Simulator::delayReply(const QByteArray& mnemonic, int delayMs, int times)
{
    ReplyFault fault;
    fault.delayMs = delayMs;
    fault.times = times;
    replyFaults.insert(mnemonic, fault);
}

void Simulator::clearReplyFaults()
{
    replyFaults.clear();
}

void Simulator::setSilent(bool on)
{
    silent = on;
}

void Simulator::sendUnsolicited(const QByteArray& bytes)
{
    // The pty gets the bytes in any case; a TCP client gets them only once logged in, so the login
    // dialogue is not disturbed.
    if (ptyChannel)
        ptyChannel->send(bytes);
    for (SimChannel* channel : qAsConst(tcpChannels)) {
        if (static_cast<SimTcpChannel*>(channel)->isLoggedIn())
            channel->send(bytes);
    }
}

void Simulator::setChatter(const QByteArray& line, int intervalMs)
{
    chatterLine = line;
    // A zero interval or an empty line stops the timer; chatterLine is stored either way.
    if (intervalMs > 0 && !line.isEmpty())
        chatterTimer->start(intervalMs);
    else
        chatterTimer->stop();
}

void Simulator::onChatterTick()
{
    sendUnsolicited(chatterLine + '\n');
}

void Simulator::setMpstReplyOverride(const QByteArray& reply)
{
    mpstOverride = reply;
}

void Simulator::setCameraFault(SimCameraFault fault, int times, int chunkSize, int chunkDelayMs)
{
    cameraFault = fault;
    cameraFaultTimes = times;
    // A chunk size of at least 1 keeps the chunking loops in sendCameraPacket moving forward.
    cameraChunkSize = qMax(1, chunkSize);
    cameraChunkDelayMs = qMax(0, chunkDelayMs);
}

void Simulator::setLineRate(int bytesPerSecond)
{
    // Applies the rate to channels already open; attachChannel applies it to later ones.
    lineRate = qMax(0, bytesPerSecond);
    if (ptyChannel)
        ptyChannel->setLineRate(lineRate);
    for (SimChannel* channel : qAsConst(tcpChannels))
        channel->setLineRate(lineRate);
}

void Simulator::setTcpFault(SimTcpFault fault)
{
    tcpFault = fault;
    // Refuse closes the listener; any other value reopens it on the remembered address and port,
    // but only if listenTcp succeeded earlier.
    if (fault == SimTcpFault::Refuse) {
        tcpServer->close();
    } else if (boundTcpPort != 0 && !tcpServer->isListening()) {
        if (!tcpServer->listen(tcpAddress, boundTcpPort))
            errorText = tcpServer->errorString();
    }
}

void Simulator::setLoginFault(SimLoginFault fault)
{
    loginFault = fault;
}

QList<SimReceivedLine> Simulator::receivedLines() const
{
    return lines;
}

QList<QByteArray> Simulator::receivedCommands() const
{
    QList<QByteArray> commands;
    commands.reserve(lines.size());
    for (const SimReceivedLine& line : lines)
        commands.append(line.line);
    return commands;
}

QList<SimViolation> Simulator::violations() const
{
    return violationList;
}

QList<SimStateChange> Simulator::stateHistory() const
{
    return runModel->history();
}

QList<SimMeltResult> Simulator::meltResults() const
{
    return runModel->results();
}

SimLineSettings Simulator::lineSettings() const
{
    return ptyChannel ? ptyChannel->lineSettings() : SimLineSettings();
}

int Simulator::tcpClientCount() const
{
    return tcpChannels.size();
}

void Simulator::clearObservations()
{
    lines.clear();
    violationList.clear();
    runModel->clearHistory();
}

void Simulator::attachChannel(SimChannel* channel)
{
    channel->setLineRate(lineRate);
    // The lambdas capture the channel so onLine answers on the channel the line came from.
    connect(channel, &SimChannel::lineReceived, this, [this, channel](const QByteArray& line) {
        onLine(channel, line);
    });
    connect(channel, &SimChannel::closed, this, [this, channel] {
        const SimTransport transport = channel->transport();
        // Only TCP channels are removed and freed here; the pty channel stays until closePty.
        if (transport == SimTransport::Tcp) {
            tcpChannels.removeOne(channel);
            channel->deleteLater();
        }
        emit clientDisconnected(transport);
    });
    emit clientConnected(channel->transport());
}

void Simulator::onNewTcpConnection()
{
    // Loops because one newConnection signal can cover several pending sockets.
    while (QTcpSocket* socket = tcpServer->nextPendingConnection()) {
        if (tcpFault == SimTcpFault::CloseAfterAccept) {
            // The rejected socket deletes itself once disconnected; no channel is made, so it
            // never counts in tcpClientCount.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
            continue;
        }
        // The current credentials and login fault are copied into the channel, so later changes
        // affect only new connections.
        auto* channel = new SimTcpChannel(socket, userName, password, loginFault, this);
        tcpChannels.append(channel);
        attachChannel(channel);
    }
}

void Simulator::addViolation(SimViolation::Kind kind, const QByteArray& line, const QString& detail)
{
    const SimViolation violation{kind, line, detail};
    violationList.append(violation);
    // Drops the oldest entry once the log grows past MaxLogEntries.
    if (violationList.size() > MaxLogEntries)
        violationList.removeFirst();
    emit violationFound(violation);
}
