#include "communication.h"

#include "commandcheck.h"

#include <QDebug>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

namespace {

const QByteArray IdQuery = CommandTable::identificationMnemonic() + '?';
const QByteArray TcpIdQuery = "id?\r";
const QByteArray KeepAlive = "\r\n\r\n";
const QByteArray GreetingEnd = "\n\r\n\r";

} // namespace

Communication::Communication(QObject* parent)
    : QObject(parent),
      commandTable(CommandTable::instance()),
      serialPort(new QSerialPort(this)),
      tcpSocket(new QTcpSocket(this)),
      commTimer(new QTimer(this)),
      sendCmdTimer(new QTimer(this)),
      heartBeatTimer(new QTimer(this))
{
    qRegisterMetaType<MsgCode>("MsgCode");

    commTimer->setSingleShot(true);
    commTimer->setInterval(ReplyTimeoutMs);
    // The reply time-out is a protocol rule: it must never fire early, as
    // coarse timers may by up to 5 %.
    commTimer->setTimerType(Qt::PreciseTimer);
    sendCmdTimer->setInterval(SendPumpMs);
    heartBeatTimer->setInterval(HeartBeatMs);

    connect(commTimer, &QTimer::timeout, this, &Communication::onCommTimeout);
    connect(sendCmdTimer, &QTimer::timeout, this, &Communication::onSendCmdTimeout);
    connect(heartBeatTimer, &QTimer::timeout, this, &Communication::onHeartBeatTimeout);

    connect(tcpSocket, &QTcpSocket::connected, this, &Communication::onConnected);
    connect(tcpSocket, &QTcpSocket::disconnected, this, &Communication::onDisconnected);
    connect(tcpSocket, &QTcpSocket::readyRead, this, &Communication::onReadyRead);
    connect(tcpSocket, &QTcpSocket::errorOccurred, this, &Communication::logError);
    connect(serialPort, &QSerialPort::readyRead, this, &Communication::onReadyRead);
    connect(serialPort, &QSerialPort::errorOccurred, this, &Communication::onSerialPortError);
}

Communication::~Communication()
{
    serialPort->disconnect(this);
    tcpSocket->disconnect(this);
    tcpSocket->abort();
    if (serialPort->isOpen())
        serialPort->close();
}

bool Communication::isReady() const
{
    return m_linkState == LinkReady;
}

bool Communication::isResynchronising() const
{
    return m_linkState == LinkReady && resyncPhase != InStep;
}

int Communication::queuedCount() const
{
    return sendQueue.size();
}

void Communication::setIntervalsForTesting(int replyMs, int heartBeatMs, int sendPumpMs)
{
    replyTimeoutMs = replyMs;
    commTimer->setInterval(replyMs);
    heartBeatTimer->setInterval(heartBeatMs);
    sendCmdTimer->setInterval(sendPumpMs);
}

void Communication::connectToSerialPort(const QString& portName)
{
    closeOpenLink();
    resetSession();
    device = serialPort;
    linkKind = SerialLink;

    serialPort->setPortName(portName);
    if (!serialPort->open(QIODevice::ReadWrite)) {
        const QString reason = serialPort->errorString();
        qCritical().noquote() << "Failed to open serial port" << portName << reason;
        emit error(MsgCode::SerialPortNotOpened, reason + tr(". Please retry later."));
        return;
    }
    const bool configured = serialPort->setBaudRate(28800)
                            && serialPort->setDataBits(QSerialPort::Data8)
                            && serialPort->setStopBits(QSerialPort::OneStop)
                            && serialPort->setFlowControl(QSerialPort::HardwareControl);
    if (!configured) {
        // A port that cannot take the line settings would only talk garbage.
        const QString reason = serialPort->errorString();
        serialPort->close();
        qCritical().noquote() << "Failed to open serial port" << portName << reason;
        emit error(MsgCode::SerialPortNotOpened, reason + tr(". Please retry later."));
        return;
    }
    serialPort->clear();

    timeoutCount = 0;
    awaitList.clear();
    linkOpen = true;
    m_hostName = portName;
    m_linkState = LinkIdQuerySent;
    writeLine(IdQuery);
    startReplyTimer();
}

void Communication::connectToTcpHost(const QString& hostName, const QString& userName,
                                     const QString& password, quint16 port)
{
    closeOpenLink();
    resetSession();
    device = tcpSocket;
    linkKind = TcpLink;

    timeoutCount = 0;
    awaitList.clear();
    linkOpen = true;
    m_linkState = LinkIdle;
    this->userName = userName;
    this->password = password;
    m_hostName = hostName;
    // The reply time-out runs from the connect request, so a connection or a
    // login that never completes ends in an error instead of hanging.
    startReplyTimer();
    tcpSocket->connectToHost(hostName, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

// A new connection never shares anything with an old one.
void Communication::closeOpenLink()
{
    if (linkOpen) {
        qInfo().noquote() << "Closing the open link to" << m_hostName << "before connecting";
        disconnectFromInstrument();
    }
    if (tcpSocket->state() != QAbstractSocket::UnconnectedState)
        tcpSocket->abort();
    if (serialPort->isOpen())
        serialPort->close();
}

void Communication::resetSession()
{
    ++session;
    receiveBuffer.clear();
    currentCommand.clear();
    currentIndex = -1;
    sendQueue.clear();
    awaitList.clear();
    binaryTransfer = false;
    transferPhase = TransferNone;
    transferLength = 0;
    transferReceived = 0;
    resyncPhase = InStep;
    resyncClock.invalidate();
    unidentifiedReply.clear();
    identifications.clear();
    handshakeInput = 0;
    passedOver = 0;
    portErrors = 0;
}

void Communication::disconnectFromInstrument()
{
    commTimer->stop();
    sendCmdTimer->stop();
    heartBeatTimer->stop();

    const int kind = linkKind;
    const bool wasOpen = linkOpen;
    // The link counts as closed before the endpoint is, so that whatever the
    // closing signals reach sees a closed link.
    ++session;
    linkOpen = false;
    m_hostName.clear();
    linkKind = NoLink;
    m_linkState = LinkIdle;
    sendQueue.clear();
    awaitList.clear();
    releaseBuffers();

    if (kind == TcpLink) {
        if (tcpSocket->state() == QAbstractSocket::ConnectedState)
            tcpSocket->disconnectFromHost();
        else
            tcpSocket->abort();
    } else if (kind == SerialLink) {
        if (serialPort->isOpen())
            serialPort->close();
        if (wasOpen) {
            qInfo() << "Serial Disconneted";
            emit disconnected();
        }
    }
}

void Communication::onConnected()
{
    if (!linkOpen || linkKind != TcpLink)
        return;
    qInfo() << "Tcp Conneted";
    receiveBuffer.clear();
    m_linkState = LinkSocketConnected;
}

void Communication::onDisconnected()
{
    qInfo() << "Tcp Disconnected";
    heartBeatTimer->stop();
    if (linkOpen && linkKind == TcpLink) {
        // The peer went away without an error report: close our side too.
        disconnectFromInstrument();
    }
    emit disconnected();
}

void Communication::logError(QAbstractSocket::SocketError socketError)
{
    if (!linkOpen || linkKind != TcpLink)
        return;
    MsgCode code = MsgCode::SocketError;
    QString detail;
    switch (socketError) {
    case QAbstractSocket::ConnectionRefusedError:
        code = MsgCode::TcpConnectionRefused;
        qWarning() << "The connection was refused by the peer. and check that the host name and port settings are correct.";
        break;
    case QAbstractSocket::RemoteHostClosedError:
        code = MsgCode::RemoteHostClosed;
        qWarning() << "Remote Host Closed.";
        break;
    case QAbstractSocket::HostNotFoundError:
        code = MsgCode::HostNotFound;
        qWarning() << "The host was not found. Please check the host name and port settings.";
        break;
    default:
        detail = tcpSocket->errorString();
        qWarning().noquote() << "The following error occurred: " + detail;
        break;
    }
    disconnectFromInstrument();
    emit error(code, detail);
}

// A serial device that is gone (an adapter pulled, the line hung up) makes
// the port report errors as fast as it is asked, and nothing written arrives:
// the link ends at once instead of spinning until its time-outs run out.
void Communication::onSerialPortError(QSerialPort::SerialPortError portError)
{
    if (!linkOpen || linkKind != SerialLink)
        return;
    if (portError == QSerialPort::ReadError || portError == QSerialPort::WriteError) {
        if (++portErrors < MaxPortErrors)
            return;
    } else if (portError != QSerialPort::ResourceError) {
        return;
    }
    const QString reason = serialPort->errorString();
    qWarning().noquote() << "Serial port failed:" << reason;
    // Closed before the error is told, so that whatever shows it finds the
    // port quiet.
    disconnectFromInstrument();
    emit error(MsgCode::MultipleTimeouts, reason);
}

bool Communication::canWriteNow() const
{
    return awaitList.isEmpty() && currentCommand.isEmpty() && !binaryTransfer && resyncPhase == InStep;
}

void Communication::sendCommand(const QByteArray& command)
{
    if (m_linkState != LinkReady) {
        qWarning().noquote() << "Communication is not ready" << command;
        return;
    }
    if (sendQueue.isEmpty() && canWriteNow()) {
        checkAndWrite(command);
        return;
    }
    if (!sendCmdTimer->isActive())
        sendCmdTimer->start();
    sendQueue.append(command);
}

void Communication::onSendCmdTimeout()
{
    if (binaryTransfer || sendQueue.isEmpty()) {
        sendCmdTimer->stop();
        return;
    }
    if (resyncPhase == ResyncDue && resyncQueryAllowed())
        writeResyncQuery();
    if (!canWriteNow())
        return;
    checkAndWrite(sendQueue.takeFirst());
}

void Communication::checkAndWrite(const QByteArray& command)
{
    if (m_linkState != LinkReady) {
        qWarning().noquote() << "Communication is not ready" << command;
        return;
    }
    const QByteArray cmd = CommandCheck::normalized(command);
    const QString refusal = CommandCheck::refusal(cmd);
    if (!refusal.isEmpty()) {
        qWarning().noquote() << refusal;
        emit error(MsgCode::CommandRefused, QString::fromUtf8(cmd));
        return;
    }

    // The check passed, so the mnemonic is known and any index is in range.
    const QByteArray mnemonic = cmd.left(4);
    const CommandSpec& entry = *commandTable.find(mnemonic);
    if (cmd.size() > 4 && cmd.at(4) == '?') {
        const QByteArray indexText = cmd.mid(5).trimmed();
        writeLine(cmd);
        awaitReply(mnemonic, indexText.isEmpty() ? -1 : indexText.toInt());
        return;
    }

    QByteArray line = cmd;
    QByteArray readBack = mnemonic + '?';
    int index = -1;
    if (entry.index.used) {
        // Index and value follow the mnemonic with or without a blank; the
        // line written is the one that was checked.
        const QByteArray params = cmd.mid(4).trimmed();
        const QByteArray indexText = params.left(params.indexOf(',')).trimmed();
        index = indexText.toInt();
        line = mnemonic + ' ' + params;
        readBack += indexText;
    }
    writeLine(line);
    if (entry.access == CommandSpec::ReadWrite) {
        writeLine(readBack);
        awaitReply(mnemonic, index);
    }
}

void Communication::writeLine(const QByteArray& line)
{
    device->write(line + CommandTable::lineTerminator());
    qDebug().noquote() << "Send" << line;
}

void Communication::awaitReply(const QByteArray& mnemonic, int index)
{
    awaitList.append(PendingQuery{mnemonic, index});
    if (awaitList.size() == 1)
        startReplyTimer();
}

void Communication::onReadyRead()
{
    auto* source = qobject_cast<QIODevice*>(sender());
    if (!source)
        return;
    const QByteArray bytes = source->readAll();
    if (source != device || !linkOpen || bytes.isEmpty())
        return;
    portErrors = 0;

    if (m_linkState != LinkReady) {
        handshakeInput += bytes.size();
        if (handshakeInput > MaxHandshakeInput) {
            qWarning() << "Too much input before the identification";
            failHandshake();
            return;
        }
    }
    switch (m_linkState) {
    case LinkSocketConnected:
    case LinkNameSent:
    case LinkPasswordSent:
        receiveBuffer += bytes;
        handleLogin();
        break;
    case LinkIdQuerySent:
        receiveBuffer += bytes;
        handleIdReply();
        break;
    case LinkReady:
        if (resyncPhase != InStep) {
            takeResyncInput(bytes);
            break;
        }
        receiveBuffer += bytes;
        handleReplies();
        if (binaryTransfer && m_linkState == LinkReady)
            startImageTimer();
        break;
    default:
        receiveBuffer += bytes;
        break;
    }
}

void Communication::startReplyTimer()
{
    commTimer->start(replyTimeoutMs);
}

// A camera reply is timed from its first bytes: it must go on arriving (a
// pause as long as the reply time-out ends it) and be complete by the time its
// announced size takes at the serial line rate, plus the reply time-out, so
// that a reply trickling in cannot hold the link for ever.
void Communication::startImageTimer()
{
    const qint64 length = transferPhase == TransferPayload ? transferLength : qint64(ImageHeaderSize);
    const qint64 deadline = (length * 1000 + SerialLineBytesPerSecond - 1) / SerialLineBytesPerSecond
                            + replyTimeoutMs;
    const qint64 left = deadline - imageClock.elapsed();
    commTimer->start(int(qBound<qint64>(0, left, replyTimeoutMs)));
}

void Communication::answerPrompt(const QString& text, int nextState)
{
    device->write(text.trimmed().toUtf8() + '\n');
    m_linkState = nextState;
    receiveBuffer.clear();
}

void Communication::handleLogin()
{
    switch (m_linkState) {
    case LinkSocketConnected:
        if (receiveBuffer.contains("Name: "))
            answerPrompt(userName, LinkNameSent);
        break;
    case LinkNameSent:
        if (receiveBuffer.contains("Password: "))
            answerPrompt(password, LinkPasswordSent);
        break;
    case LinkPasswordSent:
        if (receiveBuffer.contains("Welcome")) {
            if (!receiveBuffer.endsWith(GreetingEnd))
                break;
            currentCommand.clear();
            receiveBuffer.clear();
            awaitList.clear();
            qInfo() << "Send ID query";
            device->write(TcpIdQuery);
            qDebug() << "Send" << "id?";
            startReplyTimer();
            m_linkState = LinkIdQuerySent;
        } else if (receiveBuffer.contains("Bye")) {
            qWarning() << "Check if username and password are correct";
            m_linkState = LinkFailed;
            disconnectFromInstrument();
            receiveBuffer.clear();
            emit error(MsgCode::LoginRefused);
        } else if (receiveBuffer.contains("Name: ")) {
            answerPrompt(userName, LinkNameSent);
        }
        break;
    default:
        break;
    }
}

void Communication::handleIdReply()
{
    for (int eol = receiveBuffer.indexOf('\n'); eol >= 0; eol = receiveBuffer.indexOf('\n')) {
        const QByteArray line = receiveBuffer.left(eol).trimmed();
        receiveBuffer.remove(0, eol + 1);
        QByteArray id = CommandCheck::identification(line);
        // Only a Kalvetor may be driven over the serial link; the TCP peer has
        // already passed the login, and its first line is taken. A serial line
        // knows no connections: the instrument may still answer the previous
        // connection's last query ahead of the identification, so any other
        // line is passed over and the reply time-out decides.
        if (id.isEmpty()) {
            if (linkKind == SerialLink) {
                qWarning().noquote() << "Not an identification:" << QString::fromUtf8(line);
                unidentifiedReply = line;
                continue;
            }
            id = line;
        }
        qInfo() << "Logged in";
        noteIdentification(CommandCheck::identification(id));
        // Nothing else was asked, so whatever follows answers nothing.
        receiveBuffer.clear();
        m_linkState = LinkReady;
        binaryTransfer = false;
        commTimer->stop();
        heartBeatTimer->start();
        emit connected(id);
        return;
    }
}

void Communication::handleReplies()
{
    const quint64 mySession = session;
    while (!receiveBuffer.isEmpty()) {
        if (currentCommand.isEmpty()) {
            if (awaitList.isEmpty())
                break;
            const PendingQuery query = awaitList.takeFirst();
            currentCommand = query.command;
            currentIndex = query.index;
            passedOver = 0;
            if (currentCommand == CommandTable::imageMnemonic()) {
                binaryTransfer = true;
                transferPhase = TransferHeader;
                imageClock.start();
                sendCmdTimer->stop();
            }
        }
        if (currentCommand == CommandTable::imageMnemonic()) {
            const bool done = handleBinaryReply();
            if (session != mySession)
                return;
            if (!done)
                break;
            continue;
        }
        const int eol = receiveBuffer.indexOf('\n');
        if (eol < 0) {
            if (receiveBuffer.size() > MaxHandshakeInput) {
                dropReply(QStringLiteral("no line end within %1 bytes").arg(MaxHandshakeInput));
                if (session != mySession)
                    return;
            }
            break;
        }
        const QByteArray reply = receiveBuffer.left(eol).trimmed();
        receiveBuffer.remove(0, eol + 1);
        takeReplyLine(reply);
        if (session != mySession)
            return;
    }

    if (currentCommand.isEmpty() && awaitList.isEmpty()) {
        // Nothing is awaited: bytes left over answer nothing.
        commTimer->stop();
        receiveBuffer.clear();
    }
}

// Delivers one reply line to the awaited query, unless it cannot be its
// answer (a value the table refuses, no identification for "*IDN?", an
// identification for anything else); a refused line counts as a lost reply
// and never resets the count of time-outs.
void Communication::takeReplyLine(const QByteArray& line)
{
    const QByteArray cmd = currentCommand;
    const int index = currentIndex;
    QByteArray reply = line;
    if (cmd == CommandTable::identificationMnemonic()) {
        reply = CommandCheck::identification(line);
        if (reply.isEmpty()) {
            // As at connecting: the line is passed over and the time-out decides.
            qWarning().noquote() << "Not an identification:" << QString::fromUtf8(line);
            passedOver += line.size() + 1;
            if (passedOver > MaxHandshakeInput)
                dropReply(QStringLiteral("too many lines that are no identification"));
            return;
        }
        noteIdentification(reply);
    } else if (holdsIdentification(line)) {
        // A second or late answer to an identification query.
        dropReply(QStringLiteral("an identification"));
        return;
    }
    const QString refusal = CommandCheck::replyRefusal(cmd, index, reply);
    if (!refusal.isEmpty()) {
        dropReply(refusal);
        return;
    }
    currentCommand.clear();
    currentIndex = -1;
    timeoutCount = 0;
    emit replyAvailable(cmd, index, reply);
}

// Returns true once the reply is complete (or dropped), false while more
// bytes are needed.
bool Communication::handleBinaryReply()
{
    const quint64 mySession = session;
    if (transferPhase == TransferHeader) {
        if (receiveBuffer.size() < ImageHeaderSize)
            return false;
        const auto* header = reinterpret_cast<const uchar*>(receiveBuffer.constData());
        const quint16 marker = qFromLittleEndian<quint16>(header);
        const qint32 payload = qFromLittleEndian<qint32>(header + 4);
        if (payload != 0) {
            if (payload < MinImagePayload || payload > MaxImagePayload) {
                dropReply(QStringLiteral("payload length %1").arg(payload));
                return true;
            }
            if (marker != ImageMarker) {
                dropReply(QStringLiteral("marker 0x%1").arg(marker, 4, 16, QLatin1Char('0')));
                return true;
            }
        }
        transferLength = qint64(payload) + ImageHeaderSize;
        timeoutCount = 0;
        emit replyAvailable(CommandTable::imageMnemonic(), -1, QByteArray::number(transferLength));
        if (session != mySession)
            return true;
        if (payload == 0) {
            receiveBuffer.remove(0, ImageHeaderSize);
            endBinaryTransfer();
            return true;
        }
        transferReceived = 0;
        imageBuffer.clear();
        imageBuffer.reserve(int(transferLength));
        transferPhase = TransferPayload;
        emit dataTransferStarted(imageBuffer);
        if (session != mySession)
            return true;
    }

    const qint64 need = transferLength - transferReceived;
    if (receiveBuffer.size() < need) {
        imageBuffer += receiveBuffer;
        transferReceived += receiveBuffer.size();
        receiveBuffer.clear();
        return false;
    }
    imageBuffer += receiveBuffer.left(int(need));
    receiveBuffer.remove(0, int(need));
    endBinaryTransfer();
    emit dataTransferFinished(imageBuffer);
    return true;
}

void Communication::endBinaryTransfer()
{
    binaryTransfer = false;
    transferPhase = TransferNone;
    currentCommand.clear();
    currentIndex = -1;
    sendCmdTimer->start();
}

// A reply that cannot answer the awaited query counts as a time-out: it and
// whatever follows of it are dropped, and the link resynchronises.
void Communication::dropReply(const QString& reason)
{
    qWarning().noquote() << "Dropped a reply to" << QString::fromLatin1(currentCommand + ':') << reason;
    registerReplyTimeout();
}

void Communication::onCommTimeout()
{
    if (m_linkState != LinkReady) {
        if (linkOpen)
            failHandshake();
    } else if (resyncPhase == ResyncSettling) {
        finishResync();
    } else {
        registerReplyTimeout();
    }
}

// The login or the identification did not complete: 106 while logging in,
// 108 while the identification is awaited.
void Communication::failHandshake()
{
    switch (m_linkState) {
    case LinkIdle:
    case LinkSocketConnected:
    case LinkNameSent:
    case LinkPasswordSent:
        qWarning() << "Instrument Connection Timeout";
        disconnectFromInstrument();
        emit error(MsgCode::ReplyTimeoutIdle);
        break;
    case LinkIdQuerySent: {
        // The last line that came instead tells the user what answered.
        const QString answered = QString::fromUtf8(unidentifiedReply);
        qWarning().noquote() << "Login Id failed" << answered;
        m_linkState = LinkFailed;
        disconnectFromInstrument();
        emit error(MsgCode::NoIdentification, answered);
        break;
    }
    default:
        break;
    }
}

void Communication::registerReplyTimeout()
{
    commTimer->stop();
    currentCommand.clear();
    currentIndex = -1;
    receiveBuffer.clear();
    binaryTransfer = false;
    transferPhase = TransferNone;
    awaitList.clear();
    if (++timeoutCount >= MaxConsecutiveTimeouts) {
        disconnectFromInstrument();
        qWarning() << "Disconnected with multiple communication timeouts.";
        emit error(MsgCode::MultipleTimeouts, tr("Disconnected with multiple communication timeouts."));
        return;
    }
    qWarning() << "Reply time-out" << timeoutCount;
    // The protocol carries no tag: a late reply, or the rest of one, would
    // be taken for the next query's answer. The next write waits until the
    // instrument has answered a query whose answer cannot be mistaken.
    resyncPhase = ResyncDue;
    if (!sendQueue.isEmpty())
        sendCmdTimer->start();
}

void Communication::writeResyncQuery()
{
    qInfo() << "Resynchronising";
    receiveBuffer.clear();
    writeLine(IdQuery);
    resyncClock.start();
    resyncPhase = ResyncAwaited;
    startReplyTimer();
}

// Whatever a peer sent is let go with the link.
void Communication::releaseBuffers()
{
    receiveBuffer = QByteArray();
    imageBuffer = QByteArray();
    unidentifiedReply = QByteArray();
    identifications = QByteArrayList();
}

void Communication::onHeartBeatTimeout()
{
    if (m_linkState == LinkReady)
        device->write(KeepAlive);
}
