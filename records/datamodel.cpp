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
    if (!m_db || !(m_db->currentPermissions() & PermViewData))
        return false;

    m_reloaded = false;
    if (query().lastQuery() == select && !force)
        return !lastError().isValid();

    m_reloaded = true;
    removeColumns(0, m_columns.size());
    setQuery(select, m_db->sqlDb());
    if (lastError().isValid()) {
        qCritical().noquote() << "ERROR:" << lastError().text();
        return false;
    }
    for (const ColumnInfo &info : qAsConst(m_columns))
        setHeaderData(info.column, Qt::Horizontal, info.label, Qt::EditRole);
    return true;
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
