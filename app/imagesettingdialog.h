#ifndef IMAGESETTINGDIALOG_H
#define IMAGESETTINGDIALOG_H

#include "instrumentdialog.h"

#include <QRect>

QT_BEGIN_NAMESPACE
class QAbstractButton;
QT_END_NAMESPACE

class Camera;

namespace Ui {
class ImageSettingDialog;
}

// The camera image window (offset and size of the read-out area), tried with
// Preview, written on OK and put back on Cancel.
class ImageSettingDialog : public InstrumentDialog
{
    Q_OBJECT

public:
    ImageSettingDialog(Camera* camera, QWidget* parent = nullptr);
    ~ImageSettingDialog() override;

public slots:
    void apply(QAbstractButton* button);
    void updateUi() override;
    void accept() override;

private:
    QRect formWindow() const;
    void restoreStart() override;

    Ui::ImageSettingDialog* ui;
    Camera* const camera;
    QRect currentWindow;
    QRect startWindow;
    bool startCaptured = false;
};

#endif // IMAGESETTINGDIALOG_H
