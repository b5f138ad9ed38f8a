/*
 * Reads and writes the oven calibration through the link's stored replies. The constructor queues
 * reads of the two dates, the interval and the nominal and measured values of the three points.
 * The getters read those from the store, and the setters send command groups. When the last point
 * read arrives, valueAvailable is emitted, along with valueChanged if the points differ from the
 * cached copy.
 */
#include "ovencal.h"

#include "commandtable.h"

#include <QDebug>

OvenCal::OvenCal(MessageProxy* link, QObject* parent)
    : InstValue(link, parent)
{
    requestValue();
}

bool OvenCal::requestValue()
{
    return sendDiagnosisGroup({"$OCD?", "$OCE?", "CINT?",
                               "$CPN?0", "$CPN?1", "$CPN?2",
                               "$COI?0", "$COI?1", "$COI?2"});
}

uint OvenCal::storedDay(const char* mnemonic) const
{
    // Gives 0 when the link is not ready or the stored text is not a number.
    return linkReady() ? stored(mnemonic).trimmed().toUInt() : 0;
}

uint OvenCal::getCalDate() const
{
    return storedDay("$OCD");
}

uint OvenCal::getCalExpiredDate() const
{
    return storedDay("$OCE");
}

uint OvenCal::getCalInterval() const
{
    return storedDay("CINT");
}

bool OvenCal::getCalPoints(QVector<float>& nominal, QVector<float>& measured)
{
    if (!linkReady())
        return false;
    nominal.clear();
    measured.clear();
    for (int i = 0; i < PointCount; ++i) {
        nominal.append(storedFloat("$CPN", i));
        // Each measured value is raised by 0.001, so a stored 99.5 is returned as 99.501.
        measured.append(float(double(storedFloat("$COI", i)) + 0.001));
    }
    this->nominal = nominal;
    this->measured = measured;
    return true;
}

bool OvenCal::setCalDate(uint day)
{
    return sendDiagnosisGroup({"$OCD " + QByteArray::number(day)});
}

bool OvenCal::setCalExpiredDate(uint day)
{
    return sendDiagnosisGroup({"$OCE " + QByteArray::number(day)});
}

bool OvenCal::setCalInterval(uint days)
{
    // The link passes any interval (the entry has no checked value slot); the
    // instrument keeps 1 to 182 days, the range the table records.
    const ParamSpec& slot = CommandTable::instance().find("CINT")->value;
    // The limits come from the table's value slot. An out-of-range interval is rejected without
    // sending anything.
    if (days < slot.min || days > slot.max) {
        qWarning() << "Calibration interval out of range" << slot.min << "to" << slot.max << ":" << days;
        return false;
    }
    return sendGroup({"CINT " + QByteArray::number(days)});
}

bool OvenCal::setCalPoints(const QVector<float>& measured)
{
    // Exactly three points are needed, and any other count sends nothing. Each point is sent as
    // "$CPM i, value", followed by "$CPS".
    if (measured.size() != PointCount)
        return false;
    QList<QByteArray> commands;
    for (int i = 0; i < PointCount; ++i)
        commands << "$CPM " + QByteArray::number(i) + ", " + decimal(measured.at(i));
    commands << "$CPS";
    return sendDiagnosisGroup(commands);
}

void OvenCal::handleReplyAvailable(const QByteArray& cmd, int index, const QByteArray&)
{
    // "$COI" index 2 is the last read that requestValue queues, so the whole group is then stored.
    if (cmd != "$COI" || index != 2)
        return;
    emit valueAvailable();
    const QVector<float> oldNominal = nominal;
    const QVector<float> oldMeasured = measured;
    QVector<float> newNominal;
    QVector<float> newMeasured;
    // Before the first read the cached copy is empty, so the first complete read always emits
    // valueChanged.
    if (getCalPoints(newNominal, newMeasured) && (newNominal != oldNominal || newMeasured != oldMeasured))
        emit valueChanged();
}
