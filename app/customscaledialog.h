#ifndef CUSTOMSCALEDIALOG_H
#define CUSTOMSCALEDIALOG_H

#include <QDialog>

namespace Ui {
class CustomScaleDialog;
}

// Explicit bounds for a chart's x (bottom) and y (left) axis. In mass mode
// the x bounds are integers; in time mode the x edits start empty and the
// x results are 0. The results are read after the dialog was accepted.
class CustomScaleDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode { MassMode = 0, TimeMode = 1 };

    CustomScaleDialog(int mode, double xLower, double xUpper, double yLower, double yUpper,
                      QWidget* parent = nullptr);
    ~CustomScaleDialog() override;

    double xLower = 0.0;
    double xUpper = 0.0;
    double yLower = 0.0;
    double yUpper = 0.0;

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void on_okButton_clicked();
    void on_cancelButton_clicked();

private:
    void setTitles();

    int mode;
    Ui::CustomScaleDialog* ui;
};

#endif // CUSTOMSCALEDIALOG_H
