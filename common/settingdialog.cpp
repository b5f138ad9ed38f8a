/*
 * Builds the options dialog around a caller's model and delegate and sizes it to its content. The
 * Restore Defaults button resets the items when the model is a SettingModel.
 */
#include "settingdialog.h"
#include "ui_settingdialog.h"

#include "settingmodel.h"

#include <QAbstractButton>

namespace {

const int MinimumWidth = 600;
const int MinimumHeight = 400;
const int NameColumnMargin = 10;

} // namespace

SettingDialog::SettingDialog(QAbstractItemModel *model, QAbstractItemDelegate *delegate,
                             QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SettingDialog)
{
    ui->setupUi(this);
    ui->treeView->setModel(model);
    ui->treeView->setItemDelegate(delegate);
    // Opens the groups so their settings show; this is repeated after a reset, because a model
    // reset collapses the tree.
    ui->treeView->expandToDepth(1);
    ui->treeView->resizeColumnToContents(0);
    // The margin keeps the longest name from touching the value column.
    ui->treeView->setColumnWidth(0, ui->treeView->columnWidth(0) + NameColumnMargin);
    // Grows the dialog to at least 600 by 400 but never shrinks a larger layout.
    resize(qMax(width(), MinimumWidth), qMax(height(), MinimumHeight));

    connect(ui->buttonBox, &QDialogButtonBox::clicked, this, &SettingDialog::onRestoreDefaults);
}

SettingDialog::~SettingDialog() = default;

void SettingDialog::onRestoreDefaults(QAbstractButton *button)
{
    // The button box reports every button's click to this slot, so any other button is ignored
    // here.
    if (ui->buttonBox->standardButton(button) != QDialogButtonBox::RestoreDefaults)
        return;
    if (auto *model = qobject_cast<SettingModel *>(ui->treeView->model())) {
        model->resetToDefaults();
        ui->treeView->expandToDepth(1);
    }
}
