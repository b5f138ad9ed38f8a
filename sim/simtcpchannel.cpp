/*
 * Runs one TCP client's login dialogue and then hands the client's bytes to receiveBytes for
 * command parsing. The constructor takes ownership of the socket and picks the starting stage from
 * the login fault. onReadyRead buffers input into CR- or LF-ended lines while logging in and feeds
 * each line to onLoginLine, which moves stage from AwaitName to AwaitPassword and then to Ready or
 * Stalled. Once the stage is Ready, each later read goes straight to receiveBytes; while it is
 * Stalled, input is read and dropped. writeBytes is the SimChannel write hook, and it holds output
 * back once the socket's unsent queue is full.
 */
#include "simtcpchannel.h"

#include <QTcpSocket>

SimTcpChannel::SimTcpChannel(QTcpSocket* tcpSocket, const QString& userName, const QString& password,
                             SimLoginFault loginFault, QObject* parent)
    : SimChannel(SimTransport::Tcp, parent)
    , socket(tcpSocket)
    , expectedUser(userName)
    , expectedPassword(password)
    , fault(loginFault)
{
    // Reparenting ties the socket's lifetime to the channel, so the defaulted destructor needs no
    // explicit delete.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &SimTcpChannel::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        discardOutput();
        emit closed();
    });
    // Both stall faults start in Stalled, so onReadyRead ignores whatever the client types; Flood
    // also pushes the repeated text without ever prompting.
    if (fault == SimLoginFault::StallNoPrompt) {
        stage = Stalled;
    } else if (fault == SimLoginFault::Flood) {
        stage = Stalled;
        flood(QByteArray("KALVETOR STARTING UP ").repeated(3000));
    } else {
        send("Name: ");
    }
}

SimTcpChannel::~SimTcpChannel() = default;

bool SimTcpChannel::isLoggedIn() const
{
    return stage == Ready;
}

void SimTcpChannel::close()
{
    discardOutput();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->disconnectFromHost();
}

void SimTcpChannel::abort()
{
    discardOutput();
    socket->abort();
}

qint64 SimTcpChannel::writeBytes(const char* data, qint64 size)
{
    // Returns -1 whenever the socket is not in ConnectedState, as distinct from the 0 below.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return -1;
    // A client that does not read holds the rest back, as a full line would.
    if (socket->bytesToWrite() >= MaxUnsentBytes)
        return 0;
    return socket->write(data, size);
}

void SimTcpChannel::onReadyRead()
{
    const QByteArray bytes = socket->readAll();
    if (stage == Ready) {
        receiveBytes(bytes);
        return;
    }
    if (stage == Stalled)
        return;
    // Login input may arrive split or with several lines in one read, so it accumulates until a CR
    // or LF appears.
    loginBuffer += bytes;
    for (;;) {
        int end = -1;
        // Either CR or LF ends a line, so "lab\r\nsecret\r\n" yields "lab", "", "secret", ""; the
        // empty pieces are skipped below.
        for (int i = 0; i < loginBuffer.size(); ++i) {
            if (loginBuffer.at(i) == '\n' || loginBuffer.at(i) == '\r') {
                end = i;
                break;
            }
        }
        if (end < 0)
            return;
        const QByteArray line = loginBuffer.left(end);
        loginBuffer.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        onLoginLine(line);
        if (stage == Ready) {
            // Whatever followed the password belongs to the command stream.
            const QByteArray rest = loginBuffer;
            loginBuffer.clear();
            receiveBytes(rest);
            return;
        }
        // After a refused password the loop stops, and the rest of the buffer is never used.
        if (stage == Stalled)
            return;
    }
}

void SimTcpChannel::onLoginLine(const QByteArray& line)
{
    if (stage == AwaitName) {
        enteredUser = QString::fromUtf8(line.trimmed());
        stage = AwaitPassword;
        send("Password: ");
        return;
    }
    // Any line in AwaitPassword counts as the password; both name and password are compared after
    // trimming, so "  secret " matches "secret".
    const QString enteredPassword = QString::fromUtf8(line.trimmed());
    // Refuse rejects even correct credentials, so the client always gets "Bye".
    const bool accepted = fault != SimLoginFault::Refuse
            && enteredUser == expectedUser && enteredPassword == expectedPassword;
    if (!accepted) {
        stage = Stalled;
        sendThenClose("Bye\r\n");
        return;
    }
    // The reprompted flag limits RepromptOnce to a single extra round; the second correct pair
    // falls through to acceptance.
    if (fault == SimLoginFault::RepromptOnce && !reprompted) {
        reprompted = true;
        stage = AwaitName;
        send("Name: ");
        return;
    }
    if (fault == SimLoginFault::StallGreeting) {
        stage = Stalled;
        send("Welcome to the KALVETOR melting point instrument.\n");
        return;
    }
    // Ready is set before loggedIn is emitted and before onReadyRead checks the stage, so both see
    // the finished login.
    stage = Ready;
    send("Welcome to the KALVETOR melting point instrument.\n\r\n\r");
    emit loggedIn();
}
