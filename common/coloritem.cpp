#include "coloritem.h"

#include <QAbstractItemModel>
#include <QColorDialog>

ColorItem::ColorItem(const QString &name, const QColor &value, const QString &description)
    : BaseItem(name, value, description)
{
}

QWidget *ColorItem::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                 const QModelIndex &) const
{
    // The view shows its editor without blocking, which a native dialog cannot do.
    auto *dialog = new QColorDialog(parent);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    return dialog;
}

void ColorItem::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *dialog = qobject_cast<QColorDialog *>(editor))
        dialog->setCurrentColor(index.data(Qt::EditRole).value<QColor>());
}

void ColorItem::setModelData(QWidget *editor, QAbstractItemModel *model,
                             const QModelIndex &index) const
{
    // The view commits when the dialog hides, on Cancel as well as on OK.
    auto *dialog = qobject_cast<QColorDialog *>(editor);
    if (dialog && dialog->result() == QDialog::Accepted)
        model->setData(index, dialog->currentColor(), Qt::EditRole);
}
