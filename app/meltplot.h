#ifndef MELTPLOT_H
#define MELTPLOT_H

#include "curveplot.h"
#include "imagemarker.h"

class DataManager;
class PlotDataCurve;

// Intensity against temperature of the three capillaries (left, centre,
// right) of the data manager's measurement: drawn live while a run records,
// normalised at its end when the settings ask for it. A click picks the
// camera frame ("scan") nearest to the clicked temperature; the frame being
// shown is marked. It also renders one capillary's curve as a report picture.
class MeltPlot : public CurvePlot
{
    Q_OBJECT

public:
    enum CurveFlag { LeftCurve = 1, CenterCurve = 2, RightCurve = 4 };

    MeltPlot(DataManager* data, QWidget* parent = nullptr, bool showLegend = true);
    ~MeltPlot() override;

    void resetData() override;
    void applySettings() override;
    void refreshCurves() override;
    void zoomFullScale() override;
    void exportText() override;
    // The plot's data can be exported once it is complete.
    bool offersExport() const override;
    QString xValueText(double x) const override;
    QString yValueText(double y) const override;

    // Marks sample index (the frame the replay shows) without a signal.
    void showImageAt(int index);
    // After the options changed: draws the measurement again.
    void reload();
    // Shows the curves of the CurveFlag bits, hides the others.
    void showCurves(int bits);
    bool isNormalized() const { return normalized; }

    // Renders the curve of one capillary (one CurveFlag) as a picture of the
    // given size and format (e.g. "PNG") into out; nothing for an empty
    // measurement. It restyles the plot for good: a plot that renders is
    // used for nothing else.
    void renderCurveImage(int width, int height, int curveFlags, QByteArray* out, const char* format);
    // One capillary's curve (0 left, 1 centre, 2 right) of a run as a PNG
    // picture, as reports show it (empty for an empty run); the file
    // manager's plot renderer.
    static QByteArray curveImage(DataManager* data, int capillary, int width, int height);

signals:
    void scanSelected(int dataIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void connectData();
    void normalizeCurves();
    void selectScanAt(int x);
    void showImageMarker(int x, const QPointF& point);

    DataManager* const data;
    PlotDataCurve* capillaryCurves[3];
    ImageMarker imageMarker;
    bool normalized = false;
};

#endif // MELTPLOT_H
