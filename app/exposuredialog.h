#ifndef EXPOSUREDIALOG_H
#define EXPOSUREDIALOG_H

#include "instrumentdialog.h"

QT_BEGIN_NAMESPACE
class QAbstractButton;
QT_END_NAMESPACE

class Camera;

namespace Ui {
class ExposureDialog;
}

// The camera exposure, tried on the running camera with Preview, written on
// OK and put back on Cancel. The dial turns the spin box one step per notch.
class ExposureDialog : public InstrumentDialog
{
    Q_OBJECT

public:
    // How far the dial must turn for one step.
    static constexpr int DialStep = 15;

    ExposureDialog(Camera* camera, QWidget* parent = nullptr);
    ~ExposureDialog() override;

public slots:
    void preview(QAbstractButton* button);
    void updateUi() override;
    void accept() override;

private slots:
    void onDialValueChanged(int value);

private:
    void restoreStart() override;

    Ui::ExposureDialog* ui;
    Camera* const camera;
    int startExposure = 0;
    bool capturePending = true;
    int dialPosition = 0;
};

#endif // EXPOSUREDIALOG_H
