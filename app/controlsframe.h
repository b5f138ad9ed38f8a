#ifndef CONTROLSFRAME_H
#define CONTROLSFRAME_H

#include "mpastate.h"

#include <QFrame>
#include <QPointer>

class Kalvetor;

namespace Ui {
class ControlsFrame;
}

// The operator's panel for one run: the sample information and the oven
// programme, both kept in the instrument and written to it as soon as an edit
// ends, and the run buttons, which ask the device for a run state. It enables
// only what the device's state allows.
class ControlsFrame : public QFrame
{
    Q_OBJECT

public:
    ControlsFrame(Kalvetor* device, QWidget* parent = nullptr);
    ~ControlsFrame() override;

    // Both settings groups together, then the buttons.
    void setControlsEnabled(bool groups, bool heat, bool start, bool halt, bool ovenOff);
    void sendSettings();

public slots:
    void onMpaStateChanged(MpaState state);
    // Shows the instrument's sample and oven values; sends nothing back.
    void refreshFromInstrument();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sendSample();
    void sendOven();
    void onStartTemperatureFinished();
    void onStopTemperatureFinished();
    void onConnectedDuringMelting();
    void heat();
    void start();
    void halt();
    void ovenOff();

    Ui::ControlsFrame* ui;
    // The window's device may go before the panel.
    const QPointer<Kalvetor> device;
};

#endif // CONTROLSFRAME_H
