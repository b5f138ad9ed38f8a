/*
 * Edits the instrument's system name. A read fills the field and remembers the name it showed.
 * accept writes the edited name and closes at once if it equals that name. Otherwise it hands over
 * to settleThenAccept with CloseMs and a callback that emits nameModified.
 */
#include "systemnamesettingdialog.h"
#include "ui_systemnamesettingdialog.h"

#include "kalvetor.h"
#include "systemnamesetting.h"

namespace {

const int CloseMs = 2000;

} // namespace

SystemNameSettingDialog::SystemNameSettingDialog(Kalvetor* device, QWidget* parent)
    : InstrumentDialog(device->systemNameSetting(), parent), ui(new Ui::SystemNameSettingDialog), device(device)
{
    ui->setupUi(this);
    startReading();
}

SystemNameSettingDialog::~SystemNameSettingDialog()
{
    delete ui;
}

void SystemNameSettingDialog::updateUi()
{
    QByteArray name;
    if (!device->systemNameSetting()->getName(name))
        return;
    shownName = name;
    ui->systemNameLineEdit->setText(QString::fromLatin1(name));
}

void SystemNameSettingDialog::accept()
{
    if (isWaiting())
        return;
    SystemNameSetting* const setting = device->systemNameSetting();
    // toLatin1 replaces characters outside Latin-1 with '?'.
    const QByteArray name = ui->systemNameLineEdit->text().toLatin1();
    if (!writeAccepted(setting->setName(name), setting))
        return;
    // The comparison is with the name last read from the instrument, not with what the field first
    // showed.
    if (name == shownName) {
        QDialog::accept();
        return;
    }
    settleThenAccept(0, nullptr, CloseMs, [setting] { emit setting->nameModified(QString()); });
}
