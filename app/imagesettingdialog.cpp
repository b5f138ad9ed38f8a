/*
 * Shows the camera image window as offset and size spin boxes, filled from each instrument answer
 * through updateUi, and keeps the first answer as what Cancel restores. Preview writes the form's
 * window. OK writes it and hands a re-read and the cameraCalibrated signal to settleThenAccept
 * with RefreshMs and CloseMs.
 */
#include "imagesettingdialog.h"
#include "ui_imagesettingdialog.h"

#include "camera.h"
#include "imagesetting.h"

#include <QPushButton>

namespace {

const int RefreshMs = 1500;
const int CloseMs = 2000;

} // namespace

ImageSettingDialog::ImageSettingDialog(Camera* camera, QWidget* parent)
    : InstrumentDialog(camera->imageSetting(), parent), ui(new Ui::ImageSettingDialog), camera(camera)
{
    ui->setupUi(this);
    ui->buttonBox->button(QDialogButtonBox::Apply)->setText(tr("Preview"));
    startReading();
}

ImageSettingDialog::~ImageSettingDialog()
{
    delete ui;
}

QRect ImageSettingDialog::formWindow() const
{
    // The (x, y, width, height) form of QRect maps the spin boxes straight onto the window,
    // matching how updateUi fills them.
    return QRect(ui->xOffsetSpinBox->value(), ui->yOffsetSpinBox->value(), ui->widthSpinBox->value(),
                 ui->heightSpinBox->value());
}

void ImageSettingDialog::updateUi()
{
    QRect window;
    // When no window is reported, the form is left as it was and nothing is captured.
    if (!camera->imageSetting()->getImageWindow(window))
        return;
    currentWindow = window;
    ui->xOffsetSpinBox->setValue(window.left());
    ui->yOffsetSpinBox->setValue(window.top());
    ui->widthSpinBox->setValue(window.width());
    ui->heightSpinBox->setValue(window.height());
    // Only the first answer after opening is kept, so previews do not change what restoreStart
    // writes back.
    if (!startCaptured) {
        startWindow = window;
        startCaptured = true;
    }
}

void ImageSettingDialog::apply(QAbstractButton* button)
{
    // The Preview button is recognised by its translated text.
    if (isWaiting() || !button->text().contains(tr("Preview")))
        return;
    ImageSetting* const setting = camera->imageSetting();
    writeAccepted(setting->setImageWindow(formWindow()), setting);
}

void ImageSettingDialog::accept()
{
    if (isWaiting())
        return;
    ImageSetting* const setting = camera->imageSetting();
    // currentWindow takes the form value before the write, even when the write is then refused.
    currentWindow = formWindow();
    if (!writeAccepted(setting->setImageWindow(currentWindow), setting))
        return;
    settleThenAccept(RefreshMs, [setting] { setting->requestValue(); }, CloseMs,
                     [this] { emit camera->cameraCalibrated(QString()); });
}

void ImageSettingDialog::restoreStart()
{
    // Before the first answer there is nothing to go back to.
    if (startCaptured)
        camera->imageSetting()->setImageWindow(startWindow);
}
