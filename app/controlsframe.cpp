/*
 * Keeps the operator's run panel in step with the instrument. When an edit ends, its whole group
 * is written back. A temperature editor first pushes the other bound away by CorrectionSpan, and
 * the notes box, which has no editingFinished, sends when it loses focus. The device's state
 * changes choose which groups and buttons are on and refresh the editors from the subscribed oven
 * and sample values. HEAT and START send every setting before asking for a state, and START asks
 * only after CheckStartDialog accepts.
 */
#include "controlsframe.h"
#include "ui_controlsframe.h"

#include "checkstartdialog.h"
#include "kalvetor.h"
#include "mainwindow.h"
#include "ovensetting.h"
#include "samplesetting.h"
#include "utilities.h"

#include <QEvent>

namespace {

// These bounds are used only to clamp a corrected start or stop.
const double MinStartTemperature = -20.0;
const double MaxStopTemperature = 400.0;
// The least distance that a correction puts between start and stop.
const double CorrectionSpan = 15.0;

// Heating and starting a run are operating the instrument; stopping it is not.
bool mayOperate()
{
    return MainWindow::userFlags() & MainWindow::OperateFlag;
}

} // namespace

ControlsFrame::ControlsFrame(Kalvetor* device, QWidget* parent)
    : QFrame(parent),
      ui(new Ui::ControlsFrame),
      device(device)
{
    ui->setupUi(this);
    setWindowTitle(QString());
    // Everything stays off until the device reports a state.
    setControlsEnabled(false, false, false, false, false);

    connect(ui->startTemperatureDSB, &QDoubleSpinBox::editingFinished, this,
            &ControlsFrame::onStartTemperatureFinished);
    connect(ui->stopTemperatureDSB, &QDoubleSpinBox::editingFinished, this,
            &ControlsFrame::onStopTemperatureFinished);
    connect(ui->heatingRateDSB, &QDoubleSpinBox::editingFinished, this, &ControlsFrame::sendOven);
    connect(ui->chemicalNameLineEdit, &QLineEdit::editingFinished, this, &ControlsFrame::sendSample);
    connect(ui->batchNumberLineEdit, &QLineEdit::editingFinished, this, &ControlsFrame::sendSample);
    ui->notesTextEdit->installEventFilter(this);
    connect(ui->heatButton, &QPushButton::clicked, this, &ControlsFrame::heat);
    connect(ui->startButton, &QPushButton::clicked, this, &ControlsFrame::start);
    connect(ui->haltButton, &QPushButton::clicked, this, &ControlsFrame::halt);
    connect(ui->ovenOffButton, &QPushButton::clicked, this, &ControlsFrame::ovenOff);
    connect(device, &Kalvetor::stateChanged, this, &ControlsFrame::onMpaStateChanged);
    connect(device, &Kalvetor::connectedDuringMelting, this, &ControlsFrame::onConnectedDuringMelting);

    // Subscribing and connecting before the request lets the answer to that very request fill the
    // editors.
    for (InstValue* value : { static_cast<InstValue*>(device->ovenSetting()),
                              static_cast<InstValue*>(device->sampleSetting()) }) {
        value->subscribe();
        connect(value, &InstValue::valueAvailable, this, &ControlsFrame::refreshFromInstrument);
        value->requestValue();
    }
}

ControlsFrame::~ControlsFrame()
{
    // The device may already be gone, so its values are released only while it lives.
    if (device) {
        device->ovenSetting()->unsubscribe();
        device->sampleSetting()->unsubscribe();
    }
    delete ui;
}

void ControlsFrame::setControlsEnabled(bool groups, bool heat, bool start, bool halt, bool ovenOff)
{
    ui->sampleInformationGB->setEnabled(groups);
    ui->ovenSettingGB->setEnabled(groups);
    ui->heatButton->setEnabled(heat);
    ui->startButton->setEnabled(start);
    ui->haltButton->setEnabled(halt);
    ui->ovenOffButton->setEnabled(ovenOff);
}

void ControlsFrame::onMpaStateChanged(MpaState state)
{
    // A start accepted but not yet begun by the instrument.
    const bool startPending = device->requestedState() == MpaState::Melting;
    // HEAT and START as the window's own actions: only for a user who may operate.
    const bool operate = mayOperate();
    switch (state) {
    case MpaState::ViewingSavedData:
    case MpaState::ViewingNewData:
    case MpaState::Disconnected:
    case MpaState::Connecting:
        refreshFromInstrument();
        setControlsEnabled(false, false, false, false, false);
        break;
    case MpaState::OvenOff:
        setControlsEnabled(true, operate, operate, false, false);
        refreshFromInstrument();
        break;
    case MpaState::HeatingUp:
        // While heating with a start pending, the settings lock and START goes off, but OVEN OFF
        // stays available.
        setControlsEnabled(!startPending, false, operate && !startPending, false, true);
        refreshFromInstrument();
        break;
    case MpaState::Ready:
        // Unlike heating, Ready leaves START on for an operator even with a start pending.
        setControlsEnabled(!startPending, false, operate, false, true);
        break;
    case MpaState::Melting:
        refreshFromInstrument();
        // During a run only HALT is on.
        setControlsEnabled(false, false, false, true, false);
        break;
    case MpaState::CoolingDown:
        // Cooling down reopens the settings but enables no button.
        setControlsEnabled(true, false, false, false, false);
        break;
    default:
        // Passing states keep what the state before them enabled.
        break;
    }
}

void ControlsFrame::onConnectedDuringMelting()
{
    // Joining a run that is already melting gets the same controls as Melting.
    setControlsEnabled(false, false, false, true, false);
}

void ControlsFrame::refreshFromInstrument()
{
    // Setting an editor's value emits no editingFinished: nothing goes back.
    QByteArray chemical;
    QByteArray batch;
    QString notes;
    // The editors change only when the instrument has given a value; otherwise they keep what they
    // show.
    if (device->sampleSetting()->getSample(chemical, batch, notes)) {
        ui->chemicalNameLineEdit->setText(QString::fromUtf8(chemical));
        ui->batchNumberLineEdit->setText(QString::fromUtf8(batch));
        ui->notesTextEdit->setPlainText(notes);
    }
    float start = 0.0f;
    float stop = 0.0f;
    float rate = 0.0f;
    if (device->ovenSetting()->getOvenSetting(start, stop, rate)) {
        ui->startTemperatureDSB->setValue(start);
        ui->stopTemperatureDSB->setValue(stop);
        ui->heatingRateDSB->setValue(rate);
    }
}

bool ControlsFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the notes box still handle its own focus loss.
    if (watched == ui->notesTextEdit && event->type() == QEvent::FocusOut) {
        sendSample();
        return false;
    }
    return QFrame::eventFilter(watched, event);
}

void ControlsFrame::sendSettings()
{
    sendSample();
    sendOven();
}

void ControlsFrame::sendSample()
{
    // The notes go as entered, while the name and batch pass through sanitizeToLatin1 first.
    device->sampleSetting()->setSample(sanitizeToLatin1(ui->chemicalNameLineEdit->text()),
                                       sanitizeToLatin1(ui->batchNumberLineEdit->text()),
                                       ui->notesTextEdit->toPlainText());
}

void ControlsFrame::sendOven()
{
    device->ovenSetting()->setOvenSetting(float(ui->startTemperatureDSB->value()),
                                          float(ui->stopTemperatureDSB->value()),
                                          float(ui->heatingRateDSB->value()));
}

void ControlsFrame::onStartTemperatureFinished()
{
    const double start = ui->startTemperatureDSB->value();
    // For example, start 390 against stop 380 moves stop to min(405, 400) = 400.
    if (start >= ui->stopTemperatureDSB->value())
        ui->stopTemperatureDSB->setValue(qMin(start + CorrectionSpan, MaxStopTemperature));
    // The oven setting is sent with or without a correction.
    sendOven();
}

void ControlsFrame::onStopTemperatureFinished()
{
    const double stop = ui->stopTemperatureDSB->value();
    if (stop <= ui->startTemperatureDSB->value())
        ui->startTemperatureDSB->setValue(qMax(stop - CorrectionSpan, MinStartTemperature));
    sendOven();
}

void ControlsFrame::heat()
{
    if (!mayOperate())
        return;
    sendSettings();
    // The group boxes are enabled here without waiting for the state change.
    ui->sampleInformationGB->setEnabled(true);
    ui->ovenSettingGB->setEnabled(true);
    device->requestState(MpaState::HeatingUp);
}

void ControlsFrame::start()
{
    if (!mayOperate())
        return;
    sendSettings();
    // Runs modally; a rejected or closed check requests nothing.
    CheckStartDialog check(device, this);
    if (check.exec() == QDialog::Accepted)
        device->requestState(MpaState::Melting);
}

void ControlsFrame::halt()
{
    // HALT and OVEN OFF skip the operator check.
    device->requestState(MpaState::CoolingDown);
}

void ControlsFrame::ovenOff()
{
    device->requestState(MpaState::OvenOff);
}
