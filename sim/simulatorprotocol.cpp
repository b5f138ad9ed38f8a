// The instrument's side of the command protocol: parsing, range checks,
// answers and the camera reply.
#include "simulator.h"

#include "simcamera.h"
#include "simchannel.h"
#include "simrunmodel.h"
#include "simtcpchannel.h"
#include "simvaluestore.h"

#include <QDateTime>

namespace {

// Every "$" command needs the diagnosis mode, except these three.
bool needsDiagnosis(const QByteArray& mnemonic)
{
    // "$DIA", "$RCI" and "$RID" work at any time; any other mnemonic starting with "$" needs the
    // mode.
    return mnemonic.startsWith('$') && mnemonic != "$DIA" && mnemonic != "$RCI" && mnemonic != "$RID";
}

const char* const MonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// "5MAR26", "05Mar26": day, English month abbreviation, two-digit year.
QDate parseDate(const QByteArray& text)
{
    // Counts the leading digits that form the day.
    int i = 0;
    while (i < text.size() && text.at(i) >= '0' && text.at(i) <= '9')
        ++i;
    // Requires a day of one or two digits followed by exactly five bytes, three for the month and
    // two for the year: "5MAR26" has i = 1 and size 6.
    if (i == 0 || i > 2 || text.size() != i + 5)
        return QDate();
    const QByteArray month = text.mid(i, 3).toUpper();
    bool ok = false;
    // A negative or non-numeric year is rejected; "26" becomes the year 2026 below.
    const int year = text.mid(i + 3).toInt(&ok);
    if (!ok || year < 0)
        return QDate();
    for (int m = 0; m < 12; ++m) {
        if (month == MonthNames[m])
            return QDate(2000 + year, m + 1, text.left(i).toInt());
    }
    return QDate();
}

// "9:7", "09:07": hours and minutes.
bool parseTime(const QByteArray& text, int* hour, int* minute)
{
    // Exactly one colon is allowed; "9:7" gives hour 9 and minute 7.
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() != 2)
        return false;
    bool okHour = false;
    bool okMinute = false;
    *hour = parts.at(0).toInt(&okHour);
    *minute = parts.at(1).toInt(&okMinute);
    return okHour && okMinute && *hour >= 0 && *hour < 24 && *minute >= 0 && *minute < 60;
}

// kind tells the caller which violation to record: Malformed for a non-number, OutOfRange for
// anything outside 0..count-1.
bool parseIndex(const QByteArray& text, int count, int* index, SimViolation::Kind* kind)
{
    bool ok = false;
    *index = text.trimmed().toInt(&ok);
    if (!ok) {
        *kind = SimViolation::Malformed;
        return false;
    }
    if (*index < 0 || *index >= count) {
        *kind = SimViolation::OutOfRange;
        return false;
    }
    return true;
}

} // namespace

void Simulator::onLine(SimChannel* channel, const QByteArray& line)
{
    SimReceivedLine received;
    received.line = line;
    received.transport = channel->transport();
    received.settings = channel->lineSettings();
    received.msecsSinceStart = QDateTime::currentMSecsSinceEpoch() - startMsecs;
    // Every line is logged before any check, so rejected commands also appear in receivedLines.
    lines.append(received);
    if (lines.size() > MaxLogEntries)
        lines.removeFirst();
    emit lineReceived(line);

    // The identification query after a TCP login.
    if (line.toUpper() == "ID?") {
        // The comparison ignores case, so "id?" and "ID?" both lead here.
        answerIdentification(channel);
        return;
    }

    // The mnemonic is the first four bytes: "INIT 40" gives "INIT" and leaves " 40" as the rest.
    const QByteArray mnemonic = line.left(4);
    const SimValueStore::Entry* entry = line.size() >= 4 ? store->entry(mnemonic) : nullptr;
    if (!entry) {
        addViolation(SimViolation::UnknownMnemonic, line, tr("unknown mnemonic"));
        return;
    }
    // A "$" command outside diagnosis is recorded but still handled below.
    if (needsDiagnosis(mnemonic) && !diagnosis)
        addViolation(SimViolation::OutsideDiagnosis, line, tr("outside the diagnosis bracket"));

    const QByteArray rest = line.mid(4);
    int index = -1;
    SimViolation::Kind kind = SimViolation::Malformed;

    // A "?" right after the mnemonic makes the line a query; anything else is a set.
    if (rest.startsWith('?')) {
        if (entry->access == SimValueStore::SetOnly) {
            addViolation(SimViolation::Malformed, line, tr("query of a set-only command"));
            return;
        }
        // An index is required only if the store entry declares indices: with three indices,
        // "AOPT?1" gives index 1 and "AOPT?3" is out of range.
        const QByteArray indexText = rest.mid(1).trimmed();
        if (entry->indexCount > 0) {
            if (indexText.isEmpty()) {
                addViolation(SimViolation::Malformed, line, tr("index missing"));
                return;
            }
            if (!parseIndex(indexText, entry->indexCount, &index, &kind)) {
                addViolation(kind, line, tr("bad index"));
                return;
            }
        } else if (!indexText.isEmpty()) {
            addViolation(SimViolation::Malformed, line, tr("index given to a command without index"));
            return;
        }
        // Queries get an answer; sets never do.
        answer(channel, mnemonic, index);
        return;
    }

    // A set: "MPST1", "INIT 40", "$CRV 19, 44". The instrument never answers it.
    if (entry->access == SimValueStore::QueryOnly) {
        addViolation(SimViolation::Malformed, line, tr("set of a query-only command"));
        return;
    }
    QByteArray text = rest.trimmed();
    if (entry->indexCount > 0) {
        // "19, 44" splits at the comma into index "19" and value "44"; a missing or extra comma is
        // malformed.
        const QList<QByteArray> parts = text.split(',');
        if (parts.size() != 2) {
            addViolation(SimViolation::Malformed, line, tr("expected index, value"));
            return;
        }
        if (!parseIndex(parts.at(0), entry->indexCount, &index, &kind)) {
            addViolation(kind, line, tr("bad index"));
            return;
        }
        text = parts.at(1).trimmed();
    }
    // The range check from the entry applies only here; Simulator::setValue bypasses it.
    switch (SimValueStore::checkValue(*entry, text)) {
    case SimValueStore::Accepted:
        break;
    case SimValueStore::OutOfRange:
        addViolation(SimViolation::OutOfRange, line, tr("value out of range"));
        return;
    case SimValueStore::NotANumber:
        addViolation(SimViolation::Malformed, line, tr("value is not a number"));
        return;
    case SimValueStore::UnexpectedValue:
        addViolation(SimViolation::Malformed, line, tr("command takes no value"));
        return;
    }
    // Only sets that pass every check reach apply.
    apply(line, mnemonic, index, text);
}

void Simulator::apply(const QByteArray& line, const QByteArray& mnemonic, int index, const QByteArray& text)
{
    if (mnemonic == "$DIA") {
        // Only the value 1 switches diagnosis on; any other accepted value switches it off.
        diagnosis = text.toInt() == 1;
    } else if (mnemonic == "MPST") {
        // A set of MPST is only a request to the run model, unlike setRunState, which forces the
        // state.
        runModel->request(text.toInt());
    } else if (mnemonic == "OOFF" || mnemonic == "POFF") {
        runModel->request(0);
    } else if (mnemonic == "DATE") {
        const QDate date = parseDate(text);
        if (!date.isValid())
            addViolation(SimViolation::Malformed, line, tr("date not in the form 5MAR26"));
        else
            runModel->setDate(date);
    } else if (mnemonic == "TIME") {
        int hour = 0;
        int minute = 0;
        if (!parseTime(text, &hour, &minute))
            addViolation(SimViolation::Malformed, line, tr("time not in the form 9:7"));
        else
            runModel->setTime(hour, minute);
    } else if (store->entry(mnemonic)->access == SimValueStore::ReadWrite) {
        store->setValue(mnemonic, index, text);
    }
    // The other set-only commands (flash, calibration curve, resets) change nothing visible here.
}

void Simulator::answer(SimChannel* channel, const QByteArray& mnemonic, int index)
{
    // The camera reply bypasses reply() because it is a binary packet with faults of its own; drop
    // and delay faults for "$RCI" are still taken here.
    if (mnemonic == "$RCI") {
        if (silent)
            return;
        const ReplyFault fault = takeReplyFault(mnemonic);
        if (!fault.drop)
            sendCameraPacket(channel, qMax(fault.delayMs, busyDelay()));
        return;
    }
    if (mnemonic == "*IDN") {
        answerIdentification(channel);
        return;
    }
    QByteArray text;
    // The override changes only the reply text, not the run model's state.
    if (mnemonic == "MPST")
        text = mpstOverride.isEmpty() ? QByteArray::number(runModel->state()) : mpstOverride;
    else if (mnemonic == "TEMP")
        text = QByteArray::number(runModel->temperature(), 'f', 2);
    else
        text = value(mnemonic, index);
    reply(channel, mnemonic, text + '\n');
}

void Simulator::answerIdentification(SimChannel* channel)
{
    if (silent)
        return;
    // The flood replaces the reply entirely, and no line end follows.
    if (identificationFlood) {
        channel->flood(QByteArray("NOT AN IDENTIFICATION ").repeated(3000));
        return;
    }
    if (!noiseLine.isEmpty())
        channel->send(noiseLine + '\n', busyDelay());
    // The prefix is written directly before the identification text, in the same send.
    const QByteArray line = identificationPrefix + store->value("*IDN") + '\n';
    // Goes through reply so drop and delay faults on "*IDN" affect both "*IDN?" and "ID?".
    reply(channel, "*IDN", line);
    // The repeat is a second send of the same line, at least identificationRepeatMs after the
    // query.
    if (identificationRepeatMs > 0)
        channel->send(line, qMax(identificationRepeatMs, busyDelay()));
    // The second noise line waits for noiseAfterMs or the end of the busy time, whichever is
    // later.
    if (!noiseLine.isEmpty())
        channel->send(noiseLine + '\n', qMax(noiseAfterMs, busyDelay()));
}

Simulator::ReplyFault Simulator::takeReplyFault(const QByteArray& mnemonic)
{
    // With no entry, the result is a default fault: no drop and no delay.
    auto it = replyFaults.find(mnemonic);
    if (it == replyFaults.end())
        return ReplyFault();
    const ReplyFault fault = it.value();
    // Negative counts never run out. A positive count is decremented and the entry erased at zero,
    // so times 2 affects the next two replies; the copy taken first keeps the last use in effect.
    if (it->times > 0 && --it->times == 0)
        replyFaults.erase(it);
    return fault;
}

void Simulator::reply(SimChannel* channel, const QByteArray& mnemonic, const QByteArray& bytes)
{
    if (silent)
        return;
    const ReplyFault fault = takeReplyFault(mnemonic);
    if (fault.drop)
        return;
    channel->send(bytes, qMax(fault.delayMs, busyDelay()));
}

void Simulator::sendCameraPacket(SimChannel* channel, int delayMs)
{
    const double fractions[3] = {runModel->meltedFraction(0), runModel->meltedFraction(1),
                                 runModel->meltedFraction(2)};
    // The simulated clock's milliseconds since midnight go into the packet.
    const quint32 timeOfDay = quint32(runModel->clock().time().msecsSinceStartOfDay());
    QByteArray packet = SimCamera::packet(*store, timeOfDay, runModel->temperature(), fractions);

    // CloseMidPacket works once and only on TCP: it is cleared, then half the packet is sent and
    // the connection closed.
    if (channel->transport() == SimTransport::Tcp && tcpFault == SimTcpFault::CloseMidPacket) {
        tcpFault = SimTcpFault::None;
        channel->sendThenClose(packet.left(packet.size() / 2), delayMs);
        return;
    }
    SimCameraFault fault = SimCameraFault::None;
    // A count of 0 means no faulted packets are left; a negative count faults every packet.
    if (cameraFault != SimCameraFault::None && cameraFaultTimes != 0) {
        fault = cameraFault;
        if (cameraFaultTimes > 0 && --cameraFaultTimes == 0)
            cameraFault = SimCameraFault::None;
    }
    // Writes the payload length into header bytes 4..7, lowest byte first.
    const auto setLength = [&packet](qint32 length) {
        for (int i = 0; i < 4; ++i)
            packet[4 + i] = char((quint32(length) >> (8 * i)) & 0xFF);
    };
    switch (fault) {
    case SimCameraFault::None:
        channel->send(packet, delayMs);
        break;
    case SimCameraFault::Truncated:
        // Keeps the full header but only half of the payload.
        channel->send(packet.left(SimCamera::HeaderSize + (packet.size() - SimCamera::HeaderSize) / 2), delayMs);
        break;
    case SimCameraFault::SplitDelayed:
        // Chunk n leaves n * cameraChunkDelayMs after the first: 2500 bytes with chunks of 1024
        // and a 50 ms delay go at delayMs, +50 and +100.
        for (int offset = 0; offset < packet.size(); offset += cameraChunkSize)
            channel->send(packet.mid(offset, cameraChunkSize), delayMs + offset / cameraChunkSize * cameraChunkDelayMs);
        break;
    case SimCameraFault::WrongMarker:
        packet[0] = char(0x34);
        packet[1] = char(0x12);
        channel->send(packet, delayMs);
        break;
    case SimCameraFault::AbsurdLength:
        // Sends the header alone, announcing a payload that never comes.
        setLength(0x7FFFFFF0);
        channel->send(packet.left(SimCamera::HeaderSize), delayMs);
        break;
    case SimCameraFault::EmptyPayload:
        setLength(0);
        channel->send(packet.left(SimCamera::HeaderSize), delayMs);
        break;
    case SimCameraFault::Trickle:
        channel->send(packet.left(cameraChunkSize), delayMs);
        // Each remaining byte gets its own step: with chunks of 1024 and a 50 ms delay, byte 1024
        // goes at delayMs + 50 and byte 1025 at delayMs + 100.
        for (int offset = cameraChunkSize; offset < packet.size(); ++offset)
            channel->send(packet.mid(offset, 1), delayMs + (offset - cameraChunkSize + 1) * cameraChunkDelayMs);
        break;
    }
}
