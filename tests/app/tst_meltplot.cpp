// The melt plot: a run drawn live and normalised at its end (or not), the
// export entries of a complete measurement, the tracker and its texts, scan
// selection by click and key, and the report pictures: the size and format
// asked for, only the chosen capillary drawn (black), a capillary that barely
// changes drawn flat once normalised, nothing for an empty measurement.
#include "plottestsupport.h"
#include "eventwait.h"
#include "settingstestsupport.h"
#include "datamanager.h"
#include "meltplot.h"
#include "settingkeys.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_curve.h>

using namespace PlotEvents;

namespace {

// The first and last row holding a pixel of the colour, -1 when none. With
// inCanvas only the middle of the canvas counts, away from the axes' ticks
// and labels.
QPair<int, int> rowsOf(const QImage& image, QRgb color, bool inCanvas = false)
{
    // With inCanvas on a 640×480 picture, only columns 160 to 479 and rows 0 to 407 are searched,
    // so the axis labels along the left and bottom edges never count as a match.
    const int left = inCanvas ? image.width() / 4 : 0;
    const int right = inCanvas ? image.width() * 3 / 4 : image.width();
    const int height = inCanvas ? image.height() * 85 / 100 : image.height();
    int top = -1;
    int bottom = -1;
    // Each row stops at its first matching pixel. top is set only once, and bottom is overwritten
    // on every matching row, so the pair spans from the first matching row to the last.
    for (int y = 0; y < height; ++y) {
        for (int x = left; x < right; ++x) {
            if (image.pixel(x, y) == color) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    return { top, bottom };
}

// Searches the whole picture, axes and legend included. The tests use it to show that a colour
// appears nowhere at all.
bool holdsColor(const QImage& image, QRgb color)
{
    return rowsOf(image, color).first >= 0;
}

} // namespace

// The measurement in data is built once and shared by every render() call. run and plot are
// rebuilt for each test by init() and cleanup().
class TestMeltPlot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    // Each *_data slot fills the rows that its same-named test then runs once per row, picking
    // them up with QFETCH.
    void liveRunAndItsEnd_data();
    void liveRunAndItsEnd();
    void exportEntries_data();
    void exportEntries();
    void trackerTexts();
    void trackerFollowsTheMouse();
    void clickSelectsAScan_data();
    void clickSelectsAScan();
    void keys();
    void showImageAt();
    void renderOneCurve_data();
    void renderOneCurve();
    void withoutNormalisationTheCurveKeepsItsScale();
    void emptyMeasurementRendersNothing();

private:
    // Builds a fresh plot on the shared measurement, so the normalisation setting in force at the
    // moment of the call is the one that applies.
    QImage render(int flags, int width = 640, int height = 480);
    // 50.0, 50.25, ... 60.0 degrees; the left capillary reads 0.5 at 57.25,
    // the centre half of the left, the right twice the left.
    void recordSteps();
    // Counts only curve items, in the plot's own order; the tests take indexes 0, 1 and 2 as left,
    // centre and right.
    QwtPlotCurve* curve(int index) const;

    QTemporaryDir store;
    Settings* settings = nullptr;
    DataManager* data = nullptr;
    // The plot is built on run.get(), so cleanup() resets the plot before the run.
    std::unique_ptr<DataManager> run;
    std::unique_ptr<MeltPlot> plot;
};

void TestMeltPlot::init()
{
    // Settings live in the redirected store and would carry over between tests, so each test
    // starts with normalisation off unless it sets it itself.
    Settings::setValue(SettingKeys::IntensityNormalization, false);
    run = std::make_unique<DataManager>(nullptr);
    plot = std::make_unique<MeltPlot>(run.get());
}

void TestMeltPlot::cleanup()
{
    plot.reset();
    run.reset();
}

void TestMeltPlot::recordSteps()
{
    QVector<double> temperatures;
    QVector<QVector<double>> intensities(3);
    for (int i = 0; i <= 40; ++i) {
        temperatures << 50.0 + i * 0.25;
        // At i = 29 the temperature is 50 + 29 × 0.25 = 57.25, and the left value there is 0.5
        // instead of the 0.49 the ramp would give. The centre and right then read 0.25 and 1.0.
        const double left = i == 29 ? 0.5 : 0.2 + i * 0.01;
        intensities[0] << left;
        intensities[1] << left / 2;
        intensities[2] << left * 2;
    }
    recordRun(*run, temperatures, intensities);
    // Left unfinished, the run is still acquiring; exportEntries relies on this when it records
    // one more sample after the run has finished.
    finishRun(*run);
}

QwtPlotCurve* TestMeltPlot::curve(int index) const
{
    return static_cast<QwtPlotCurve*>(plot->itemList(QwtPlotItem::Rtti_PlotCurve).at(index));
}

void TestMeltPlot::liveRunAndItsEnd_data()
{
    QTest::addColumn<bool>("normalise");
    QTest::newRow("normalisation on") << true;
    QTest::newRow("normalisation off") << false;
}

void TestMeltPlot::liveRunAndItsEnd()
{
    QFETCH(bool, normalise);
    Settings::setValue(SettingKeys::IntensityNormalization, normalise);
    QVector<double> temperatures;
    QVector<QVector<double>> intensities(3);
    // Gives 200 samples from 40.0 to 49.95. The left steps from 0.2 to 0.8 at i = 100, while the
    // centre and right end 0.02 and 0.03 above 0.5.
    for (int i = 0; i < 200; ++i) {
        temperatures << 40.0 + i * 0.05;
        intensities[0] << (i < 100 ? 0.2 : 0.8);
        intensities[1] << 0.5 + 0.02 * i / 199.0;
        intensities[2] << 0.5 + 0.03 * i / 199.0;
    }
    // Each announced sample shows at once, the series growing under the
    // curves as the run goes.
    QVector<int> counts;
    // The size is read when each sample is announced. A first count of 1 and a last count of 200
    // show the curve already holds that sample.
    connect(run.get(), &DataManager::newDataAvailable, this,
            [&] { counts << int(curve(0)->dataSize()); });
    recordRun(*run, temperatures, intensities);
    QCOMPARE(counts.size(), 200);
    QCOMPARE(counts.first(), 1);
    QCOMPARE(counts.last(), 200);
    // While the run is live the curves stay raw and the y axis is autoscaled, whatever the setting
    // says.
    QVERIFY(!plot->isNormalized());
    QVERIFY(plot->axisAutoScale(QwtPlot::yLeft));

    finishRun(*run);
    QCOMPARE(plot->isNormalized(), normalise);
    // Normalising swaps autoscaling for a fixed y axis; without normalisation the axis stays
    // autoscaled.
    QCOMPARE(plot->axisAutoScale(QwtPlot::yLeft), !normalise);
    if (normalise) {
        plot->updateAxes();
        // The fixed range is 0 to 1 with a margin of 0.05 on each side.
        QCOMPARE(plot->axisScaleDiv(QwtPlot::yLeft).lowerBound(), -0.05);
        QCOMPARE(plot->axisScaleDiv(QwtPlot::yLeft).upperBound(), 1.05);
        // Range 0.6 spans 0 .. 1; 0.02 lies flat at 0; 0.03 spans 0 .. 1.
        QCOMPARE(curve(0)->sample(199).y(), 1.0);
        QCOMPARE(curve(1)->sample(199).y(), 0.0);
        // Compared within 1e-9 because 0.5 + 0.03 × 199 / 199 is not exact in floating point.
        QVERIFY(std::abs(curve(2)->sample(199).y() - 1.0) < 1e-9);
    } else {
        // Unnormalised, the last left sample keeps its raw value.
        QCOMPARE(curve(0)->sample(199).y(), 0.8);
    }

    // Idle again: an empty chart.
    emit run->idleStarted();
    // idleStarted empties all three curves.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(curve(i)->dataSize(), size_t(0));
}

void TestMeltPlot::exportEntries_data()
{
    QTest::addColumn<bool>("normalise");
    QTest::addColumn<bool>("complete");
    QTest::newRow("normalised, complete") << true << true;
    QTest::newRow("not normalised, complete") << false << true;
    QTest::newRow("normalisation on, acquiring") << true << false;
    QTest::newRow("normalisation off, acquiring") << false << false;
}

void TestMeltPlot::exportEntries()
{
    QFETCH(bool, normalise);
    QFETCH(bool, complete);
    Settings::setValue(SettingKeys::IntensityNormalization, normalise);
    recordSteps();
    if (!complete)
        recordRun(*run, { 50.0 }, { { 0.1 }, { 0.1 }, { 0.1 } });
    QVERIFY(showActive(*plot));
    // A right press, a release and a context-menu event, all at (30, 30), open the menu. The names
    // collected are compared with the menu's own name first and then its actions' names.
    const QStringList menu = menuOpenedBy([&] {
        press(*plot, QPoint(30, 30), Qt::RightButton);
        release(*plot, QPoint(30, 30), Qt::RightButton);
        PlotEvents::contextMenu(*plot, QPoint(30, 30));
    });
    QStringList expected{ "contextMenu", "fullZoomAct", "dragZoomAct" };
    // The export and text entries appear only for a complete measurement.
    if (complete)
        expected << "exportAct" << "textAct";
    QCOMPARE(menu, expected);
}

void TestMeltPlot::trackerTexts()
{
    recordSteps();
    QVERIFY(showActive(*plot));
    // One green tracker marker per capillary.
    const QList<QwtPlotMarker*> trackers = markersOf(*plot, Qt::green);
    QCOMPARE(trackers.size(), 3);
    const QPoint at = pixelOf(*plot, 57.25, 0.5);

    move(*plot, at);
    // All trackers move to the hovered temperature, but only the last shown one carries the text.
    // Its lines give the temperature, then each shown capillary in left, centre, right order with
    // three decimals.
    QCOMPARE(trackers.at(0)->xValue(), 57.25);
    QVERIFY(trackers.at(0)->label().isEmpty());
    QCOMPARE(trackers.at(2)->label().text(), QString("     57.25 °C\r\nLeft    : 0.500\r\n"
                                                     "Center: 0.250\r\nRight  : 1.000"));

    // Only the left capillary shown: its marker carries the label.
    plot->showCurves(MeltPlot::LeftCurve);
    move(*plot, at);
    QCOMPARE(trackers.at(0)->label().text(), QString("     57.25 °C\r\nLeft    : 0.500"));
    // A capillary that is not shown has its tracker hidden, and the text moves to the left marker.
    QVERIFY(!trackers.at(1)->isVisible());
    QVERIFY(!trackers.at(2)->isVisible());

    // Unchecked in the legend, a curve contributes nothing.
    plot->showCurves(MeltPlot::LeftCurve | MeltPlot::CenterCurve | MeltPlot::RightCurve);
    auto* legend = plot->findChild<QwtLegend*>();
    auto* centre = qobject_cast<QwtLegendLabel*>(legend->legendWidget(plot->itemToInfo(curve(1))));
    QVERIFY(centre && centre->isChecked());
    // Clicking the legend entry hides the centre curve. The text stays on the right marker and
    // leaves out the Center line.
    QTest::mouseClick(centre, Qt::LeftButton);
    QVERIFY(!curve(1)->isVisible());
    move(*plot, at);
    QCOMPARE(trackers.at(2)->label().text(), QString("     57.25 °C\r\nLeft    : 0.500\r\nRight  : 1.000"));
    QVERIFY(!trackers.at(1)->isVisible());
}

void TestMeltPlot::trackerFollowsTheMouse()
{
    recordSteps();
    QVERIFY(showActive(*plot));
    const QList<QwtPlotMarker*> trackers = markersOf(*plot, Qt::green);
    // Before the mouse has entered the plot, no tracker is shown.
    for (const QwtPlotMarker* marker : trackers)
        QVERIFY(!marker->isVisible());

    move(*plot, pixelOf(*plot, 52.0, 0.5));
    for (const QwtPlotMarker* marker : trackers)
        QVERIFY(marker->isVisible());
    QVERIFY(!trackers.last()->label().isEmpty());

    // Panning: the lines stay, the labels go.
    press(*plot, pixelOf(*plot, 52.0, 0.5));
    move(*plot, pixelOf(*plot, 53.0, 0.5), Qt::LeftButton);
    for (const QwtPlotMarker* marker : trackers) {
        QVERIFY(marker->isVisible());
        QVERIFY(marker->label().isEmpty());
    }
    release(*plot, pixelOf(*plot, 53.0, 0.5));

    move(*plot, pixelOf(*plot, 52.0, 0.5));
    // Leaving the plot hides every tracker.
    leave(*plot);
    for (const QwtPlotMarker* marker : trackers)
        QVERIFY(!marker->isVisible());
}

void TestMeltPlot::clickSelectsAScan_data()
{
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("selects");
    QTest::newRow("released where pressed") << QPoint(0, 0) << true << true;
    QTest::newRow("released 2 px off") << QPoint(2, 2) << true << true;
    QTest::newRow("released 3 px off") << QPoint(3, 0) << true << false;
    QTest::newRow("while acquiring") << QPoint(0, 0) << false << false;
}

void TestMeltPlot::clickSelectsAScan()
{
    QFETCH(QPoint, offset);
    QFETCH(bool, complete);
    QFETCH(bool, selects);
    recordSteps();
    if (!complete)
        run->acquisitionState = DataManager::Acquiring;
    QVERIFY(showActive(*plot));
    QSignalSpy selected(plot.get(), &MeltPlot::scanSelected);
    // value(0) gives a null pointer when there is no red marker, which the next check catches.
    QwtPlotMarker* image = markersOf(*plot, Qt::red).value(0);
    QVERIFY(image);

    const QPoint at = pixelOf(*plot, 57.25, 0.5);
    press(*plot, at);
    release(*plot, at + offset);
    // Signalled once the click's handling is over.
    QCOMPARE(selected.count(), 0);
    // The signal is queued, so it arrives only once posted events are handled.
    QVERIFY(handleQueuedEvents());
    QCOMPARE(image->isVisible(), selects);
    if (!selects) {
        QCOMPARE(selected.count(), 0);
        return;
    }
    QCOMPARE(selected.count(), 1);
    // Index 29 is the sample at 57.25 degrees.
    QCOMPARE(selected.at(0).at(0).toInt(), 29);
    QCOMPARE(image->xValue(), 57.25);
    QCOMPARE(image->label().text(), QString("Image at\r\n 57.25 °C"));
}

void TestMeltPlot::keys()
{
    recordSteps();
    QVERIFY(showActive(*plot));
    QSignalSpy selected(plot.get(), &MeltPlot::scanSelected);
    QwtPlotMarker* image = markersOf(*plot, Qt::red).value(0);

    // No tracker shown: Enter picks nothing.
    QTest::keyClick(plot.get(), Qt::Key_Return);
    QVERIFY(handleQueuedEvents());
    QCOMPARE(selected.count(), 0);
    QVERIFY(!image->isVisible());

    // Enter picks the scan under the tracker.
    move(*plot, pixelOf(*plot, 55.0, 0.5));
    // 55.0 degrees is sample 20 (50 + 20 × 0.25). QTRY_COMPARE waits because the signal is queued.
    QTest::keyClick(plot.get(), Qt::Key_Enter);
    QTRY_COMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toInt(), 20);
    QVERIFY(image->isVisible());

    // Escape hides the image marker again.
    QTest::keyClick(plot.get(), Qt::Key_Escape);
    QVERIFY(!image->isVisible());
}

void TestMeltPlot::showImageAt()
{
    recordSteps();
    QwtPlotMarker* image = markersOf(*plot, Qt::red).value(0);
    QSignalSpy selected(plot.get(), &MeltPlot::scanSelected);
    // Index 41 lies past the 41 samples, 0 to 40, so the marker stays hidden.
    plot->showImageAt(41);
    QVERIFY(!image->isVisible());
    plot->showImageAt(29);
    QVERIFY(image->isVisible());
    QCOMPARE(image->xValue(), 57.25);
    // Showing an image from code does not emit scanSelected, even once queued events are handled.
    QVERIFY(handleQueuedEvents());
    QCOMPARE(selected.count(), 0);
}

void TestMeltPlot::initTestCase()
{
    redirectUserStore(store);
    setDatabaseMode(false);
    // Created after the store is redirected and deleted in cleanupTestCase.
    settings = new Settings;
    // Pure colours, so that a stray curve is easy to see.
    Settings::setValue(SettingKeys::LeftLineColor, QColor(Qt::green));
    Settings::setValue(SettingKeys::CenterLineColor, QColor(Qt::blue));
    Settings::setValue(SettingKeys::RightLineColor, QColor(Qt::red));

    // Left melts at 45 degrees; centre moves by 0.02 only; right rises evenly.
    data = new DataManager(nullptr);
    data->parameters.initialTemperature = 40.0f;
    data->parameters.finalTemperature = 50.0f;
    // Gives 101 samples from 40.0 to 50.0 in steps of 0.1. The right capillary runs from 0 to 1,
    // and the centre from 0.5 to 0.52.
    for (int i = 0; i <= 100; ++i) {
        const double t = 40.0 + i * 0.1;
        data->temperatureSeries << t;
        data->timeOfDaySeries << i * 0.5;
        data->elapsedSeries << i * 0.5;
        data->detectorSeries[0] << (t < 45.0 ? 0.2 : 0.8);
        data->detectorSeries[1] << 0.5 + 0.02 * i / 100.0;
        data->detectorSeries[2] << i / 100.0;
    }
}

void TestMeltPlot::cleanupTestCase()
{
    delete data;
    delete settings;
}

QImage TestMeltPlot::render(int flags, int width, int height)
{
    MeltPlot plot(data, nullptr, false);
    QByteArray png;
    plot.renderCurveImage(width, height, flags, &png, "PNG");
    QImage image;
    image.loadFromData(png, "PNG");
    // Converting to RGB32 makes pixel() return opaque values that compare directly with qRgb().
    return image.convertToFormat(QImage::Format_RGB32);
}

void TestMeltPlot::renderOneCurve_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("flat");
    // The flags hold one bit per capillary: 1 for left, 2 for centre and 4 for right.
    QTest::newRow("left") << 1 << false;
    QTest::newRow("centre, flat after normalising") << 2 << true;
    QTest::newRow("right") << 4 << false;
}

void TestMeltPlot::renderOneCurve()
{
    QFETCH(int, flags);
    QFETCH(bool, flat);
    Settings::setValue(SettingKeys::IntensityNormalization, true);

    const QImage image = render(flags);
    QCOMPARE(image.size(), QSize(640, 480));
    const QRgb black = qRgb(0, 0, 0);
    QVERIFY(holdsColor(image, black));
    // The chosen curve is drawn black, so none of the curve colours set in initTestCase may
    // appear.
    for (QRgb other : { qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 0, 0) })
        QVERIFY(!holdsColor(image, other));
    // The corner stays on a white background.
    QCOMPARE(image.pixel(2, 2), qRgb(255, 255, 255));

    // The curve's pen is 6 wide: a flat line covers a band about that high.
    const QPair<int, int> rows = rowsOf(image, black, true);
    // The centre's 0.02 rise, once normalised, lies flat at 0, so it covers only about the pen's
    // width. The left and right curves span 0 to 1 and cover more than 200 of the 408 rows
    // searched.
    const int span = rows.second - rows.first;
    if (flat)
        QVERIFY2(span < 12, qPrintable(QString::number(span)));
    else
        QVERIFY2(span > 200, qPrintable(QString::number(span)));
}

void TestMeltPlot::withoutNormalisationTheCurveKeepsItsScale()
{
    // Unscaled, the centre's small rise fills the autoscaled axis.
    Settings::setValue(SettingKeys::IntensityNormalization, false);
    // At 240 rows high, 204 rows are searched. The autoscaled centre curve must still cover more
    // than 80 of them.
    const QImage image = render(2, 320, 240);
    QCOMPARE(image.size(), QSize(320, 240));
    const QPair<int, int> rows = rowsOf(image, qRgb(0, 0, 0), true);
    QVERIFY2(rows.second - rows.first > 80, qPrintable(QString::number(rows.second - rows.first)));
}

void TestMeltPlot::emptyMeasurementRendersNothing()
{
    DataManager empty(nullptr);
    MeltPlot plot(&empty, nullptr, false);
    // The marker text shows that an empty measurement leaves the output buffer unchanged, not even
    // cleared.
    QByteArray out("untouched");
    plot.renderCurveImage(640, 480, MeltPlot::LeftCurve, &out, "PNG");
    QCOMPARE(out, QByteArray("untouched"));
    QVERIFY(MeltPlot::curveImage(&empty, 1, 640, 480).isEmpty());
}

// QTEST_MAIN provides the full application that the widgets, legend and key events need.
QTEST_MAIN(TestMeltPlot)
#include "tst_meltplot.moc"
