#ifndef EXPORTEVENTSETTINGS_H
#define EXPORTEVENTSETTINGS_H

#include "exportprofile.h"

#include <QObject>
#include <QString>

class ExportSettings;

// The settings of one export event (on melting, on signing, on demand): the
// enable flag and the profile file, kept in the per-user store under the
// group, and the profile loaded from that file.
class ExportEventSettings : public QObject
{
    Q_OBJECT

public:
    // The group ends with a slash, e.g. "Export/OnMelting/".
    ExportEventSettings(const QString& group, ExportSettings* parent);

    // Takes each of the group's two keys only when it is stored.
    void readSettings();
    // readSettings(), then the profile when the event is enabled and names a
    // file. A profile that fails to load keeps what it held.
    void load();
    void save();

    QString exportPath() const;
    QString fileNamePrefix() const;
    QString timestampFormat() const;
    int fileFormats() const;
    QString csvDelimiter() const;
    int sortOrder() const;
    QList<ExportColumn>& columns() const;
    QString defaultExportPath() const;

    bool enabled = false;
    QString profileFileName;
    ExportProfile* const profile;
    const QString group;
};

#endif // EXPORTEVENTSETTINGS_H
