/*
 * Declares the tree model of setting items. Its indexes point straight at BaseItem objects, so
 * items must stay alive while any index to them is in use. The model deletes its root when the
 * root is replaced or the model is destroyed.
 */
#ifndef SETTINGMODEL_H
#define SETTINGMODEL_H

#include <QAbstractItemModel>
#include <QStringList>

class BaseItem;

// Shows a tree of setting items in two columns (name, value); the root's name
// and value are the column headers. The model owns its root.
class SettingModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit SettingModel(const QStringList &headers, QObject *parent = nullptr);
    ~SettingModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Takes ownership of root and deletes the previous one; a null root leaves an empty model.
    void setRoot(BaseItem *root);
    // Calls resetToDefault on the root inside a model reset; does nothing when there is no root.
    void resetToDefaults();

private:
    // Maps an index to its item, using the root for an invalid index.
    BaseItem *itemFor(const QModelIndex &index) const;

    // Null until a root is set from at least two headers or through setRoot.
    BaseItem *m_root = nullptr;
};

#endif // SETTINGMODEL_H
