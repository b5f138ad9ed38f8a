#ifndef EXPORTDATAMODEL_H
#define EXPORTDATAMODEL_H

#include "exportprofile.h"

#include <QList>
#include <QSqlQueryModel>

class Korvalindb;
class QSqlQuery;

// Measurements or signatures as the export writes them: one of two fixed
// queries over a list of ids, whose column N is the Export::ColIndex column N
// whichever columns a profile asks for, shown in people's formats.
class ExportDataModel : public QSqlQueryModel
{
    Q_OBJECT

public:
    enum IdType { MeasurementIds = 0, SignatureIds = 1 };

    explicit ExportDataModel(Korvalindb* db, QObject* parent = nullptr);

    // One row per measurement with its latest signature, or one row per
    // signature with its measurement; the configured columns get their headers.
    bool getDataWithMeasIds(const QList<int>& ids, const QList<ExportColumn>& columns, int sortOrder);
    bool getDataWithSignatureIds(const QList<int>& ids, const QList<ExportColumn>& columns,
                                 int sortOrder);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // For writers that stream: runs the same query forward-only into query,
    // with the same checks, log lines and lastError(), so that rows are read
    // one at a time instead of kept.
    bool openRows(IdType type, const QList<int>& ids, int sortOrder, QSqlQuery& query);

    // The display rule of each column, shared by data() and the streaming
    // writers: the query's value of that column as people read it.
    static QVariant displayValue(int column, const QVariant& value);
    // The custom name, or the column's key when there is none.
    static QString columnHeader(const ExportColumn& column);
    // True for the ids of the query's columns.
    static bool isColumn(int id);

    // The statement of either query for the ids and the sort order.
    static QString statement(IdType type, const QList<int>& ids, int sortOrder);

private:
    bool checkQuery(IdType type, const QList<int>& ids);
    bool getData(IdType type, const QList<int>& ids, const QList<ExportColumn>& columns,
                 int sortOrder);

    Korvalindb* db;
};

#endif // EXPORTDATAMODEL_H
