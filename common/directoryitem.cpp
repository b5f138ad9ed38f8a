#include "directoryitem.h"

#include <QAbstractItemModel>
#include <QFileDialog>
#include <QFileInfo>

DirectoryItem::DirectoryItem(const QString &name, const QString &path,
                             const QString &description)
    : BaseItem(name, path, description)
{
}

QWidget *DirectoryItem::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                     const QModelIndex &) const
{
    auto *dialog = new QFileDialog(parent, name(), value().toString(), QString());
    dialog->setFileMode(QFileDialog::Directory);
    // The view shows its editor without blocking, which a native dialog cannot do.
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    return dialog;
}

void DirectoryItem::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *dialog = qobject_cast<QFileDialog *>(editor))
        dialog->setDirectory(index.data(Qt::EditRole).toString());
}

void DirectoryItem::setModelData(QWidget *editor, QAbstractItemModel *model,
                                 const QModelIndex &index) const
{
    // The view commits when the dialog hides, on Cancel as well as on Choose.
    auto *dialog = qobject_cast<QFileDialog *>(editor);
    if (!dialog || dialog->result() != QDialog::Accepted)
        return;
    // A folder picked in the list is the selection, not the folder being browsed.
    const QString chosen = dialog->selectedFiles().value(0);
    const QString path = chosen.isEmpty() ? dialog->directory().absolutePath()
                                          : QFileInfo(chosen).absoluteFilePath();
    model->setData(index, path, Qt::EditRole);
}
