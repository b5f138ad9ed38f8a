/*
 * Gives a Qwt plot its shared handling: a light grid, wheel zoom, left-button panning, and a right
 * button that either zooms continuously while dragged or draws a box to zoom into. A right click
 * that does not move opens a context menu. An event filter on the canvas records each press and,
 * on a right press, the scales; zoomAxis rescales from that snapshot and a single-shot timer
 * gathers the replots. Several members, such as plotType, the offers functions and navigate, have
 * fixed or empty bodies here, and the menu, the scale dialog and the keys go by them.
 */
#include "baseplot.h"

#include "customscaledialog.h"
#include "plotrenderer.h"
#include "settingkeys.h"
#include "settings.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDebug>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <qwt_picker_machine.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_magnifier.h>
#include <qwt_plot_panner.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>

#include <algorithm>
#include <cmath>

namespace {

// Pixels a release may lie from its press, in each direction, and still count as a click.
const int ClickTolerance = 2;
// A box zoom narrower or shorter than this many pixels is ignored, so a right click with a small
// slip leaves the scales alone.
const int MinimumBoxPixels = 10;
const int ReplotDelayMs = 5;
const double MaximumZoomIn = 0.99;
const double ZoomOutWeight = 5.0;
// Tick limits for the left axis set by enableLogScale; the log scale allows up to 9 minor steps
// per major step.
const int MaxMajorSteps = 6;
const int LogMaxMinorSteps = 9;
// Plot exports: 300 x 200 mm at 300 dots per inch.
const QSizeF ExportSizeMM(300.0, 200.0);
const int ExportResolution = 300;

} // namespace

BasePlot::BasePlot(QWidget* parent)
    : QwtPlot(parent),
      replotTimer(new QTimer(this))
{
    setMinimumHeight(1);
    setCanvasBackground(QBrush(QColor(254, 254, 254)));
    // zoomAxis also falls back to yMinimum when a log axis has a lower bound at or below zero.
    setAxisScale(QwtPlot::yLeft, yMinimum, yMaximum);

    grid = new QwtPlotGrid;
    grid->setMajorPen(QColor(225, 225, 225), 0.0, Qt::SolidLine);
    grid->setMinorPen(QColor(245, 245, 245), 0.0, Qt::SolidLine);
    grid->attach(this);

    // Only the wheel zooms.
    magnifier = new QwtPlotMagnifier(canvas());
    magnifier->setMouseButton(Qt::NoButton);

    panner = new QwtPlotPanner(canvas());
    panner->setCursor(Qt::ClosedHandCursor);
    // Panning moves the other axes; the right axis keeps its scale.
    panner->setAxisEnabled(QwtPlot::yRight, false);
    panner->setMouseButton(Qt::LeftButton, Qt::NoModifier);
    panner->setEnabled(true);

    // Draws the right-button box zoom; it shares the right button with drag-zoom, and
    // toggleDragZoom keeps only one of the two enabled.
    picker = new QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::RectRubberBand,
                               QwtPicker::AlwaysOff, canvas());
    picker->setRubberBandPen(QPen(Qt::black));
    picker->setStateMachine(new QwtPickerDragRectMachine);
    picker->setMousePattern(QwtEventPattern::MouseSelect1, Qt::RightButton, Qt::NoModifier);
    // Only the mouse selects.
    picker->setKeyPattern(QwtEventPattern::KeySelect1, Qt::Key_unknown);
    picker->setKeyPattern(QwtEventPattern::KeySelect2, Qt::Key_unknown);
    // qOverload picks the rectangle form of selected, which hands the box to zoomInBox in plot
    // coordinates.
    connect(picker, qOverload<const QRectF&>(&QwtPlotPicker::selected), this, &BasePlot::zoomInBox);

    createActions();

    // With tracking on, the canvas also reports moves with no button down; the filter acts only on
    // right-button moves.
    canvas()->setMouseTracking(true);
    canvas()->installEventFilter(this);
    if (auto* frame = qobject_cast<QFrame*>(canvas())) {
        frame->setFrameShadow(QFrame::Plain);
        frame->setFrameShape(QFrame::StyledPanel);
    }

    QFont trackerFont;
    trackerFont.setPointSize(10);
    trackerText.setFont(trackerFont);
    trackerText.setColor(Qt::black);
    const QBrush trackerBrush(QColor(251, 255, 250, 50));
    trackerText.setBackgroundBrush(trackerBrush);
    // The border is drawn in the same translucent brush, 10 pixels wide, which widens the backdrop
    // around the tracker text.
    trackerText.setBorderPen(QPen(trackerBrush, 10, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    trackerText.setBorderRadius(3);
    trackerText.setRenderFlags(Qt::AlignLeft);
    // StrongFocus lets a click or Tab give the plot focus, so keyPressEvent receives the
    // navigation keys.
    setFocusPolicy(Qt::StrongFocus);

    // A burst of mouse events costs one replot.
    replotTimer->setSingleShot(true);
    replotTimer->setInterval(ReplotDelayMs);
    connect(replotTimer, &QTimer::timeout, this, &QwtPlot::replot);

    axisWidget(QwtPlot::xBottom)->setMargin(0);
    axisWidget(QwtPlot::yLeft)->setMargin(0);
}

BasePlot::~BasePlot() = default;

void BasePlot::createActions()
{
    const auto makeAction = [this](const char* name, const QString& text, const QString& tip,
                                   bool checkable) {
        auto* action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        action->setStatusTip(tip);
        action->setCheckable(checkable);
        return action;
    };
    logScaleAct = makeAction("logScaleAct", tr("Enable logarithmic scale"),
                             tr("Switch to logarithmic scale"), true);
    fullZoomAct = makeAction("fullZoomAct", tr("Zoom to full scale"), tr("Zoom to full scale"), false);
    editScaleAct = makeAction("editScaleAct", tr("Edit scale..."), tr("Edit custom scale"), false);
    dragZoomAct = makeAction("dragZoomAct", tr("Enable drag-zoom"),
                             tr("Enable/disable drag-zoom. Box-zoom will be off if drag-zoom is enabled"),
                             true);
    exportAct = makeAction("exportAct", tr("Export plot image..."), tr("Export plot image to a file"), false);
    textAct = makeAction("textAct", tr("Export plot in text..."), tr("Export plot data to a text file"), false);
    autoScrollingChart = makeAction("autoScrollingChart", tr("Scroll chart automatically"),
                                    tr("Move the chart along X-axis automatically"), true);
    showMassTable = makeAction("showMassTable", tr("Show Mass Table"), tr("Show/hide Mass Table"), true);

    connect(logScaleAct, &QAction::toggled, this, &BasePlot::enableLogScale);
    connect(fullZoomAct, &QAction::triggered, this, [this] { zoomFullScale(); });
    connect(editScaleAct, &QAction::triggered, this, &BasePlot::editCustomScale);
    connect(dragZoomAct, &QAction::toggled, this, &BasePlot::toggleDragZoom);
    connect(exportAct, &QAction::triggered, this, [this] { exportImage(); });
    connect(textAct, &QAction::triggered, this, [this] { exportText(); });
    connect(autoScrollingChart, &QAction::toggled, this, &BasePlot::toggleChartScrolling);
    connect(showMassTable, &QAction::toggled, this, &BasePlot::toggleMassTableRequested);
    // Checked once connected: drag-zoom and auto-scroll start on, box zoom off.
    dragZoomAct->setChecked(true);
    autoScrollingChart->setChecked(true);
}

void BasePlot::resetData()
{
}

void BasePlot::applySettings()
{
}

void BasePlot::refreshCurves()
{
}

int BasePlot::plotType() const
{
    // 0 is not among the types editCustomScale accepts, so with this value the scale dialog does
    // not open.
    return 0;
}

void BasePlot::zoomFullScale()
{
    // Only logs here; the full-zoom action reaches it through this call.
    qDebug() << "Calling BasePlot::zoomFullScale()";
}

// factor is the drag's share of the canvas size, positive to zoom in; each bound moves towards
// centre by k times its distance, and a negative k moves it away. The bounds come from the scale
// saved at the right press, so moves do not compound. Example: x saved as 0..100, centre 40, drag
// right by half the canvas: f 1.0, k capped at 0.99, giving 39.6..40.6; drag left by a tenth: f
// -0.2, times 5 gives -1.0, giving -40..160.
void BasePlot::zoomAxis(int axis, double factor, double centre)
{
    if (axis != QwtPlot::xBottom && axis != QwtPlot::yLeft)
        return;
    const QwtScaleDiv& division = axis == QwtPlot::xBottom ? xScaleDiv : yScaleDiv;
    // Zooming in stops at 1 % of the span; zooming out weighs five times.
    double f = factor * 2.0;
    if (f < 0.0)
        f *= ZoomOutWeight;
    const double k = std::min(MaximumZoomIn, f);
    double lower = division.lowerBound();
    const double upper = division.upperBound();
    double newLower;
    double newUpper;
    if (axis == QwtPlot::yLeft && logScale) {
        // A log scale holds no value at or below zero, so such a lower bound becomes yMinimum
        // before the logarithms are taken.
        if (lower <= 0.0)
            lower = yMinimum;
        // The same interpolation done on logarithms, so each decade zooms alike.
        newLower = std::exp(std::log(lower) + std::log(centre / lower) * k);
        newUpper = std::exp(std::log(upper) - std::log(upper / centre) * k);
    } else {
        newLower = lower + (centre - lower) * k;
        newUpper = upper - (upper - centre) * k;
    }
    setAxisScale(axis, newLower, newUpper);
}

void BasePlot::exportImage()
{
    // The file is untitled.png in the saved data directory; 300 x 200 mm at 300 dpi comes to about
    // 3543 x 2362 pixels.
    const QString name = Settings::value(QLatin1String(SettingKeys::DataSaveDirectory)).toString()
                         + QStringLiteral("/untitled.png");
    PlotRenderer renderer;
    renderer.exportPlot(this, name, ExportSizeMM, ExportResolution);
}

void BasePlot::exportText()
{
    qDebug() << "Calling BasePlot::exportText()";
}

void BasePlot::setScaleType(bool log)
{
    // zoomAxis reads this flag to choose log or linear interpolation on the left axis.
    logScale = log;
}

bool BasePlot::offersAutoScroll() const
{
    return false;
}

bool BasePlot::offersMassTable() const
{
    return false;
}

bool BasePlot::offersExport() const
{
    return true;
}

void BasePlot::navigate(int direction)
{
    Q_UNUSED(direction)
}

void BasePlot::applyPreferences()
{
}

void BasePlot::enableLogScale(bool enabled)
{
    setScaleType(enabled);
    // Minor y grid lines appear only on the log scale.
    grid->enableYMin(enabled);
    setAxisMaxMajor(QwtPlot::yLeft, MaxMajorSteps);
    if (enabled) {
        setAxisMaxMinor(QwtPlot::yLeft, LogMaxMinorSteps);
        setAxisScaleEngine(QwtPlot::yLeft, new QwtLogScaleEngine(10));
    } else {
        setAxisScaleEngine(QwtPlot::yLeft, new QwtLinearScaleEngine(10));
    }
    replot();
}

void BasePlot::toggleChartScrolling(bool enabled)
{
    autoScroll = enabled;
}

void BasePlot::toggleDragZoom(bool enabled)
{
    dragZoom = enabled;
    // Box zoom and drag-zoom both use the right button, so the picker runs only while drag-zoom is
    // off.
    picker->setEnabled(!enabled);
}

void BasePlot::zoomInBox(const QRectF& rect)
{
    // After normalizing, left and top hold the smaller x and y, whichever way the box was drawn.
    const QRectF box = rect.normalized();
    const double width = transform(QwtPlot::xBottom, box.right()) - transform(QwtPlot::xBottom, box.left());
    const double height = transform(QwtPlot::yLeft, box.top()) - transform(QwtPlot::yLeft, box.bottom());
    // A box 4 pixels wide and 200 tall is dropped, just as a right click that barely moved would
    // be.
    if (std::abs(width) < MinimumBoxPixels || std::abs(height) < MinimumBoxPixels)
        return;
    setAxisScale(QwtPlot::xBottom, box.left(), box.right());
    setAxisScale(QwtPlot::yLeft, box.top(), box.bottom());
    scheduleReplot();
}

void BasePlot::editCustomScale()
{
    const int type = plotType();
    int mode;
    // Types 1, 2, 6 and 7 open the dialog for mass scales, 3 to 5 for time; any other type only
    // logs.
    if (type == 1 || type == 2 || type == 6 || type == 7) {
        mode = CustomScaleDialog::MassMode;
    } else if (type >= 3 && type <= 5) {
        mode = CustomScaleDialog::TimeMode;
    } else {
        qDebug() << "ERROR: BasePlot::editCustomScale - Unsupported plot type";
        return;
    }
    const QwtScaleDiv& x = axisScaleDiv(QwtPlot::xBottom);
    const QwtScaleDiv& y = axisScaleDiv(QwtPlot::yLeft);
    // The dialog starts from the current bounds; its public fields are read back only when it is
    // accepted.
    CustomScaleDialog dialog(mode, x.lowerBound(), x.upperBound(), y.lowerBound(), y.upperBound(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    setAxisScale(QwtPlot::xBottom, dialog.xLower, dialog.xUpper);
    setAxisScale(QwtPlot::yLeft, dialog.yLower, dialog.yUpper);
    scheduleReplot();
}

void BasePlot::scheduleReplot()
{
    // start restarts a running timer, so a steady stream of calls holds the replot off until 5 ms
    // pass without one.
    replotTimer->start();
}

bool BasePlot::isNearPress(const QPoint& pos) const
{
    // A square tolerance: with a press at (100, 50), a release at (102, 48) counts and one at
    // (103, 50) does not.
    return std::abs(pos.x() - pressPosition.x()) <= ClickTolerance
           && std::abs(pos.y() - pressPosition.y()) <= ClickTolerance;
}

bool BasePlot::isLeftClick(const QObject* watched, const QEvent* event) const
{
    // Only a left-button release on the canvas, within the click tolerance of the last press,
    // qualifies.
    if (watched != canvas() || event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    return mouse->button() == Qt::LeftButton && isNearPress(mouse->pos());
}

bool BasePlot::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != canvas())
        return QwtPlot::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Saved for every button, so the click tests also work for left-button releases.
        pressPosition = mouse->pos();
        if (mouse->button() == Qt::RightButton) {
            // rightHeld and menuDeferred let a context-menu event that comes while the button is
            // still down wait for the release.
            rightHeld = true;
            menuDeferred = false;
            // The scales and the press point in plot coordinates are frozen here; every drag move
            // rescales from them.
            xScaleDiv = axisScaleDiv(QwtPlot::xBottom);
            yScaleDiv = axisScaleDiv(QwtPlot::yLeft);
            pressPoint = QPointF(invTransform(QwtPlot::xBottom, mouse->pos().x()),
                                 invTransform(QwtPlot::yLeft, mouse->pos().y()));
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Equality with RightButton means no other button may be held as well.
        if (dragZoom && mouse->buttons() == Qt::RightButton) {
            const QPoint pos = mouse->pos();
            zoomAxis(QwtPlot::xBottom, double(pos.x() - pressPosition.x()) / canvas()->width(),
                     pressPoint.x());
            // Pixel y grows downward, so the difference is reversed: dragging up zooms in, as
            // dragging right does.
            zoomAxis(QwtPlot::yLeft, double(pressPosition.y() - pos.y()) / canvas()->height(),
                     pressPoint.y());
            scheduleReplot();
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            rightHeld = false;
            if (menuDeferred) {
                menuDeferred = false;
                // A deferred menu opens only if the release stays near the press, so a drag-zoom
                // does not end in a menu.
                if (isNearPress(mouse->pos()))
                    showContextMenu(mouse->globalPos());
            }
        }
        break;
    }
    case QEvent::ContextMenu: {
        const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        // If the event comes before the release, the menu waits for it; otherwise it opens at once
        // if the pointer has not left the press.
        if (rightHeld)
            menuDeferred = true;
        else if (isNearPress(menuEvent->pos()))
            showContextMenu(menuEvent->globalPos());
        // Returning true consumes the event in every case, so nothing else on the canvas receives
        // it.
        return true;
    }
    default:
        break;
    }
    return QwtPlot::eventFilter(watched, event);
}

void BasePlot::showContextMenu(const QPoint& globalPos)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("contextMenu"));
    menu.addAction(fullZoomAct);
    menu.addAction(dragZoomAct);
    menu.addSeparator();
    // With the values given here, the menu holds full zoom, drag-zoom and the two export items.
    if (offersAutoScroll())
        menu.addAction(autoScrollingChart);
    if (offersMassTable())
        menu.addAction(showMassTable);
    if (offersExport()) {
        menu.addSeparator();
        menu.addAction(exportAct);
        menu.addAction(textAct);
    }
    menu.exec(globalPos);
}

void BasePlot::keyPressEvent(QKeyEvent* event)
{
    // Only unmodified Left, Right, Home and End go to navigate and are accepted; any other key, or
    // these keys with a modifier, goes to QwtPlot.
    if (event->modifiers() == Qt::NoModifier) {
        int direction = -1;
        switch (event->key()) {
        case Qt::Key_Left: direction = NavigateLeft; break;
        case Qt::Key_Right: direction = NavigateRight; break;
        case Qt::Key_Home: direction = NavigateHome; break;
        case Qt::Key_End: direction = NavigateEnd; break;
        default: break;
        }
        if (direction >= 0) {
            navigate(direction);
            event->accept();
            return;
        }
    }
    QwtPlot::keyPressEvent(event);
}
