/*
 * Declares a delegate that gives editor creation, filling, write-back and placement to the
 * BaseItem under each index instead of the styled defaults.
 */
#ifndef SETTINGDELEGATE_H
#define SETTINGDELEGATE_H

#include <QStyledItemDelegate>

// Lets each setting item make and fill its own editor.
class SettingDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit SettingDelegate(QObject *parent = nullptr);

    // Returns null when the index carries no item.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
};

#endif // SETTINGDELEGATE_H
