#ifndef ONETIERITEMMODE_H
#define ONETIERITEMMODE_H

#include <QStandardItemModel>

// A flat list whose rows can be rearranged by drag and drop: items are
// dropped between the top-level rows only, never onto an item, so no item
// ever gets children.
class OneTierItemMode : public QStandardItemModel
{
    Q_OBJECT

public:
    using QStandardItemModel::QStandardItemModel;

    Qt::ItemFlags flags(const QModelIndex &index) const override;
};

#endif // ONETIERITEMMODE_H
