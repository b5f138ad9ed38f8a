#ifndef MAINTENANCEPANEL_H
#define MAINTENANCEPANEL_H

#include "maintenancejobs.h"

#include <QFrame>
#include <QModelIndex>

class DbBackupPanel;
class DbRestorePanel;
class Korvalindb;

namespace Ui {
class MaintenancePanel;
}

// The management tool's maintenance page: "Database Backup" and "Database
// Restore" beside the page of the chosen one. It relays the runs' start and
// end to the main window, keeps the choice fixed while one runs, answers
// whether maintenance work is going on and stops it on request, and follows
// the database connection.
class MaintenancePanel : public QFrame, public MaintenanceJobs
{
    Q_OBJECT

public:
    MaintenancePanel(Korvalindb* db, QWidget* parent = nullptr);
    ~MaintenancePanel() override;

    // Called each time the page is shown: a dead connection disables it.
    void checkConnection();
    // Called after every sign-in to a local server and every sign-out.
    void updateConnectionState();

    bool isBusy() const override;
    bool isBackupRunning() const override;
    bool isScheduledBackupActive() const override;
    bool isRestoreRunning() const override;
    // Ends the backup, the schedule and the restore, waiting up to 10 s for
    // each.
    void stopAll() override;

    DbBackupPanel* backupPanel() const { return backup; }
    DbRestorePanel* restorePanel() const { return restore; }

public slots:
    void onRowChanged(const QModelIndex& current, const QModelIndex& previous);

signals:
    void backupStarted();
    void backupEnded();
    void restoreStarted();
    void restoreEnded();

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    // Leaves the pages to the sign-in: the restore form unless a restore
    // runs, the backup inputs unless a backup runs or a schedule is armed.
    void closeForms();
    template<typename Busy>
    static void waitWhile(Busy busy);

    Ui::MaintenancePanel* ui;
    Korvalindb* db;
    DbBackupPanel* backup;
    DbRestorePanel* restore;
};

#endif // MAINTENANCEPANEL_H
