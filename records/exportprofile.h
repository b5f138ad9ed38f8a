#ifndef EXPORTPROFILE_H
#define EXPORTPROFILE_H

#include <QList>
#include <QObject>
#include <QString>

// One configured column of a profile.
struct ExportColumn
{
    int id = -1;        // an Export::ColIndex value
    QString name;       // custom header; empty keeps the column's key
};

// What an export writes: the target folder, the file-name pattern, the file
// formats, the CSV delimiter, the sort order and the columns in export order.
// Kept as a small JSON file that the profile editor writes. The export set-up
// dialogs read and change the fields directly.
class ExportProfile : public QObject
{
    Q_OBJECT

public:
    explicit ExportProfile(QObject* parent = nullptr);

    // Replaces the fields from the file; a file that cannot be read or holds
    // no JSON object leaves the profile as it was.
    bool load(const QString& fileName);
    // Writes the profile as one line of JSON, whole or not at all.
    bool save(const QString& fileName) const;

    // The data save directory, where exports go unless a profile names a folder.
    static QString defaultExportPath();

    int version = 1;
    QString exportPath;
    QString fileNamePrefix;
    QString timestampFormat;
    int fileFormats;            // Export::FileFormat flags
    QString csvDelimiter;
    int sortOrder = 0;          // 0 ascending by id, else descending
    QList<ExportColumn> columns;
};

#endif // EXPORTPROFILE_H
