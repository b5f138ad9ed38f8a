#ifndef EXPORTER_H
#define EXPORTER_H

#include "exportprofile.h"

#include <QList>
#include <QObject>
#include <QString>

class ExportDataModel;
class ExportEventSettings;
class ExportWriter;
class Korvalindb;
class QSqlQuery;

// Writes measurements and signatures as CSV and XML files by the profile of
// one export event: automatically on melting and on signing (exportData),
// and one file on demand (exportCsv, exportXml). Rows stream from the
// database into the files, so memory stays flat however many are written.
class Exporter : public QObject
{
    Q_OBJECT

public:
    Exporter(Korvalindb* db, ExportEventSettings* settings, QObject* parent = nullptr);

    // prefix + the current time in the timestamp format + "." + extension; a
    // name that would reach outside its folder falls back to "ExportedData.<ext>".
    static QString buildFileName(const QString& prefix, const QString& timestampFormat,
                                 const QString& extension);

    // The automatic export of the given measurements into the profile's folder,
    // in each of its formats. Failures are logged only.
    void exportData(QList<int> ids);
    // One file of measurements (idType 0) or signatures (idType 1).
    bool exportCsv(const QString& fileName, const QList<int>& ids, int idType);
    bool exportXml(const QString& fileName, const QList<int>& ids, int idType);
    // One file of a filled model.
    bool saveCsv(const QString& fileName, ExportDataModel* model);
    bool saveXml(const QString& fileName, ExportDataModel* model);

private:
    bool exportFile(int format, const QString& fileName, const QList<int>& ids, int idType,
                    const char* tag);
    bool saveModel(int format, const QString& fileName, ExportDataModel* model, const char* tag);
    // The profile's columns that the query has, with a warning for the others.
    QList<ExportColumn> writtenColumns(const char* tag) const;
    // Every query row into every writer; false when the rows broke off.
    bool streamRows(QSqlQuery& query, const QList<ExportColumn>& columns,
                    const QList<ExportWriter*>& writers, const char* tag);
    // The profile's folder when it names an absolute one, else the data save directory.
    QString exportFolder() const;

    Korvalindb* db;
    ExportEventSettings* settings;
};

#endif // EXPORTER_H
