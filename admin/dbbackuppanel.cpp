/*
 * Runs the database backup script from the maintenance page, either at once or on a schedule.
 * startStop acts on the run state (Idle, Running, Stopping) and on whether a schedule is armed. A
 * run goes through startBackup, the process's line and finish signals, and onRunFinished. The
 * panel signals to itself to change state and refreshes the form through updateForm. Start and end
 * audit records go through keptAudit, and the schedule, from the settings or the scheduler dialog,
 * arms a single-shot LongTimer that onScheduleTimeout rearms, with a one-second countdown.
 */
#include "dbbackuppanel.h"
#include "ui_dbbackuppanel.h"

#include "adminconstants.h"
#include "adminutilities.h"
#include "backupschedule.h"
#include "backupschedulerdialog.h"
#include "commonconstants.h"
#include "dbconstants.h"
#include "korvalindb.h"
#include "longtimer.h"
#include "scriptoutput.h"
#include "scriptprocess.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>

#include <limits>

namespace {

// Resolved by ScriptProcess::scriptPath; startBackup refuses to run when that file is missing.
const char ScriptName[] = "ibackup.sh";

} // namespace

DbBackupPanel::DbBackupPanel(Korvalindb* db, QWidget* parent)
    : QFrame(parent)
    , startText(tr("Start Backup"))
    , stopText(tr("Stop Backup"))
    , stopScheduleText(tr("Stop Scheduled Backup"))
    , ui(new Ui::DbBackupPanel)
    , db(db)
    , process(new ScriptProcess(this))
    , scheduleTimer(new LongTimer(this))
    , countdownTimer(new QTimer(this))
    , keptAudit(db)
{
    ui->setupUi(this);
    setHeadingColor(ui->headerLabel);
    colourStatusLine(ui->messageLabel);
    // The button shows each of its texts without moving the row.
    const int padding = ui->startButton->sizeHint().width()
        - ui->startButton->fontMetrics().horizontalAdvance(ui->startButton->text());
    // The padding is the button's size hint less its current text's width, added to the width of
    // the stop-schedule text. For example, a hint of 100 with 70 of text gives 30, so a
    // stop-schedule text of 130 gives a minimum of 160.
    ui->startButton->setMinimumWidth(ui->startButton->fontMetrics().horizontalAdvance(stopScheduleText) + padding);

    connect(ui->selectDirButton, &QToolButton::clicked, this, &DbBackupPanel::selectFolder);
    connect(ui->startButton, &QPushButton::clicked, this, &DbBackupPanel::startStop);
    connect(ui->scheduledRadioButton, &QRadioButton::toggled, this, &DbBackupPanel::onScheduledToggled);
    connect(ui->setScheduleButton, &QPushButton::clicked, this, &DbBackupPanel::getSchedule);

    loadSettings();

    // Each state change is a signal to the panel itself: backupStarted sets Running, backupEnded
    // sets Idle, and the scheduled pair sets and clears scheduleArmed.
    connect(this, &DbBackupPanel::backupStarted, this, &DbBackupPanel::onBackupStarted);
    connect(this, &DbBackupPanel::backupEnded, this, &DbBackupPanel::onBackupEnded);
    connect(this, &DbBackupPanel::scheduledBackupStarted, this, &DbBackupPanel::onScheduledBackupStarted);
    connect(this, &DbBackupPanel::scheduledBackupEnded, this, &DbBackupPanel::onScheduledBackupEnded);
    connect(process, &ScriptProcess::lineRead, this, &DbBackupPanel::onLine);
    connect(process, &QProcess::errorOccurred, this, &DbBackupPanel::onProcessError);
    connect(process, &ScriptProcess::runFinished, this, &DbBackupPanel::onRunFinished);

    // Single shot: onScheduleTimeout arms it again for the next trigger.
    scheduleTimer->setSingleShot(true);
    connect(scheduleTimer, &LongTimer::timeout, this, &DbBackupPanel::onScheduleTimeout);
    // One tick per second lowers remainingSeconds for the countdown line.
    countdownTimer->setInterval(1000);
    connect(countdownTimer, &QTimer::timeout, this, &DbBackupPanel::showCountdown);
    updateForm();
}

DbBackupPanel::~DbBackupPanel()
{
    // The tool closes before the script has ended, which goes with the
    // process object: the run's end row is kept for the next sign-in (the
    // database object may be gone already).
    if (process->state() != QProcess::NotRunning) {
        process->reportToolClosing();
        // The kept end record is marked failed and goes with the run's start time.
        keptAudit.keep(auditRecord(DbConstants::BackupEnd, false), runStart);
    }
    delete ui;
}

void DbBackupPanel::loadSettings()
{
    using namespace AdminConstants;
    const QSettings settings;
    // Defaults when nothing is stored: superuser "postgres", base name "Backup", location the
    // documents folder; the password is never read from or written to the settings.
    ui->superuserEdit->setText(settings.value(QLatin1String(BackupSuperuser), QStringLiteral("postgres")).toString());
    ui->baseNameEdit->setText(settings.value(QLatin1String(BackupBasename), QStringLiteral("Backup")).toString());
    ui->locationEdit->setText(settings.value(QLatin1String(BackupLocation), documentsFolder()).toString());
    // Mode 1, run now, is also the default; only the scheduled mode loads a schedule.
    if (settings.value(QLatin1String(BackupMode), 1).toInt() == ScheduledBackupMode) {
        ui->scheduledRadioButton->setChecked(true);
        loadSchedule();
    } else {
        ui->nowRadioButton->setChecked(true);
    }
    ui->messageLabel->clear();
    updateForm();
}

void DbBackupPanel::saveSettings()
{
    using namespace AdminConstants;
    QSettings settings;
    // Empty texts are skipped, so a cleared field never overwrites a stored value.
    auto save = [&settings](const char* key, const QString& text) {
        if (!text.isEmpty())
            settings.setValue(QLatin1String(key), text);
    };
    save(BackupSuperuser, ui->superuserEdit->text());
    save(BackupBasename, ui->baseNameEdit->text());
    save(BackupLocation, ui->locationEdit->text());
    settings.setValue(QLatin1String(BackupMode), ui->scheduledRadioButton->isChecked() ? ScheduledBackupMode : 1);
}

void DbBackupPanel::clearInputs()
{
    // Saving first keeps the current values for the next load before the fields are emptied.
    saveSettings();
    ui->superuserEdit->clear();
    ui->passwordEdit->clear();
    ui->baseNameEdit->clear();
    ui->locationEdit->clear();
    ui->logsTextEdit->clear();
    ui->messageLabel->clear();
}

void DbBackupPanel::closeSchedulerDialogs()
{
    // Rejecting ends each open scheduler dialog's exec with a rejection, so getSchedule leaves the
    // schedule as it was.
    const QList<QDialog*> dialogs = findChildren<QDialog*>(QStringLiteral("BackupSchedulerDialog"));
    for (QDialog* dialog : dialogs)
        dialog->reject();
}

void DbBackupPanel::selectFolder()
{
    // The folder picker opens at the current location or, when that is empty, at the documents
    // folder.
    const QString start = ui->locationEdit->text().isEmpty() ? documentsFolder() : ui->locationEdit->text();
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), start, QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        ui->locationEdit->setText(QDir::toNativeSeparators(folder));
}

void DbBackupPanel::startStop()
{
    // A click while running asks the script to stop. While stopping it does nothing, and
    // updateForm also disables the button then.
    switch (runState) {
    case State::Running:
        stopBackup();
        return;
    case State::Stopping:
        return;
    case State::Idle:
        break;
    }
    // An armed schedule is cancelled without checking the inputs.
    if (scheduleArmed) {
        stopSchedule();
        return;
    }
    if (!validateInputs())
        return;
    // The now/scheduled choice decides between a run at once and arming the timer.
    if (ui->nowRadioButton->isChecked())
        startBackup();
    else
        armSchedule();
}

bool DbBackupPanel::validateInputs()
{
    // Each failing check replaces the message: the last one is shown.
    QString message;
    if (!db->isOpen())
        message = tr("Database server is not available.");
    if (ui->superuserEdit->text().isEmpty() || ui->passwordEdit->text().isEmpty())
        message = tr("Superuser login name/password is empty.");
    if (ui->baseNameEdit->text().isEmpty())
        message = tr("Base name is required.");
    if (ui->locationEdit->text().isEmpty())
        message = tr("Please specify the backup location.");
    else if (QDir::isRelativePath(ui->locationEdit->text()))
        message = tr("Please specify the backup location as a full path, such as /home/lab/backups.");
    // The folder's name must not lead out of the location or mean anything
    // to a shell.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-]*$"));
    // The pattern allows an empty name, so an empty base name keeps the "required" message; a
    // disallowed character replaces any earlier message, since this check comes last.
    if (!plainName.match(ui->baseNameEdit->text()).hasMatch())
        message = tr("Base name may only hold letters, digits, \"_\" and \"-\".");
    if (message.isEmpty())
        return true;
    QMessageBox::critical(this, CommonConstants::errorTitle(), message);
    return false;
}

bool DbBackupPanel::inputsComplete() const
{
    // Unlike validateInputs, this shows nothing and checks neither the connection nor whether the
    // path is full; onScheduleTimeout uses it before a scheduled run.
    return !ui->superuserEdit->text().isEmpty() && !ui->passwordEdit->text().isEmpty()
        && !ui->baseNameEdit->text().isEmpty() && !ui->locationEdit->text().isEmpty();
}

void DbBackupPanel::startBackup()
{
    ui->logsTextEdit->clear();
    // Checked before any run field is set, so a missing script leaves them unchanged and the
    // button enabled.
    const QString script = ScriptProcess::scriptPath(QLatin1String(ScriptName));
    if (!QFile::exists(script)) {
        QMessageBox::critical(this, CommonConstants::errorTitle(), tr("Failed to find %1").arg(script));
        return;
    }
    // The run's folder under the location is the base name, a hyphen and the time as
    // yyyyMMdd-hhmmss, so runs a second or more apart get different folders.
    directoryName = QStringLiteral("%1-%2").arg(ui->baseNameEdit->text(),
                                                QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")));
    runLocation = QDir::toNativeSeparators(QDir(ui->locationEdit->text()).filePath(directoryName));
    // The login, start time and server endpoint are held for this run's audit records, so the end
    // record describes the same run even if the sign-in changes meanwhile.
    runLogin = db->currentLoginName();
    runStart = QDateTime::currentDateTime();
    runTarget = Korvalindb::endpoint(db->host(), db->port());

    // The button stays off until backupStarted sets Running, or it is turned on again below if the
    // start fails.
    ui->startButton->setEnabled(false);
    const QStringList arguments{runLocation, db->host(), QString::number(db->port()), ui->superuserEdit->text()};
    // The password goes to startScript apart from the arguments, which hold the run folder, host,
    // port and superuser.
    if (process->startScript(script, arguments, ui->passwordEdit->text())) {
        emit backupStarted();
        return;
    }
    const QString message = tr("Unable to start the backup. Please try again later.");
    // With the timer armed the failure goes to the log and the page in red instead of a box, so
    // the schedule goes on unattended.
    if (scheduleTimer->isActive()) {
        qCritical().noquote() << message;
        ui->logsTextEdit->clear();
        ScriptOutput::append(ui->logsTextEdit, message, Qt::red);
    } else {
        QMessageBox::critical(this, CommonConstants::errorTitle(), message);
    }
    ui->startButton->setEnabled(true);
}

void DbBackupPanel::onLine(const QString& line, QProcess::ProcessChannel channel)
{
    // Each line is classified once, and that kind sets both its log entry and its colour on the
    // page.
    const ScriptOutput::LineKind kind = ScriptOutput::classify(line);
    ScriptOutput::log(line, kind);
    ScriptOutput::append(ui->logsTextEdit, line, ScriptOutput::colour(kind, channel));
}

void DbBackupPanel::onProcessError(QProcess::ProcessError error)
{
    // A script that crashed or was killed has ended: its end follows.
    if (error == QProcess::Crashed || process->state() != QProcess::Running)
        return;
    // Any other error while the script runs stops it, just as a click on Stop does.
    qCritical().noquote() << "Errors occurred in Backup process. Terminating the process";
    stopBackup();
}

void DbBackupPanel::stopBackup()
{
    // Only a running backup can be stopped; a second call while stopping does nothing.
    if (runState != State::Running)
        return;
    // The script removes what it wrote and ends by itself; the page waits
    // for that without holding up the event loop.
    runState = State::Stopping;
    process->stop();
    updateForm();
    // Lets the form show the stopping state at once.
    QCoreApplication::processEvents();
}

void DbBackupPanel::onRunFinished(int exitCode, QProcess::ExitStatus status)
{
    const bool success = ScriptOutput::succeeded(process->lines(), exitCode, status);
    // backupEnded comes first, so the page is idle before any box below opens.
    emit backupEnded();

    QString message;
    QString errorText;
    if (success) {
        message = tr("The backup is complete.\n%1").arg(ScriptOutput::successDetail(process->lines()));
    } else {
        qInfo().noquote() << "Backup logs:";
        qInfo().noquote() << process->lines().join(QLatin1Char('\n'));
        errorText = tr("The backup is not successful. Please check the logs.");
        // The kill report, when there is one, is added to the error text.
        if (!process->killReport().isEmpty())
            errorText += QLatin1Char('\n') + process->killReport();
    }
    // When the end record cannot be written now, the note goes with the success text or the error
    // text, whichever this run has.
    if (!addAuditRecord(DbConstants::BackupEnd, success)) {
        const QString kept = tr("The audit record of the backup could not be written now; it will be "
                                "written after the next sign-in.");
        (success ? message : errorText) += QLatin1Char('\n') + kept;
    }

    // An active timer means onScheduleTimeout has already armed the next trigger of a recurring
    // schedule.
    if (scheduleTimer->isActive()) {
        // A recurring schedule goes on unattended: no box waits for anyone.
        if (!message.isEmpty())
            qInfo().noquote() << message;
        if (!errorText.isEmpty())
            qCritical().noquote() << errorText;
        return;
    }
    // A scheduled run with no next trigger ends the scheduled mode before any box opens.
    if (scheduleArmed)
        emit scheduledBackupEnded();
    if (!message.isEmpty())
        QMessageBox::information(this, CommonConstants::successTitle(), message);
    // The error box is shown only while a user is signed in.
    if (!errorText.isEmpty() && !db->currentLoginName().isEmpty())
        QMessageBox::critical(this, CommonConstants::errorTitle(), errorText);
}

bool DbBackupPanel::addAuditRecord(const QString& action, bool success)
{
    // Start and end records both go through keptAudit with the run's start time.
    return keptAudit.write(auditRecord(action, success), runStart);
}

MaintenanceAuditRecord DbBackupPanel::auditRecord(const QString& action, bool success) const
{
    MaintenanceAuditRecord record;
    record.action = action;
    record.target = runTarget;
    record.loginName = runLogin;
    // A start record carries the run's start time; every other record carries the time it is
    // built.
    record.eventTime = action == DbConstants::BackupStart ? runStart : QDateTime::currentDateTime();
    // An end gets 10001 on success and 10002 on failure, and any other failed action gets 10002; a
    // successful start keeps the record's default flag.
    if (action == DbConstants::BackupEnd)
        record.flag = success ? 10001 : 10002;
    else if (!success)
        record.flag = 10002;
    record.fileLocation = runLocation;
    // A run while the schedule timer is active is noted as scheduled.
    if (scheduleTimer->isActive())
        record.notes = QStringLiteral("Backup runs in scheduled mode");
    if (!success) {
        if (!record.notes.isEmpty())
            record.notes += QStringLiteral(". ");
        // A failure adds the script lines holding "ERROR:" or "FATAL:", after any scheduled-mode
        // note and a ". ".
        record.notes += ScriptOutput::linesWith(process->lines(),
                                                {QStringLiteral("ERROR:"), QStringLiteral("FATAL:")});
    }
    return record;
}

void DbBackupPanel::onBackupStarted()
{
    // Running is set before the start record is written, so the form already shows the stop text.
    runState = State::Running;
    updateForm();
    addAuditRecord(DbConstants::BackupStart, true);
    QCoreApplication::processEvents();
}

void DbBackupPanel::onBackupEnded()
{
    runState = State::Idle;
    ui->messageLabel->clear();
    updateForm();
    QCoreApplication::processEvents();
}

void DbBackupPanel::updateForm()
{
    // Running and Stopping both count as busy: the inputs are locked and the wait cursor shows.
    const bool running = runState != State::Idle;
    switch (runState) {
    case State::Running:
        ui->startButton->setText(stopText);
        ui->startButton->setEnabled(true);
        break;
    case State::Stopping:
        ui->startButton->setText(tr("Stopping..."));
        ui->startButton->setEnabled(false);
        break;
    case State::Idle:
        // When idle, the one button either cancels an armed schedule or starts a run.
        ui->startButton->setText(scheduleArmed ? stopScheduleText : startText);
        ui->startButton->setEnabled(true);
        break;
    }
    // The inputs are open only when no run is busy and no schedule is armed.
    const bool inputsOpen = !running && !scheduleArmed;
    ui->authenticationGroupBox->setEnabled(inputsOpen);
    ui->locationGroupBox->setEnabled(inputsOpen);
    ui->timeGroupBox->setEnabled(inputsOpen);
    ui->setScheduleButton->setEnabled(ui->scheduledRadioButton->isChecked());
    if (runState == State::Stopping)
        ui->messageLabel->setText(tr("The backup is stopping and removes what it wrote. Please wait..."));
    // The message line shows while stopping and, when idle in scheduled mode, for the countdown.
    ui->messageLabel->setVisible(runState == State::Stopping || (!running && ui->scheduledRadioButton->isChecked()));

    if (running) {
        setCursor(Qt::WaitCursor);
        // The start button keeps the arrow cursor while the rest of the page shows the wait
        // cursor.
        ui->startButton->setCursor(Qt::ArrowCursor);
        ui->logsTextEdit->setTextInteractionFlags(Qt::NoTextInteraction);
        ui->logsTextEdit->viewport()->setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
        ui->startButton->unsetCursor();
        ui->logsTextEdit->setTextInteractionFlags(Qt::TextSelectableByMouse);
        ui->logsTextEdit->viewport()->unsetCursor();
    }
}

// The schedule ---------------------------------------------------------------

void DbBackupPanel::loadSchedule()
{
    // A schedule already held, such as one edited in the dialog, is not replaced by the stored
    // one.
    if (!schedule)
        schedule = std::make_unique<BackupSchedule>(BackupSchedule::load());
}

void DbBackupPanel::onScheduledToggled(bool checked)
{
    // Unchecking keeps the schedule; only the form is refreshed.
    if (checked)
        loadSchedule();
    updateForm();
}

void DbBackupPanel::getSchedule()
{
    // The dialog presets from the current schedule, which may be null, and writes the settings
    // itself on OK; the panel then copies the getters into its own schedule.
    BackupSchedulerDialog dialog(schedule.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A schedule made here has no loaded values, so every field comes from the dialog.
    if (!schedule)
        schedule = std::make_unique<BackupSchedule>();
    schedule->start = dialog.startDateTime();
    schedule->recurrence = dialog.recurrence();
    // Only the chosen kind's fields are set; day keeps its previous value for daily, hourly and
    // one-time schedules.
    switch (schedule->recurrence) {
    case BackupSchedule::Daily:
        schedule->interval = dialog.dailyInterval();
        break;
    case BackupSchedule::Weekly:
        schedule->interval = dialog.weeklyRecurrence().first;
        schedule->day = dialog.weeklyRecurrence().second;
        break;
    case BackupSchedule::Monthly:
        schedule->interval = dialog.monthlyRecurrence().first;
        schedule->day = dialog.monthlyRecurrence().second;
        break;
    case BackupSchedule::Hourly:
        schedule->interval = dialog.hourlyInterval();
        break;
    default:
        break;
    }
}

void DbBackupPanel::armSchedule()
{
    const QDateTime now = QDateTime::currentDateTime();
    // isValid also refuses a past one-time start and a trigger beyond an int of seconds.
    if (!schedule || !schedule->isValid(now)) {
        QMessageBox::critical(this, CommonConstants::errorTitle(),
                              tr("Invalid schedule. Please fix the schedule and try again."));
        return;
    }
    const qint64 seconds = schedule->secondsToNextTrigger(now);
    // A trigger due now, zero seconds away, arms nothing and shows nothing.
    if (seconds <= 0)
        return;
    remainingSeconds = seconds;
    // The count fits an int, as isValid checked.
    scheduleTimer->start(int(seconds));
    countdownTimer->start();
    emit scheduledBackupStarted();
}

bool DbBackupPanel::isTimerArmed() const
{
    return scheduleTimer->isActive();
}

void DbBackupPanel::onScheduleTimeout()
{
    // The trigger that fired is behind us: the next one lies after it.
    const QDateTime now = QDateTime::currentDateTime();
    // Looking two seconds ahead keeps the trigger that just fired from being found again, and the
    // two seconds are added back so the count runs from now. For example, an hourly trigger fires
    // at 10:00:00, the lookup from 10:00:02 finds 11:00:00 at 3598 s, and the timer is set to
    // 3600.
    const qint64 seconds = schedule ? schedule->secondsToNextTrigger(now.addSecs(2)) : -1;
    // With no later trigger, as for a one-time schedule, the timer stays stopped.
    if (seconds > 0 && seconds + 2 <= std::numeric_limits<int>::max()) {
        remainingSeconds = seconds + 2;
        scheduleTimer->start(int(remainingSeconds));
        countdownTimer->start();
    }
    // A trigger during a run is skipped; the timer is already armed for the next one.
    if (runState != State::Idle)
        return;
    // A lost connection may have emptied the form: no run without its inputs.
    if (!inputsComplete()) {
        qCritical().noquote() << "Scheduled backup not started: the superuser's login, the base name "
                                 "or the location is empty.";
        // With no next trigger, the scheduled mode ends here.
        if (!scheduleTimer->isActive() && scheduleArmed)
            emit scheduledBackupEnded();
        return;
    }
    startBackup();
    // A one-time run that could not start ends the scheduled mode.
    if (runState == State::Idle && !scheduleTimer->isActive() && scheduleArmed)
        emit scheduledBackupEnded();
}

void DbBackupPanel::showCountdown()
{
    // Lowered on each tick; the label is cleared once the count reaches zero.
    --remainingSeconds;
    if (remainingSeconds > 0)
        ui->messageLabel->setText(tr("Next backup will start in %1").arg(formatRemainingTime(int(remainingSeconds))));
    else
        ui->messageLabel->setText(QString());
}

void DbBackupPanel::onScheduledBackupStarted()
{
    scheduleArmed = true;
    updateForm();
}

void DbBackupPanel::onScheduledBackupEnded()
{
    // Ending the scheduled mode also stops the countdown and empties its line.
    scheduleArmed = false;
    countdownTimer->stop();
    ui->messageLabel->clear();
    updateForm();
}

void DbBackupPanel::stopSchedule()
{
    // The timer stops first, so onScheduledBackupEnded and updateForm see no armed trigger.
    scheduleTimer->stop();
    emit scheduledBackupEnded();
}
