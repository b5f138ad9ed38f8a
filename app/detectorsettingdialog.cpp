/*
 * Edits three detector rectangles that share one top and one bottom edge and differ only in their
 * left and right columns. If the main window's detector lines are off, the constructor turns them
 * on and remembers that window; the destructor then calls showDetectorLines on it again. updateUi
 * copies each instrument answer into the form and keeps the first one as what Cancel restores.
 * Preview writes with the false flag. OK writes with true, then hands a re-read request and the
 * cameraCalibrated signal to settleThenAccept with RefreshMs and CloseMs.
 */
#include "detectorsettingdialog.h"
#include "ui_detectorsettingdialog.h"

#include "alert.h"
#include "camera.h"
#include "commonconstants.h"
#include "detectorsetting.h"
#include "mainwindow.h"

#include <QPushButton>

namespace {

// Millisecond delays passed to settleThenAccept for the re-read and for the close.
const int RefreshMs = 1500;
const int CloseMs = 2000;

} // namespace

DetectorSettingDialog::DetectorSettingDialog(Camera* camera, QWidget* parent)
    : InstrumentDialog(camera->detectorSetting(), parent), ui(new Ui::DetectorSettingDialog), camera(camera)
{
    ui->setupUi(this);
    ui->buttonBox->button(QDialogButtonBox::Apply)->setText(tr("Preview"));

    auto* window = qobject_cast<MainWindow*>(parent);
    // Lines that were already on are left alone and linesShownFor stays null, so the destructor
    // does not touch them.
    if (window && !window->areDetectorLinesShown()) {
        linesShownFor = window;
        window->showDetectorLines();
    }
    startReading();
}

DetectorSettingDialog::~DetectorSettingDialog()
{
    // The QPointer turns null if the window was destroyed first, and then the call is skipped.
    if (linesShownFor)
        linesShownFor->showDetectorLines();
    delete ui;
}

QVector<QRect> DetectorSettingDialog::rectsFromUi()
{
    const int top = ui->topSpinBox->value();
    const int bottom = ui->bottomSpinBox->value();
    const QVector<QRect> rects = {
        QRect(QPoint(ui->leftLeftSpinBox->value(), top), QPoint(ui->leftRightSpinBox->value(), bottom)),
        QRect(QPoint(ui->centerLeftSpinBox->value(), top), QPoint(ui->centerRightSpinBox->value(), bottom)),
        QRect(QPoint(ui->rightLeftSpinBox->value(), top), QPoint(ui->rightRightSpinBox->value(), bottom)),
    };
    // An invalid layout yields an empty vector, which apply and accept take as a sign not to
    // write.
    if (DetectorSetting::validate(rects))
        return rects;
    Alert::critical(this, CommonConstants::errorTitle(), tr("Invalid detector settings."));
    return {};
}

void DetectorSettingDialog::showRects(const QVector<QRect>& rects)
{
    // Shown while the link delivers the values: the box waits for the delivery to end.
    if (!DetectorSetting::validate(rects))
        Alert::post(this, QMessageBox::Critical, CommonConstants::errorTitle(),
                    tr("Invalid detector settings from the instrument."));
    // Areas that fail the check are still shown when there are exactly DetectorCount of them; any
    // other count leaves the form as it was.
    if (rects.size() != DetectorSetting::DetectorCount)
        return;
    // The shared top and bottom are read from the first area only.
    ui->topSpinBox->setValue(rects.at(0).top());
    ui->bottomSpinBox->setValue(rects.at(0).bottom());
    ui->leftLeftSpinBox->setValue(rects.at(0).left());
    ui->leftRightSpinBox->setValue(rects.at(0).right());
    ui->centerLeftSpinBox->setValue(rects.at(1).left());
    ui->centerRightSpinBox->setValue(rects.at(1).right());
    ui->rightLeftSpinBox->setValue(rects.at(2).left());
    ui->rightRightSpinBox->setValue(rects.at(2).right());
}

void DetectorSettingDialog::updateUi()
{
    QVector<QRect> rects;
    // Areas that fail the check are still the instrument's: they are shown.
    camera->detectorSetting()->getDetectorRects(rects);
    if (rects.size() != DetectorSetting::DetectorCount)
        return;
    currentRects = rects;
    showRects(currentRects);
    // Only the first answer after opening is kept, so later previews do not change what
    // restoreStart writes back.
    if (!startCaptured) {
        startRects = rects;
        startCaptured = true;
    }
}

void DetectorSettingDialog::apply(QAbstractButton* button)
{
    // A click while a wait runs, or on any button other than Apply, does nothing.
    if (isWaiting() || button != ui->buttonBox->button(QDialogButtonBox::Apply))
        return;
    const QVector<QRect> rects = rectsFromUi();
    if (rects.isEmpty())
        return;
    DetectorSetting* const setting = camera->detectorSetting();
    // The false flag marks a preview; accept passes true for the stored write.
    writeAccepted(setting->setDetectorRects(rects, false), setting);
}

void DetectorSettingDialog::accept()
{
    if (isWaiting())
        return;
    const QVector<QRect> rects = rectsFromUi();
    if (rects.isEmpty())
        return;
    DetectorSetting* const setting = camera->detectorSetting();
    // A refused write keeps the dialog open, and currentRects keeps the last instrument answer.
    if (!writeAccepted(setting->setDetectorRects(rects, true), setting))
        return;
    currentRects = rects;
    settleThenAccept(RefreshMs, [setting] { setting->requestValue(); }, CloseMs,
                     [this] { emit camera->cameraCalibrated(QString()); });
}

void DetectorSettingDialog::restoreStart()
{
    // Before the first answer there is nothing to go back to.
    if (startCaptured)
        camera->detectorSetting()->setDetectorRects(startRects, false);
}
