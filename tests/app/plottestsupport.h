#ifndef PLOTTESTSUPPORT_H
#define PLOTTESTSUPPORT_H

#include "datamanager.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <qwt_plot.h>
#include <qwt_plot_marker.h>

#include <functional>

// Mouse and menu events sent straight to a chart's canvas, as the window
// system would deliver them.
namespace PlotEvents {

inline void mouse(QwtPlot& plot, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                  Qt::MouseButtons held)
{
    QWidget* canvas = plot.canvas();
    QMouseEvent event(type, pos, canvas->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
}

inline void press(QwtPlot& plot, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(plot, QEvent::MouseButtonPress, pos, button, button);
}

inline void move(QwtPlot& plot, QPoint pos, Qt::MouseButtons held = Qt::NoButton)
{
    mouse(plot, QEvent::MouseMove, pos, Qt::NoButton, held);
}

inline void release(QwtPlot& plot, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(plot, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

inline void contextMenu(QwtPlot& plot, QPoint pos)
{
    QWidget* canvas = plot.canvas();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, canvas->mapToGlobal(pos));
    QApplication::sendEvent(canvas, &event);
}

inline void leave(QwtPlot& plot)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(plot.canvas(), &event);
}

// The object names of the entries of the popup menu that trigger opens
// (the menu's own name first), then closes it; empty when none opened.
inline QStringList menuOpenedBy(const std::function<void()>& trigger)
{
    QStringList seen;
    QTimer::singleShot(0, [&seen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        seen << menu->objectName();
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator())
                seen << action->objectName();
        }
        menu->close();
    });
    trigger();
    QCoreApplication::processEvents();
    return seen;
}

// Shows the chart at a fixed size as the active window, as the tracker
// follows the mouse only then.
inline bool showActive(QwtPlot& plot, QSize size = QSize(640, 480))
{
    plot.resize(size);
    plot.show();
    QApplication::setActiveWindow(&plot);
    if (!QTest::qWaitForWindowActive(&plot))
        return false;
    plot.replot();
    return true;
}

// The canvas pixel of a point in axis values.
inline QPoint pixelOf(const QwtPlot& plot, double x, double y)
{
    return QPoint(qRound(plot.transform(QwtPlot::xBottom, x)), qRound(plot.transform(QwtPlot::yLeft, y)));
}

} // namespace PlotEvents

// A run recorded the way the data manager records one: the series cleared
// and the start announced, then each sample appended and announced; the end
// announced with the data complete.
inline void recordRun(DataManager& data, const QVector<double>& temperatures,
                      const QVector<QVector<double>>& intensities)
{
    data.clearSeries();
    data.acquisitionState = DataManager::Acquiring;
    emit data.dataAcquisitionStarted();
    for (int i = 0; i < temperatures.size(); ++i) {
        data.timeOfDaySeries << 36000.0 + i * 0.5;
        data.elapsedSeries << i * 0.5;
        data.temperatureSeries << temperatures.at(i);
        for (int area = 0; area < 3; ++area)
            data.detectorSeries[area] << intensities.at(area).at(i);
        emit data.newDataAvailable();
    }
}

inline void finishRun(DataManager& data)
{
    data.acquisitionState = DataManager::DataComplete;
    emit data.dataAcquisitionFinished();
}

// The chart's markers whose line has the colour: green for the trackers,
// red for the image marker.
inline QList<QwtPlotMarker*> markersOf(const QwtPlot& plot, QColor color)
{
    QList<QwtPlotMarker*> found;
    for (QwtPlotItem* item : plot.itemList(QwtPlotItem::Rtti_PlotMarker)) {
        auto* marker = static_cast<QwtPlotMarker*>(item);
        if (marker->linePen().color() == color)
            found << marker;
    }
    return found;
}

#endif // PLOTTESTSUPPORT_H
