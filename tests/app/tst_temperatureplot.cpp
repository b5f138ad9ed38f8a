// The temperature plot: a run drawn live from the data manager's signals, a
// stored run drawn when its file is read, the idle chart, the tracker's time
// texts, scan selection by click and the marked frame.
#include "plottestsupport.h"
#include "eventwait.h"
#include "settingstestsupport.h"
#include "settingkeys.h"
#include "temperatureplot.h"

#include <QSignalSpy>
#include <QtTest>

#include <qwt_plot_curve.h>

using namespace PlotEvents;

class TestTemperaturePlot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void followsARun();
    void storedRun();
    void trackerAndMenu();
    void clickSelectsAScan();
    void showImageAt();

private:
    // 21 samples half a second apart, 40.0 to 50.0 degrees.
    void recordTen();
    // The first curve item on the plot, or null when there is none; followsARun checks it before
    // use.
    QwtPlotCurve* curve() const;

    QTemporaryDir store;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<DataManager> run;
    std::unique_ptr<TemperaturePlot> plot;
};

void TestTemperaturePlot::initTestCase()
{
    redirectUserStore(store);
    setDatabaseMode(false);
    // Settings are made once for every test and the centre line colour is stored before any plot
    // exists; the blue pen checked in followsARun depends on that.
    settings = std::make_unique<Settings>();
    Settings::setValue(SettingKeys::CenterLineColor, QColor(Qt::blue));
}

void TestTemperaturePlot::init()
{
    run = std::make_unique<DataManager>(nullptr);
    // Each test gets a fresh data manager with no device and a new plot built on it.
    plot = std::make_unique<TemperaturePlot>(run.get());
}

void TestTemperaturePlot::cleanup()
{
    plot.reset();
    run.reset();
}

void TestTemperaturePlot::recordTen()
{
    QVector<double> temperatures;
    QVector<QVector<double>> intensities(3);
    // i runs from 0 to 20 inclusive, so there are 21 samples and the last temperature is 40.0 + 20
    // × 0.5 = 50.0.
    for (int i = 0; i <= 20; ++i) {
        temperatures << 40.0 + i * 0.5;
        for (QVector<double>& series : intensities)
            series << 0.5;
    }
    recordRun(*run, temperatures, intensities);
    finishRun(*run);
}

QwtPlotCurve* TestTemperaturePlot::curve() const
{
    return static_cast<QwtPlotCurve*>(plot->itemList(QwtPlotItem::Rtti_PlotCurve).value(0));
}

void TestTemperaturePlot::followsARun()
{
    QVERIFY(curve());
    QCOMPARE(curve()->title().text(), QString("Temperature"));
    QVector<int> counts;
    // The plot connected to this signal in its constructor, before this lambda, so each recorded
    // size already includes the new sample: 1 after the first, 3000 after the last.
    connect(run.get(), &DataManager::newDataAvailable, this, [&] { counts << int(curve()->dataSize()); });
    QVector<double> temperatures;
    QVector<QVector<double>> intensities(3);
    for (int i = 0; i < 3000; ++i) {
        temperatures << 40.0 + i * 0.01;
        for (QVector<double>& series : intensities)
            series << 0.5;
    }
    recordRun(*run, temperatures, intensities);
    QCOMPARE(counts.size(), 3000);
    QCOMPARE(counts.first(), 1);
    QCOMPARE(counts.last(), 3000);
    // The x value is elapsed time: 2999 × 0.5 s = 1499.5; y is 40.0 + 29.99 = 69.99.
    QCOMPARE(curve()->sample(2999), QPointF(1499.5, 40.0 + 2999 * 0.01));
    QCOMPARE(curve()->pen().color(), QColor(Qt::blue));
    QCOMPARE(curve()->pen().widthF(), 2.0);
    // Every refresh returns to the full view.
    plot->updateAxes();
    QVERIFY(plot->axisScaleDiv(QwtPlot::xBottom).upperBound() >= 1499.5);
    QVERIFY(plot->axisScaleDiv(QwtPlot::yLeft).upperBound() >= 69.99);

    // Idle: empty, left axis back at the start and stop temperatures.
    run->parameters.initialTemperature = 45.0f;
    run->parameters.finalTemperature = 55.0f;
    // The stop and start temperatures are set before the signal so that the idle chart can read
    // them.
    emit run->idleStarted();
    QCOMPARE(curve()->dataSize(), size_t(0));
}

void TestTemperaturePlot::storedRun()
{
    // An empty file leaves the chart as it is.
    emit run->fileDataAvailable();
    QCOMPARE(curve()->dataSize(), size_t(0));

    // A file's series arrive all at once.
    for (int i = 0; i < 5; ++i) {
        // Elapsed times run 0.0 to 2.0 and temperatures 60 to 64, so the fifth sample is (2.0,
        // 64.0).
        run->elapsedSeries << i * 0.5;
        run->temperatureSeries << 60.0 + i;
    }
    emit run->fileDataAvailable();
    QCOMPARE(curve()->dataSize(), size_t(5));
    QCOMPARE(curve()->sample(4), QPointF(2.0, 64.0));
}

void TestTemperaturePlot::trackerAndMenu()
{
    recordTen();
    // The plot must be shown and active for the mouse events below to reach it.
    QVERIFY(showActive(*plot));
    QwtPlotMarker* tracker = markersOf(*plot, Qt::green).value(0);
    QVERIFY(tracker);
    move(*plot, pixelOf(*plot, 5.5, 45.5));
    // 5.5 seconds is printed as hours, minutes, seconds and hundredths; the temperature has two
    // decimals.
    QCOMPARE(tracker->label().text(), QString("Time: 00:00:05.50\r\nTemperature: 45.50"));

    // No auto-scroll entry on this chart.
    const QStringList menu = menuOpenedBy([&] {
        press(*plot, QPoint(30, 30), Qt::RightButton);
        release(*plot, QPoint(30, 30), Qt::RightButton);
        PlotEvents::contextMenu(*plot, QPoint(30, 30));
    });
    // The object names of the menu and its actions, in order.
    QCOMPARE(menu, QStringList({ "contextMenu", "fullZoomAct", "dragZoomAct", "exportAct", "textAct" }));
}

void TestTemperaturePlot::clickSelectsAScan()
{
    recordTen();
    QVERIFY(showActive(*plot));
    QSignalSpy selected(plot.get(), &TemperaturePlot::scanSelected);
    QwtPlotMarker* image = markersOf(*plot, Qt::red).value(0);
    QVERIFY(image);

    // A click 3 px off is a drag.
    const QPoint at = pixelOf(*plot, 7.0, 47.0);
    press(*plot, at);
    // A release 3 px off the press counts as a drag, and draining the queued events shows no
    // selection was left pending.
    release(*plot, at + QPoint(0, 3));
    QVERIFY(handleQueuedEvents());
    QCOMPARE(selected.count(), 0);

    press(*plot, at);
    release(*plot, at + QPoint(-2, 0));
    // A 2 px shift still counts as a click, but the signal comes later, so it is not counted yet
    // and QTRY waits for it.
    QCOMPARE(selected.count(), 0);
    QTRY_COMPARE(selected.count(), 1);
    // Scan 14 is the sample at 7.0 s, since 14 × 0.5 = 7.0.
    QCOMPARE(selected.at(0).at(0).toInt(), 14);
    QCOMPARE(image->xValue(), 7.0);
    QCOMPARE(image->label().text(), QString("Image at\r\n00:00:07.00"));
    QVERIFY(handleQueuedEvents());
    // Draining the queue again shows the click is reported only once.
    QCOMPARE(selected.count(), 1);
}

void TestTemperaturePlot::showImageAt()
{
    recordTen();
    QwtPlotMarker* image = markersOf(*plot, Qt::red).value(0);
    // Index 21 is one past the last of the 21 samples and hides the marker; index 3 puts it at 3 ×
    // 0.5 = 1.5 s and 40.0 + 1.5 = 41.5 degrees.
    plot->showImageAt(21);
    QVERIFY(!image->isVisible());
    plot->showImageAt(3);
    QVERIFY(image->isVisible());
    QCOMPARE(image->xValue(), 1.5);
    QCOMPARE(image->yValue(), 41.5);
}

QTEST_MAIN(TestTemperaturePlot)
#include "tst_temperatureplot.moc"
