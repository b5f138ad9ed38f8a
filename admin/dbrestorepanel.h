#ifndef DBRESTOREPANEL_H
#define DBRESTOREPANEL_H

#include "keptmaintenanceaudit.h"
#include "records.h"

#include <QFrame>
#include <QProcess>
#include <QString>

class Korvalindb;
class ScriptProcess;

namespace Ui {
class DbRestorePanel;
}

// The maintenance page's restore: the whole database overwritten from a
// backup folder by the script "scripts/irestore.sh" beside the program. The
// administrator is signed out and the database object disconnected before
// the script starts; afterwards the object reconnects, the "Restore-Start"
// and "Restore-End" rows are written, and the administrator signs in again.
class DbRestorePanel : public QFrame
{
    Q_OBJECT

public:
    enum class State { Idle, Running, Stopping };

    DbRestorePanel(Korvalindb* db, QWidget* parent = nullptr);
    ~DbRestorePanel() override;

    // Opens the form for the next restore (after a sign-in); the log stays.
    void resetForm();
    // Empties the form and the log.
    void clearForm();
    // Stops a running restore without asking: TERM to the script's group,
    // which finishes safely and ends by itself (the page shows that it is
    // stopping meanwhile); killed only after ScriptProcess::StopBoundMs.
    void stopRestore();

    State state() const { return runState; }
    // From the moment the inputs are taken, before the sign-out, to the end
    // of the run.
    bool restoring() const { return busy; }

signals:
    void restoreStarted();
    void restoreEnded();

private slots:
    void startStop();
    void selectFolder();
    void onRestoreStarted();
    void onRestoreEnded();

private:
    bool validateInputs();
    bool confirm(const QString& text);
    void startRestore();
    void onLine(const QString& line, QProcess::ProcessChannel channel);
    void onProcessError(QProcess::ProcessError error);
    void onRunFinished(int exitCode, QProcess::ExitStatus status);
    void fillAuditRecord(MaintenanceAuditRecord& record, const QString& action, bool success);
    // The inputs open (idle after a reset) or locked (a run, or after one).
    void setInputsEnabled(bool enabled);

    const QString startText;
    const QString stopText;
    Ui::DbRestorePanel* ui;
    Korvalindb* db;
    ScriptProcess* process;
    State runState = State::Idle;
    bool busy = false;
    MaintenanceAuditRecord startRecord;
    MaintenanceAuditRecord endRecord;
    // Captured when a run starts, for the reconnection and the audit rows.
    QString host;
    int port = 0;
    QString loginName;
    QString location;
    KeptMaintenanceAudit keptAudit;
    // Both rows of the run are in the kept rows' file.
    bool auditKept = false;
};

#endif // DBRESTOREPANEL_H
