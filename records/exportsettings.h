#ifndef EXPORTSETTINGS_H
#define EXPORTSETTINGS_H

#include <QObject>
#include <QString>

class ExportEventSettings;

// The settings of the three export events. Whoever needs them builds one and
// drops it afterwards, so a changed setting or profile counts at the next
// export. Each event starts on the default profile file until a stored key
// says otherwise.
class ExportSettings : public QObject
{
    Q_OBJECT

public:
    explicit ExportSettings(QObject* parent = nullptr);

    ExportEventSettings* onMelting() const { return melting; }
    ExportEventSettings* onSigning() const { return signing; }
    ExportEventSettings* onDemand() const { return demand; }

    // "exportprofile.json" in the export profile folder.
    static QString defaultProfileFileName();

private:
    ExportEventSettings* melting;
    ExportEventSettings* signing;
    ExportEventSettings* demand;
};

#endif // EXPORTSETTINGS_H
