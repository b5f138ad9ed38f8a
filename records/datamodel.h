#ifndef DATAMODEL_H
#define DATAMODEL_H

#include "columninfo.h"

#include <QList>
#include <QVector>
#include <QSqlQueryModel>

class Korvalindb;

// A read-only table straight from one server view, with the column list that
// the browser and the row filter read. Subclasses give the query and the
// columns; rows are fetched by the SQL model as the view needs them.
class DataModel : public QSqlQueryModel
{
    Q_OBJECT

public:
    DataModel(Korvalindb *db, QObject *parent);

    // Runs the model's query when it has not run yet, when forced or after a
    // failed load; false without View Data or on an SQL error (logged). A
    // failed query leaves the rows as they were.
    virtual bool load(bool force);
    // Whether the last load ran the query.
    virtual bool isReloaded();

    const QList<ColumnInfo> &columns() const { return m_columns; }
    // Why the last load failed, as the user is told; empty after a load that
    // ran, and when the user may not view data.
    QString loadError() const { return m_loadError; }

    // The SQL model's values; date-times are converted once per cell and kept.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // A date-time in the settings' short date-time format; any other value as it is.
    static QVariant shortDateTimeText(const QVariant &value);
    // A date in the settings' short date format; any other value as it is.
    static QVariant shortDateText(const QVariant &value);

protected:
    bool loadQuery(const QString &select, bool force);
    void queryChange() override;

    // The cell's typed value, as the edit role gives it.
    QVariant rawValue(const QModelIndex &index) const;

    Korvalindb *m_db;
    QList<ColumnInfo> m_columns;

private:
    bool m_reloaded = false;
    QString m_loadError;
    // Per date-time column, the cells converted so far (an invalid variant:
    // not yet). Each conversion to local time asks the system for the zone,
    // which costs more than everything else that sorting and filtering do.
    mutable QVector<QVector<QVariant>> m_dateTimeCells;
};

#endif // DATAMODEL_H
