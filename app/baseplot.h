#ifndef BASEPLOT_H
#define BASEPLOT_H

#include <QPoint>
#include <QRectF>

#include <qwt_plot.h>
#include <qwt_scale_div.h>
#include <qwt_text.h>

QT_BEGIN_NAMESPACE
class QAction;
class QTimer;
QT_END_NAMESPACE

class QwtPlotGrid;
class QwtPlotMagnifier;
class QwtPlotPanner;
class QwtPlotPicker;

// Every chart of the program: one set of interactions (wheel zoom,
// left-button pan, right-button drag-zoom or box zoom, a right-click context
// menu, a deferred replot), the operations the concrete charts fill in, and
// the export of the chart as an image or document.
class BasePlot : public QwtPlot
{
    Q_OBJECT

public:
    enum NavigateDirection { NavigateLeft = 0, NavigateRight = 1, NavigateHome = 2, NavigateEnd = 3 };

    explicit BasePlot(QWidget* parent = nullptr);
    ~BasePlot() override;

    virtual void resetData();
    virtual void applySettings();
    virtual void refreshCurves();
    virtual int plotType() const;
    virtual void zoomFullScale();
    // Drag-zoom of the bottom or the left axis from the scale at the last
    // right-button press: factor is the drag as a part of the canvas (right
    // and up zoom in), centre the pressed point in axis values.
    virtual void zoomAxis(int axis, double factor, double centre);
    virtual void exportImage();
    virtual void exportText();
    virtual void setScaleType(bool log);
    virtual bool offersAutoScroll() const;
    virtual bool offersMassTable() const;
    virtual bool offersExport() const;
    virtual void navigate(int direction);

public slots:
    virtual void applyPreferences();
    void enableLogScale(bool enabled);
    void toggleChartScrolling(bool enabled);
    void toggleDragZoom(bool enabled);
    void zoomInBox(const QRectF& rect);
    void editCustomScale();

signals:
    void toggleMassTableRequested(bool on);

public:
    bool isLogScale() const { return logScale; }
    bool isAutoScrolling() const { return autoScroll; }
    bool isDragZoom() const { return dragZoom; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A left-button release on the canvas that ends a click.
    bool isLeftClick(const QObject* watched, const QEvent* event) const;
    void scheduleReplot();

    // The look every tracker label copies.
    QwtText trackerText;

private:
    void createActions();
    // Whether a canvas position lies within 2 pixels of the last press, in
    // x and y: a click, not a drag.
    bool isNearPress(const QPoint& pos) const;
    void showContextMenu(const QPoint& globalPos);

    QwtPlotGrid* grid;
    QwtPlotPanner* panner;
    QwtPlotPicker* picker;
    QwtPlotMagnifier* magnifier;
    QPoint pressPosition;
    QwtScaleDiv xScaleDiv;
    QwtScaleDiv yScaleDiv;
    QPointF pressPoint;
    bool rightHeld = false;
    // A context menu asked for on the press, as some platforms do, opens on
    // the release if that ends a click.
    bool menuDeferred = false;
    QTimer* replotTimer;
    bool logScale = false;
    double yMinimum = 1e-16;
    double yMaximum = 1e-5;
    bool autoScroll = false;
    bool dragZoom = false;

    QAction* logScaleAct;
    QAction* fullZoomAct;
    QAction* editScaleAct;
    QAction* dragZoomAct;
    QAction* exportAct;
    QAction* textAct;
    QAction* autoScrollingChart;
    QAction* showMassTable;
};

#endif // BASEPLOT_H
