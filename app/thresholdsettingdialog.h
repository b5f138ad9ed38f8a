#ifndef THRESHOLDSETTINGDIALOG_H
#define THRESHOLDSETTINGDIALOG_H

#include "instrumentdialog.h"

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QPushButton;
QT_END_NAMESPACE

class Kalvetor;

namespace Ui {
class ThresholdSettingDialog;
}

// The melt detection thresholds in percent: onset, single and clear point.
// "Default" writes the factory thresholds at once and leaves the form alone.
class ThresholdSettingDialog : public InstrumentDialog
{
    Q_OBJECT

public:
    static constexpr int DefaultOnset = 70;
    static constexpr int DefaultSingle = 50;
    static constexpr int DefaultClear = 10;

    ThresholdSettingDialog(Kalvetor* device, QWidget* parent = nullptr);
    ~ThresholdSettingDialog() override;

public slots:
    void updateUi() override;
    void accept() override;
    void onButtonClicked(QAbstractButton* button);

private:
    Ui::ThresholdSettingDialog* ui;
    Kalvetor* const device;
    QPushButton* defaultButton;
};

#endif // THRESHOLDSETTINGDIALOG_H
