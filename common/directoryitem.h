/*
 * Declares the item whose value is a folder path, edited with a non-native folder dialog that
 * writes the chosen absolute path back to the model only when accepted.
 */
#ifndef DIRECTORYITEM_H
#define DIRECTORYITEM_H

#include "baseitem.h"

class DirectoryItem : public BaseItem
{
public:
    DirectoryItem(const QString &name, const QString &path, const QString &description);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
};

#endif // DIRECTORYITEM_H
