// The main window's instrument settings dialogs, and the instrument's
// calibration set back from a stored record.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "camera.h"
#include "cameraautoaligndialog.h"
#include "detectorsetting.h"
#include "detectorsettingdialog.h"
#include "exposure.h"
#include "exposuredialog.h"
#include "helpmapper.h"
#include "imagesetting.h"
#include "imagesettingdialog.h"
#include "kalvetor.h"
#include "ovencal.h"
#include "ovencaldialog.h"
#include "ovensettingdialog.h"
#include "parameters.h"
#include "samplesettingdialog.h"
#include "systemnamesettingdialog.h"
#include "thresholdsettingdialog.h"

#include <QApplication>
#include <QTimer>

namespace {

// The instrument's own time for each step of a camera calibration from a
// record, counted from its start.
const int WindowStepMs = 500;
// The camera steps run on one timeline from the call: exposure at once, window at 500 ms, detector
// areas at 3000 ms, a reread at 5000 ms, and polling restored at 7000 ms, which leaves 2500 ms
// between the window and the detector areas.
const int DetectorStepMs = 3000;
const int CameraRereadMs = 5000;
const int CameraDoneMs = 7000;
// Counted from the write of the calibration date, this is when the oven calibration is read back
// and the wait cursor ends.
const int OvenRereadMs = 2000;

// Each settings dialog runs modally over the window, with its help page.
template <typename Dialog, typename Source>
void runDialog(Source* source, QWidget* window, HelpMapper::HelpId helpId)
{
    // The dialog lives on the stack and exec() blocks until it closes, so it is destroyed before
    // runDialog returns; Dialog must be constructible from the source and the window.
    Dialog dialog(source, window);
    HelpMapper::installHelpFilter(&dialog, helpId);
    dialog.exec();
}

} // namespace

// Each action opens its dialog modally; connecting an action twice would open its dialog twice per
// trigger.
void MainWindow::makeDialogConnections()
{
    connect(ui->actionSetupSample, &QAction::triggered, this, &MainWindow::setupSampleDialog);
    connect(ui->actionSetupOven, &QAction::triggered, this, &MainWindow::setupOvenDialog);
    connect(ui->actionThresholds, &QAction::triggered, this, &MainWindow::setupThresholdDialog);
    connect(ui->actionSystemName, &QAction::triggered, this, &MainWindow::systemNameDialog);
    connect(ui->actionAutoAlign, &QAction::triggered, this, &MainWindow::autoAlignDialog);
    connect(ui->actionExposure, &QAction::triggered, this, &MainWindow::exposureDialog);
    connect(ui->actionImgeOffset, &QAction::triggered, this, &MainWindow::imageSettingDialog);
    connect(ui->actionDetectorOffset, &QAction::triggered, this, &MainWindow::detectorSettingDialog);
    connect(ui->actionCalibrateThermometer, &QAction::triggered, this, &MainWindow::ovenCalDialog);
}

void MainWindow::setupSampleDialog()
{
    runDialog<SampleSettingDialog>(m_device, this, HelpMapper::HelpId::SampleInfoDialog);
}

void MainWindow::setupOvenDialog()
{
    runDialog<OvenSettingDialog>(m_device, this, HelpMapper::HelpId::OvenSettingDialog);
}

void MainWindow::setupThresholdDialog()
{
    runDialog<ThresholdSettingDialog>(m_device, this, HelpMapper::HelpId::ThresholdDialog);
}

void MainWindow::systemNameDialog()
{
    runDialog<SystemNameSettingDialog>(m_device, this, HelpMapper::HelpId::SystemNameDialog);
}

void MainWindow::autoAlignDialog()
{
    runDialog<CameraAutoAlignDialog>(m_device, this, HelpMapper::HelpId::AutoCameraAlignDialog);
}

void MainWindow::exposureDialog()
{
    // The exposure, image and detector dialogs work on the camera, not the whole device.
    runDialog<ExposureDialog>(m_device->camera(), this, HelpMapper::HelpId::ExposureDialog);
}

void MainWindow::imageSettingDialog()
{
    runDialog<ImageSettingDialog>(m_device->camera(), this, HelpMapper::HelpId::ImageSettingDialog);
}

void MainWindow::detectorSettingDialog()
{
    runDialog<DetectorSettingDialog>(m_device->camera(), this, HelpMapper::HelpId::DetectorSettingDialog);
}

void MainWindow::ovenCalDialog()
{
    runDialog<OvenCalDialog>(m_device, this, HelpMapper::HelpId::CalibrateTemperatureDialog);
}

// Both the image window and the detector areas must read from the record, or nothing is sent and
// false is returned. On success it returns true at once, before any timed step has run; the steps
// themselves report nothing back.
bool MainWindow::calibrateCameraFromParameters(Parameters& p)
{
    QRect window;
    QVector<QRect> rects;
    if (!p.imageWindow(&window) || !p.detectorRects(rects))
        return false;

    Camera* const camera = m_device->camera();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Polling is switched off so its traffic does not interleave with the settings, and the
    // earlier polling state, not simply on, is put back at the last step.
    const bool polling = m_device->isPolling();
    m_device->setPolling(false);
    camera->exposure()->setExposure(p.exposure);
    // The window goes first: the detector areas are placed in it.
    QTimer::singleShot(WindowStepMs, Qt::PreciseTimer, this,
                       [camera, window] { camera->imageSetting()->setImageWindow(window); });
    // The areas are captured by value, so the timed step does not depend on the caller's record.
    QTimer::singleShot(DetectorStepMs, Qt::PreciseTimer, this,
                       [camera, rects] { camera->detectorSetting()->setDetectorRects(rects, true); });
    // Both settings are reread so the camera's objects hold what the instrument actually took.
    QTimer::singleShot(CameraRereadMs, Qt::PreciseTimer, this, [camera] {
        camera->imageSetting()->requestValue();
        camera->detectorSetting()->requestValue();
    });
    QTimer::singleShot(CameraDoneMs, Qt::PreciseTimer, this, [this, polling] {
        QApplication::restoreOverrideCursor();
        m_device->setPolling(polling);
    });
    return true;
}

// Each sent point is the record's value minus what the instrument measured; for a record value of
// 150.2 and a measurement of 150.0, 0.2 is sent. measured must hold at least OvenCal::PointCount
// values.
bool MainWindow::calibrateOvenFromParameters(Parameters& p)
{
    OvenCal* const cal = m_device->ovenCal();
    QVector<float> nominal;
    QVector<float> measured;
    if (!cal->getCalPoints(nominal, measured))
        return false;
    QVector<float> points;
    for (int i = 0; i < OvenCal::PointCount; ++i)
        points.append(p.userOvenCal[i] - measured.at(i));
    // A correction the instrument cannot take (beyond its range) is refused
    // whole: nothing is sent, and no date goes without it.
    if (!cal->setCalPoints(points))
        return false;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The expiry is the date plus the instrument's interval, and it is sent only if the date was
    // accepted; the reread and the cursor restore are scheduled whatever this yields.
    const bool calibrated = cal->setCalDate(uint(p.ovenCalDate))
        && cal->setCalExpiredDate(uint(p.ovenCalDate) + cal->getCalInterval());
    QTimer::singleShot(OvenRereadMs, Qt::PreciseTimer, this, [cal] {
        cal->requestValue();
        QApplication::restoreOverrideCursor();
    });
    return calibrated;
}
