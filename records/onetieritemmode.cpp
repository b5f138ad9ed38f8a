/*
 * Lets drops land only between rows: every valid item refuses drops, while the invalid root index
 * accepts them.
 */
#include "onetieritemmode.h"

Qt::ItemFlags OneTierItemMode::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags base = QStandardItemModel::flags(index);
    return index.isValid() ? base & ~Qt::ItemIsDropEnabled : base | Qt::ItemIsDropEnabled;
}
