/*
 * Edits the sample's chemical name, batch number and notes through the device's sample setting.
 * The constructor starts a read, and updateUi fills the form from the setting's values. accept
 * writes the form back and closes only when writeAccepted approves the write.
 */
#include "samplesettingdialog.h"
#include "ui_samplesettingdialog.h"

#include "kalvetor.h"
#include "samplesetting.h"
#include "utilities.h"

SampleSettingDialog::SampleSettingDialog(Kalvetor* device, QWidget* parent)
    : InstrumentDialog(device->sampleSetting(), parent), ui(new Ui::SampleSettingDialog), device(device)
{
    ui->setupUi(this);
    startReading();
}

SampleSettingDialog::~SampleSettingDialog()
{
    delete ui;
}

void SampleSettingDialog::updateUi()
{
    QByteArray chemical;
    QByteArray batch;
    QString notes;
    // If getSample fails, the form keeps what it already shows.
    if (!device->sampleSetting()->getSample(chemical, batch, notes))
        return;
    ui->chemicalNameLineEdit->setText(QString::fromUtf8(chemical));
    ui->batchNumberLineEdit->setText(QString::fromUtf8(batch));
    ui->notesTextEdit->setPlainText(notes);
}

void SampleSettingDialog::accept()
{
    SampleSetting* const setting = device->sampleSetting();
    // Name and batch are reduced to Latin-1 text; notes are passed on as typed.
    const bool written = setting->setSample(sanitizeToLatin1(ui->chemicalNameLineEdit->text()),
                                            sanitizeToLatin1(ui->batchNumberLineEdit->text()),
                                            ui->notesTextEdit->toPlainText());
    if (writeAccepted(written, setting))
        QDialog::accept();
}
