/*
 * Adapts a plain text setting to a delegate: the value is edited in a line edit that the item
 * creates, fills from the model's edit role, writes back to the same role and lays over the cell.
 */
#include "stringitem.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QStyleOptionViewItem>

StringItem::StringItem(const QString &name, const QString &value, const QString &description)
    : BaseItem(name, value, description)
{
}

QWidget *StringItem::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                  const QModelIndex &) const
{
    // The line edit gets no initial text here; setEditorData fills it afterwards.
    return new QLineEdit(parent);
}

void StringItem::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // An editor of another widget type is left unchanged rather than failing.
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        edit->setText(index.data(Qt::EditRole).toString());
}

void StringItem::setModelData(QWidget *editor, QAbstractItemModel *model,
                              const QModelIndex &index) const
{
    // Text is written back exactly as typed, with no trimming or validation.
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        model->setData(index, edit->text(), Qt::EditRole);
}

void StringItem::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                      const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}
