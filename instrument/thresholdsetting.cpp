/*
 * Reads and writes the onset, single and clear thresholds through the link's value store. It emits
 * valueChanged when a completed read differs from the cached values.
 */
#include "thresholdsetting.h"

ThresholdSetting::ThresholdSetting(MessageProxy* link, QObject* parent)
    : InstValue(link, parent)
{
}

bool ThresholdSetting::requestValue()
{
    return sendGroup({"CPTP?", "OPTP?", "SPTP?"});
}

bool ThresholdSetting::getThresholds(int& onset, int& single, int& clear) const
{
    if (!linkReady())
        return false;
    onset = storedInt("OPTP");
    single = storedInt("SPTP");
    clear = storedInt("CPTP");
    return true;
}

bool ThresholdSetting::setThresholds(int onset, int single, int clear)
{
    return sendGroup({"CPTP " + QByteArray::number(clear),
                      "OPTP " + QByteArray::number(onset),
                      "SPTP " + QByteArray::number(single)});
}

void ThresholdSetting::handleReplyAvailable(const QByteArray& cmd, int, const QByteArray&)
{
    // SPTP comes last in both groups sent here, so only its reply triggers a read of all three
    // values.
    if (cmd != "SPTP")
        return;
    emit valueAvailable();
    int onset = 0, single = 0, clear = 0;
    getThresholds(onset, single, clear);
    // The cached flag makes the first read always emit, even when all three values equal the zero
    // defaults.
    if (cached && onset == onsetThreshold && single == singleThreshold && clear == clearThreshold)
        return;
    onsetThreshold = onset;
    singleThreshold = single;
    clearThreshold = clear;
    cached = true;
    emit valueChanged();
}
