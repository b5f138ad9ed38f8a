/*
 * Builds the maintenance page from a list of two operations and a stacked widget holding a backup
 * panel and a restore panel, with the list row choosing the stack page. It forwards the panels'
 * start and end signals as its own and disables the list while a run goes on. It also reports the
 * panels' running states to the main window. Connection changes reach the panels through
 * closeForms, which clears a form only where no job runs. stopAll stops each job in turn and waits
 * for it while still processing events.
 */
#include "maintenancepanel.h"
#include "ui_maintenancepanel.h"

#include "adminhelp.h"
#include "dbbackuppanel.h"
#include "dbrestorepanel.h"
#include "helpmapper.h"
#include "korvalindb.h"

#include <QCoreApplication>
#include <QIcon>
#include <QListWidgetItem>
#include <QThread>

namespace {

// Dark gray icon for the normal state, white for a selected row.
QIcon operationIcon(const QString& name)
{
    QIcon icon(QStringLiteral(":/images/%1-darkgray.png").arg(name));
    icon.addFile(QStringLiteral(":/images/%1-white.png").arg(name), QSize(), QIcon::Selected);
    return icon;
}

} // namespace

MaintenancePanel::MaintenancePanel(Korvalindb* db, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::MaintenancePanel)
    , db(db)
    , backup(new DbBackupPanel(db, nullptr))
    , restore(new DbRestorePanel(db, nullptr))
{
    ui->setupUi(this);
    // The stack order must match the list rows added below: onRowChanged uses the row number as
    // the stack index, so row 0 shows the backup panel and row 1 the restore panel.
    ui->stackedWidget->addWidget(backup);
    ui->stackedWidget->addWidget(restore);

    new QListWidgetItem(operationIcon(QStringLiteral("db-backup-flat")), tr("Database Backup"), ui->itemList);
    new QListWidgetItem(operationIcon(QStringLiteral("db-restore-flat")), tr("Database Restore"), ui->itemList);
    ui->splitter->setSizes({160, 0});

    connect(ui->itemList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &MaintenancePanel::onRowChanged);
    connect(backup, &DbBackupPanel::backupStarted, this, [this] {
        ui->itemList->setEnabled(false);
        setCursor(Qt::WaitCursor);
        emit backupStarted();
    });
    connect(backup, &DbBackupPanel::backupEnded, this, [this] {
        // If the manual backup ends while the schedule timer is armed, the list stays disabled.
        ui->itemList->setEnabled(!backup->isTimerArmed());
        unsetCursor();
        emit backupEnded();
    });
    connect(backup, &DbBackupPanel::scheduledBackupStarted, this, [this] { ui->itemList->setEnabled(false); });
    connect(backup, &DbBackupPanel::scheduledBackupEnded, this, [this] { ui->itemList->setEnabled(true); });
    connect(restore, &DbRestorePanel::restoreStarted, this, [this] {
        ui->itemList->setEnabled(false);
        setCursor(Qt::WaitCursor);
        emit restoreStarted();
    });
    connect(restore, &DbRestorePanel::restoreEnded, this, [this] {
        // The restore signed the administrator out: the next sign-in opens
        // the list again.
        unsetCursor();
        emit restoreEnded();
    });

    // Set after the connections, so onRowChanged runs and the stack shows the backup page.
    ui->itemList->setCurrentRow(0);

    HelpMapper::registerWidget(backup, AdminHelp::HelpId::MaintenancePanel);
    HelpMapper::registerWidget(restore, AdminHelp::HelpId::MaintenancePanel);
    HelpMapper::registerWidget(ui->itemList, AdminHelp::HelpId::MaintenancePanel);
}

MaintenancePanel::~MaintenancePanel()
{
    delete ui;
}

void MaintenancePanel::onRowChanged(const QModelIndex& current, const QModelIndex& previous)
{
    Q_UNUSED(previous)
    if (current.isValid())
        ui->stackedWidget->setCurrentIndex(current.row());
}

void MaintenancePanel::focusInEvent(QFocusEvent* event)
{
    ui->itemList->setFocus(Qt::OtherFocusReason);
    QFrame::focusInEvent(event);
}

void MaintenancePanel::closeForms()
{
    if (!restore->restoring()) {
        // The whole page is disabled only when no restore runs, so a running restore keeps its
        // controls.
        setEnabled(false);
        restore->clearForm();
    }
    // A backup or an armed schedule runs with the superuser's login, not the
    // administrator's: it keeps its inputs.
    if (!backup->backupRunning() && !backup->scheduledMode()) {
        backup->clearInputs();
        backup->closeSchedulerDialogs();
    }
}

void MaintenancePanel::checkConnection()
{
    if (db->isAlive())
        return;
    closeForms();
}

void MaintenancePanel::updateConnectionState()
{
    if (!db->isOpen()) {
        closeForms();
        return;
    }
    setEnabled(true);
    // A running backup or an armed schedule keeps its inputs; settings are reloaded only when
    // neither is active.
    if (!backup->backupRunning() && !backup->scheduledMode())
        backup->loadSettings();
    restore->resetForm();
    ui->itemList->setEnabled(!backup->backupRunning() && !backup->scheduledMode());
    ui->itemList->setFocus(Qt::OtherFocusReason);
}

bool MaintenancePanel::isBusy() const
{
    return isBackupRunning() || isScheduledBackupActive() || isRestoreRunning();
}

bool MaintenancePanel::isBackupRunning() const
{
    return backup->backupRunning();
}

bool MaintenancePanel::isScheduledBackupActive() const
{
    return backup->scheduledMode();
}

bool MaintenancePanel::isRestoreRunning() const
{
    return restore->restoring();
}

template<typename Busy>
void MaintenancePanel::waitWhile(Busy busy)
{
    // Up to 20 rounds of 500 ms, about 10 s in all, handling pending events each round so the
    // job's state can change while the window thread waits.
    for (int i = 0; i < 20 && busy(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(500);
    }
}

void MaintenancePanel::stopAll()
{
    // The three jobs are stopped one after another, each with its own wait, so the worst case is
    // about 30 s.
    if (isBackupRunning()) {
        backup->stopBackup();
        waitWhile([this] { return isBackupRunning(); });
    }
    if (isScheduledBackupActive()) {
        backup->stopSchedule();
        waitWhile([this] { return isScheduledBackupActive(); });
    }
    if (isRestoreRunning()) {
        restore->stopRestore();
        waitWhile([this] { return isRestoreRunning(); });
    }
}
