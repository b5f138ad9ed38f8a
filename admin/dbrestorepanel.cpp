/*
 * Runs a whole-database restore through an external script and moves the panel through it.
 * startStop checks and confirms the inputs. startRestore then captures the host, port, login and
 * folder, signs the administrator out, disconnects the database object, and starts the script with
 * the folder, host, port and superuser as arguments and the password given apart from them. Script
 * lines are classified, logged and appended in colour as they arrive. onRunFinished judges
 * success, keeps the end audit row beside the start row, reconnects and reports. The audit rows go
 * to the kept store because nobody is signed in during a run.
 */
#include "dbrestorepanel.h"
#include "ui_dbrestorepanel.h"

#include "adminutilities.h"
#include "commonconstants.h"
#include "dbconstants.h"
#include "korvalindb.h"
#include "mainwindow.h"
#include "scriptoutput.h"
#include "scriptprocess.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

const char ScriptName[] = "irestore.sh";

} // namespace

DbRestorePanel::DbRestorePanel(Korvalindb* db, QWidget* parent)
    : QFrame(parent)
    , startText(tr("Start Restore"))
    , stopText(tr("Stop Restore"))
    , ui(new Ui::DbRestorePanel)
    , db(db)
    , process(new ScriptProcess(this))
    , keptAudit(db)
{
    ui->setupUi(this);
    setHeadingColor(ui->headerLabel);
    colourStatusLine(ui->messageLabel);
    connect(ui->selectDirButton, &QToolButton::clicked, this, &DbRestorePanel::selectFolder);
    connect(ui->startButton, &QPushButton::clicked, this, &DbRestorePanel::startStop);
    // Fills the defaults, "postgres" as superuser and the documents folder as location, before any
    // sign-in calls resetForm again.
    resetForm();

    // The panel's own signals drive its state changes. With direct connections, emitting
    // restoreEnded in onRunFinished runs onRestoreEnded at once, so the page is Idle before any
    // message box opens.
    connect(this, &DbRestorePanel::restoreStarted, this, &DbRestorePanel::onRestoreStarted);
    connect(this, &DbRestorePanel::restoreEnded, this, &DbRestorePanel::onRestoreEnded);
    connect(process, &ScriptProcess::lineRead, this, &DbRestorePanel::onLine);
    connect(process, &QProcess::errorOccurred, this, &DbRestorePanel::onProcessError);
    connect(process, &ScriptProcess::runFinished, this, &DbRestorePanel::onRunFinished);
}

DbRestorePanel::~DbRestorePanel()
{
    // The tool closes before the script has ended, which goes with the
    // process object: the run's end row is kept for the next sign-in.
    if (process->state() != QProcess::NotRunning) {
        process->reportToolClosing();
        fillAuditRecord(endRecord, DbConstants::RestoreEnd, false);
        // Passes the start row's time as the key, as every other keep call here does.
        keptAudit.keep(endRecord, startRecord.eventTime);
    }
    delete ui;
}

void DbRestorePanel::resetForm()
{
    setEnabled(true);
    setInputsEnabled(true);
    ui->superuserEdit->setText(QStringLiteral("postgres"));
    ui->passwordEdit->clear();
    ui->locationEdit->setText(documentsFolder());
    ui->messageLabel->hide();
    ui->startButton->setText(startText);
    ui->startButton->setEnabled(true);
}

void DbRestorePanel::clearForm()
{
    ui->superuserEdit->clear();
    ui->passwordEdit->clear();
    ui->locationEdit->clear();
    ui->logsTextEdit->clear();
    ui->messageLabel->hide();
}

void DbRestorePanel::setInputsEnabled(bool enabled)
{
    ui->authenticationGroupBox->setEnabled(enabled);
    ui->locationGroupBox->setEnabled(enabled);
    // The log group stays enabled whatever the argument, so the log can still be scrolled and read
    // while the inputs are locked.
    ui->logsGroupBox->setEnabled(true);
}

void DbRestorePanel::selectFolder()
{
    // An empty location field opens the dialog in the documents folder instead.
    const QString start = ui->locationEdit->text().isEmpty() ? documentsFolder() : ui->locationEdit->text();
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), start, QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string, which leaves the field as it was.
    if (!folder.isEmpty())
        ui->locationEdit->setText(QDir::toNativeSeparators(folder));
}

bool DbRestorePanel::confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, tr("Database Restore"), text,
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    // Only a click on the relabelled Ok button returns true; Cancel, Esc or closing the box
    // returns false.
    box.button(QMessageBox::Ok)->setText(tr("Continue"));
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

void DbRestorePanel::startStop()
{
    switch (runState) {
    case State::Idle:
        if (validateInputs()
            && confirm(tr("Database restore will close all active connections to the server and "
                          "overwrite the existing data. Do you want to continue?")))
            startRestore();
        break;
    case State::Running:
        if (confirm(tr("Stopping the restore process may leave the database with a corrupted data. "
                       "Do you want to continue?")))
            stopRestore();
        break;
    // The button is disabled while stopping, so a click here changes nothing.
    case State::Stopping:
        break;
    }
}

bool DbRestorePanel::validateInputs()
{
    // Each later failed check overwrites the message, so only the last one is shown. For example,
    // a closed server together with an empty location shows only the location message.
    QString message;
    if (!db->isOpen())
        message = tr("Database server is not available.");
    if (ui->superuserEdit->text().isEmpty() || ui->passwordEdit->text().isEmpty())
        message = tr("Superuser login name/password is empty.");
    if (ui->locationEdit->text().isEmpty())
        message = tr("Please specify the directory to restore from.");
    else if (QDir::isRelativePath(ui->locationEdit->text()))
        message = tr("Please specify the directory to restore from as a full path, such as "
                     "/home/lab/backups/Backup-20240306-010000.");
    if (message.isEmpty())
        return true;
    QMessageBox::critical(this, CommonConstants::errorTitle(), message);
    return false;
}

void DbRestorePanel::startRestore()
{
    ui->logsTextEdit->clear();
    const QString script = ScriptProcess::scriptPath(QLatin1String(ScriptName));
    // A missing script returns before anything has changed: busy is still false and the
    // administrator is still signed in.
    if (!QFile::exists(script)) {
        QMessageBox::critical(this, CommonConstants::errorTitle(), tr("Failed to find %1").arg(script));
        return;
    }
    // Captured before the disconnect below, because the reconnection and both audit rows need them
    // afterwards.
    host = db->host();
    port = db->port();
    loginName = db->currentLoginName();
    location = QDir::toNativeSeparators(ui->locationEdit->text());
    // The port is passed as decimal text, so 5432 becomes "5432".
    const QStringList arguments{location, host, QString::number(port), ui->superuserEdit->text()};
    const QString password = ui->passwordEdit->text();

    // Restoring from here on, so that the sign-out leaves this form alone;
    // the administrator's sessions end before the script looks for sessions.
    busy = true;
    ui->startButton->setEnabled(false);
    if (MainWindow* window = MainWindow::instance())
        window->signOutForRestore();
    db->disconnect();

    if (process->startScript(script, arguments, password)) {
        emit restoreStarted();
        return;
    }
    // Here the administrator is already signed out and the object disconnected. The form is
    // locked, and the sign-in is queued to run once control returns to the event loop, after the
    // message box has closed.
    busy = false;
    const QString message = tr("Unable to start the Restoring process. Please try again later.");
    qCritical().noquote() << message;
    QMessageBox::critical(this, CommonConstants::errorTitle(), message);
    // Nothing was restored; the form waits for the next sign-in.
    setInputsEnabled(false);
    if (MainWindow* window = MainWindow::instance())
        QTimer::singleShot(0, window, &MainWindow::signin);
}

void DbRestorePanel::onRestoreStarted()
{
    qInfo().noquote() << "Restore Started";
    runState = State::Running;
    setCursor(Qt::WaitCursor);
    // The button was disabled in startRestore and comes back as the Stop button.
    ui->startButton->setEnabled(true);
    ui->startButton->setText(stopText);
    ui->startButton->setCursor(Qt::ArrowCursor);
    ui->messageLabel->setText(tr("Database is restoring..."));
    ui->messageLabel->show();
    setInputsEnabled(false);
    // Log text is not selectable while the run lasts; onRestoreEnded makes it selectable again.
    ui->logsTextEdit->setTextInteractionFlags(Qt::NoTextInteraction);
    fillAuditRecord(startRecord, DbConstants::RestoreStart, true);
    // Nobody is signed in until the restore has ended: the rows wait for the
    // next administrator's sign-in, the start row from now on.
    auditKept = keptAudit.keep(startRecord, startRecord.eventTime);
    QCoreApplication::processEvents();
}

void DbRestorePanel::onLine(const QString& line, QProcess::ProcessChannel channel)
{
    const ScriptOutput::LineKind kind = ScriptOutput::classify(line);
    ScriptOutput::log(line, kind);
    ScriptOutput::append(ui->logsTextEdit, line, ScriptOutput::colour(kind, channel));
}

void DbRestorePanel::stopRestore()
{
    // Acts only while Running, so a repeated call or a call when idle or already stopping does
    // nothing.
    if (runState != State::Running)
        return;
    // The script finishes safely and ends by itself; the page waits for
    // that without holding up the event loop.
    runState = State::Stopping;
    process->stop();
    ui->startButton->setEnabled(false);
    ui->startButton->setText(tr("Stopping..."));
    ui->messageLabel->setText(tr("The restore is stopping safely. Please wait until it has finished..."));
    setCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
}

void DbRestorePanel::onProcessError(QProcess::ProcessError error)
{
    // A script that crashed or was killed has ended: its end follows.
    if (error == QProcess::Crashed || process->state() != QProcess::Running)
        return;
    qCritical().noquote() << "Errors occurred in Restoring process. Terminating the process";
    stopRestore();
}

void DbRestorePanel::onRunFinished(int exitCode, QProcess::ExitStatus status)
{
    emit restoreEnded();

    // Success is decided from the collected lines together with the exit code and the exit status.
    const bool success = ScriptOutput::succeeded(process->lines(), exitCode, status);
    QString message;
    QString errorText;
    if (success) {
        message = tr("Restoring is complete.\n%1").arg(ScriptOutput::successDetail(process->lines()));
    } else {
        qInfo().noquote() << "Restore logs:";
        qInfo().noquote() << process->lines().join(QLatin1Char('\n'));
        errorText = tr("Restoring is not successful. Please check the logs.");
        // The kill report is added only when it is not empty.
        if (!process->killReport().isEmpty())
            errorText += QLatin1Char('\n') + process->killReport();
    }
    fillAuditRecord(endRecord, DbConstants::RestoreEnd, success);

    // keep is called before the && so the end row is stored even when the start row was not; with
    // the operands swapped, a false auditKept would skip storing it.
    auditKept = keptAudit.keep(endRecord, startRecord.eventTime) && auditKept;
    if (!auditKept) {
        const QString lost = tr("The audit records of the restore could not be kept for the next sign-in; "
                                "they are in the log.");
        (success ? message : errorText) += QLatin1Char('\n') + lost;
    }
    // Reconnects with the host and port captured at the start. A failure is only logged, and the
    // sign-in that follows meets the closed connection.
    if (!db->connect(host, port))
        qCritical().noquote() << QStringLiteral("Failed to reconnect to %1 after restoring").arg(Korvalindb::endpoint(host, port))
                              << db->lastError();

    if (!message.isEmpty()) {
        qInfo().noquote() << message;
        QMessageBox::information(this, CommonConstants::successTitle(), message);
    }
    if (!errorText.isEmpty()) {
        qCritical().noquote() << errorText;
        QMessageBox::critical(this, CommonConstants::errorTitle(), errorText);
    }
}

void DbRestorePanel::onRestoreEnded()
{
    qInfo().noquote() << "Restore Ended";
    busy = false;
    runState = State::Idle;
    unsetCursor();
    // The button stays disabled until a sign-in calls resetForm.
    ui->startButton->setEnabled(false);
    ui->startButton->setText(startText);
    ui->startButton->unsetCursor();
    // Locked until the next sign-in resets the form; the log stays readable.
    setInputsEnabled(false);
    ui->messageLabel->hide();
    ui->logsTextEdit->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QCoreApplication::processEvents();
}

void DbRestorePanel::fillAuditRecord(MaintenanceAuditRecord& record, const QString& action, bool success)
{
    // Starts from a fresh record so that no field from an earlier run carries over.
    record = MaintenanceAuditRecord();
    record.action = action;
    // End rows get 10001 on success and 10002 on failure. A start row keeps the default flag on
    // success and gets 10002 on failure.
    if (action == DbConstants::RestoreEnd)
        record.flag = success ? 10001 : 10002;
    else if (!success)
        record.flag = 10002;
    record.target = Korvalindb::endpoint(host, port);
    record.fileLocation = location;
    record.eventTime = QDateTime::currentDateTime();
    record.loginName = loginName;
    // For a failed run, the notes collect the script lines carrying any of these four markers.
    if (!success)
        record.notes = ScriptOutput::linesWith(process->lines(),
                                               {QStringLiteral("ERROR:"), QStringLiteral("FATAL:"),
                                                QStringLiteral("WARNING:"), QStringLiteral("NOTES:")});
}
