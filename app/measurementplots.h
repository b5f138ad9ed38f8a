#ifndef MEASUREMENTPLOTS_H
#define MEASUREMENTPLOTS_H

#include "settingkeys.h"

#include <QColor>

// What the charts of a measurement (melt and temperature plot) share.

const double CurvePenWidth = 2.0;

// The colour a setting holds, converted from another value where it can be;
// an invalid colour otherwise.
QColor settingColor(const char* key);

// The measurement's plot data saved as text through the main window's file
// manager (which asks for the file); nothing without one.
void saveMeasurementPlotText();

#endif // MEASUREMENTPLOTS_H
