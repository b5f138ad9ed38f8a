#ifndef MELTPLOT_H
#define MELTPLOT_H

#include <qwt_plot.h>

class DataManager;
class QwtPlotCurve;

// Intensity against temperature of the three capillaries (left, centre,
// right) of the data manager's measurement.
class MeltPlot : public QwtPlot
{
    Q_OBJECT

public:
    enum CurveFlag { LeftCurve = 1, CenterCurve = 2, RightCurve = 4 };

    MeltPlot(DataManager* data, QWidget* parent = nullptr, bool showLegend = true);
    ~MeltPlot() override;

    // Renders the curve of one capillary (one CurveFlag) as a picture of the
    // given size and format (e.g. "PNG") into out. It restyles the plot for
    // good: a plot that renders is used for nothing else.
    void renderCurveImage(int width, int height, int curveFlags, QByteArray* out, const char* format);
    // One capillary's curve (0 left, 1 centre, 2 right) of a run as a PNG
    // picture, as reports show it; the file manager's plot renderer.
    static QByteArray curveImage(DataManager* data, int capillary, int width, int height);

private:
    void applySettings();
    void refreshCurves();
    void normalizeCurves();
    void showCurves(int bits);

    DataManager* data;
    QwtPlotCurve* curves[3];
};

#endif // MELTPLOT_H
