#ifndef MOVIECONTROL_H
#define MOVIECONTROL_H

#include "mpastate.h"

#include <QFrame>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

class DataManager;

namespace Ui {
class MovieControl;
}

// Steps through and replays the camera frames of the measurement on screen,
// just recorded or opened from a file. It loads no frames itself: it
// announces the chosen frame with indexChanged.
class MovieControl : public QFrame
{
    Q_OBJECT

public:
    static constexpr int BasePeriodMs = 1000;
    static constexpr int SpeedFactor = 4;

    explicit MovieControl(DataManager* data, QWidget* parent = nullptr);
    ~MovieControl() override;

public slots:
    void setIndex(int index);

signals:
    void indexChanged(int index);

private slots:
    void onStarted();
    void onDataAvailable();
    void onFinished();
    void onFileDataAvailable();
    void onStateChanged(MpaState state);
    void onSliderChanged();
    void onPlayButtonToggled(bool checked);
    void onSpeedChanged(int value);
    void onTimeout();

private:
    int frameCount() const;
    void startPlayback();
    void stopPlayback();
    void updateFrameLabel(int index);

    Ui::MovieControl* ui;
    DataManager* const data;
    QTimer* timer;
    int position = 0;
    int interval = BasePeriodMs;
    int step = 1;
};

#endif // MOVIECONTROL_H
