#ifndef IMAGEMARKER_H
#define IMAGEMARKER_H

#include <QPointF>
#include <QString>

#include <qwt_text.h>

class QwtPlot;
class QwtPlotMarker;

// The red line that marks the camera frame ("scan") shown from a chart's
// measurement, with its label.
class ImageMarker
{
public:
    // The label copies the tracker look, tinted.
    ImageMarker(QwtPlot* plot, const QwtText& trackerLook);

    // Puts the line on the point; the label stands at the line's foot, on
    // the side away from the canvas edge nearer to pixel column x.
    void show(const QPointF& point, const QString& text, int x, int canvasWidth);
    void hide();

private:
    QwtPlotMarker* line;
    QwtText look;
};

#endif // IMAGEMARKER_H
