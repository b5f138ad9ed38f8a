/*
 * Reads and writes the camera exposure as two byte registers, through the value store that
 * requestValue fills and the diagnosis group that setExposure sends.
 */
#include "exposure.h"

#include <QDebug>

Exposure::Exposure(MessageProxy* link, QObject* parent)
    : InstValue(link, parent)
{
}

bool Exposure::requestValue()
{
    return sendDiagnosisGroup({"$CRV?19", "$CRV?20", "$CCD?"});
}

int Exposure::fromRegisters(int low, int high)
{
    // Example: low 44 and high 1 give 300, and toRegisters(300) gives back {44, 1}.
    return low + 256 * high;
}

QPair<int, int> Exposure::toRegisters(int exposure)
{
    return {exposure & 255, (exposure >> 8) & 255};
}

bool Exposure::getExposure(int& exposure) const
{
    if (!linkReady())
        return false;
    exposure = fromRegisters(storedInt("$CRV", 19), storedInt("$CRV", 20));
    return true;
}

bool Exposure::setExposure(int exposure)
{
    // A negative value would reach the registers as its low bytes, -1 as 65535.
    if (exposure < 0 || exposure > MaxExposure) {
        qWarning() << "Exposure out of range 0 to" << MaxExposure << ":" << exposure;
        return false;
    }
    const QPair<int, int> registers = toRegisters(exposure);
    return sendDiagnosisGroup({"$CRV 19, " + QByteArray::number(registers.first),
                               "$CRV 20, " + QByteArray::number(registers.second)});
}

void Exposure::handleReplyAvailable(const QByteArray& cmd, int index, const QByteArray&)
{
    // Register 20 is queried after register 19 in requestValue, so its reply means both are
    // stored.
    if (cmd != "$CRV" || index != 20)
        return;
    emit valueAvailable();
    int current = 0;
    // A failed read or an unchanged value emits no valueChanged.
    if (!getExposure(current) || current == exposure)
        return;
    exposure = current;
    emit valueChanged();
}
