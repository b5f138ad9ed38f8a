/*
 * Creates the three event settings under their group keys and points each at the shared default
 * profile file. A missing file only logs a warning; the events are created either way.
 */
#include "exportsettings.h"

#include "exporteventsettings.h"
#include "settingkeys.h"
#include "utilities.h"

#include <QDebug>
#include <QFileInfo>

ExportSettings::ExportSettings(QObject* parent)
    : QObject(parent)
{
    const QString profileFile = defaultProfileFileName();
    if (!QFileInfo::exists(profileFile))
        qWarning().noquote() << "Default export profile file not found at" << profileFile;
    melting = new ExportEventSettings(QLatin1String(SettingKeys::ExportOnMelting), this);
    signing = new ExportEventSettings(QLatin1String(SettingKeys::ExportOnSigning), this);
    demand = new ExportEventSettings(QLatin1String(SettingKeys::ExportOnDemand), this);
    for (ExportEventSettings* event : { melting, signing, demand })
        event->profileFileName = profileFile;
}

QString ExportSettings::defaultProfileFileName()
{
    // The file name is appended directly, so the folder string must end with a separator for the
    // result to lie inside it.
    return exportProfileDirectory() + QStringLiteral("exportprofile.%1").arg(QStringLiteral("json"));
}
