// The main window's export set-up.
#include "mainwindow.h"

#include "exportsettingsdialog.h"

void MainWindow::openExportSetup()
{
    ExportSettingsDialog dialog(this);
    dialog.exec();
}
