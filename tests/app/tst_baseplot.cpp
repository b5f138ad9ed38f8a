// The interactions every chart shares: the context menu (a click, not a
// drag), drag-zoom and its limits, box zoom, the navigation keys, the log
// scale and the custom scale, on real widgets with events sent to the canvas.
#include "modalhelper.h"
#include "eventwait.h"
#include "plottestsupport.h"
#include "settingstestsupport.h"
#include "timeplot.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <qwt_plot_grid.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_engine.h>

using namespace PlotEvents;

namespace {

// A time chart that answers its plot type and records navigation.
class ProbePlot : public TimePlot
{
public:
    // Built with no parent, so the test's unique_ptr alone owns the chart and destroys it in
    // cleanup.
    ProbePlot()
        : TimePlot(nullptr, false)
    {
    }

    // Answers the public field type instead of a fixed kind, so customScale can turn the chart
    // into plot type 1 mid-test.
    int plotType() const override { return type; }
    // Records each direction instead of moving the view, so navigationKeys can compare the exact
    // sequence the keys produced.
    void navigate(int direction) override { moves << direction; }

    int type = 0;
    // Directions in the order navigate received them; never cleared, since init builds a new plot
    // for every test.
    QList<int> moves;
};

// Returns the lower and upper bound of one axis as the plot currently scales it.
QPair<double, double> boundsOf(QwtPlot& plot, int axis)
{
    // Applies pending setAxisScale or zoom changes first; without it the division could still hold
    // the bounds of the last replot.
    plot.updateAxes();
    const QwtScaleDiv& division = plot.axisScaleDiv(axis);
    return { division.lowerBound(), division.upperBound() };
}

bool fuzzyEqual(double a, double b)
{
    // Tolerance is relative for large values and absolute near zero: for a = -40 the limit is 1e-9
    // * 40 = 4e-8, while for a = 0.5 it stays 1e-9.
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::max(std::abs(a), std::abs(b)));
}

} // namespace

// Every test function runs on a fresh ProbePlot from init, shown active at 640 x 480 with x 0 ..
// 100 and y 0 .. 10, and destroyed by cleanup.
class TestBasePlot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startsWithDragZoom();
    void contextMenuOnClick_data();
    void contextMenuOnClick();
    void menuEntriesPerChart();
    void zoomAxis_data();
    void zoomAxis();
    void rightDragZoomsAboutThePress();
    void boxZoom_data();
    void boxZoom();
    void navigationKeys();
    void logScale();
    void customScale();

private:
    // Temporary directory the user store is redirected to; it lives as long as the test object.
    QTemporaryDir store;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ProbePlot> plot;
};

void TestBasePlot::initTestCase()
{
    // The store is redirected before Settings is constructed below.
    redirectUserStore(store);
    setDatabaseMode(false);
    // Created once and kept for every test function.
    settings = std::make_unique<Settings>();
}

void TestBasePlot::init()
{
    plot = std::make_unique<ProbePlot>();
    plot->setAxisScale(QwtPlot::xBottom, 0.0, 100.0);
    plot->setAxisScale(QwtPlot::yLeft, 0.0, 10.0);
    // A chart that never becomes the active window fails init, and with it the test.
    QVERIFY(showActive(*plot));
}

void TestBasePlot::cleanup()
{
    // Destroys the chart and its window before the next init shows a new one.
    plot.reset();
}

// A bare BasePlot rather than the probe, to check defaults no init has touched.
void TestBasePlot::startsWithDragZoom()
{
    BasePlot base;
    QVERIFY(base.isDragZoom());
    QVERIFY(base.isAutoScrolling());
    QVERIFY(!base.isLogScale());
    auto* picker = base.canvas()->findChild<QwtPlotPicker*>();
    QVERIFY(picker);
    // The box-zoom picker exists but stays disabled while drag-zoom is on; boxZoom checks the
    // reverse after toggleDragZoom(false).
    QVERIFY(!picker->isEnabled());
    // The y axis starts at 1e-16 .. 1e-5, not at the linear 0 .. 10 that init sets on the probe.
    QCOMPARE(boundsOf(base, QwtPlot::yLeft), qMakePair(1e-16, 1e-5));
    QStringList names;
    // Direct children only, so actions owned by nested widgets stay out of the list.
    for (const QAction* action : base.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        names << action->objectName();
    QCOMPARE(names, QStringList({ "logScaleAct", "fullZoomAct", "editScaleAct", "dragZoomAct", "exportAct",
                                  "textAct", "autoScrollingChart", "showMassTable" }));
}

void TestBasePlot::contextMenuOnClick_data()
{
    // Offsets of 2 px still count as a click; 3 px along either axis counts as a drag and must not
    // open the menu.
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<bool>("menuOnPress");
    QTest::addColumn<bool>("opens");
    // Some platforms ask for the menu on the press, others after the release.
    for (bool onPress : { false, true }) {
        const char* order = onPress ? "asked on the press" : "asked after the release";
        QTest::addRow("click, %s", order) << QPoint(0, 0) << onPress << true;
        QTest::addRow("2 px off, %s", order) << QPoint(2, -2) << onPress << true;
        QTest::addRow("3 px drag in x, %s", order) << QPoint(3, 0) << onPress << false;
        QTest::addRow("3 px drag in y, %s", order) << QPoint(0, -3) << onPress << false;
    }
}

void TestBasePlot::contextMenuOnClick()
{
    QFETCH(QPoint, offset);
    QFETCH(bool, menuOnPress);
    QFETCH(bool, opens);
    // A fixed point well inside the 640 x 480 canvas.
    const QPoint at(200, 150);
    const QPoint end = at + offset;
    const QStringList menu = menuOpenedBy([&] {
        press(*plot, at, Qt::RightButton);
        if (menuOnPress)
            PlotEvents::contextMenu(*plot, at);
        // Sent even for a zero offset, so the click rows also pass through a mouse move with the
        // right button held.
        move(*plot, end, Qt::RightButton);
        release(*plot, end, Qt::RightButton);
        if (!menuOnPress)
            PlotEvents::contextMenu(*plot, end);
    });
    // Only whether a popup appeared matters here, not its entries.
    QCOMPARE(!menu.isEmpty(), opens);
}

void TestBasePlot::menuEntriesPerChart()
{
    // A plain right click with the menu asked after the release, the order that opens it.
    const auto menuOf = [](QwtPlot& chart) {
        return menuOpenedBy([&] {
            press(chart, QPoint(50, 50), Qt::RightButton);
            release(chart, QPoint(50, 50), Qt::RightButton);
            PlotEvents::contextMenu(chart, QPoint(50, 50));
        });
    };
    // The time chart adds autoScrollingChart to the entries the bare BasePlot shows; logScaleAct,
    // editScaleAct and showMassTable, though actions of every BasePlot, appear in neither menu.
    QCOMPARE(menuOf(*plot), QStringList({ "contextMenu", "fullZoomAct", "dragZoomAct", "autoScrollingChart",
                                          "exportAct", "textAct" }));
    BasePlot base;
    // Made active too, since menuOpenedBy finds the menu as the application's active popup.
    QVERIFY(showActive(base));
    QCOMPARE(menuOf(base), QStringList({ "contextMenu", "fullZoomAct", "dragZoomAct", "exportAct", "textAct" }));
}

// The centre keeps its fractional place on the axis: in the first row 40 lies at 0.4 of 0 .. 100,
// the span shrinks to 100 * (1 - 0.99) = 1, so the bounds become 40 - 0.4 = 39.6 and 40.6.
void TestBasePlot::zoomAxis_data()
{
    QTest::addColumn<bool>("log");
    QTest::addColumn<int>("axis");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("centre");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    // The scales at the press: x 0 .. 100, y 0 .. 10.
    QTest::newRow("half the canvas rightwards: capped at 0.99")
        << false << int(QwtPlot::xBottom) << 0.5 << 40.0 << 39.6 << 40.6;
    // Span 100 becomes 200 with 40 still at 0.4: 40 - 80 = -40 and 40 + 120 = 160.
    QTest::newRow("a tenth leftwards: the span doubles")
        << false << int(QwtPlot::xBottom) << -0.1 << 40.0 << -40.0 << 160.0;
    // Span 10 becomes 5 with 4 at 0.4: 4 - 2 = 2 and 4 + 3 = 7.
    QTest::newRow("a quarter upwards: half the span")
        << false << int(QwtPlot::yLeft) << 0.25 << 4.0 << 2.0 << 7.0;
    // In decades: 1e-16 .. 1e1 spans 17, centre 1 sits at 16/17 of it; half the span is 8.5, so
    // the exponents become -8 and 0.5, giving 1e-8 and sqrt(10).
    QTest::newRow("log, lower bound 0: from 1e-16")
        << true << int(QwtPlot::yLeft) << 0.25 << 1.0 << 1e-8 << std::sqrt(10.0);
    // The expected bounds are the axis as it stood, since only bottom and left axes zoom.
    QTest::newRow("another axis: ignored")
        << false << int(QwtPlot::yRight) << 0.25 << 1.0 << 0.0 << 1000.0;
}

void TestBasePlot::zoomAxis()
{
    QFETCH(bool, log);
    QFETCH(int, axis);
    QFETCH(double, factor);
    QFETCH(double, centre);
    QFETCH(double, lower);
    QFETCH(double, upper);
    // The press copies the scales the zoom starts from.
    press(*plot, QPoint(100, 100), Qt::RightButton);
    // Released 200 px away, past the 3 px click limit, so no menu appears.
    release(*plot, QPoint(300, 100), Qt::RightButton);
    // Switched only after the press, so the log row zooms from the linear 0 .. 10 copied then.
    plot->setScaleType(log);
    plot->zoomAxis(axis, factor, centre);
    const QPair<double, double> bounds = boundsOf(*plot, axis);
    // The failure message prints the actual bounds.
    QVERIFY2(fuzzyEqual(bounds.first, lower) && fuzzyEqual(bounds.second, upper),
             qPrintable(QStringLiteral("%1 .. %2").arg(bounds.first).arg(bounds.second)));
}

void TestBasePlot::rightDragZoomsAboutThePress()
{
    // The press sits at x 50, the middle of the x scale.
    const QPoint at = pixelOf(*plot, 50.0, 5.0);
    const int width = plot->canvas()->width();
    press(*plot, at, Qt::RightButton);
    // Half the canvas width rightwards, the same size as the capped zoomAxis row.
    move(*plot, at + QPoint(width / 2, 0), Qt::RightButton);
    // Polls the event loop until the x span drops below 2, allowing the zoom to arrive late.
    QTRY_COMPARE(plot->axisScaleDiv(QwtPlot::xBottom).range() < 2.0, true);
    const QPair<double, double> x = boundsOf(*plot, QwtPlot::xBottom);
    // x shrinks about the press to a span between 0.9 and 2 that still covers 50.
    QVERIFY2(x.first < 50.5 && x.second > 49.5 && x.second - x.first > 0.9,
             qPrintable(QStringLiteral("%1 .. %2").arg(x.first).arg(x.second)));
    // A horizontal drag leaves y untouched.
    QCOMPARE(boundsOf(*plot, QwtPlot::yLeft), qMakePair(0.0, 10.0));
    // Released only after the checks, so the zoom is measured while the drag lasts.
    release(*plot, at + QPoint(width / 2, 0), Qt::RightButton);
}

void TestBasePlot::boxZoom_data()
{
    QTest::addColumn<QSize>("box");
    QTest::addColumn<bool>("zooms");
    // Below 10 px in either direction the box is ignored; 10 x 10 is the smallest that zooms.
    QTest::newRow("9 px wide: ignored") << QSize(9, 40) << false;
    QTest::newRow("9 px high: ignored") << QSize(40, 9) << false;
    QTest::newRow("10 px square: zooms") << QSize(10, 10) << true;
    QTest::newRow("40 x 30 px: zooms") << QSize(40, 30) << true;
}

void TestBasePlot::boxZoom()
{
    QFETCH(QSize, box);
    QFETCH(bool, zooms);
    // Leaves drag-zoom mode, which enables the box picker.
    plot->toggleDragZoom(false);
    auto* picker = plot->canvas()->findChild<QwtPlotPicker*>();
    QVERIFY(picker->isEnabled());
    const QPoint from(100, 200);
    // y is subtracted because canvas pixels grow downwards, so the box runs up and to the right.
    const QPoint to = from + QPoint(box.width(), -box.height());
    // Axis values at the box edges, taken before any zoom changes the scales.
    const double left = plot->invTransform(QwtPlot::xBottom, from.x());
    const double right = plot->invTransform(QwtPlot::xBottom, to.x());
    const QStringList menu = menuOpenedBy([&] {
        press(*plot, from, Qt::RightButton);
        move(*plot, from + QPoint(1, -1), Qt::RightButton);
        move(*plot, to, Qt::RightButton);
        release(*plot, to, Qt::RightButton);
    });
    // Dragging out a box must not open the context menu.
    QVERIFY(menu.isEmpty());
    QVERIFY(handleQueuedEvents());
    const QPair<double, double> x = boundsOf(*plot, QwtPlot::xBottom);
    if (zooms) {
        // Half an axis unit of tolerance absorbs pixel rounding at the box edges.
        QVERIFY2(std::abs(x.first - left) < 0.5 && std::abs(x.second - right) < 0.5,
                 qPrintable(QStringLiteral("%1 .. %2").arg(x.first).arg(x.second)));
        const QPair<double, double> y = boundsOf(*plot, QwtPlot::yLeft);
        // y zooms as well, to a span smaller than the original 10.
        QVERIFY(y.first < y.second && y.second - y.first < 10.0);
    } else {
        QCOMPARE(x, qMakePair(0.0, 100.0));
    }
}

void TestBasePlot::navigationKeys()
{
    for (Qt::Key key : { Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End })
        QTest::keyClick(plot.get(), key);
    QTest::keyClick(plot.get(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(plot.get(), Qt::Key_PageUp);
    // Left, Right, Home and End arrive as 0, 1, 2 and 3; Shift+Left and Page Up add nothing.
    QCOMPARE(plot->moves, QList<int>({ 0, 1, 2, 3 }));
}

void TestBasePlot::logScale()
{
    // value(0) is nullptr when the chart has no grid, so QVERIFY fails instead of a crash.
    auto* grid = static_cast<QwtPlotGrid*>(plot->itemList(QwtPlotItem::Rtti_PlotGrid).value(0));
    QVERIFY(grid);
    plot->enableLogScale(true);
    QVERIFY(plot->isLogScale());
    QVERIFY(grid->yMinEnabled());
    QVERIFY(dynamic_cast<QwtLogScaleEngine*>(plot->axisScaleEngine(QwtPlot::yLeft)));
    // Nine minor ticks on the log axis; the linear check below asserts only the engine and the
    // grid.
    QCOMPARE(plot->axisMaxMinor(QwtPlot::yLeft), 9);
    plot->enableLogScale(false);
    QVERIFY(!plot->isLogScale());
    QVERIFY(!grid->yMinEnabled());
    QVERIFY(dynamic_cast<QwtLinearScaleEngine*>(plot->axisScaleEngine(QwtPlot::yLeft)));
}

void TestBasePlot::customScale()
{
    // Every chart here is of plot type 0: no dialog, nothing changes.
    {
        // Its own scope, so this helper and its unused answer go away before the second part.
        ModalHelper modals;
        modals.rejectNext();
        plot->editCustomScale();
        QCoreApplication::processEvents();
        // The rejection is still waiting: no dialog opened.
        QCOMPARE(modals.pendingAnswers(), 1);
    }
    QCOMPARE(boundsOf(*plot, QwtPlot::xBottom), qMakePair(0.0, 100.0));

    // A mass chart takes the bounds typed in.
    ModalHelper modals;
    // Plot type 1 is the kind that opens the dialog.
    plot->type = 1;
    QString xLowerShown;
    QString yUpperShown;
    modals.onNext([&](QDialog* dialog) {
        xLowerShown = dialog->findChild<QLineEdit*>("xAxisLowerEdit")->text();
        yUpperShown = dialog->findChild<QLineEdit*>("yAxisUpperEdit")->text();
        dialog->findChild<QLineEdit*>("xAxisLowerEdit")->setText("10");
        dialog->findChild<QLineEdit*>("xAxisUpperEdit")->setText("20");
        dialog->findChild<QLineEdit*>("yAxisLowerEdit")->setText("1e-3");
        // An upper-case exponent is accepted as well as a lower-case one.
        dialog->findChild<QLineEdit*>("yAxisUpperEdit")->setText("1E-2");
        dialog->findChild<QPushButton*>("okButton")->click();
    });
    plot->editCustomScale();
    // The dialog shows the current bounds: x lower plainly as "0", y upper in exponent form.
    QCOMPARE(xLowerShown, QString("0"));
    QCOMPARE(yUpperShown, QString("1.000E+01"));
    // The typed bounds are only in place after queued events run.
    QVERIFY(handleQueuedEvents());
    QCOMPARE(boundsOf(*plot, QwtPlot::xBottom), qMakePair(10.0, 20.0));
    QCOMPARE(boundsOf(*plot, QwtPlot::yLeft), qMakePair(1e-3, 1e-2));
}

QTEST_MAIN(TestBasePlot)
#include "tst_baseplot.moc"
