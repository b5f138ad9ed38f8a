#include "datamanager.h"

#include "camera.h"
#include "imagestruct.h"
#include "kalvetor.h"
#include "messageproxy.h"
#include "ovensetting.h"
#include "reportdata.h"
#include "results.h"
#include "samplesetting.h"
#include "thresholdsetting.h"
#include "utilities.h"

#include <QDebug>
#include <QPainter>
#include <QTimer>

#include <climits>

namespace {

// The value store entries that the end of a run asks for.
const char* const ResultMnemonics[] = { "$RID", "AOPT", "ACPT", "ASPT" };

} // namespace

DataManager::DataManager(Kalvetor* device, QObject* parent)
    : QObject(parent),
      device(device),
      detectorRects(3),
      resultsTimer(new QTimer(this))
{
    clearSeries();
    resultsTimer->setSingleShot(true);
    resultsTimer->setInterval(DefaultResultsTimeoutMs);
    connect(resultsTimer, &QTimer::timeout, this, &DataManager::onResultsTimeout);

    if (!device)
        return;
    connect(device, &Kalvetor::stateChanged, this, &DataManager::onStateChanged);
    connect(device->link(), &MessageProxy::fullStatusAvailable,
            this, &DataManager::onFullStatusAvailable);
    connect(device->camera(), &Camera::newImageAvailable, this, &DataManager::onNewDataAvailable);
    connect(device->results(), &InstValue::valueAvailable, this, &DataManager::onResultsAvailable);
}

void DataManager::setResultsTimeout(int msecs)
{
    resultsTimer->setInterval(msecs);
}

int DataManager::resultsTimeout() const
{
    return resultsTimer->interval();
}

CurveSeries DataManager::curveSeries() const
{
    CurveSeries series;
    series.elapsed = elapsedSeries;
    series.temperature = temperatureSeries;
    for (int area = 0; area < 3; ++area)
        series.detectors[area] = detectorSeries.value(area);
    return series;
}

void DataManager::clearSeries()
{
    timeOfDaySeries.clear();
    elapsedSeries.clear();
    temperatureSeries.clear();
    // The three series stay the same objects: charts read them in place.
    detectorSeries.resize(3);
    for (QVector<double>& series : detectorSeries)
        series.clear();
    lastPixels.clear();
}

void DataManager::onStateChanged(MpaState state)
{
    previousState = currentState;
    currentState = state;

    if (state == MpaState::Melting && previousState != MpaState::Connecting) {
        startAcquisition();
        return;
    }
    if (state == MpaState::Disconnected) {
        acquisitionState = Idle;
        if (previousState == MpaState::Melting)
            emit dataAcquisitionAborted();
        else
            emit idleStarted();
        return;
    }
    if (previousState == MpaState::Melting && acquisitionState == Acquiring) {
        acquisitionState = DataComplete;
        requestResults();
        emit dataAcquisitionFinished();
        return;
    }
    if (state == MpaState::ViewingSavedData || state == MpaState::ViewingNewData) {
        acquisitionState = DataComplete;
        return;
    }
    acquisitionState = Idle;
    if (state == MpaState::Connecting)
        emit idleStarted();
}

void DataManager::startAcquisition()
{
    if (device)
        device->fillParameters(parameters, true);
    // The instrument's results of this run come at its end; until then none,
    // so an aborted run never carries the previous run's results.
    for (int i = 0; i < Parameters::ResultCount; ++i) {
        parameters.results[i] = ReportData::NoResult;
        parameters.resultFrames[i] = 0;
    }
    clearSeries();
    acquisitionState = Acquiring;
    emit dataAcquisitionStarted();
}

void DataManager::requestResults()
{
    // A run that ends while the previous run's results are still awaited
    // keeps the one subscription that finishing them releases.
    const bool subscribed = awaitingResults;
    awaitingResults = true;
    resultsTimer->start();
    if (!device)
        return;
    // The store still holds the previous run's answers: forget them, so that
    // whatever does not arrive counts as no result.
    for (const char* mnemonic : ResultMnemonics)
        device->link()->clearStoredValue(QLatin1String(mnemonic));
    if (!subscribed)
        device->results()->subscribe();
    device->results()->requestValue();
}

void DataManager::onFullStatusAvailable()
{
    if (awaitingResults) {
        // A reconnect while the finished run waits for its results: the
        // series and the record stay the run's, and the results, asked for
        // on the link that went, are asked for again.
        if (device)
            device->results()->requestValue();
    } else {
        clearSeries();
        if (device)
            device->fillParameters(parameters, true);
    }
    emit fullStatusAvailable();
}

void DataManager::onNewDataAvailable(ImageStruct* imagebuffer)
{
    if (acquisitionState != Acquiring || !imagebuffer)
        return;
    const double t = quint32(imagebuffer->timeOfDay) / 1000.0;
    timeOfDaySeries.append(t);
    double elapsed = t - timeOfDaySeries.first();
    if (elapsed < 0.0)   // the run crossed midnight
        elapsed += 86400.0;
    elapsedSeries.append(elapsed);
    temperatureSeries.append(imagebuffer->temperature);
    const QVector<double> means = device ? device->camera()->detectorMeans() : QVector<double>(3, 0.0);
    for (int area = 0; area < 3; ++area)
        detectorSeries[area].append(means.value(area));
    lastWidth = imagebuffer->width;
    lastHeight = imagebuffer->height;
    lastPixels = imagebuffer->pixels;
    emit newDataAvailable();
}

void DataManager::onResultsAvailable()
{
    // Only the answer to this object's own request closes a run.
    if (!awaitingResults)
        return;
    finishResults();
}

void DataManager::onResultsTimeout()
{
    if (!awaitingResults)
        return;
    qWarning().noquote() << "The run's results did not all arrive within"
                         << resultsTimer->interval() << "ms; the missing ones count as no result.";
    finishResults();
}

void DataManager::finishResults()
{
    awaitingResults = false;
    resultsTimer->stop();
    if (device) {
        device->fillResults(parameters);
        device->results()->unsubscribe();
    }
    mapResultsToFrames();
    emit resultsAvailable();
}

void DataManager::mapResultsToFrames()
{
    for (int i = 0; i < Parameters::ResultCount; ++i) {
        const float result = parameters.results[i];
        if (result <= 0.0f) {
            parameters.resultFrames[i] = 0;
            continue;
        }
        if (temperatureSeries.isEmpty())
            continue;
        int frame = temperatureSeries.size() - 1;
        for (int j = 0; j < temperatureSeries.size(); ++j) {
            if (temperatureSeries.at(j) >= double(result)) {
                frame = j;
                break;
            }
        }
        parameters.resultFrames[i] = frame;
    }
}

bool DataManager::isEndTemperatureReached() const
{
    const float margin = float(double(parameters.rampRate) * 0.065 + 0.2);
    const float last = temperatureSeries.isEmpty() ? float(INT_MIN)
                                                   : float(temperatureSeries.last());
    return last >= parameters.finalTemperature - margin;
}

void DataManager::updateDetectorRects()
{
    const Parameters& p = parameters;
    const qint16 lefts[3] = { p.detectorLeft0, p.detectorLeft1, p.detectorLeft2 };
    const qint16 rights[3] = { p.detectorRight0, p.detectorRight1, p.detectorRight2 };
    // Drawn with the painter's pen, a rectangle of this width outlines the
    // columns left..right inclusive.
    for (int i = 0; i < 3; ++i)
        detectorRects[i] = QRect(lefts[i], p.detectorTop, rights[i] - lefts[i],
                                 p.detectorBottom - p.detectorTop);
}

void DataManager::drawDetectorRects(QPainter* painter) const
{
    for (const QRect& rect : detectorRects)
        painter->drawRects(&rect, 1);
}

void DataManager::pushSettingsToInstrument()
{
    if (!device)
        return;
    const Parameters& p = parameters;
    device->sampleSetting()->setSample(sanitizeToLatin1(QString::fromUtf8(p.chemical)),
                                       sanitizeToLatin1(QString::fromUtf8(p.batch)), p.notes);
    device->ovenSetting()->setOvenSetting(p.initialTemperature, p.finalTemperature, p.rampRate);
    device->thresholdSetting()->setThresholds(p.onsetThreshold, p.singleThreshold,
                                              p.clearThreshold);
}
