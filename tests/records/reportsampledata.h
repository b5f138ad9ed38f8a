#ifndef REPORTSAMPLEDATA_H
#define REPORTSAMPLEDATA_H

#include "reportdata.h"

#include <QByteArray>
#include <QColor>
#include <QString>

// Report records and simply drawn pictures for the report tests.

// A measurement as the file manager fills it: sample, configuration,
// instrument and results (the single row averages to 101.0), no images.
ReportData filledReportData();

// Renders the record as a PDF file of that name (replacing it); false when
// rendering failed.
bool renderReportPdf(ReportData& data, const QString& pdf);

// Drawn melt plots and camera frames in all twelve image places.
void addDrawnImages(ReportData& data);

// PNG bytes of a melt plot: three rising intensity curves over a grid, the
// one of the given capillary (0..2) drawn bold.
QByteArray meltPlotPng(int capillary);
// PNG bytes of a camera frame: three capillaries, the given one (0..2) lit
// to the given brightness (0..1).
QByteArray cameraFramePng(int capillary, double brightness);
// PNG bytes of a company logo of the given size.
QByteArray logoPng(int width, int height);

#endif // REPORTSAMPLEDATA_H
