#ifndef PLOTDATABUFFER_H
#define PLOTDATABUFFER_H

#include <QVector>

// What one chart curve draws of a measurement without copying it: the x
// series and the y series stay the data source's (read in place while the
// source appends to them); only y is copied, transformed by an offset and a
// factor, as output[i] = (y[i] - offset) * factor.
class PlotDataBuffer
{
public:
    // Binds the x series; drops the y series and the output, offset 0,
    // factor 1.
    void reset(const QVector<double>* xSource);
    // Binds the y series; the output starts again from nothing.
    void setSource(const QVector<double>* ySource);
    // Appends the transform of the y values that arrived since the last
    // update; what was transformed before stays as it is.
    void update();
    // Rescales the whole output to [0, scale] over the y series' range (from
    // its minimum, or from 0), or flat at 0 when the range is below the
    // threshold. Later updates append with the same offset and factor. Does
    // nothing while the output lags its source.
    void normalize(double scale, bool fromMinimum, double threshold);

    const double* xData() const;
    int xCount() const;
    const double* outputData() const;
    int outputCount() const;
    double offset() const { return yOffset; }
    double factor() const { return yFactor; }

private:
    const QVector<double>* ySource = nullptr;
    const QVector<double>* xSource = nullptr;
    QVector<double> output;
    double yFactor = 1.0;
    double yOffset = 0.0;
};

#endif // PLOTDATABUFFER_H
