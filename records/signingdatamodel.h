#ifndef SIGNINGDATAMODEL_H
#define SIGNINGDATAMODEL_H

#include "columninfo.h"

#include <QList>
#include <QSqlQueryModel>

class Korvalindb;

// The measurements that one signing run covers, one row each with the reason
// of its newest signature ("Last Signing"), newest measurement first.
class SigningDataModel : public QSqlQueryModel
{
    Q_OBJECT

public:
    SigningDataModel(Korvalindb *db, QObject *parent);

    // False without the Sign permission, for no ids, or on an SQL error; the
    // reason is then the model's lastError().
    bool loadDocuments(const QList<int> &ids);

    const QList<ColumnInfo> &columns() const { return m_columns; }
    // The reason of the row's newest signature; empty when it has none or
    // there is no such row.
    QString lastSigning(int row) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    Korvalindb *m_db;
    QList<ColumnInfo> m_columns;
};

#endif // SIGNINGDATAMODEL_H
