/*
 * Helpers shared by the measurement charts: one reads a colour from the settings, the other saves
 * the measurement's plot data as text through the main window.
 */
#include "measurementplots.h"

#include "filemanager.h"
#include "mainwindow.h"
#include "settings.h"

#include <QDebug>

QColor settingColor(const char* key)
{
    return Settings::value(QLatin1String(key)).value<QColor>();
}

void saveMeasurementPlotText()
{
    MainWindow* window = MainWindow::instance();
    if (!window || !window->fileManager()) {
        qWarning() << "No file manager to save the plot data with";
        return;
    }
    window->fileManager()->saveReport(1);
}
