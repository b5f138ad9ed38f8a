#ifndef COMMUNICATION_H
#define COMMUNICATION_H

#include "commandtable.h"
#include "msgcode.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>

class QIODevice;
class QTcpSocket;
class QTimer;

// The client's end of the instrument's text protocol over a serial port or a
// TCP socket with a login dialogue. Commands are checked against the command
// table, written one query at a time and each reply line is matched to the
// query it answers; binary "$RCI" replies are collected as one image.
class Communication : public QObject
{
    Q_OBJECT

public:
    enum LinkKind { NoLink = 0, SerialLink = 1, TcpLink = 2 };

    enum LinkState {
        LinkIdle = 0,
        LinkSocketConnected = 1,
        LinkNameSent = 2,
        LinkPasswordSent = 3,
        LinkIdQuerySent = 4,
        LinkFailed = 5,
        LinkReady = 6
    };

    explicit Communication(QObject* parent = nullptr);
    ~Communication() override;

    void connectToSerialPort(const QString& portName);
    void connectToTcpHost(const QString& hostName, const QString& userName,
                          const QString& password, quint16 port);
    void disconnectFromInstrument();

    bool isReady() const;
    // After a lost reply the link stays ready but writes nothing from its
    // queue until the instrument has answered the identification query and
    // fallen quiet.
    bool isResynchronising() const;
    int linkState() const { return m_linkState; }
    QString hostName() const { return m_hostName; }

    void sendCommand(const QByteArray& command);
    int queuedCount() const;

    // Lets tests run the time-out and keep-alive cases, and long command
    // sequences, in seconds.
    void setIntervalsForTesting(int replyTimeoutMs, int heartBeatMs, int sendPumpMs = SendPumpMs);

    static constexpr int ReplyTimeoutMs = 3000;
    static constexpr int SendPumpMs = 20;
    static constexpr int HeartBeatMs = 25000;
    // After the identification that ends a resynchronisation the line must
    // stay quiet this long before the next write: a second identification
    // (the lost query was one, or an earlier resynchronisation answers late)
    // must not be taken for the next answer.
    static constexpr int ResyncQuietMs = 100;
    // A binary reply announcing more payload than this is refused.
    static constexpr int MaxImagePayload = 4 * 1024 * 1024;
    static constexpr int MinImagePayload = 46;
    static constexpr int ImageHeaderSize = 8;
    static constexpr quint16 ImageMarker = 0xF245;
    static constexpr int MaxConsecutiveTimeouts = 12;
    // Until the instrument has identified itself it has little to say; more
    // input than this ends the connection. Awaited reply lines are held to
    // the same length.
    static constexpr int MaxHandshakeInput = 8 * 1024;
    // A camera reply must be complete within the time its size takes at the
    // serial line's rate (28800 baud), on TCP too, plus the reply time-out.
    static constexpr int SerialLineBytesPerSecond = 2880;
    // Read or write failures of the serial port in a row that end the link.
    static constexpr int MaxPortErrors = 8;

signals:
    void connected(const QByteArray& idString);
    void disconnected();
    void replyAvailable(const QByteArray& cmd, int index, const QByteArray& reply);
    void dataTransferStarted(QByteArray& data);
    void dataTransferFinished(QByteArray& data);
    void error(MsgCode err, const QString& optional = QString());

public slots:
    void logError(QAbstractSocket::SocketError socketError);

private slots:
    void onConnected();
    void onDisconnected();
    void onReadyRead();
    void onCommTimeout();
    void onSendCmdTimeout();
    void onHeartBeatTimeout();
    void onSerialPortError(QSerialPort::SerialPortError portError);

private:
    struct PendingQuery
    {
        QByteArray command;
        int index = -1;
    };

    enum TransferPhase { TransferNone = 0, TransferHeader = 1, TransferPayload = 3 };
    // In step: replies answer the queries in order. Due: the identification
    // query must be written before anything else. Awaited: it was written and
    // every byte is discarded until its answer. Settling: it was answered and
    // the line must stay quiet.
    enum ResyncPhase { InStep, ResyncDue, ResyncAwaited, ResyncSettling };

    void closeOpenLink();
    void resetSession();
    bool canWriteNow() const;
    void checkAndWrite(const QByteArray& command);
    void writeLine(const QByteArray& line);
    void awaitReply(const QByteArray& mnemonic, int index);
    void startReplyTimer();
    void startImageTimer();
    void answerPrompt(const QString& text, int nextState);
    void handleLogin();
    void handleIdReply();
    void failHandshake();
    void handleReplies();
    void takeReplyLine(const QByteArray& reply);
    bool handleBinaryReply();
    void endBinaryTransfer();
    void dropReply(const QString& reason);
    void registerReplyTimeout();
    bool resyncQueryAllowed() const;
    void writeResyncQuery();
    void takeResyncInput(const QByteArray& bytes);
    void restartResync();
    void finishResync();
    void releaseBuffers();
    void noteIdentification(const QByteArray& id);
    bool holdsIdentification(const QByteArray& line) const;

    const CommandTable& commandTable;
    int linkKind = NoLink;
    QByteArray imageBuffer;
    QIODevice* device = nullptr;
    QSerialPort* serialPort = nullptr;
    QTcpSocket* tcpSocket = nullptr;
    QList<QByteArray> sendQueue;
    QList<PendingQuery> awaitList;
    QTimer* commTimer = nullptr;
    QTimer* sendCmdTimer = nullptr;
    QTimer* heartBeatTimer = nullptr;
    int m_linkState = LinkIdle;
    bool linkOpen = false;
    bool binaryTransfer = false;
    QString userName;
    QString password;   // kept in memory only, never logged
    QString m_hostName;
    QByteArray currentCommand;
    int currentIndex = -1;
    QByteArray receiveBuffer;
    int timeoutCount = 0;
    int replyTimeoutMs = ReplyTimeoutMs;
    // Bytes received since the connect request until identified, and lines
    // passed over while an identification is awaited on the open link.
    int handshakeInput = 0;
    int passedOver = 0;
    int portErrors = 0;
    // The last line passed over while waiting for the serial identification.
    QByteArray unidentifiedReply;
    // The identifications the instrument gave on this connection: a line
    // holding one answers only the identification query, however late it
    // comes.
    QByteArrayList identifications;

    int transferPhase = TransferNone;
    qint64 transferLength = 0;
    qint64 transferReceived = 0;
    QElapsedTimer imageClock;   // from the first bytes of a camera reply

    int resyncPhase = InStep;
    QElapsedTimer resyncClock;   // from the last resynchronisation query written
    // Bumped by every connect and disconnect, so that code running after a
    // signal can tell that a listener closed or reopened the link.
    quint64 session = 0;
};

#endif // COMMUNICATION_H
