#ifndef OVENCALDIALOG_H
#define OVENCALDIALOG_H

#include "instrumentdialog.h"

#include <QVector>

class Kalvetor;

namespace Ui {
class OvenCalDialog;
}

// The instrument's three-point oven temperature calibration: the nominal
// melting point and the offset in force of each point, a new correction for
// each, and the calibration interval. OK checks the instrument clock first,
// then writes what changed with a new expiry date and records the
// calibration once the instrument has been re-read.
class OvenCalDialog : public InstrumentDialog
{
    Q_OBJECT

public:
    OvenCalDialog(Kalvetor* device, QWidget* parent = nullptr);
    ~OvenCalDialog() override;

public slots:
    void updateUi() override;
    void accept() override;

private:
    QVector<float> readCorrections() const;
    void showCalibration();
    void applyCalibration();

    Ui::OvenCalDialog* ui;
    Kalvetor* const device;
    QVector<float> nominalPoints;
    QVector<float> offsets;
    uint expiry = 0;
    uint interval = 0;
    uint startInterval = 0;
    int requestCount = 1;
};

#endif // OVENCALDIALOG_H
