/*
 * Declares a setting item whose value is edited as free text, overriding the delegate hooks of its
 * base item.
 */
#ifndef STRINGITEM_H
#define STRINGITEM_H

#include "baseitem.h"

class StringItem : public BaseItem
{
public:
    StringItem(const QString &name, const QString &value, const QString &description);

    // Each override ignores the parts of the option and index it does not need.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
};

#endif // STRINGITEM_H
