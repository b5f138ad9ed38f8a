#ifndef SAMPLESETTINGDIALOG_H
#define SAMPLESETTINGDIALOG_H

#include "instrumentdialog.h"

class Kalvetor;

namespace Ui {
class SampleSettingDialog;
}

// The sample: chemical name and batch, kept on the instrument (in the
// characters it takes), and notes, kept by the program for the run record.
class SampleSettingDialog : public InstrumentDialog
{
    Q_OBJECT

public:
    SampleSettingDialog(Kalvetor* device, QWidget* parent = nullptr);
    ~SampleSettingDialog() override;

public slots:
    void updateUi() override;
    void accept() override;

private:
    Ui::SampleSettingDialog* ui;
    Kalvetor* const device;
};

#endif // SAMPLESETTINGDIALOG_H
