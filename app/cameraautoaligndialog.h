#ifndef CAMERAAUTOALIGNDIALOG_H
#define CAMERAAUTOALIGNDIALOG_H

#include "instrumentdialog.h"

QT_BEGIN_NAMESPACE
class QAbstractButton;
QT_END_NAMESPACE

class Kalvetor;

namespace Ui {
class CameraAutoAlignDialog;
}

// Lets the instrument align its camera window and detector areas on three
// capillaries of white powder (OK, after the clock check), or go back to the
// factory alignment (Restore Defaults); then re-reads both and records the
// camera calibration.
class CameraAutoAlignDialog : public InstrumentDialog
{
    Q_OBJECT

public:
    CameraAutoAlignDialog(Kalvetor* device, QWidget* parent = nullptr);
    ~CameraAutoAlignDialog() override;

public slots:
    void accept() override;
    void onButtonClicked(QAbstractButton* button);

private:
    void startDetectorCalibration();
    void resetToDefaultAlignment();
    // Sends the service command between diagnosis mode on and off, then
    // waits the instrument's time for it, re-reads the camera and closes.
    void runAlignment(const QByteArray& command, int refreshMs, int closeMs);

    Ui::CameraAutoAlignDialog* ui;
    Kalvetor* const device;
};

#endif // CAMERAAUTOALIGNDIALOG_H
