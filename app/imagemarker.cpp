/*
 * Wraps one red, label-carrying marker from createMarker. Its label look is the given tracker text
 * with a translucent pink background and a thick border in the same tint.
 */
#include "imagemarker.h"

#include "plotmarkers.h"

#include <QPen>

#include <qwt_plot_marker.h>

ImageMarker::ImageMarker(QwtPlot* plot, const QwtText& trackerLook)
    : line(createMarker(plot, Qt::red, false)),
      look(trackerLook)
{
    // Alpha 50 of 255 lets the plot show through the label; the border pen shares the tint, and
    // its width of 10 pads the text.
    const QBrush tint(QColor(255, 204, 204, 50));
    look.setBackgroundBrush(tint);
    QPen border = look.borderPen();
    border.setBrush(tint);
    border.setWidth(10);
    look.setBorderPen(border);
}

void ImageMarker::show(const QPointF& point, const QString& text, int x, int canvasWidth)
{
    moveMarker(line, point);
    QwtText label = look;
    label.setText(text);
    line->setLabel(label);
    // For example, on a 400-wide canvas x 100 is not past 200, so the label sits right of the
    // line.
    line->setLabelAlignment(x > canvasWidth / 2 ? Qt::AlignBottom | Qt::AlignLeft
                                                : Qt::AlignBottom | Qt::AlignRight);
}

void ImageMarker::hide()
{
    hideMarker(line);
}
