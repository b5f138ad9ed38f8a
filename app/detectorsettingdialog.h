#ifndef DETECTORSETTINGDIALOG_H
#define DETECTORSETTINGDIALOG_H

#include "instrumentdialog.h"

#include <QPointer>
#include <QRect>
#include <QVector>

QT_BEGIN_NAMESPACE
class QAbstractButton;
QT_END_NAMESPACE

class Camera;
class MainWindow;

namespace Ui {
class DetectorSettingDialog;
}

// The three detector areas (left, center, right capillary), relative to the
// camera window: tried with Preview, written to the instrument's flash on OK,
// put back on Cancel. The areas are drawn on the live video while it is open.
class DetectorSettingDialog : public InstrumentDialog
{
    Q_OBJECT

public:
    DetectorSettingDialog(Camera* camera, QWidget* parent = nullptr);
    ~DetectorSettingDialog() override;

public slots:
    void apply(QAbstractButton* button);
    void updateUi() override;
    void accept() override;

private:
    // The form's areas; empty, after an "Error" box, when they are no valid layout.
    QVector<QRect> rectsFromUi();
    void showRects(const QVector<QRect>& rects);
    void restoreStart() override;

    Ui::DetectorSettingDialog* ui;
    Camera* const camera;
    QVector<QRect> currentRects;
    QVector<QRect> startRects;
    bool startCaptured = false;
    // The window whose detector lines the dialog turned on, to turn them off again.
    QPointer<MainWindow> linesShownFor;
};

#endif // DETECTORSETTINGDIALOG_H
