/*
 * Loads the measurements chosen for signing, one row per id, with the reason of each one's newest
 * signature. loadDocuments() checks the Sign permission, builds the query from the ids, fetches
 * every row and sets the header labels. lastSigning() then reads the reason column, and data()
 * reuses SignatureModel's display rules.
 */
#include "signingdatamodel.h"

#include "dbconstants.h"
#include "korvalindb.h"
#include "signaturemodel.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSqlError>

namespace {

// The position of lastSigning in the SELECT list.
const int LastSigningColumn = 5;

} // namespace

SigningDataModel::SigningDataModel(Korvalindb *db, QObject *parent)
    : QSqlQueryModel(parent)
    , m_db(db)
{
    m_columns = {
        {0, true, tr("Meas. ID"), QMetaType::Int},
        {1, true, tr("Acquired Time"), QMetaType::QDateTime},
        {2, true, tr("Acquired By"), QMetaType::QString},
        {3, true, tr("Chemical"), QMetaType::QString},
        {4, true, tr("Batch #"), QMetaType::QString},
        {5, true, tr("Last Signing"), QMetaType::QString},
    };
}

bool SigningDataModel::loadDocuments(const QList<int> &ids)
{
    // A null database, a missing PermSign bit and an empty id list all give false with the same
    // error text.
    if (!m_db || !(m_db->currentPermissions() & PermSign) || ids.isEmpty()) {
        setLastError(QSqlError(QString(), tr("User does not have Sign permissions"),
                               QSqlError::TransactionError));
        return false;
    }

    // Only numbers go into the statement.
    QString idList;
    // The ids {7, 3} give "7,3,", and the trailing comma is then removed, leaving "7,3".
    for (int id : ids)
        idList += QString::number(id) + QLatin1Char(',');
    idList.remove(QRegularExpression(QStringLiteral(",$")));

    // DISTINCT ON keeps the first row of each docId in the ORDER BY, and signingTime DESC makes
    // that the newest signature. The LEFT JOIN keeps measurements that were never signed, with a
    // null reason; the INNER JOIN drops those whose acquirer has no Users row.
    setQuery(QStringLiteral(
                 "SELECT DISTINCT ON (d.docId) d.docId as docId, "
                 "d.acquiredTime::timestamptz as acquiredTime, "
                 "u.firstName || ' ' || u.lastName as acquiredBy, d.chemical as chemical, "
                 "d.batch as batch, s.signingReason as lastSigning FROM Documents d "
                 "INNER JOIN Users u ON d.acquiredBy = u.userId "
                 "LEFT JOIN SignedDocuments s ON d.docId = s.docId WHERE d.docId IN (%1) "
                 "ORDER BY d.docId DESC, s.signingTime DESC")
                 .arg(idList),
             m_db->sqlDb());
    if (lastError().isValid()) {
        qCritical().noquote() << lastError().text();
        return false;
    }
    // The same-reason check reads every row.
    while (canFetchMore())
        fetchMore();
    // The labels come from m_columns, each set at its own column index.
    for (const ColumnInfo &info : qAsConst(m_columns))
        setHeaderData(info.column, Qt::Horizontal, info.label, Qt::EditRole);
    return true;
}

QString SigningDataModel::lastSigning(int row) const
{
    // Reads the raw value: a row out of range gives an invalid index and so an empty string, and
    // so does a null reason.
    return QSqlQueryModel::data(index(row, LastSigningColumn)).toString();
}

QVariant SigningDataModel::data(const QModelIndex &index, int role) const
{
    // The acquired time sits where a signature row has its signing time, and
    // shows the same: centred, in the short format.
    return SignatureModel::signatureData(index, role, QSqlQueryModel::data(index, role));
}
