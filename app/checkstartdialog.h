#ifndef CHECKSTARTDIALOG_H
#define CHECKSTARTDIALOG_H

#include <QDialog>

#include <memory>

class Kalvetor;
struct Parameters;

namespace Ui {
class CheckStartDialog;
}

// Stands between a run start and the device's run request: it has the
// instrument report all its current settings, then checks that a chemical
// name and a batch number are set and that the instrument's clock keeps step
// with the host's. Accepted when the run may start; it closes itself once the
// check has run, and closing it rejects.
class CheckStartDialog : public QDialog
{
    Q_OBJECT

public:
    CheckStartDialog(Kalvetor* device, QWidget* parent = nullptr);
    ~CheckStartDialog() override;

public slots:
    // The system name, queried last, has arrived: every answer before it is in.
    void onValueAvailable();

private:
    // The check itself, once the link's delivery of that answer is over: it
    // may ask the user, and the link goes on polling meanwhile.
    void runCheck();

    Ui::CheckStartDialog* ui;
    Kalvetor* const device;
    // The device's values with the host's time at opening, and with the
    // instrument's own clock when the check runs.
    std::unique_ptr<Parameters> hostSnapshot;
    std::unique_ptr<Parameters> instrument;
};

#endif // CHECKSTARTDIALOG_H
