/*
 * Reads and writes the sample's batch and chemical through the link's value store and keeps the
 * notes locally. It emits valueChanged when a CHEM reply brings names that differ from the last
 * ones seen.
 */
#include "samplesetting.h"

SampleSetting::SampleSetting(MessageProxy* link, QObject* parent)
    : InstValue(link, parent)
{
}

bool SampleSetting::requestValue()
{
    return sendGroup({"BTCH?", "CHEM?"});
}

bool SampleSetting::getSample(QByteArray& chemical, QByteArray& batch, QString& notes) const
{
    if (!linkReady())
        return false;
    chemical = stored("CHEM");
    batch = stored("BTCH");
    notes = this->notes;
    return true;
}

bool SampleSetting::setSample(const QByteArray& chemical, const QByteArray& batch, const QString& notes)
{
    // The notes are replaced only when both commands were accepted for sending, so a failed send
    // leaves the old notes in place.
    if (!sendGroup({"BTCH " + batch, "CHEM " + chemical}))
        return false;
    this->notes = notes;
    return true;
}

void SampleSetting::handleReplyAvailable(const QByteArray& cmd, int, const QByteArray&)
{
    if (cmd != "CHEM")
        return;
    emit valueAvailable();
    QByteArray newChemical;
    QByteArray newBatch;
    QString unusedNotes;
    if (!getSample(newChemical, newBatch, unusedNotes))
        return;
    if (newChemical == chemical && newBatch == batch)
        return;
    chemical = newChemical;
    batch = newBatch;
    emit valueChanged();
}
