// The main window's record windows: the data browser and the audit trail.

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "audittraildialog.h"
#include "datatabledialog.h"
#include "helpmapper.h"
#include "korvalindb.h"

#include <QMessageBox>

void MainWindow::connectRecordWindows()
{
    connect(ui->actionBrowseAuditLogs, &QAction::triggered, this, &MainWindow::browseAuditLogs);
    connect(ui->actionBrowseData, &QAction::triggered, this, &MainWindow::browseData);
    if (databaseMode)
        connect(ui->openButton, &QPushButton::clicked, this, &MainWindow::browseData);
}

bool MainWindow::databaseAlive()
{
    if (db->isAlive())
        return true;
    if (!db->isConnectionLost())
        QMessageBox::critical(this, tr("Error"), db->lastError());
    return false;
}

void MainWindow::browseData()
{
    if (!db || !(flags & ViewDataFlag))
        return;
    if (!databaseAlive())
        return;
    // A new window each time, which goes when it is closed. It asks this
    // window before it writes a stored run, so that nothing is written that
    // the window would refuse.
    auto* dialog = new DataTableDialog(db, this);
    HelpMapper::installHelpFilter(dialog, HelpMapper::HelpId::BrowseDataDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setLoadCheck([this](const QString& fileName) { return mayLoadDataFromDb(fileName); });
    connect(dialog, &DataTableDialog::rawFileExported, this, &MainWindow::loadDataFromDb);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void MainWindow::browseAuditLogs()
{
    if (!db || !(flags & ViewAuditLogsFlag))
        return;
    if (!databaseAlive())
        return;
    // A new window each time, which goes when it is closed.
    auto* dialog = new AuditTrailDialog(db, this);
    HelpMapper::installHelpFilter(dialog, HelpMapper::HelpId::BrowseAuditDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
