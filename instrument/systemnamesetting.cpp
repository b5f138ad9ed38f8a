/*
 * Reads and writes the instrument's system name through the link's value store and emits
 * valueChanged when a NAME reply differs from the cached name.
 */
#include "systemnamesetting.h"

SystemNameSetting::SystemNameSetting(MessageProxy* link, QObject* parent)
    : InstValue(link, parent)
{
}

bool SystemNameSetting::requestValue()
{
    return sendGroup({"NAME?"});
}

bool SystemNameSetting::getName(QByteArray& name) const
{
    if (!linkReady())
        return false;
    name = stored("NAME");
    return true;
}

bool SystemNameSetting::setName(const QByteArray& name)
{
    return sendGroup({"NAME " + name});
}

void SystemNameSetting::handleReplyAvailable(const QByteArray& cmd, int, const QByteArray&)
{
    if (cmd != "NAME")
        return;
    emit valueAvailable();
    QByteArray newName;
    // When the link is not ready, nothing is cached and no change is emitted.
    if (!getName(newName) || newName == name)
        return;
    name = newName;
    emit valueChanged();
}
