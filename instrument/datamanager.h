#ifndef DATAMANAGER_H
#define DATAMANAGER_H

#include "mpastate.h"
#include "parameters.h"
#include "reportdata.h"

#include <QByteArray>
#include <QObject>
#include <QRect>
#include <QVector>

QT_BEGIN_NAMESPACE
class QPainter;
class QTimer;
QT_END_NAMESPACE

class Kalvetor;
struct ImageStruct;

// The measurement being acquired or viewed: its run record, one sample per
// camera frame (time, temperature, three detector intensities), the last
// frame's pixels and the detector rectangles. Follows the device's run state
// to start, finish or abort an acquisition and fetches the results at its end.
class DataManager : public QObject
{
    Q_OBJECT

public:
    enum AcquisitionState { Idle = 0, DataComplete = 1, Acquiring = 2 };
    // Results that have not all arrived by then count as no result.
    static constexpr int DefaultResultsTimeoutMs = 30000;

    explicit DataManager(Kalvetor* device, QObject* parent = nullptr);

    void clearSeries();
    void mapResultsToFrames();
    bool isEndTemperatureReached() const;
    void updateDetectorRects();
    void drawDetectorRects(QPainter* painter) const;
    void pushSettingsToInstrument();
    void setResultsTimeout(int msecs);
    int resultsTimeout() const;
    // From the end of a run until its results are in (or the time-out).
    bool isAwaitingResults() const { return awaitingResults; }
    // The series as the text report takes them.
    CurveSeries curveSeries() const;

    Parameters parameters;
    QVector<double> timeOfDaySeries;    // seconds
    QVector<double> elapsedSeries;      // seconds since the first sample
    QVector<double> temperatureSeries;  // degrees C
    QVector<QVector<double>> detectorSeries; // three series of mean intensities 0..1
    QByteArray lastPixels;
    int lastWidth = 0;
    int lastHeight = 0;
    Kalvetor* const device;
    int acquisitionState = Idle;
    QVector<QRect> detectorRects;

public slots:
    void onStateChanged(MpaState state);
    void onFullStatusAvailable();
    void onNewDataAvailable(ImageStruct* imagebuffer);
    void onResultsAvailable();

signals:
    void fullStatusAvailable();
    void detectorCalibrated();
    void ovenCalibrated();
    void dataAcquisitionStarted();
    void newDataAvailable();
    void dataAcquisitionAborted();
    void dataAcquisitionFinished();
    void resultsAvailable();
    void fileDataAvailable();
    void idleStarted();

private:
    void startAcquisition();
    void requestResults();
    void onResultsTimeout();
    void finishResults();

    MpaState previousState = MpaState::None;
    MpaState currentState = MpaState::None;
    QTimer* resultsTimer;
    bool awaitingResults = false;
};

#endif // DATAMANAGER_H
