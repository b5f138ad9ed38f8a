/*
 * Drives the frame slider, the step buttons and a play timer over the data manager's temperature
 * series. The slider's value is the current frame: every change of it, whether from the user, the
 * buttons, setIndex or the timer, reaches onSliderChanged, which updates the label and emits
 * indexChanged. Starting an acquisition locks the slider, new data moves its maximum and the label
 * to the latest frame, and a finished or loaded measurement unlocks it at frame 0. Playback turns
 * the speed slider into a timer interval and a frame step, and instrument state changes stop it.
 */
#include "moviecontrol.h"
#include "ui_moviecontrol.h"

#include "datamanager.h"
#include "kalvetor.h"

#include <QTimer>

namespace {

const char PlayIcon[] = ":images/play-button.png";
const char StopIcon[] = ":images/stop-Button.png";

} // namespace

MovieControl::MovieControl(DataManager* data, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::MovieControl)
    , data(data)
    , timer(new QTimer(this))
{
    ui->setupUi(this);
    // The slider stays locked until onFinished sets its range and enables it.
    ui->framSelectSlider->setEnabled(false);

    connect(data, &DataManager::dataAcquisitionStarted, this, &MovieControl::onStarted);
    connect(data, &DataManager::dataAcquisitionFinished, this, &MovieControl::onFinished);
    connect(data, &DataManager::newDataAvailable, this, &MovieControl::onDataAvailable);
    connect(data, &DataManager::fileDataAvailable, this, &MovieControl::onFileDataAvailable);
    // Without a device no state changes arrive, so the frame is never disabled or stopped by
    // state.
    if (data->device)
        connect(data->device, &Kalvetor::stateChanged, this, &MovieControl::onStateChanged);
    connect(ui->framSelectSlider, &QSlider::valueChanged, this, &MovieControl::onSliderChanged);
    connect(ui->playButton, &QPushButton::toggled, this, &MovieControl::onPlayButtonToggled);
    connect(ui->speedSlider, &QSlider::valueChanged, this, &MovieControl::onSpeedChanged);
    connect(timer, &QTimer::timeout, this, &MovieControl::onTimeout);
    // The slider keeps its value in range, so the steps stop at the ends.
    connect(ui->backButton, &QPushButton::clicked, this,
            [this] { ui->framSelectSlider->setValue(ui->framSelectSlider->value() - 1); });
    connect(ui->forwardButton, &QPushButton::clicked, this,
            [this] { ui->framSelectSlider->setValue(ui->framSelectSlider->value() + 1); });
}

MovieControl::~MovieControl()
{
    delete ui;
}

void MovieControl::setIndex(int index)
{
    ui->framSelectSlider->setValue(index);
}

int MovieControl::frameCount() const
{
    return data->temperatureSeries.size();
}

void MovieControl::onStarted()
{
    ui->framSelectSlider->setEnabled(false);
}

void MovieControl::onDataAvailable()
{
    // The label names the newest frame while the slider's value stays where it is; with 10 frames
    // the maximum is 9 and the label reads "( 10 / 10 )".
    ui->framSelectSlider->setMaximum(frameCount() - 1);
    updateFrameLabel(frameCount() - 1);
}

void MovieControl::onFinished()
{
    ui->framSelectSlider->setRange(0, frameCount() - 1);
    ui->framSelectSlider->setEnabled(true);
    ui->framSelectSlider->setValue(0);
    // setValue(0) emits valueChanged only when the value was not already 0, so the label is set
    // here as well.
    updateFrameLabel(0);
}

void MovieControl::onFileDataAvailable()
{
    // The timer is stopped before the range changes, so it cannot step through the new series from
    // an old position.
    stopPlayback();
    onFinished();
}

void MovieControl::onStateChanged(MpaState state)
{
    switch (state) {
    case MpaState::ViewingSavedData:
    case MpaState::ViewingNewData:
        stopPlayback();
        setEnabled(true);
        break;
    case MpaState::Disconnected:
    case MpaState::Connecting:
        stopPlayback();
        setEnabled(false);
        break;
    // Other states leave playback and the enabled state as they are.
    default:
        break;
    }
}

void MovieControl::onSliderChanged()
{
    const int value = ui->framSelectSlider->value();
    updateFrameLabel(value);
    emit indexChanged(value);
}

void MovieControl::onPlayButtonToggled(bool checked)
{
    if (checked) {
        startPlayback();
    } else {
        timer->stop();
        ui->playButton->setIcon(QIcon(QLatin1String(PlayIcon)));
    }
}

void MovieControl::onSpeedChanged(int)
{
    // Changing the speed restarts the timer with the new interval, but only while playing.
    if (ui->playButton->isChecked())
        startPlayback();
}

void MovieControl::onTimeout()
{
    // Every frame plays, the last one too; one frame or none stays at 0.
    const int maximum = ui->framSelectSlider->maximum();
    // With maximum 9, position 8 and step 3, (8 + 3) % 10 gives 1, so playback wraps to the start.
    position = maximum < 1 ? 0 : (position + step) % (maximum + 1);
    ui->framSelectSlider->setValue(position);
}

void MovieControl::startPlayback()
{
    // Playback resumes from the frame shown, including one chosen by hand.
    position = ui->framSelectSlider->value();
    const int speed = ui->speedSlider->value();
    // With speed 0 to 4 the interval is 1000 / (speed + 1), from 1000 ms down to 200 ms, with step
    // 1. Speed 6 keeps 200 ms and advances 2 frames per tick.
    if (speed > SpeedFactor) {
        interval = BasePeriodMs / (SpeedFactor + 1);
        step = speed - SpeedFactor;
    } else {
        interval = BasePeriodMs / (speed + 1);
        step = 1;
    }
    timer->start(interval);
    ui->playButton->setIcon(QIcon(QLatin1String(StopIcon)));
}

void MovieControl::stopPlayback()
{
    timer->stop();
    ui->playButton->setChecked(false);
    ui->playButton->setIcon(QIcon(QLatin1String(PlayIcon)));
}

void MovieControl::updateFrameLabel(int index)
{
    // An index past the series' end leaves the label as it was.
    if (index >= frameCount())
        return;
    // For index 0 and maximum 9 the label reads "Frame Selector ( 1 / 10 )".
    ui->sliderLabel->setText(tr("Frame Selector") + QStringLiteral(" ( %1 / %2 )")
                                 .arg(index + 1)
                                 .arg(ui->framSelectSlider->maximum() + 1));
}
