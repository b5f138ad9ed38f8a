#ifndef TEMPERATUREPLOT_H
#define TEMPERATUREPLOT_H

#include "imagemarker.h"
#include "timeplot.h"

class DataManager;
class PlotDataCurve;

// The oven temperature against elapsed time of the measurement being
// recorded or viewed. A click picks the camera frame ("scan") nearest to the
// clicked time; the frame being shown is marked.
class TemperaturePlot : public TimePlot
{
    Q_OBJECT

public:
    explicit TemperaturePlot(DataManager* data, QWidget* parent = nullptr);

    void resetData() override;
    void applySettings() override;
    void refreshCurves() override;
    void exportText() override;
    bool offersAutoScroll() const override;

    // Marks sample index (the frame the replay shows) without a signal.
    void showImageAt(int index);
    // After the options changed: draws the measurement again.
    void reload();

signals:
    void scanSelected(int dataIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectScanAt(int x);
    void showImageMarker(int x, const QPointF& point);

    DataManager* const data;
    PlotDataCurve* curve;
    ImageMarker imageMarker;
};

#endif // TEMPERATUREPLOT_H
