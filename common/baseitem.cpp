/*
 * Holds one node of an options tree: its name, current value, a default captured at construction
 * and a tooltip text, plus a list of children that it owns. data and setData answer a model's
 * per-column queries, with column 1 the only editable column and colour values shown as their name
 * plus a swatch. The editor hooks do nothing here and are left to subclasses.
 */
#include "baseitem.h"

#include <QColor>

BaseItem::BaseItem(const QString &name, const QVariant &value, const QString &description)
    : m_name(name)
    , m_value(value)
    , m_defaultValue(value)
    , m_description(description)
{
}

BaseItem::~BaseItem()
{
    // Each node owns its children, so deleting the root frees the whole tree.
    qDeleteAll(m_children);
}

bool BaseItem::isEditable(int column) const
{
    return column == 1;
}

int BaseItem::columnCount() const
{
    return 2;
}

QVariant BaseItem::data(int column, int role) const
{
    if (column == 0)
        return role == Qt::DisplayRole ? QVariant(m_name) : QVariant();
    if (column != 1)
        return QVariant();

    // A colour value shows as its name text, e.g. "#ff0000", with the colour itself as the
    // decoration.
    const bool isColor = m_value.userType() == QMetaType::QColor;
    switch (role) {
    case Qt::DisplayRole:
        return isColor ? m_value.value<QColor>().name() : m_value.toString();
    case Qt::DecorationRole:
        return isColor ? m_value : QVariant();
    case Qt::EditRole:
        return m_value;
    case Qt::ToolTipRole:
        return m_description;
    default:
        return QVariant();
    }
}

bool BaseItem::setData(int column, const QVariant &value, int role)
{
    // A decoration edit is reported as accepted for colour values but stores nothing here.
    if (role == Qt::DecorationRole)
        return m_value.userType() == QMetaType::QColor;
    if (role == Qt::EditRole && column == 1) {
        m_value = value;
        return true;
    }
    return false;
}

QWidget *BaseItem::createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const
{
    return nullptr;
}

void BaseItem::setEditorData(QWidget *, const QModelIndex &) const
{
}

void BaseItem::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const
{
}

void BaseItem::updateEditorGeometry(QWidget *, const QStyleOptionViewItem &,
                                    const QModelIndex &) const
{
}

void BaseItem::appendChild(BaseItem *child)
{
    // Sets the back pointer that row() and parentItem() rely on; the child is then owned by this
    // node.
    child->m_parent = this;
    m_children.append(child);
}

BaseItem *BaseItem::child(int index) const
{
    // An index outside the list gives nullptr.
    return m_children.value(index, nullptr);
}

int BaseItem::childCount() const
{
    return m_children.size();
}

BaseItem *BaseItem::parentItem() const
{
    return m_parent;
}

int BaseItem::row() const
{
    // A linear search through the parent's children; a root item reports row 0.
    return m_parent ? m_parent->m_children.indexOf(const_cast<BaseItem *>(this)) : 0;
}

void BaseItem::resetToDefault()
{
    m_value = m_defaultValue;
    // Resets the whole subtree, not just this node.
    for (BaseItem *child : qAsConst(m_children))
        child->resetToDefault();
}

QString BaseItem::name() const
{
    return m_name;
}

void BaseItem::setName(const QString &name)
{
    m_name = name;
}

QVariant BaseItem::value() const
{
    return m_value;
}

void BaseItem::setValue(const QVariant &value)
{
    m_value = value;
}

QVariant BaseItem::defaultValue() const
{
    return m_defaultValue;
}

QString BaseItem::description() const
{
    return m_description;
}
