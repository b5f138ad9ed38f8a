/*
 * Keeps a transformed copy of a y series that grows by appending. Because the offset and factor
 * are kept, update transforms only the new values, and normalize rewrites them all at once.
 */
#include "plotdatabuffer.h"

#include <algorithm>

void PlotDataBuffer::reset(const QVector<double>* x)
{
    xSource = x;
    ySource = nullptr;
    output.clear();
    yOffset = 0.0;
    yFactor = 1.0;
}

void PlotDataBuffer::setSource(const QVector<double>* y)
{
    ySource = y;
    output.clear();
}

void PlotDataBuffer::update()
{
    if (!ySource)
        return;
    const int count = ySource->size();
    // A source cleared under the buffer: its old values mean nothing now.
    if (count < output.size())
        output.resize(count);
    const double* y = ySource->constData();
    // Starting at the output's size keeps update incremental: with an output of 5 and a source of
    // 8, only indices 5 to 7 are transformed.
    for (int i = output.size(); i < count; ++i)
        output.append((y[i] - yOffset) * yFactor);
}

void PlotDataBuffer::normalize(double scale, bool fromMinimum, double threshold)
{
    // A size mismatch means an update is pending; rescaling then would leave values under the old
    // transform.
    if (!ySource || ySource->isEmpty() || output.size() != ySource->size())
        return;
    const auto [low, high] = std::minmax_element(ySource->cbegin(), ySource->cend());
    const double minimum = fromMinimum ? *low : 0.0;
    const double range = *high - minimum;
    // A constant series keeps its offset and factor.
    if (range == 0.0)
        return;
    yOffset = minimum;
    // For y from 10 to 30, fromMinimum and scale 1: offset 10, factor 0.05, so 20 maps to 0.5. A
    // threshold of 25 exceeds the range of 20, so all values go to 0.
    yFactor = threshold > range ? 0.0 : scale / range;
    const double* y = ySource->constData();
    double* out = output.data();
    for (int i = 0; i < output.size(); ++i)
        out[i] = (y[i] - yOffset) * yFactor;
}

const double* PlotDataBuffer::xData() const
{
    return xSource ? xSource->constData() : nullptr;
}

int PlotDataBuffer::xCount() const
{
    return xSource ? xSource->size() : 0;
}

const double* PlotDataBuffer::outputData() const
{
    return output.constData();
}

int PlotDataBuffer::outputCount() const
{
    return output.size();
}
