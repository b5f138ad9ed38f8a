// The measurement series: the state rules that start, finish and abort an
// acquisition, the samples of a run, the results read fresh at its end (or
// given up after a bounded time), the result frames, the end of the run, the
// detector rectangles and the settings pushed back to the instrument.
#include "camera.h"
#include "datamanager.h"
#include "eventwait.h"
#include "imagestruct.h"
#include "kalvetor.h"
#include "messageproxy.h"
#include "readylink.h"
#include "results.h"
#include "simulator.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// The data manager's signals by name, in the order they came.
struct SignalLog
{
    // Filled by the lambdas that add connects, one entry per emission; the tests compare the whole
    // list, so both order and repeats count.
    QStringList names;

    // Covers each parameterless DataManager signal the tests check.
    explicit SignalLog(DataManager& data)
    {
        add(data, &DataManager::fullStatusAvailable, "fullStatusAvailable");
        add(data, &DataManager::dataAcquisitionStarted, "dataAcquisitionStarted");
        add(data, &DataManager::newDataAvailable, "newDataAvailable");
        add(data, &DataManager::dataAcquisitionAborted, "dataAcquisitionAborted");
        add(data, &DataManager::dataAcquisitionFinished, "dataAcquisitionFinished");
        add(data, &DataManager::resultsAvailable, "resultsAvailable");
        add(data, &DataManager::idleStarted, "idleStarted");
    }

    // name is kept as a raw pointer inside the lambda, so it must live as long as the connection;
    // every call passes a string literal.
    void add(DataManager& data, void (DataManager::*signal)(), const char* name)
    {
        QObject::connect(&data, signal, [this, name] { names.append(QLatin1String(name)); });
    }
};

// Builds a 4x2 frame whose eight pixel bytes all equal the low seven bits of msOfDay, so frames at
// different times carry different pixels; for example 3000 ms gives 3000 & 0x7F = 56 in every
// byte.
ImageStruct frameAt(quint32 msOfDay, double temperature)
{
    ImageStruct frame;
    frame.timeOfDay = qint32(msOfDay);
    frame.temperature = temperature;
    frame.width = 4;
    frame.height = 2;
    frame.pixels = QByteArray(8, char(msOfDay & 0x7F));
    return frame;
}

} // namespace

// Each slot builds its own DataManager, so no state passes from one slot to the next.
class TestDataManager : public QObject
{
    Q_OBJECT

private slots:
    void stateRules_data();
    void stateRules();
    void resultsGivenUpAfterBoundedTime();
    void runEndingWhileResultsAwaited();
    void samplesAcrossMidnight();
    void resultFrames_data();
    void resultFrames();
    void endTemperature_data();
    void endTemperature();
    void detectorRects();
    void resultsReadFresh();
    void pushSettingsSendsCleanedNames();
};

// Each row is a sequence of raw MpaState values fed in order, the DataManager signals expected
// from them, and the acquisitionState value afterwards as an int.
void TestDataManager::stateRules_data()
{
    QTest::addColumn<QVector<int>>("states");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("acquisitionState");

    const QString idle = QStringLiteral("idleStarted");
    const QString started = QStringLiteral("dataAcquisitionStarted");
    const QString finished = QStringLiteral("dataAcquisitionFinished");
    const QString aborted = QStringLiteral("dataAcquisitionAborted");

    // A 9 that follows 4 then 7 starts a run; a 9 straight after 4 logs only idleStarted and
    // leaves acquisitionState at 0.
    QTest::newRow("start at Ready") << QVector<int>{ 4, 7, 9 } << QStringList{ idle, started } << 2;
    QTest::newRow("joined a melt while connecting") << QVector<int>{ 4, 9 } << QStringList{ idle } << 0;
    // Both 10 and 14 after a started run log dataAcquisitionFinished and leave 1; a later 2 keeps
    // it at 1, a later 7 returns it to 0 and logs no further signal.
    QTest::newRow("end of the run") << QVector<int>{ 4, 7, 9, 10 }
                                    << QStringList{ idle, started, finished } << 1;
    QTest::newRow("comm error ends the run") << QVector<int>{ 4, 7, 9, 14 }
                                             << QStringList{ idle, started, finished } << 1;
    QTest::newRow("then viewing the new data") << QVector<int>{ 4, 7, 9, 10, 2 }
                                               << QStringList{ idle, started, finished } << 1;
    QTest::newRow("then idle again") << QVector<int>{ 4, 7, 9, 10, 7 }
                                     << QStringList{ idle, started, finished } << 0;
    // A 3 during a run aborts instead of finishing, while a 3 outside a run only logs a second
    // idleStarted.
    QTest::newRow("disconnected while melting") << QVector<int>{ 4, 7, 9, 3 }
                                                << QStringList{ idle, started, aborted } << 0;
    QTest::newRow("disconnected otherwise") << QVector<int>{ 4, 7, 3 } << QStringList{ idle, idle } << 0;
    // Starting from 1 logs nothing yet reports 1; a 9 after 1 starts a run, unlike the 9 straight
    // after 4.
    QTest::newRow("viewing a saved file") << QVector<int>{ 1 } << QStringList() << 1;
    QTest::newRow("melting after viewing") << QVector<int>{ 1, 9 } << QStringList{ started } << 2;
}

// Driven through the device's own signal; each run starts without results.
void TestDataManager::stateRules()
{
    QFETCH(QVector<int>, states);
    QFETCH(QStringList, expected);
    QFETCH(int, acquisitionState);

    // The device has no link here; only its stateChanged signal drives the data manager.
    Kalvetor device;
    DataManager data(&device);
    const SignalLog log(data);
    // Seeds every result, every frame index and the temperature series with values other than the
    // reset ones, so the checks below can tell whether a start cleared them.
    for (int i = 0; i < Parameters::ResultCount; ++i) {
        data.parameters.results[i] = 45.0f;
        data.parameters.resultFrames[i] = 7;
    }
    data.temperatureSeries = { 1.0, 2.0 };

    for (int state : states)
        emit device.stateChanged(MpaState(state));
    QCOMPARE(log.names, expected);
    QCOMPARE(data.acquisitionState, acquisitionState);
    // Only rows that started a run check the reset: series empty, every result back to -200 and
    // every frame index back to 0.
    if (expected.contains(QStringLiteral("dataAcquisitionStarted"))) {
        QVERIFY(data.temperatureSeries.isEmpty());
        for (int i = 0; i < Parameters::ResultCount; ++i) {
            QCOMPARE(data.parameters.results[i], -200.0f);
            QCOMPARE(data.parameters.resultFrames[i], 0);
        }
    }
}

// No link: the request goes nowhere, and the run is closed all the same.
void TestDataManager::resultsGivenUpAfterBoundedTime()
{
    Kalvetor device;
    DataManager data(&device);
    // 50 ms lets the unanswerable request be given up well inside the 2000 ms wait below.
    data.setResultsTimeout(50);
    QSignalSpy results(&data, &DataManager::resultsAvailable);
    for (int state : { 4, 7, 9 })
        emit device.stateChanged(MpaState(state));
    data.parameters.results[2] = 45.0f;   // as if left over
    // Must be set before CoolingDown is sent, because the warning comes while the run is being
    // closed; QTest fails both on an unexpected warning and on an expected one that never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The run's results did not")));
    // CoolingDown after the three states above ends the run and starts waiting for its results.
    emit device.stateChanged(MpaState::CoolingDown);
    QVERIFY(results.wait(2000));
    // Giving up resets every result, the left-over 45 included, to -200.
    for (float r : data.parameters.results)
        QCOMPARE(r, -200.0f);
    // A late answer does not close the run a second time.
    emit device.results()->valueAvailable();
    // The late valueAvailable gets up to 100 ms to act before the spy is read again, and the count
    // must still be one.
    QVERIFY(handleTimersDueWithin(100));
    QCOMPARE(results.count(), 1);
}

// A run that ends while the previous run's results are still awaited leaves
// no subscription behind once the results are given up.
void TestDataManager::runEndingWhileResultsAwaited()
{
    Kalvetor device;
    DataManager data(&device);
    data.setResultsTimeout(200);
    QSignalSpy results(&data, &DataManager::resultsAvailable);
    // Two runs back to back: the second ends while the first one's results are still awaited, as
    // its 200 ms timeout has not passed yet.
    for (int state : { 4, 7, 9, 10, 9, 10 })
        emit device.stateChanged(MpaState(state));
    // At that point the results store holds a single subscription, not one per ended run.
    QCOMPARE(device.results()->subscriberCount(), 1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The run's results did not")));
    // Waits out the timeout; the warning expected above has to appear on the way.
    QVERIFY(results.wait(2000));
    // Giving up removes that one subscription.
    QCOMPARE(device.results()->subscriberCount(), 0);
}

// 23:59:58 to 00:00:03: elapsed 0 to 5 seconds; frames outside a run are ignored.
void TestDataManager::samplesAcrossMidnight()
{
    Kalvetor device;
    DataManager data(&device);
    const SignalLog log(data);
    // 1000 ms, before any run has started, so the data manager records nothing for it.
    ImageStruct early = frameAt(1000, 20.0);
    data.onNewDataAvailable(&early);
    QVERIFY(data.timeOfDaySeries.isEmpty());

    for (int state : { 4, 7, 9 })
        emit device.stateChanged(MpaState(state));
    QVector<ImageStruct> frames;
    // Six frames one second apart, 23:59:58 to 00:00:03; the temperature is 40 + ms/1e6, so the
    // last frame at 3000 ms gives 40.003 and the frame at 0 ms must still count 2 s after the
    // first, not -86398 s.
    for (quint32 ms : { 86398000u, 86399000u, 0u, 1000u, 2000u, 3000u })
        frames.append(frameAt(ms, 40.0 + ms / 1e6));
    for (ImageStruct& frame : frames)
        emit device.camera()->newImageAvailable(&frame);

    // Elapsed seconds count from the first frame of the run.
    QCOMPARE(data.elapsedSeries, (QVector<double>{ 0, 1, 2, 3, 4, 5 }));
    QCOMPARE(data.timeOfDaySeries.first(), 86398.0);
    QCOMPARE(data.temperatureSeries.last(), 40.003);
    // Three detector series, each holding one value per frame, hence six entries in the third.
    QCOMPARE(data.detectorSeries.size(), 3);
    QCOMPARE(data.detectorSeries[2].size(), 6);
    // Only the most recent frame's pixels and size are kept.
    QCOMPARE(data.lastPixels, frames.last().pixels);
    QCOMPARE(data.lastWidth, 4);
    QCOMPARE(data.lastHeight, 2);
    QCOMPARE(log.names.count(QStringLiteral("newDataAvailable")), 6);

    // After the run the series stay as they are.
    emit device.stateChanged(MpaState::CoolingDown);
    data.onNewDataAvailable(&early);
    // Still six entries: a frame arriving after CoolingDown is ignored just like one before the
    // run.
    QCOMPARE(data.timeOfDaySeries.size(), 6);
}

void TestDataManager::resultFrames_data()
{
    QTest::addColumn<QVector<double>>("temperatures");
    QTest::addColumn<float>("result");
    QTest::addColumn<int>("expected");   // the stored index was 7

    // Each row sets result 4 to a temperature and checks which sample index of this three-sample
    // run it maps to.
    const QVector<double> run{ 52.25, 52.5, 52.75 };
    QTest::newRow("exact") << run << 52.5f << 1;
    // 52.3 lies between 52.25 and 52.5 and maps to 1, the first sample at or above it rather than
    // the nearer 0; below all samples gives 0, above all gives the last index, 2.
    QTest::newRow("between") << run << 52.3f << 1;
    QTest::newRow("below all") << run << 50.0f << 0;
    QTest::newRow("above all") << run << 53.0f << 2;
    // -200 gives 0, and so does 0.0, which below all samples would give as well.
    QTest::newRow("no result") << run << -200.0f << 0;
    QTest::newRow("zero") << run << 0.0f << 0;
    // With no samples a real result keeps its stored 7, while -200 still resets it to 0.
    QTest::newRow("empty series") << QVector<double>() << 52.5f << 7;
    QTest::newRow("empty series, no result") << QVector<double>() << -200.0f << 0;
}

void TestDataManager::resultFrames()
{
    QFETCH(QVector<double>, temperatures);
    QFETCH(float, result);
    QFETCH(int, expected);

    // Frame mapping, end temperature and detector rectangles are exercised without a device.
    DataManager data(nullptr);
    data.temperatureSeries = temperatures;
    // Only result 4 holds the row's value; index 3 is checked to see that a -200 result resets its
    // 7 to 0.
    for (int i = 0; i < Parameters::ResultCount; ++i) {
        data.parameters.results[i] = i == 4 ? result : -200.0f;
        data.parameters.resultFrames[i] = 7;
    }
    data.mapResultsToFrames();
    QCOMPARE(data.parameters.resultFrames[4], expected);
    QCOMPARE(data.parameters.resultFrames[3], 0);
}

void TestDataManager::endTemperature_data()
{
    QTest::addColumn<float>("rampRate");
    QTest::addColumn<QVector<double>>("temperatures");
    QTest::addColumn<bool>("reached");

    // With a final temperature of 50, ramp 10 allows a margin of 0.85 and ramp 0 a margin of 0.2;
    // only the last sample decides, since the 30 and 60 before it do not change the answer, and an
    // empty series never counts as reached.
    QTest::newRow("margin 0.85: at 49.15") << 10.0f << QVector<double>{ 30.0, 49.15 } << true;
    QTest::newRow("margin 0.85: at 49.14") << 10.0f << QVector<double>{ 60.0, 49.14 } << false;
    QTest::newRow("margin 0.2: at 49.8") << 0.0f << QVector<double>{ 49.8 } << true;
    QTest::newRow("margin 0.2: at 49.79") << 0.0f << QVector<double>{ 49.79 } << false;
    QTest::newRow("empty series") << 10.0f << QVector<double>() << false;
}

void TestDataManager::endTemperature()
{
    QFETCH(float, rampRate);
    QFETCH(QVector<double>, temperatures);
    QFETCH(bool, reached);

    DataManager data(nullptr);
    data.parameters.finalTemperature = 50.0f;
    data.parameters.rampRate = rampRate;
    data.temperatureSeries = temperatures;
    QCOMPARE(data.isEndTemperatureReached(), reached);
}

// Drawn with a one-pixel pen, the outline covers left..right and
// top..bottom inclusive.
void TestDataManager::detectorRects()
{
    DataManager data(nullptr);
    Parameters& p = data.parameters;
    p.detectorTop = 2;
    p.detectorBottom = 9;
    p.detectorLeft0 = 1;
    p.detectorRight0 = 5;
    p.detectorLeft1 = 8;
    p.detectorRight1 = 12;
    p.detectorLeft2 = 15;
    p.detectorRight2 = 19;
    // Each stored rect has width right - left and height bottom - top, for example 5 - 1 = 4 and 9
    // - 2 = 7, so its right() is 4, one short of the configured right.
    data.updateDetectorRects();
    QCOMPARE(data.detectorRects, (QVector<QRect>{ QRect(1, 2, 4, 7), QRect(8, 2, 4, 7),
                                                  QRect(15, 2, 4, 7) }));

    QImage image(24, 12, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Width 0 gives a cosmetic one-pixel pen, which draws the outline out to x + width, the
    // configured right.
    painter.setPen(QPen(Qt::black, 0));
    data.drawDetectorRects(&painter);
    painter.end();
    const QRgb black = qRgb(0, 0, 0);
    // For each rect: the top-left and bottom-right corners are drawn, while one column past the
    // right, one row below the bottom and a point inside stay white.
    for (int left : { 1, 8, 15 }) {
        const int right = left + 4;
        QCOMPARE(image.pixel(left, 2), black);
        QCOMPARE(image.pixel(right, 9), black);
        QVERIFY(image.pixel(right + 1, 5) != black);
        QVERIFY(image.pixel(left + 2, 10) != black);
        QVERIFY(image.pixel(left + 2, 5) != black);
    }
}

// The store still holds what the instrument said before the run; what does
// not arrive again counts as no result, what does arrive is taken.
void TestDataManager::resultsReadFresh()
{
    Simulator sim;
    // The expected 42.5 below shows 4096 counts per degree: 42 * 4096 + 2048 is 42.5, and this
    // stale value is 45.
    const QByteArray stale = QByteArray::number(45 * 4096);
    // The stale values sit in ASPT 0 to 2 before the link comes up.
    for (int i = 0; i < 3; ++i)
        QVERIFY(sim.setValue("ASPT", i, stale));
    Kalvetor device;
    DataManager data(&device);
    data.setResultsTimeout(1500);
    QVERIFY(ReadyLink::connectReady(sim, *device.link()));
    // After connecting, the link's store already holds the stale value.
    QCOMPARE(device.link()->storedValue(QStringLiteral("ASPT"), 1), stale);

    // Called directly rather than through the signal; 7 then 9 is enough to reach acquisitionState
    // 2.
    for (int state : { 7, 9 })
        data.onStateChanged(MpaState(state));
    QCOMPARE(data.acquisitionState, 2);
    const QByteArray fresh = QByteArray::number(42 * 4096 + 2048);
    // AOPT gets fresh values once the run is going; ASPT keeps its stale value, but its reply is
    // dropped, so the stored copy must not be taken as a result.
    for (int i = 0; i < 3; ++i)
        QVERIFY(sim.setValue("AOPT", i, fresh));
    // The report id is read along with the results.
    QVERIFY(sim.setValue("$RID", "4711"));
    sim.dropReply("ASPT");

    QSignalSpy results(&data, &DataManager::resultsAvailable);
    data.onStateChanged(MpaState::CoolingDown);
    // The 1500 ms results timeout lies inside this 5000 ms wait, so the missing ASPT reply cannot
    // hold the results back.
    QVERIFY(results.wait(5000));
    QCOMPARE(data.parameters.reportId, 4711);
    for (int i = 0; i < 3; ++i) {
        // Onset results come from the fresh AOPT as 42.5; single results, whose ASPT did not come
        // again, are -200 even though 45 was stored.
        QCOMPARE(data.parameters.results[Parameters::OnsetResults + i], 42.5f);
        QCOMPARE(data.parameters.results[Parameters::SingleResults + i], -200.0f);
    }
    QCOMPARE(device.results()->subscriberCount(), 0);
}

void TestDataManager::pushSettingsSendsCleanedNames()
{
    Simulator sim;
    Kalvetor device;
    DataManager data(&device);
    QVERIFY(ReadyLink::connectReady(sim, *device.link()));

    Parameters& p = data.parameters;
    // The expected lines show names reduced to upper-case letters and digits: Vanillin/2:x becomes
    // VANILLIN2X and B 7? becomes B7.
    p.chemical = "Vanillin/2:x";
    p.batch = "B 7?";
    p.notes = QStringLiteral("dried");
    p.initialTemperature = 60.0f;
    p.finalTemperature = 90.0f;
    p.rampRate = 2.0f;
    p.onsetThreshold = 11;
    p.singleThreshold = 44;
    p.clearThreshold = 88;
    data.pushSettingsToInstrument();

    // The lines the simulator received over the link, in order.
    const QByteArrayList lines = ReadyLink::received(sim, *device.link());
    const int batch = lines.indexOf("BTCH B7");
    const int chemical = lines.indexOf("CHEM VANILLIN2X");
    const int stop = lines.indexOf("FINT 90");
    const int onset = lines.indexOf("OPTP 11");
    // Batch must come before chemical, chemical before FINT and FINT before OPTP; the other
    // settings only have to appear, and on failure the whole exchange is printed.
    QVERIFY2(batch >= 0 && chemical > batch && stop > chemical && onset > stop,
             lines.join(" | ").constData());
    QVERIFY(lines.contains("INIT 60"));
    QVERIFY(lines.contains("FRRA 2"));
    QVERIFY(lines.contains("SPTP 44"));
    QVERIFY(lines.contains("CPTP 88"));
    // The simulator must have recorded no violations during the push.
    QVERIFY(sim.violations().isEmpty());

    DataManager detached(nullptr);
    // With no device the push has nowhere to go; the call only has to return.
    detached.pushSettingsToInstrument();
}

QTEST_MAIN(TestDataManager)
#include "tst_datamanager.moc"
