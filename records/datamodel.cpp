/*
 * Runs one SELECT through QSqlQueryModel, records why a load failed, and caches date-time cells
 * per column, so each cell is converted only once. A new query clears that cache through
 * queryChange. The display and edit roles both return the typed value, and the static helpers turn
 * dates into text in the settings' formats.
 */
#include "datamodel.h"

#include "korvalindb.h"
#include "settings.h"
#include "systemlocale.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

DataModel::DataModel(Korvalindb *db, QObject *parent)
    : QSqlQueryModel(parent)
    , m_db(db)
{
}

bool DataModel::load(bool force)
{
    Q_UNUSED(force)
    return false;
}

bool DataModel::isReloaded()
{
    return m_reloaded;
}

bool DataModel::loadQuery(const QString &select, bool force)
{
    // Without a database or View Data, nothing runs and the previous error text stays as it was.
    if (!m_db || !(m_db->currentPermissions() & PermViewData))
        return false;

    m_reloaded = false;
    // Same query, not forced and no earlier failure: the rows are reused, and m_reloaded stays
    // false, so callers skip re-applying view settings.
    if (query().lastQuery() == select && !force && m_loadError.isEmpty())
        return true;

    // Run first: a failure keeps the rows shown and says why, above all when
    // the server closed the connection.
    QSqlQuery fresh(m_db->sqlDb());
    if (!fresh.exec(select)) {
        qCritical().noquote() << "ERROR:" << fresh.lastError().text();
        // A lost connection takes the database's own error text. Otherwise the SQL error's text is
        // used, or a fixed message when there is no valid error.
        if (m_db->checkConnectionLost(fresh.lastError()))
            m_loadError = m_db->lastError();
        else if (fresh.lastError().isValid())
            m_loadError = fresh.lastError().text();
        else
            m_loadError = tr("The database is not open.");
        return false;
    }
    m_loadError.clear();
    m_reloaded = true;
    removeColumns(0, m_columns.size());
    setQuery(fresh);
    // Labels are set after setQuery, once the new result's columns exist.
    for (const ColumnInfo &info : qAsConst(m_columns))
        setHeaderData(info.column, Qt::Horizontal, info.label, Qt::EditRole);
    return true;
}

QVariant DataModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return rawValue(index);
    return QSqlQueryModel::data(index, role);
}

QVariant DataModel::rawValue(const QModelIndex &index) const
{
    const int column = index.column();
    if (!index.isValid() || column >= m_columns.size()
        || m_columns.at(column).type != QMetaType::QDateTime) {
        return QSqlQueryModel::data(index, Qt::EditRole);
    }
    // The outer vector has one slot per listed column. Inner vectors are sized to the rows fetched
    // so far and grow again when a later row is asked for.
    if (m_dateTimeCells.size() < m_columns.size())
        m_dateTimeCells.resize(m_columns.size());
    QVector<QVariant> &cells = m_dateTimeCells[column];
    if (cells.size() <= index.row())
        cells.resize(rowCount());
    // If rowCount still does not cover the row, the value is returned without caching.
    if (index.row() >= cells.size())
        return QSqlQueryModel::data(index, Qt::EditRole);
    QVariant &cell = cells[index.row()];
    if (!cell.isValid())
        cell = QSqlQueryModel::data(index, Qt::EditRole);
    return cell;
}

void DataModel::queryChange()
{
    m_dateTimeCells.clear();
    QSqlQueryModel::queryChange();
}

QVariant DataModel::shortDateTimeText(const QVariant &value)
{
    const QDateTime dateTime = value.toDateTime();
    return dateTime.isValid() ? QVariant(systemLocale().toString(dateTime,
                                                                 Settings::shortDateTimeFormat()))
                              : value;
}

QVariant DataModel::shortDateText(const QVariant &value)
{
    const QDate date = value.toDate();
    return date.isValid() ? QVariant(systemLocale().toString(date, Settings::shortDateFormat()))
                          : value;
}
