#ifndef PLOTRENDERER_H
#define PLOTRENDERER_H

#include <QCoreApplication>
#include <QMap>
#include <QSizeF>
#include <QString>

#include <qwt_plot_renderer.h>

class QwtPlot;

// Exports a chart to a document or image file that the user chooses.
class PlotRenderer : public QwtPlotRenderer
{
    Q_DECLARE_TR_FUNCTIONS(PlotRenderer)

public:
    explicit PlotRenderer(QObject* parent = nullptr);

    // Asks for the file (the format follows its suffix) and renders the plot
    // at the size in millimetres and the resolution in dots per inch. True
    // when the file was written and is not empty; a failure is shown in an
    // "Error" box naming the file. A file of that name is replaced only by a
    // complete rendering, and stays when that cannot take its place; the
    // box then names where the new picture is.
    bool exportPlot(QwtPlot* plot, const QString& defaultName, const QSizeF& sizeMM,
                    int resolution);

    // Image format key -> file-dialog filter.
    QMap<QString, QString> imageFilters;

private:
    // kept: a finished picture that could not take the file's place.
    bool renderToFile(QwtPlot* plot, const QString& fileName, const QSizeF& sizeMM,
                      int resolution, QString& kept);
};

#endif // PLOTRENDERER_H
