#ifndef INSTVALUE_H
#define INSTVALUE_H

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

class MessageProxy;

// One group of instrument parameters that is read and written as a unit. It
// queries its group through the link, reads the replies back from the link's
// value store once the group's completing reply arrives, and writes the group
// as one checked sequence of set commands.
class InstValue : public QObject
{
    Q_OBJECT

public:
    explicit InstValue(MessageProxy* link, QObject* parent = nullptr);

    // Queries the group; false, with nothing sent, while the link is not ready.
    virtual bool requestValue() = 0;
    // Counted: replies reach the object while at least one user is subscribed.
    virtual void subscribe();
    virtual void unsubscribe();
    int subscriberCount() const { return subscribers; }
    bool linkReady() const;
    // Why the command check refused the last write; empty when it did not.
    QString lastRefusal() const { return refusal; }

signals:
    void valueAvailable();
    void valueChanged();

private slots:
    virtual void handleReplyAvailable(const QByteArray& cmd, int index, const QByteArray& reply);

protected:
    // Sends the commands in order, but only when the link is ready and its
    // check would pass every one of them: otherwise nothing at all is sent.
    bool sendGroup(const QList<QByteArray>& commands);
    // The same, bracketed by diagnosis mode on and off.
    bool sendDiagnosisGroup(const QList<QByteArray>& commands);
    // The last reply the link stored; empty when there is none.
    QByteArray stored(const char* mnemonic, int index = -1) const;
    int storedInt(const char* mnemonic, int index = -1) const;
    float storedFloat(const char* mnemonic, int index = -1) const;
    // Temperatures and rates as the instrument is sent them.
    static QByteArray decimal(double value);

    MessageProxy* const link;

private:
    int subscribers = 0;
    QString refusal;
    QMetaObject::Connection replyConnection;
};

#endif // INSTVALUE_H
