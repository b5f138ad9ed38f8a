/*
 * Shows the camera exposure in a spin box, filled from each instrument answer through updateUi.
 * The first answer is kept as the value Cancel restores. Preview writes the spin box value. OK
 * writes it, makes it the new start value, and hands a re-read and the cameraCalibrated signal to
 * settleThenAccept with RefreshMs and CloseMs.
 */
#include "exposuredialog.h"
#include "ui_exposuredialog.h"

#include "camera.h"
#include "exposure.h"

#include <QPushButton>

namespace {

const int RefreshMs = 1500;
const int CloseMs = 2000;

} // namespace

ExposureDialog::ExposureDialog(Camera* camera, QWidget* parent)
    : InstrumentDialog(camera->exposure(), parent), ui(new Ui::ExposureDialog), camera(camera)
{
    ui->setupUi(this);
    ui->buttonBox->button(QDialogButtonBox::Apply)->setText(tr("Preview"));
    connect(ui->exposureDial, &QDial::valueChanged, this, &ExposureDialog::onDialValueChanged);
    startReading();
}

ExposureDialog::~ExposureDialog()
{
    delete ui;
}

void ExposureDialog::updateUi()
{
    int exposure = 0;
    // When no value is reported, the form is left as it was and nothing is captured.
    if (!camera->exposure()->getExposure(exposure))
        return;
    ui->exposureSpinBox->setValue(exposure);
    // capturePending stays true until the first answer; restoreStart reads it to know whether a
    // start value exists.
    if (capturePending) {
        startExposure = exposure;
        capturePending = false;
    }
}

void ExposureDialog::onDialValueChanged(int value)
{
    // One spin step is taken each time the dial has moved more than DialStep since the last step.
    // From position 0, a value of 16 steps up and moves the position to 16, while 15 does nothing.
    // A jump of any size gives only one step.
    if (value - dialPosition > DialStep)
        ui->exposureSpinBox->stepBy(1);
    else if (dialPosition - value > DialStep)
        ui->exposureSpinBox->stepBy(-1);
    else
        return;
    dialPosition = value;
}

void ExposureDialog::preview(QAbstractButton* button)
{
    // The Preview button is recognised by its translated text.
    if (isWaiting() || !button->text().contains(tr("Preview")))
        return;
    Exposure* const exposure = camera->exposure();
    writeAccepted(exposure->setExposure(ui->exposureSpinBox->value()), exposure);
}

void ExposureDialog::accept()
{
    if (isWaiting())
        return;
    Exposure* const exposure = camera->exposure();
    const int value = ui->exposureSpinBox->value();
    if (!writeAccepted(exposure->setExposure(value), exposure))
        return;
    // After a successful OK the written value becomes the start, so a later restoreStart writes it
    // rather than the opening value.
    startExposure = value;
    capturePending = false;
    settleThenAccept(RefreshMs, [exposure] { exposure->requestValue(); }, CloseMs,
                     [this] { emit camera->cameraCalibrated(QString()); });
}

void ExposureDialog::restoreStart()
{
    // Before the first answer there is nothing to go back to.
    if (!capturePending)
        camera->exposure()->setExposure(startExposure);
}
