#ifndef MESSAGEPROXY_H
#define MESSAGEPROXY_H

#include "communication.h"

#include <QMap>
#include <QVariant>

// The instrument link as the rest of the program holds it: the link itself,
// the last value the instrument reported for every mnemonic, the full status
// read after each connection and the run-state commands.
class MessageProxy : public Communication
{
    Q_OBJECT

public:
    explicit MessageProxy(QObject* parent = nullptr);

    // The store by mnemonic: a byte array for a mnemonic without index, a
    // list of byte arrays (position = index) for an indexed one.
    const QMap<QString, QVariant>& valueStore() const { return store; }
    // One stored reply; empty when the mnemonic or index is unknown.
    QByteArray storedValue(const QString& mnemonic, int index = -1) const;
    // Forgets the stored reply (every index of an indexed mnemonic), so that
    // a value asked for again is known to be fresh once it is there.
    void clearStoredValue(const QString& mnemonic);

    void startHeating();
    void startMelting();
    void stopMelting();
    void turnOvenOff();

public slots:
    void onTcpConnectionRequested(const QString& ipAddress, const QString& unused,
                                  const QString& userName, const QString& password);
    void onSerialConnectionRequested(const QString& portName);
    void onDisconnectRequested();
    void onInstrumentIdRequested();
    void onReplyAvailable(const QByteArray& cmd, int index, const QByteArray& reply);
    void getInstFullStatus();

signals:
    void instQueryValueChanged(const QByteArray& cmd, int index, const QByteArray& reply);
    void fullStatusAvailable();

private:
    static constexpr quint16 TcpPort = 818;

    QMap<QString, QVariant> store;
    bool fullStatusPending = false;
};

#endif // MESSAGEPROXY_H
