// The main window's audit trail command.

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "audittraildialog.h"
#include "helpmapper.h"
#include "korvalindb.h"

#include <QMessageBox>

void MainWindow::connectAuditTrail()
{
    connect(ui->actionBrowseAuditLogs, &QAction::triggered, this, &MainWindow::browseAuditLogs);
}

void MainWindow::browseAuditLogs()
{
    if (!db || !(flags & ViewAuditLogsFlag))
        return;
    if (!db->isAlive()) {
        QMessageBox::critical(this, tr("Error"), db->lastError());
        return;
    }
    // A new window each time, which goes when it is closed.
    auto* dialog = new AuditTrailDialog(db, this);
    HelpMapper::installHelpFilter(dialog, HelpMapper::HelpId::BrowseAuditDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
