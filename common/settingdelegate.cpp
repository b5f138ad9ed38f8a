/*
 * Forwards each editing step of the delegate to the setting item behind the index. Each item kind
 * therefore decides its own editor widget, how that editor is filled, how its value goes back into
 * the model, and where the editor sits.
 */
#include "settingdelegate.h"

#include "baseitem.h"

namespace {

// Relies on the model storing a BaseItem pointer in every index it creates; an index without one
// gives null here.
BaseItem *itemOf(const QModelIndex &index)
{
    return static_cast<BaseItem *>(index.internalPointer());
}

} // namespace

SettingDelegate::SettingDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QWidget *SettingDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    BaseItem *item = itemOf(index);
    // With no item behind the index, no editor is made, so the cell stays read-only.
    return item ? item->createEditor(parent, option, index) : nullptr;
}

void SettingDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (BaseItem *item = itemOf(index))
        item->setEditorData(editor, index);
}

void SettingDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                   const QModelIndex &index) const
{
    if (BaseItem *item = itemOf(index))
        item->setModelData(editor, model, index);
}

void SettingDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    if (BaseItem *item = itemOf(index))
        item->updateEditorGeometry(editor, option, index);
}
