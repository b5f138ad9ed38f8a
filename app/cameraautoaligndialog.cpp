/*
 * Runs one of two camera alignments from a dialog. OK passes the clock check and then runs the
 * detector calibration, while Restore Defaults goes straight to the factory alignment. Both go
 * through runAlignment. It hands settleThenAccept a re-read of the image and detector settings at
 * the first delay and the calibration signal at the second.
 */
#include "cameraautoaligndialog.h"
#include "ui_cameraautoaligndialog.h"

#include "camera.h"
#include "detectorsetting.h"
#include "imagesetting.h"
#include "kalvetor.h"
#include "messageproxy.h"

#include <QPushButton>

namespace {

// The instrument's own time for each alignment, then for the re-read.
const int ResetRefreshMs = 2000;
const int ResetCloseMs = 4000;
const int CalibrationRefreshMs = 5000;
const int CalibrationCloseMs = 7000;

} // namespace

CameraAutoAlignDialog::CameraAutoAlignDialog(Kalvetor* device, QWidget* parent)
    : InstrumentDialog(nullptr, parent), ui(new Ui::CameraAutoAlignDialog), device(device)
{
    ui->setupUi(this);
    // Return starts the calibration, not the factory alignment that comes
    // first in the box.
    QPushButton* const ok = ui->buttonBox->button(QDialogButtonBox::Ok);
    ok->setDefault(true);
    ok->setFocus();
}

CameraAutoAlignDialog::~CameraAutoAlignDialog()
{
    delete ui;
}

void CameraAutoAlignDialog::onButtonClicked(QAbstractButton* button)
{
    if (button != ui->buttonBox->button(QDialogButtonBox::RestoreDefaults))
        return;
    // A press while the dialog is already waiting, or while the link is not ready, is ignored.
    if (isWaiting() || !device->link()->isReady())
        return;
    resetToDefaultAlignment();
}

void CameraAutoAlignDialog::accept()
{
    // The base accept is not called here, so OK leaves the dialog open until the alignment's own
    // close step.
    if (isWaiting() || !device->link()->isReady())
        return;
    runAfterClockCheck(device, [this] { startDetectorCalibration(); });
}

void CameraAutoAlignDialog::startDetectorCalibration()
{
    runAlignment("$CDR", CalibrationRefreshMs, CalibrationCloseMs);
}

void CameraAutoAlignDialog::resetToDefaultAlignment()
{
    runAlignment("$WCC", ResetRefreshMs, ResetCloseMs);
}

void CameraAutoAlignDialog::runAlignment(const QByteArray& command, int refreshMs, int closeMs)
{
    // Whatever was pending gives way to this alignment.
    stopWaitingForTime();
    MessageProxy* const link = device->link();
    link->sendCommand("$DIA1");
    link->sendCommand(command);
    link->sendCommand("$DIA0");
    Camera* const camera = device->camera();
    // With these constants the calibration re-reads at 5000 ms and closes at 7000 ms, and the
    // reset at 2000 and 4000.
    settleThenAccept(
        refreshMs,
        [camera] {
            camera->imageSetting()->requestValue();
            camera->detectorSetting()->requestValue();
        },
        closeMs, [camera] { emit camera->cameraCalibrated(QString()); });
}
