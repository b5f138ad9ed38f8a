#ifndef SIMTCPCHANNEL_H
#define SIMTCPCHANNEL_H

#include "simchannel.h"

#include <QString>

class QTcpSocket;

// One TCP client: runs the login dialogue ("Name: ", "Password: ", a greeting
// with "Welcome" ending "\n\r\n\r", or "Bye"), then passes command lines on.
class SimTcpChannel : public SimChannel
{
    Q_OBJECT

public:
    SimTcpChannel(QTcpSocket* socket, const QString& userName, const QString& password,
                  SimLoginFault loginFault, QObject* parent);
    ~SimTcpChannel() override;

    bool isLoggedIn() const;
    void close() override;
    // Cuts the connection off at once, unsent bytes and all.
    void abort();

signals:
    void loggedIn();

protected:
    qint64 writeBytes(const char* data, qint64 size) override;

private:
    static constexpr qint64 MaxUnsentBytes = 256 * 1024;

    enum LoginStage { AwaitName, AwaitPassword, Ready, Stalled };

    void onReadyRead();
    void onLoginLine(const QByteArray& line);

    QTcpSocket* socket;
    QString expectedUser;
    QString expectedPassword;
    SimLoginFault fault;
    LoginStage stage = AwaitName;
    bool reprompted = false;
    QString enteredUser;
    QByteArray loginBuffer;
};

#endif // SIMTCPCHANNEL_H
