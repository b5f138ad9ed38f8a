/*
 * Declares the item whose value is a color, edited with a non-native color dialog that writes the
 * chosen color back to the model only when accepted.
 */
#ifndef COLORITEM_H
#define COLORITEM_H

#include "baseitem.h"

#include <QColor>

class ColorItem : public BaseItem
{
public:
    ColorItem(const QString &name, const QColor &value, const QString &description);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
};

#endif // COLORITEM_H
