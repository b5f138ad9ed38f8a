#ifndef OVENSETTINGDIALOG_H
#define OVENSETTINGDIALOG_H

#include "instrumentdialog.h"

class Kalvetor;

namespace Ui {
class OvenSettingDialog;
}

// The oven programme: start and stop temperature and heating rate.
class OvenSettingDialog : public InstrumentDialog
{
    Q_OBJECT

public:
    OvenSettingDialog(Kalvetor* device, QWidget* parent = nullptr);
    ~OvenSettingDialog() override;

public slots:
    void updateUi() override;
    void accept() override;

private:
    Ui::OvenSettingDialog* ui;
    Kalvetor* const device;
};

#endif // OVENSETTINGDIALOG_H
