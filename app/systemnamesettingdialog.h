#ifndef SYSTEMNAMESETTINGDIALOG_H
#define SYSTEMNAMESETTINGDIALOG_H

#include "instrumentdialog.h"

#include <QByteArray>

class Kalvetor;

namespace Ui {
class SystemNameSettingDialog;
}

// The instrument's system name. A changed name is part of the instrument's
// calibration record: after the instrument has taken it the change is
// recorded.
class SystemNameSettingDialog : public InstrumentDialog
{
    Q_OBJECT

public:
    SystemNameSettingDialog(Kalvetor* device, QWidget* parent = nullptr);
    ~SystemNameSettingDialog() override;

public slots:
    void updateUi() override;
    void accept() override;

private:
    Ui::SystemNameSettingDialog* ui;
    Kalvetor* const device;
    QByteArray shownName;
};

#endif // SYSTEMNAMESETTINGDIALOG_H
