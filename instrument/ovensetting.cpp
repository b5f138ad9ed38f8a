#include "ovensetting.h"

OvenSetting::OvenSetting(MessageProxy* link, QObject* parent)
    : InstValue(link, parent)
{
}

bool OvenSetting::requestValue()
{
    return sendGroup({"INIT?", "FINT?", "FRRA?"});
}

bool OvenSetting::getOvenSetting(float& start, float& stop, float& rate) const
{
    if (!linkReady())
        return false;
    start = storedFloat("INIT");
    stop = storedFloat("FINT");
    rate = storedFloat("FRRA");
    return true;
}

bool OvenSetting::setOvenSetting(float start, float stop, float rate)
{
    // The stop temperature goes to the top of the range first, so that the
    // instrument never sees a start above the stop while the group is written.
    return sendGroup({"FINT 400",
                      "INIT " + decimal(start),
                      "FINT " + decimal(stop),
                      "FRRA " + decimal(rate)});
}

void OvenSetting::handleReplyAvailable(const QByteArray& cmd, int, const QByteArray&)
{
    if (cmd != "FRRA")
        return;
    emit valueAvailable();
    float start = 0, stop = 0, rate = 0;
    getOvenSetting(start, stop, rate);
    if (cached && start == startTemperature && stop == stopTemperature && rate == heatingRate)
        return;
    startTemperature = start;
    stopTemperature = stop;
    heatingRate = rate;
    cached = true;
    emit valueChanged();
}
