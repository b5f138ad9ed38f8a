/*
 * Declares an options-tree item for a true/false value that replaces BaseItem's empty editor hooks
 * with a combo-box editor.
 */
#ifndef BOOLEANITEM_H
#define BOOLEANITEM_H

#include "baseitem.h"

// Storage, display, default and reset come from BaseItem unchanged; only the editor behaviour
// differs.
class BooleanItem : public BaseItem
{
public:
    BooleanItem(const QString &name, bool value, const QString &description);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
};

#endif // BOOLEANITEM_H
