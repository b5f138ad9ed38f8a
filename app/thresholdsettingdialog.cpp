/*
 * Edits the onset, single and clear thresholds in three spin boxes that the read fills. accept
 * writes the spin box values and closes only when writeAccepted approves the write. The added
 * Default button writes the class constants through the same setting without closing the dialog.
 */
#include "thresholdsettingdialog.h"
#include "ui_thresholdsettingdialog.h"

#include "kalvetor.h"
#include "thresholdsetting.h"

#include <QPushButton>

ThresholdSettingDialog::ThresholdSettingDialog(Kalvetor* device, QWidget* parent)
    : InstrumentDialog(device->thresholdSetting(), parent), ui(new Ui::ThresholdSettingDialog), device(device)
{
    ui->setupUi(this);
    // An ActionRole button neither accepts nor rejects the dialog by itself.
    defaultButton = ui->buttonBox->addButton(tr("Default"), QDialogButtonBox::ActionRole);
    defaultButton->setObjectName(QStringLiteral("defaultButton"));
    startReading();
}

ThresholdSettingDialog::~ThresholdSettingDialog()
{
    delete ui;
}

void ThresholdSettingDialog::updateUi()
{
    int onset = 0;
    int single = 0;
    int clear = 0;
    if (!device->thresholdSetting()->getThresholds(onset, single, clear))
        return;
    ui->onsetSB->setValue(onset);
    ui->singleSB->setValue(single);
    ui->clearSB->setValue(clear);
}

void ThresholdSettingDialog::onButtonClicked(QAbstractButton* button)
{
    // Clicks on any other button of the box are ignored here.
    if (button != defaultButton)
        return;
    ThresholdSetting* const setting = device->thresholdSetting();
    // The spin boxes are not updated, so they can differ from the defaults just written.
    writeAccepted(setting->setThresholds(DefaultOnset, DefaultSingle, DefaultClear), setting);
}

void ThresholdSettingDialog::accept()
{
    ThresholdSetting* const setting = device->thresholdSetting();
    const bool written = setting->setThresholds(ui->onsetSB->value(), ui->singleSB->value(), ui->clearSB->value());
    if (writeAccepted(written, setting))
        QDialog::accept();
}
