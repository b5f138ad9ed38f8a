/*
 * Reads the oven programme from the instrument into three spin boxes and writes all three back on
 * OK. The dialog closes only when writeAccepted passes the write.
 */
#include "ovensettingdialog.h"
#include "ui_ovensettingdialog.h"

#include "kalvetor.h"
#include "ovensetting.h"

OvenSettingDialog::OvenSettingDialog(Kalvetor* device, QWidget* parent)
    : InstrumentDialog(device->ovenSetting(), parent), ui(new Ui::OvenSettingDialog), device(device)
{
    ui->setupUi(this);
    startReading();
}

OvenSettingDialog::~OvenSettingDialog()
{
    delete ui;
}

void OvenSettingDialog::updateUi()
{
    float start = 0;
    float stop = 0;
    float rate = 0;
    // Without a complete reading, the boxes keep their previous values.
    if (!device->ovenSetting()->getOvenSetting(start, stop, rate))
        return;
    ui->startTemperatureDSB->setValue(start);
    ui->stopTemperatureDSB->setValue(stop);
    ui->heatingRateDSB->setValue(rate);
}

void OvenSettingDialog::accept()
{
    OvenSetting* const setting = device->ovenSetting();
    const bool written = setting->setOvenSetting(float(ui->startTemperatureDSB->value()),
                                                 float(ui->stopTemperatureDSB->value()),
                                                 float(ui->heatingRateDSB->value()));
    if (writeAccepted(written, setting))
        QDialog::accept();
}
