/*
 * Replaces the base filter with a case-insensitive substring test on column 0's display text:
 * "ann" keeps "joanna". An empty text uses the base class's test.
 */
#include "userdataproxymodel.h"

UserDataProxyModel::UserDataProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

void UserDataProxyModel::setFilterText(const QString& text)
{
    filterText = text;
    invalidateFilter();
}

bool UserDataProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (filterText.isEmpty())
        return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    const QModelIndex name = sourceModel()->index(sourceRow, 0, sourceParent);
    return name.data(Qt::DisplayRole).toString().contains(filterText, Qt::CaseInsensitive);
}
