/*
 * Keeps the last reply the instrument gave for each mnemonic, tells listeners when a value
 * changes, and sends the run-state commands. The constructor seeds the store from the command
 * table, and onReplyAvailable writes each reply into it. getInstFullStatus runs on every
 * connection: it queues a read of every readable entry and sets fullStatusPending. The next reply
 * for the final-status mnemonic then emits fullStatusAvailable once.
 */
#include "messageproxy.h"

#include <QDebug>

namespace {

// This register mnemonic is read one register at a time, and only for the registers in
// StatusRegisters.
const QByteArray RegisterMnemonic = "$CRV";
// A reply for this mnemonic while a full status read is pending marks that read as complete.
const QByteArray FinalStatusMnemonic = "VRDT";

// Of the camera registers the full status reads the window and exposure only.
const int StatusRegisters[] = {10, 11, 12, 13, 19, 20};

} // namespace

MessageProxy::MessageProxy(QObject* parent)
    : Communication(parent)
{
    // Made before anyone else connects: the store is up to date before other
    // listeners of a reply run, and the status read is queued first.
    connect(this, &Communication::connected, this, &MessageProxy::getInstFullStatus);
    connect(this, &Communication::replyAvailable, this, &MessageProxy::onReplyAvailable);

    // Every table entry gets an empty slot, and empty means nothing has been reported yet. An
    // indexed entry gets one slot per index from min to max inclusive, so min 0 and max 2 give a
    // three-element list.
    for (auto it = CommandTable::instance().begin(); it != CommandTable::instance().end(); ++it) {
        const QString key = QString::fromLatin1(it.key());
        const ParamSpec& index = it.value().index;
        if (index.used) {
            QVariantList values;
            for (int i = int(index.min); i <= index.max; ++i)
                values.append(QByteArray());
            store.insert(key, values);
        } else {
            store.insert(key, QByteArray());
        }
    }
}

QByteArray MessageProxy::storedValue(const QString& mnemonic, int index) const
{
    const QVariant entry = store.value(mnemonic);
    // Without an index, only a plain byte-array entry answers; an indexed entry's list gives an
    // empty result here.
    if (index < 0)
        return entry.type() == QVariant::ByteArray ? entry.toByteArray() : QByteArray();
    const QVariantList values = entry.toList();
    // An unknown mnemonic converts to an empty list, so it falls through to the empty result just
    // as an index past the list does.
    return index < values.size() ? values.at(index).toByteArray() : QByteArray();
}

void MessageProxy::clearStoredValue(const QString& mnemonic)
{
    const auto it = store.find(mnemonic);
    if (it == store.end())
        return;
    // The list keeps its length, so later indexed replies still find their slots.
    if (it->type() == QVariant::List) {
        QVariantList values = it->toList();
        for (QVariant& value : values)
            value = QByteArray();
        *it = values;
    } else {
        *it = QByteArray();
    }
}

void MessageProxy::startHeating()
{
    // Run-state changes are sent as "MPST" plus a code: 1 heats, 3 melts, 5 stops melting and 6
    // turns the oven off.
    sendCommand("MPST1");
}

void MessageProxy::startMelting()
{
    sendCommand("MPST3");
}

void MessageProxy::stopMelting()
{
    sendCommand("MPST5");
}

void MessageProxy::turnOvenOff()
{
    sendCommand("MPST6");
}

void MessageProxy::onTcpConnectionRequested(const QString& ipAddress, const QString&,
                                             const QString& userName, const QString& password)
{
    // The second argument is ignored, and the port is always TcpPort.
    connectToTcpHost(ipAddress, userName, password, TcpPort);
}

void MessageProxy::onSerialConnectionRequested(const QString& portName)
{
    connectToSerialPort(portName);
}

void MessageProxy::onDisconnectRequested()
{
    disconnectFromInstrument();
}

void MessageProxy::onInstrumentIdRequested()
{
    sendCommand("*idn?");
}

void MessageProxy::onReplyAvailable(const QByteArray& cmd, int index, const QByteArray& reply)
{
    qDebug().noquote() << "Receive" << cmd << index << reply;
    const QString key = QString::fromLatin1(cmd);
    if (index < 0) {
        // The byte count of a camera picture is no instrument value.
        if (cmd == CommandTable::imageMnemonic())
            return;
        // A mnemonic the table does not hold is added on its first reply. A reply equal to the
        // stored one emits nothing, so repeated polls of an unchanged value stay quiet.
        if (store.value(key).toByteArray() != reply) {
            store.insert(key, reply);
            emit instQueryValueChanged(cmd, -1, reply);
        }
    } else {
        QVariantList values = store.value(key).toList();
        // An indexed reply never grows the list. An unknown mnemonic gives an empty list, so any
        // index for it is dropped here.
        if (index >= values.size()) {
            qWarning().noquote() << "Reply for an index the store does not hold:" << cmd << index;
            return;
        }
        if (values.at(index).toByteArray() != reply) {
            values[index] = reply;
            store.insert(key, values);
            emit instQueryValueChanged(cmd, index, reply);
        }
    }
    // This runs after the store is updated, so listeners find the final value already stored.
    // Clearing the flag first makes the signal fire once per read, and replies outside a full read
    // never fire it.
    if (cmd == FinalStatusMnemonic && fullStatusPending) {
        fullStatusPending = false;
        emit fullStatusAvailable();
    }
}

void MessageProxy::getInstFullStatus()
{
    sendCommand("$DIA1");
    sendCommand("*IDN?");
    sendCommand("MENU0");
    // The flag is set before the table reads are queued, so the final-status reply among them
    // completes this read.
    fullStatusPending = true;

    const CommandTable& table = CommandTable::instance();
    for (auto it = table.begin(); it != table.end(); ++it) {
        const QByteArray& mnemonic = it.key();
        const CommandSpec& entry = it.value();
        if (mnemonic == RegisterMnemonic) {
            // This sends, for example, "$CRV?10", with no space before the register number.
            for (int reg : StatusRegisters)
                sendCommand(mnemonic + '?' + QByteArray::number(reg));
            continue;
        }
        // Star commands are left out here because the identification query was already sent above.
        // Set-only entries and the image mnemonic have no value to read.
        if (mnemonic.startsWith('*') || entry.access == CommandSpec::SetOnly
            || mnemonic == CommandTable::imageMnemonic())
            continue;
        if (entry.index.used) {
            // For example, an index range of 0 to 2 sends "? 0", "? 1" and "? 2" after the
            // mnemonic.
            for (int i = int(entry.index.min); i <= entry.index.max; ++i)
                sendCommand(mnemonic + "? " + QByteArray::number(i));
        } else {
            sendCommand(mnemonic + '?');
        }
    }
    sendCommand("$DIA0");
}
