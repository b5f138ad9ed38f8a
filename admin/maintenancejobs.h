#ifndef MAINTENANCEJOBS_H
#define MAINTENANCEJOBS_H

// The maintenance work the main window asks about before a sign-out or an
// exit: a backup, the armed backup schedule and a restore. The maintenance
// page answers, and stops all of it when the user confirms.
class MaintenanceJobs
{
public:
    virtual ~MaintenanceJobs() = default;

    // A backup or a restore runs, or the backup schedule is armed.
    virtual bool isBusy() const = 0;
    virtual bool isBackupRunning() const = 0;
    virtual bool isScheduledBackupActive() const = 0;
    virtual bool isRestoreRunning() const = 0;
    // Ends the backup, the schedule and the restore, waiting a while for
    // each; what does not stop in time is left running.
    virtual void stopAll() = 0;
};

#endif // MAINTENANCEJOBS_H
