#ifndef DBBACKUPPANEL_H
#define DBBACKUPPANEL_H

#include "keptmaintenanceaudit.h"

#include <QDateTime>
#include <QFrame>
#include <QProcess>
#include <QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

class Korvalindb;
class LongTimer;
class ScriptProcess;
struct BackupSchedule;

namespace Ui {
class DbBackupPanel;
}

// The maintenance page's backup: a database superuser's login, a base name
// and a location, and a backup now or on a schedule. A backup is one run of
// the script "scripts/ibackup.sh" beside the program, which makes the folder
// "<location>/<base name>-<yyyyMMdd-hhmmss>"; its lines are shown coloured,
// and each run is recorded by a "Backup-Start" and a "Backup-End" row in the
// maintenance audit.
class DbBackupPanel : public QFrame
{
    Q_OBJECT

public:
    enum class State { Idle, Running, Stopping };

    DbBackupPanel(Korvalindb* db, QWidget* parent = nullptr);
    ~DbBackupPanel() override;

    // Fills the inputs from the settings (after a sign-in).
    void loadSettings();
    // Saves the settings, then empties the inputs and the log (the
    // connection is gone).
    void clearInputs();
    void closeSchedulerDialogs();
    // Stops a running backup: TERM to the script's group, which removes what
    // it wrote and ends by itself (the page shows that it is stopping
    // meanwhile); killed only after ScriptProcess::StopBoundMs.
    void stopBackup();
    // Disarms the schedule; a run in progress goes on.
    void stopSchedule();
    bool isTimerArmed() const;

    State state() const { return runState; }
    // From the start of a run to its end, stopping included.
    bool backupRunning() const { return runState != State::Idle; }
    // A schedule is armed (waiting, or its run in progress).
    bool scheduledMode() const { return scheduleArmed; }

signals:
    void backupStarted();
    void backupEnded();
    void scheduledBackupStarted();
    void scheduledBackupEnded();

private slots:
    void selectFolder();
    void startStop();
    void onBackupStarted();
    void onBackupEnded();
    void onScheduledBackupStarted();
    void onScheduledBackupEnded();
    void getSchedule();
    void onScheduleTimeout();
    void showCountdown();
    void onScheduledToggled(bool checked);

private:
    void saveSettings();
    bool validateInputs();
    void startBackup();
    void armSchedule();
    void loadSchedule();
    bool inputsComplete() const;
    void onLine(const QString& line, QProcess::ProcessChannel channel);
    void onProcessError(QProcess::ProcessError error);
    void onRunFinished(int exitCode, QProcess::ExitStatus status);
    // True when the row was written now, false when it was kept for later.
    bool addAuditRecord(const QString& action, bool success);
    // The row of the run for the action.
    MaintenanceAuditRecord auditRecord(const QString& action, bool success) const;
    // The form as the state and the schedule have it.
    void updateForm();

    const QString startText;
    const QString stopText;
    const QString stopScheduleText;
    Ui::DbBackupPanel* ui;
    Korvalindb* db;
    ScriptProcess* process;
    // "<base name>-<yyyyMMdd-hhmmss>" of the current or last run.
    QString directoryName;
    // Who ran it and where, as the run began.
    QString runLogin;
    QString runTarget;
    QString runLocation;
    QDateTime runStart;
    State runState = State::Idle;
    bool scheduleArmed = false;
    std::unique_ptr<BackupSchedule> schedule;
    LongTimer* scheduleTimer;
    QTimer* countdownTimer;
    qint64 remainingSeconds = 0;
    KeptMaintenanceAudit keptAudit;
};

#endif // DBBACKUPPANEL_H
