// The main window's records in database mode: each finished run stored as a
// document with its method and calibration, the instrument's calibration
// registered and compared with the stored one, and the automatic audit
// comments that the internal role adds a little later.
#include "mainwindow.h"

#include "alert.h"
#include "commonconstants.h"
#include "datamanager.h"
#include "dbconstants.h"
#include "filemanager.h"
#include "kalvetor.h"
#include "korvalindb.h"
#include "meltplot.h"
#include "messageproxy.h"
#include "enumutil.h"
#include "exporteventsettings.h"
#include "exporter.h"
#include "exportsettings.h"
#include "parameters.h"

#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

namespace {

// The note and the integrity message on one document are started 300 ms apart, so the note is
// looked up first.
const int NoteDelayMs = 1000;
const int IntegrityMessageDelayMs = 1300;
const int CalibrationCommentDelayMs = 1000;
// The server writes the audit row itself and may be late with it.
const int AuditRowAttempts = 3;
// With three attempts, the audit row is looked up at most three times, 500 ms apart, before the
// comment is dropped.
const int AuditRowRetryMs = 500;
// Each curve image is rendered at 640 by 480 pixels.
const int PlotImageWidth = 640;
const int PlotImageHeight = 480;

// These table names go into each audit comment, telling which audit table its auditId refers to.
const char DocumentsAudit[] = "Documents_audit";
const char CalibrationsAudit[] = "Calibrations_audit";

// One result of a run: its place in the run record and in the document.
struct ResultField
{
    // This is the position in run.results and run.resultFrames.
    int index;
    // A pointer to the document's member, written through as doc.*value.
    float DocRecord::*value;
    QByteArray DocRecord::*image;
};

// In the order the document's images are taken: onsets, singles, clears,
// each left, centre, right.
const ResultField ResultFields[] = {
    { Parameters::OnsetResults + 0, &DocRecord::leftOnset, &DocRecord::leftOnsetImg },
    { Parameters::OnsetResults + 1, &DocRecord::centerOnset, &DocRecord::centerOnsetImg },
    { Parameters::OnsetResults + 2, &DocRecord::rightOnset, &DocRecord::rightOnsetImg },
    { Parameters::SingleResults + 0, &DocRecord::leftSingle, &DocRecord::leftSingleImg },
    { Parameters::SingleResults + 1, &DocRecord::centerSingle, &DocRecord::centerSingleImg },
    { Parameters::SingleResults + 2, &DocRecord::rightSingle, &DocRecord::rightSingleImg },
    { Parameters::ClearResults + 0, &DocRecord::leftClear, &DocRecord::leftClearImg },
    { Parameters::ClearResults + 1, &DocRecord::centerClear, &DocRecord::centerClearImg },
    { Parameters::ClearResults + 2, &DocRecord::rightClear, &DocRecord::rightClearImg },
};

} // namespace

void MainWindow::showDatabaseError(const QString& text)
{
    // After the server closed the connection one box says so, and only that;
    // while the window closes there is no such box, and this one speaks.
    if (db && db->isConnectionLost() && !closing) {
        qWarning().noquote() << text;
        return;
    }
    // Runs are stored while the link delivers their last result: the box
    // waits for the delivery to end.
    Alert::post(this, QMessageBox::Critical, CommonConstants::errorTitle(), text);
}

// Order: the method is found or added, the calibration is looked up, the document is filled,
// checked, given images and added, then audit notes are scheduled and an export may follow. Any
// failure before the document is stored keeps the run as a file and stops.
void MainWindow::saveDataToDb(const QString& fileName, ResultStatus resultStatus)
{
    if (!db)
        return;
    const Parameters& run = m_dataManager->parameters;

    MethodRecord method;
    method.methodName = QString::fromUtf8(run.chemical);
    method.onsetThreshold = run.onsetThreshold;
    method.singleThreshold = run.singleThreshold;
    method.clearThreshold = run.clearThreshold;
    method.startTemperature = run.initialTemperature;
    method.stopTemperature = run.finalTemperature;
    method.heatingRate = run.rampRate;
    // A negative id means no stored method matched, and the method is added; a failing add ends
    // the store.
    method.methodId = db->getMethodId(method);
    if (method.methodId < 0 && !db->addMethod(method)) {
        keepUnstoredRun(db->lastError());
        return;
    }

    CalibrationRecord calibration;
    calibration.deviceSerial = run.serialNumber;
    // The calibration looked up by the run's serial number gives the document its calibrationId.
    if (!db->getCalibration(calibration, -1)) {
        qCritical().noquote() << "ERROR:" << db->lastError();
        keepUnstoredRun(db->lastError());
        return;
    }

    DocRecord doc;
    doc.dataId = run.reportId;
    doc.batch = QString::fromUtf8(run.batch);
    doc.chemical = QString::fromUtf8(run.chemical);
    doc.notes = run.notes;
    doc.fileName = fileName;
    doc.acquiredBy = db->getUserId(db->currentLoginName());
    doc.acquiredTime = run.acquisitionTime;
    doc.methodId = method.methodId;
    doc.calibrationId = calibration.calibrationId;
    for (const ResultField& field : ResultFields)
        doc.*field.value = run.results[field.index];

    // The names of rejected results are logged, posted in a box and later commented on the
    // document's audit row.
    const QStringList rejected = doc.validateMeasurements(run.initialTemperature, run.finalTemperature);
    QString integrityMessage;
    if (!rejected.isEmpty()) {
        integrityMessage = tr("Some acquired measurements failed integrity check: %1. Their values were "
                              "rejected by the system.")
                               .arg(rejected.join(QStringLiteral(", ")));
        qCritical().noquote() << QStringLiteral("Acquire data. Device S/N: %1").arg(run.serialNumber)
                              << integrityMessage;
        Alert::post(this, QMessageBox::Critical, tr("Data Error"), integrityMessage);
    }

    for (const ResultField& field : ResultFields) {
        // Only results above NoResult get an image; the others stay empty.
        if (doc.*field.value > DbConstants::NoResult)
            m_fileManager->imageData(run.resultFrames[field.index], &(doc.*field.image), "PNG");
    }
    MeltPlot plot(m_dataManager, nullptr, false);
    plot.renderCurveImage(PlotImageWidth, PlotImageHeight, MeltPlot::LeftCurve, &doc.leftPlotImg, "PNG");
    plot.renderCurveImage(PlotImageWidth, PlotImageHeight, MeltPlot::CenterCurve, &doc.centerPlotImg, "PNG");
    plot.renderCurveImage(PlotImageWidth, PlotImageHeight, MeltPlot::RightCurve, &doc.rightPlotImg, "PNG");

    // If adding the document fails, the run is kept as a file; only after success is the result
    // confirmed to the file manager.
    if (!db->addDocument(doc)) {
        keepUnstoredRun(db->lastError());
        return;
    }
    m_fileManager->confirmResultStored(fileName);
    qDebug() << "Added doc" << doc.batch << doc.chemical << doc.fileName;

    QString note;
    // An abort takes precedence: an aborted run gets only the abort note, even if the end
    // temperature was not reached.
    if (resultStatus == ResultStatus::Aborted)
        note = tr("Kalvetor communication was interrupted. Data acquisition was aborted.");
    else if (!m_dataManager->isEndTemperatureReached())
        note = tr("The run was incomplete. The kalvetor did not reach the Stop Temperature.");
    if (!note.isEmpty())
        scheduleAuditComment(true, doc.docId, note, NoteDelayMs);
    if (!integrityMessage.isEmpty())
        scheduleAuditComment(true, doc.docId, integrityMessage, IntegrityMessageDelayMs);

    // Read afresh: a profile or setting changed since counts at once.
    ExportSettings exportSettings;
    ExportEventSettings* onMelting = exportSettings.onMelting();
    onMelting->load();
    // When export on melting is off, storing ends here.
    if (!onMelting->enabled)
        return;
    // The export reads the stored measurement back, which only a user who
    // may view data can: anyone else is told, rather than finding no file.
    if (!(db->currentPermissions() & PermViewData)) {
        const QString text = tr("The run was stored, but it was not exported: exporting needs the '%1' "
                                "permission.")
                                 .arg(EnumUtil::text(PermViewData));
        qWarning().noquote() << "Export on melting of document" << doc.docId << "refused:" << text;
        showDatabaseError(text);
        return;
    }
    // Only the document just stored is exported.
    Exporter exporter(db, onMelting, this);
    exporter.exportData({ doc.docId });
}

// The temporary path is reported unless autoSaveName gives a name and the rename succeeds; then
// that file is reported and opened. On a lost connection the path waits in lostRunFile for
// finishConnectionLoss's box.
void MainWindow::keepUnstoredRun(const QString& error)
{
    // The run is in no database: it stays as a data file under the name the
    // user would find beside the others.
    QString kept = m_fileManager->tempFilePath();
    const QString target = m_fileManager->autoSaveName();
    if (!target.isEmpty() && m_fileManager->renameTempFile(target)) {
        kept = target;
        openDataFile(target, tr("Korvalin data file opening error"));
    }
    qWarning().noquote() << "The run was not stored in the database; its file is kept as"
                         << QDir::toNativeSeparators(kept);
    // The box about the closed connection names it, unless the window closes.
    if (db->isConnectionLost() && !closing) {
        lostRunFile = kept;
        return;
    }
    showDatabaseError(error + QStringLiteral("\n\n") + keptRunText(kept));
}

QString MainWindow::keptRunText(const QString& path)
{
    // Native separators, so the path reads as the platform shows it.
    return tr("The run was not stored in the database. Its data file is kept as %1.")
        .arg(QDir::toNativeSeparators(path));
}

// Example: comments "Oven calibrated" by login "op1" give the audit note "Oven calibrated by op1
// in this operation.", added a second later so the audit row exists.
bool MainWindow::registerCalibration(const QString& comments)
{
    if (!db)
        return false;
    // Without the link the cached values are stale: they are no calibration.
    if (!m_device->link()->isReady()) {
        const QString text = tr("The instrument is not connected. Its calibration was not registered.");
        qCritical().noquote() << text;
        showDatabaseError(text);
        return false;
    }
    // A record of its own: the run on screen keeps its values.
    Parameters instrument;
    m_device->fillParameters(instrument, true);
    CalibrationRecord record;
    instrument.toCalibrationRecord(record);
    const QString login = db->currentLoginName();
    record.calibratedBy = db->getUserId(login);
    if (!db->addCalibration(record)) {
        showDatabaseError(db->lastError());
        return false;
    }
    qInfo().noquote() << "Added calibration of" << record.deviceName << record.deviceSerial << "Cal. ID"
                      << record.calibrationId << comments;
    if (!comments.isEmpty())
        scheduleAuditComment(false, record.calibrationId, comments + tr(" by %1 in this operation.").arg(login),
                             CalibrationCommentDelayMs);
    return true;
}

void MainWindow::syncAndValidate()
{
    // The result is discarded: the dialogs and any disconnect are the effect.
    syncInstrumentCalibration(m_dataManager->parameters);
}

// This returns true when use may go on: there is no database to compare with, the calibrations
// match, or they were reverted and the link is still up. Otherwise it returns false, having shown
// why or disconnected.
bool MainWindow::syncInstrumentCalibration(const Parameters& instrument)
{
    // Without a database connection there is nothing to compare with.
    if (!databaseMode || !db || !db->isOpen())
        return true;
    if (!m_device->link()->isReady())
        return false;
    // One question at a time: a second full status meanwhile asks nothing,
    // and a start check then waits for no answer of its own.
    if (calibrationQuestionOpen)
        return false;
    // The flag is reset on every return path, including early ones.
    QScopedValueRollback<bool> asking(calibrationQuestionOpen, true);
    // Modal boxes run an event loop in which the window may be destroyed; self is checked after
    // each one before members are used.
    QPointer<MainWindow> self(this);

    CalibrationRecord stored;
    stored.deviceSerial = instrument.serialNumber;
    const Korvalindb::Lookup found = db->findCalibration(stored, -1);
    if (found == Korvalindb::Lookup::Failed) {
        // Not an unknown instrument: nothing is registered or disconnected,
        // and no run starts that could not be stored.
        showDatabaseError(db->lastError());
        return false;
    }
    if (found == Korvalindb::Lookup::NotFound) {
        const QString title = tr("New Instrument");
        if (db->currentPermissions() & PermCalibrate) {
            const int answer = QMessageBox::question(
                this, title,
                tr("The instrument is not found in the database. It may be a new instrument. Do you want to "
                   "register it?"),
                QMessageBox::Yes | QMessageBox::No);
            if (!self)
                return false;
            if (answer == QMessageBox::Yes)
                return registerCalibration(QString()) && m_device->link()->isReady();
            Alert::warning(this, CommonConstants::warningTitle(),
                           tr("An instrument is not usable if it's not registered."));
        } else {
            Alert::warning(this, title,
                           tr("The instrument is not found in the database. It may be a new instrument.\nLog in "
                              "using an account with '%1' permission to register a new instrument.")
                               .arg(EnumUtil::text(PermCalibrate)));
        }
        // Any unknown instrument that was not registered is disconnected.
        disconnectInstrument(false);
        return false;
    }

    Parameters known;
    known.fromCalibrationRecord(stored);
    // Camera and oven are compared separately, so only the part that differs is reverted.
    const bool sameCamera = known.sameCameraCalibration(instrument);
    const bool sameOven = known.sameOvenCalibration(instrument);
    if (sameCamera && sameOven)
        return true;

    QMessageBox box(QMessageBox::Question, tr("Sync Calibration Data"),
                    tr("The instrument's calibration has been modified.\nTo maintain data integrity, all "
                       "calibration should be run from the application.\n\nClick  'Update Calibration'  to "
                       "revert to the last known calibration.\nClick  'Disconnect'  to make no change. You will "
                       "not be able to use the instrument."),
                    QMessageBox::NoButton, this);
    // Neither button is an escape: the user has to choose.
    QPushButton* update = box.addButton(tr("Update Calibration"), QMessageBox::AcceptRole);
    box.addButton(tr("Disconnect"), QMessageBox::ActionRole);
    box.setDefaultButton(update);
    box.exec();
    if (!self)
        return false;
    // Anything but Update, including a box closed without a clicked button, disconnects.
    if (box.clickedButton() != update) {
        disconnectInstrument(false);
        return false;
    }
    bool reverted = true;
    // Oven first; the camera is reverted only if that succeeded. For example, if only the camera
    // differs, reverted stays true and the camera alone is calibrated.
    if (!sameOven)
        reverted = calibrateOvenFromParameters(known);
    if (reverted && !sameCamera)
        reverted = calibrateCameraFromParameters(known);
    if (!reverted) {
        const QString text = tr("The instrument's calibration could not be reverted.");
        qCritical().noquote() << text;
        showDatabaseError(text);
        disconnectInstrument(false);
        return false;
    }
    return m_device->link()->isReady();
}

// The comment is started at once, with no delay.
void MainWindow::addDocumentAuditComment(int docId, const QString& comment)
{
    startAuditComment(addPendingComment(true, docId, comment));
}

void MainWindow::addCalibrationAuditComment(int calibrationId, const QString& comment)
{
    startAuditComment(addPendingComment(false, calibrationId, comment));
}

int MainWindow::addPendingComment(bool document, int recordId, const QString& text)
{
    // Keys grow from lastCommentKey, so each pending comment has its own key even for the same
    // record.
    const int key = ++lastCommentKey;
    pendingComments.insert(key, PendingAuditComment{ document, recordId, text });
    return key;
}

void MainWindow::scheduleAuditComment(bool document, int recordId, const QString& text, int delayMs)
{
    const int key = addPendingComment(document, recordId, text);
    // The timer holds only the key; if the entry is gone by then, startAuditComment does nothing.
    QTimer::singleShot(delayMs, this, [this, key] { startAuditComment(key); });
}

void MainWindow::startAuditComment(int key)
{
    if (!db || !pendingComments.contains(key) || !auditCommentAllowed(key))
        return;
    pendingComments[key].started = true;
    lookUpAuditRow(key, true);
}

bool MainWindow::auditCommentAllowed(int key)
{
    // Document comments need one privilege and warn the user in a box; calibration comments need
    // two and are only logged. A refused entry is removed and never tried again.
    if (pendingComments.value(key).document) {
        if (db->systemUserHasDocAuditCommentPrivileges())
            return true;
        qWarning().noquote()
            << "The system user doesn't have privileges to Documents_audit AND/OR AuditComments. It's possible "
               "that the database server has not been updated to grant the system user these privileges. A "
               "server update is recommended in that case to unlock the software latest capability. Check the "
               "server release notes for more information.";
        Alert::warning(this, tr("Missing Privileges"),
                       tr("It looks like the system user does not have the required database access privileges. "
                          "We recommend updating the server to take advantage of the software’s latest "
                          "capabilities."));
    } else {
        if (db->systemUserHasCalAuditPrivileges() && db->systemUserHasAuditCommentPrivileges())
            return true;
        qWarning().noquote()
            << "The system user doesn't have privileges to Calibrations_audit AND/OR AuditComments database "
               "tables. It's possible that the database server has not been updated to grant the system user "
               "these privileges. A server update is recommended in that case to unlock the software latest "
               "capability. Check the server release notes for more information.";
    }
    pendingComments.remove(key);
    return false;
}

void MainWindow::lookUpAuditRow(int key, bool retryLater)
{
    // When retryLater is false the loop runs its lookups back to back with no wait, until the row
    // is found or the attempts run out.
    while (pendingComments.contains(key)) {
        PendingAuditComment& pending = pendingComments[key];
        AuditRecord row;
        const bool found = pending.document ? db->getDocumentAuditBy(pending.recordId, row)
                                            : db->getCalibrationAuditBy(pending.recordId, row);
        if (found) {
            AuditCommentRecord comment;
            comment.auditTable = QLatin1String(pending.document ? DocumentsAudit : CalibrationsAudit);
            comment.auditId = row.auditId;
            comment.comments = pending.text;
            // The entry is removed before the insert, so a failed insert is reported once and not
            // retried.
            pendingComments.remove(key);
            if (!db->addAuditComments(comment, DbConstants::SystemUser))
                showDatabaseError(db->lastError());
            return;
        }
        // The attempts counted include those made earlier by timers, so a sign-out only uses what
        // is left of the three.
        if (++pending.attempts >= AuditRowAttempts) {
            if (pending.document)
                qCritical().noquote() << QStringLiteral("Failed to add comments '%1' to Documents_audit record %2 by %3")
                                             .arg(pending.text, QString::number(pending.recordId), DbConstants::SystemUser);
            else
                qCritical().noquote() << QStringLiteral("Failed to add comments '%1' to %2 record %3 by %4")
                                             .arg(pending.text, QLatin1String(CalibrationsAudit),
                                                  QString::number(pending.recordId), DbConstants::SystemUser);
            pendingComments.remove(key);
            return;
        }
        if (retryLater) {
            QTimer::singleShot(AuditRowRetryMs, this, [this, key] { lookUpAuditRow(key, true); });
            return;
        }
    }
}

void MainWindow::addPendingAuditComments()
{
    // Before the sign-out: a run halted by a close keeps its note.
    const QList<int> keys = pendingComments.keys();
    // Keys are copied first because auditCommentAllowed and lookUpAuditRow remove entries during
    // the loop.
    for (int key : keys) {
        if (!pendingComments.contains(key))
            continue;
        // Entries already started have passed the privilege check; only unstarted ones are checked
        // here.
        if (!pendingComments.value(key).started && !auditCommentAllowed(key))
            continue;
        pendingComments[key].started = true;
        lookUpAuditRow(key, false);
    }
}
