#include "checkstartdialog.h"
#include "ui_checkstartdialog.h"

#include "camera.h"
#include "detectorsetting.h"
#include "exposure.h"
#include "imagesetting.h"
#include "instrumentclock.h"
#include "kalvetor.h"
#include "mainwindow.h"
#include "messageproxy.h"
#include "ovencal.h"
#include "ovensetting.h"
#include "parameters.h"
#include "samplesetting.h"
#include "systemnamesetting.h"
#include "thresholdsetting.h"

#include <QPointer>
#include <QTimer>

CheckStartDialog::CheckStartDialog(Kalvetor* device, QWidget* parent)
    : QDialog(parent),
      ui(new Ui::CheckStartDialog),
      device(device),
      hostSnapshot(new Parameters),
      instrument(new Parameters)
{
    ui->setupUi(this);
    ui->msgLabel->setText(tr("Checking instrument settings..."));

    device->fillParameters(*hostSnapshot, true);
    device->requestDateTime();
    device->sampleSetting()->requestValue();
    device->ovenSetting()->requestValue();
    device->thresholdSetting()->requestValue();
    device->camera()->exposure()->requestValue();
    device->camera()->imageSetting()->requestValue();
    device->camera()->detectorSetting()->requestValue();
    device->ovenCal()->requestValue();

    // The link answers in order: the name's answer comes after all the others.
    SystemNameSetting* name = device->systemNameSetting();
    name->subscribe();
    connect(name, &InstValue::valueAvailable, this, &CheckStartDialog::onValueAvailable);
    name->requestValue();
}

CheckStartDialog::~CheckStartDialog()
{
    device->systemNameSetting()->unsubscribe();
    delete ui;
}

void CheckStartDialog::onValueAvailable()
{
    // Once: a later answer to another window's query runs nothing.
    disconnect(device->systemNameSetting(), &InstValue::valueAvailable, this, &CheckStartDialog::onValueAvailable);
    QTimer::singleShot(0, this, &CheckStartDialog::runCheck);
}

void CheckStartDialog::runCheck()
{
    // Each question may be open for long; a dialog closed meanwhile (it
    // ended Rejected then) goes no further.
    QPointer<CheckStartDialog> self(this);
    const auto stillOpen = [&self] { return self && self->isVisible(); };
    if (!stillOpen())
        return;

    device->fillParameters(*instrument, false);
    instrument->updateDateTime();
    MainWindow* window = MainWindow::instance();
    const bool usable = !window || window->syncInstrumentCalibration(*instrument);
    if (!stillOpen())
        return;
    if (!usable || !device->link()->isReady()) {
        reject();
        return;
    }
    QByteArray chemical;
    QByteArray batch;
    QString notes;
    device->sampleSetting()->getSample(chemical, batch, notes);
    if (chemical.isEmpty()) {
        emit device->error(MsgCode::EmptyChemicalName, QStringLiteral("Empty Chemical Name"));
        reject();
        return;
    }
    if (batch.isEmpty()) {
        emit device->error(MsgCode::EmptyBatchNumber, QStringLiteral("Empty Batch Number"));
        reject();
        return;
    }
    // Against the host's time when the check began; the run may start either way.
    checkInstrumentClock(device, hostSnapshot->acquisitionTime, this);
    if (!stillOpen())
        return;
    // A link lost while the box was open starts no run.
    if (device->link()->isReady())
        accept();
    else
        reject();
}
