/*
 * Ties one export event's two stored keys, the enable flag and the profile file name, to the
 * profile object it owns. The getters pass the profile's fields straight through, so they show
 * whatever the last successful load read, or the constructor defaults.
 */
#include "exporteventsettings.h"

#include "exportsettings.h"
#include "settingkeys.h"
#include "settings.h"

ExportEventSettings::ExportEventSettings(const QString& group, ExportSettings* parent)
    : QObject(parent),
      profile(new ExportProfile(this)),
      group(group)
{
}

void ExportEventSettings::readSettings()
{
    const QVariant storedEnabled =
        Settings::storedValue(group + QLatin1String(SettingKeys::ExportEnabled));
    // A key that is not stored leaves the member as it was, so the default profile file that
    // ExportSettings assigns survives until a key is stored.
    if (storedEnabled.isValid())
        enabled = storedEnabled.toBool();
    const QVariant storedFileName =
        Settings::storedValue(group + QLatin1String(SettingKeys::ExportProfileFileName));
    if (storedFileName.isValid())
        profileFileName = storedFileName.toString();
}

void ExportEventSettings::load()
{
    readSettings();
    // A disabled event or an empty name skips loading, and the profile keeps its current fields.
    if (enabled && !profileFileName.isEmpty())
        profile->load(profileFileName);
}

void ExportEventSettings::save()
{
    // Only the flag and the file name are stored here; the profile file itself is never written.
    Settings::setStoredValue(group + QLatin1String(SettingKeys::ExportEnabled), enabled);
    Settings::setStoredValue(group + QLatin1String(SettingKeys::ExportProfileFileName),
                             profileFileName);
}

QString ExportEventSettings::exportPath() const
{
    return profile->exportPath;
}

QString ExportEventSettings::fileNamePrefix() const
{
    return profile->fileNamePrefix;
}

QString ExportEventSettings::timestampFormat() const
{
    return profile->timestampFormat;
}

int ExportEventSettings::fileFormats() const
{
    return profile->fileFormats;
}

QString ExportEventSettings::csvDelimiter() const
{
    return profile->csvDelimiter;
}

int ExportEventSettings::sortOrder() const
{
    return profile->sortOrder;
}

// The const method can hand out a writable list because only the pointer is const, not the profile
// it points to.
QList<ExportColumn>& ExportEventSettings::columns() const
{
    return profile->columns;
}

QString ExportEventSettings::defaultExportPath() const
{
    return ExportProfile::defaultExportPath();
}
