/*
 * Base for instrument parameter groups. It counts subscribers to route the link's replies to the
 * group's handler, refuses a whole command group if any command fails the check, and parses stored
 * replies into numbers.
 */
#include "instvalue.h"

#include "commandcheck.h"
#include "messageproxy.h"

#include <QDebug>

InstValue::InstValue(MessageProxy* link, QObject* parent)
    : QObject(parent), link(link)
{
}

void InstValue::subscribe()
{
    // Only the first subscriber makes the connection, so each reply reaches the handler once
    // however many users subscribe.
    if (subscribers > 0) {
        ++subscribers;
        return;
    }
    replyConnection = connect(link, &Communication::replyAvailable,
                              this, &InstValue::handleReplyAvailable);
    subscribers = 1;
}

void InstValue::unsubscribe()
{
    // The connection is dropped when the count reaches zero.
    if (subscribers > 0 && --subscribers > 0)
        return;
    disconnect(replyConnection);
}

void InstValue::handleReplyAvailable(const QByteArray&, int, const QByteArray&)
{
}

bool InstValue::linkReady() const
{
    return link && link->isReady();
}

bool InstValue::sendGroup(const QList<QByteArray>& commands)
{
    // Cleared first so lastRefusal is empty after a send that failed only because the link was not
    // ready.
    refusal.clear();
    if (!linkReady())
        return false;
    for (const QByteArray& command : commands) {
        refusal = CommandCheck::refusal(command);
        if (!refusal.isEmpty()) {
            qWarning().noquote() << metaObject()->className() << "sends nothing of its group:" << refusal;
            return false;
        }
    }
    for (const QByteArray& command : commands)
        link->sendCommand(command);
    return true;
}

bool InstValue::sendDiagnosisGroup(const QList<QByteArray>& commands)
{
    // The bracketing commands pass through the same check, so a refused $DIA1 or $DIA0 also stops
    // the whole group.
    return sendGroup(QList<QByteArray>{"$DIA1"} + commands + QList<QByteArray>{"$DIA0"});
}

QByteArray InstValue::stored(const char* mnemonic, int index) const
{
    return link->storedValue(QLatin1String(mnemonic), index);
}

int InstValue::storedInt(const char* mnemonic, int index) const
{
    return stored(mnemonic, index).trimmed().toInt();
}

float InstValue::storedFloat(const char* mnemonic, int index) const
{
    return stored(mnemonic, index).trimmed().toFloat();
}

QByteArray InstValue::decimal(double value)
{
    return QByteArray::number(value, 'g', 6);
}
