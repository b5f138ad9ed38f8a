/*
 * Adapts a tree of BaseItem objects to Qt's item model. Each index carries its item as the
 * internal pointer, and an invalid index stands for the root, whose first two values serve as the
 * column headers. Edits go straight into the items through setData. setRoot and resetToDefaults
 * wrap changes to the tree in a model reset, so attached views rebuild rather than keep stale
 * indexes.
 */
#include "settingmodel.h"

#include "labelitem.h"

SettingModel::SettingModel(const QStringList &headers, QObject *parent)
    : QAbstractItemModel(parent)
{
    // With fewer than two headers no root is made, and every query then answers with an empty
    // model.
    if (headers.size() >= 2)
        m_root = new LabelItem(headers.at(0), headers.at(1), QString());
}

SettingModel::~SettingModel()
{
    delete m_root;
}

// An invalid index and an index without a pointer both map to the root, which may be null.
BaseItem *SettingModel::itemFor(const QModelIndex &index) const
{
    if (index.isValid()) {
        if (auto *item = static_cast<BaseItem *>(index.internalPointer()))
            return item;
    }
    return m_root;
}

QModelIndex SettingModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 has children, matching parent(), which always builds parent indexes in column
    // 0.
    if (parent.isValid() && parent.column() != 0)
        return QModelIndex();
    BaseItem *parentItem = itemFor(parent);
    if (!parentItem || column < 0 || column >= parentItem->columnCount())
        return QModelIndex();
    BaseItem *childItem = parentItem->child(row);
    return childItem ? createIndex(row, column, childItem) : QModelIndex();
}

QModelIndex SettingModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    BaseItem *parentItem = itemFor(index)->parentItem();
    // Top-level items report an invalid parent, because the root itself has no index.
    if (!parentItem || parentItem == m_root)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int SettingModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    BaseItem *item = itemFor(parent);
    return item ? item->childCount() : 0;
}

int SettingModel::columnCount(const QModelIndex &parent) const
{
    BaseItem *item = itemFor(parent);
    return item ? item->columnCount() : 0;
}

QVariant SettingModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    return itemFor(index)->data(index.column(), role);
}

bool SettingModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid())
        return false;
    BaseItem *item = itemFor(index);
    // An unchanged value is refused without asking the item, so no dataChanged is sent; a changed
    // value signals even when the item refuses it.
    if (item->data(index.column(), role) == value)
        return false;
    const bool result = item->setData(index.column(), value, role);
    emit dataChanged(index, index);
    return result;
}

QVariant SettingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_root)
        return m_root->data(section, role);
    return QVariant();
}

// Headers come only from the root's values and cannot be edited.
bool SettingModel::setHeaderData(int, Qt::Orientation, const QVariant &, int)
{
    return false;
}

Qt::ItemFlags SettingModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = QAbstractItemModel::flags(index);
    if (itemFor(index)->isEditable(index.column()))
        result |= Qt::ItemIsEditable;
    return result;
}

void SettingModel::setRoot(BaseItem *root)
{
    // The old tree is freed between the begin and end of the reset, and the model owns the new
    // root from here on.
    beginResetModel();
    delete m_root;
    m_root = root;
    endResetModel();
}

void SettingModel::resetToDefaults()
{
    if (!m_root)
        return;
    beginResetModel();
    // The model does not know which items change, so it resets as a whole.
    m_root->resetToDefault();
    endResetModel();
}
