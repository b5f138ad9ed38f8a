#ifndef BASEITEM_H
#define BASEITEM_H

#include <QList>
#include <QString>
#include <QVariant>

QT_BEGIN_NAMESPACE
class QAbstractItemModel;
class QModelIndex;
class QStyleOptionViewItem;
class QWidget;
QT_END_NAMESPACE

// One node of the options tree: column 0 shows the name, column 1 the value.
// Subclasses make the editor that suits their value type; editors read and
// write through the model's edit role so that the model can announce changes.
class BaseItem
{
public:
    BaseItem(const QString &name, const QVariant &value, const QString &description);
    virtual ~BaseItem();

    virtual bool isEditable(int column) const;
    virtual int columnCount() const;
    virtual QVariant data(int column, int role) const;
    virtual bool setData(int column, const QVariant &value, int role);
    virtual QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const;
    virtual void setEditorData(QWidget *editor, const QModelIndex &index) const;
    virtual void setModelData(QWidget *editor, QAbstractItemModel *model,
                              const QModelIndex &index) const;
    virtual void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const;

    void appendChild(BaseItem *child);
    BaseItem *child(int index) const;
    int childCount() const;
    BaseItem *parentItem() const;
    int row() const;
    void resetToDefault();

    QString name() const;
    void setName(const QString &name);
    QVariant value() const;
    void setValue(const QVariant &value);
    QVariant defaultValue() const;
    QString description() const;

private:
    Q_DISABLE_COPY(BaseItem)

    QString m_name;
    QVariant m_value;
    QVariant m_defaultValue;
    QString m_description;
    BaseItem *m_parent = nullptr;
    QList<BaseItem *> m_children;
};

#endif // BASEITEM_H
