/*
 * Edits a boolean option with a combo box of two entries whose index stands for the value: 0 is
 * false, 1 is true. The editor is loaded from the model's edit-role value and writes back through
 * model->setData, so the model applies the change and can announce it. The editor fills the cell
 * rectangle the view supplies.
 */
#include "booleanitem.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QStyleOptionViewItem>

BooleanItem::BooleanItem(const QString &name, bool value, const QString &description)
    : BaseItem(name, value, description)
{
}

QWidget *BooleanItem::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                   const QModelIndex &) const
{
    auto *combo = new QComboBox(parent);
    combo->addItems({QStringLiteral("false"), QStringLiteral("true")});
    return combo;
}

void BooleanItem::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // toBool on the edit-role value picks index 1 for true and 0 for false, matching the order of
    // the entries added in createEditor.
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        combo->setCurrentIndex(index.data(Qt::EditRole).toBool() ? 1 : 0);
}

void BooleanItem::setModelData(QWidget *editor, QAbstractItemModel *model,
                               const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        model->setData(index, combo->currentIndex() != 0, Qt::EditRole);
}

void BooleanItem::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                       const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}
