/*
 * Records each run into a temporary .tmp file, driven by the data manager's signals, and closes it
 * when the run's results arrive or the run aborts. Then, depending on the settings, it reopens the
 * file for the database, renames it to its .klv auto-save name, or shows it as new unsaved data.
 * It also opens .klv, .tmp and .kl2 files for viewing, loads a file's settings into the
 * instrument, and fills printed, PDF or text reports. tempFileName is the state all of this
 * shares: it names the run's file until that file is renamed, discarded or found missing.
 */
#include "filemanager.h"

#include "alert.h"
#include "commonconstants.h"
#include "datamanager.h"
#include "kalvetor.h"
#include "report.h"
#include "reportdata.h"
#include "settingkeys.h"
#include "settings.h"

#include <QBuffer>
#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <utility>

FileManager::FileManager(DataManager* dataManager, QWidget* parent)
    : QObject(parent),
      dataManager(dataManager),
      parentWidget(parent),
      digest(Parameters::DigestSize, '\0')
{
    // The acquisition's start, each new frame, the run's results and its abort each drive one of
    // the run file's handlers.
    connect(dataManager, &DataManager::dataAcquisitionStarted, this, &FileManager::openTempFile);
    connect(dataManager, &DataManager::newDataAvailable, this, &FileManager::writeData);
    connect(dataManager, &DataManager::resultsAvailable, this, &FileManager::onResultsAvailable);
    connect(dataManager, &DataManager::dataAcquisitionAborted,
            this, &FileManager::onDataAcquisitionAborted);
    // A reconnected instrument: the previous run's file is settled.
    connect(dataManager, &DataManager::fullStatusAvailable, this, &FileManager::resolveTempFile);
    // idleStarted comes on a disconnect outside a run or on a new connect, and the open file's
    // name is then forgotten.
    connect(dataManager, &DataManager::idleStarted, this, [this] { openFileName.clear(); });
}

void FileManager::setCurveImageRenderer(const CurveImageRenderer& renderer)
{
    curveImageRenderer = renderer;
}

bool FileManager::isRecording() const
{
    // Only a writable file of the current format counts as the recording.
    return fileMode == CurrentFile && file && file->isWritable();
}

QString FileManager::resultsAwaitedText()
{
    return tr("The run has stopped and its results are being collected. Try again once they are in.");
}

bool FileManager::hasTempFile()
{
    // A name that no longer points to an existing .tmp file is forgotten here, so later calls see
    // no temporary file.
    const QFileInfo info(tempFileName);
    if (!tempFileName.isEmpty() && info.exists()
        && info.suffix().toLower() == QLatin1String("tmp"))
        return true;
    tempFileName.clear();
    return false;
}

void FileManager::closeTempFile(ResultStatus status)
{
    // Without an open, writable run file, as when results arrive for a run already closed, nothing
    // happens.
    if (!hasTempFile() || fileMode != CurrentFile || !file || !file->isWritable())
        return;
    // A file that could not be written completely is never a finished run.
    const ResultStatus runStatus = finishTempFile() ? status : ResultStatus::Aborted;
    closeFile();
    qInfo().noquote() << "Run recorded in" << QDir::toNativeSeparators(tempFileName)
                      << (runStatus == ResultStatus::Finished ? "(finished)" : "(aborted)");
    afterRun(runStatus);
}

void FileManager::onResultsAvailable()
{
    closeTempFile(ResultStatus::Finished);
}

void FileManager::onDataAcquisitionAborted()
{
    closeTempFile(ResultStatus::Aborted);
    // The error is reported even when there was no run file to close.
    if (dataManager->device)
        emit dataManager->device->error(MsgCode::AcquisitionAborted, tr("Data acquisition aborted"));
}

QString FileManager::autoSaveName()
{
    if (!hasTempFile())
        return QString();
    const QFileInfo info(tempFileName);
    // Example: a.b.tmp in a folder gives a.b.klv in the same folder.
    return QStringLiteral("%1/%2.%3").arg(info.absolutePath(), info.completeBaseName(), QStringLiteral("klv"));
}

bool FileManager::discardTempFile()
{
    // A file that is still being recorded is kept, and false is returned.
    if (!hasTempFile() || refuseToTouchRecording("discarded"))
        return false;
    closeFile();
    QFile::remove(tempFileName);
    qInfo().noquote() << "Temporary file discarded:" << QDir::toNativeSeparators(tempFileName);
    tempFileName.clear();
    return true;
}

bool FileManager::renameTempFile(const QString& name)
{
    // The target folder must exist, and the run must not still be recording.
    if (!hasTempFile() || !QFileInfo(name).absoluteDir().exists() || refuseToTouchRecording("renamed"))
        return false;
    closeFile();
    const QString source = QFileInfo(tempFileName).absoluteFilePath();
    const QString target = QFileInfo(name).absoluteFilePath();
    // Only where file names ignore case are "Run.tmp" and "run.tmp" one file.
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    const bool sameFile = source.compare(target, Qt::CaseInsensitive) == 0;
#else
    const bool sameFile = source == target;
#endif

    // A file already there is moved aside, and removed only once the run has its name.
    QString aside;
    // Example: if run.klv is present, it is moved to run.klv.old, or to run.klv.old1 and so on if
    // those exist; if the rename below fails, it is moved back.
    if (!sameFile && QFileInfo::exists(target)) {
        aside = target + QStringLiteral(".old");
        for (int i = 1; QFileInfo::exists(aside); ++i)
            aside = target + QStringLiteral(".old%1").arg(i);
        if (!QFile::rename(target, aside)) {
            qWarning().noquote() << "Cannot move aside" << QDir::toNativeSeparators(target);
            return false;
        }
    }
    // When source and target are identical there is nothing to rename; a name that differs only in
    // case is still renamed.
    if (source != target && !QFile::rename(source, target)) {
        qWarning().noquote() << "Cannot rename" << QDir::toNativeSeparators(source) << "to"
                             << QDir::toNativeSeparators(target);
        if (!aside.isEmpty())
            QFile::rename(aside, target);
        return false;
    }
    if (!aside.isEmpty())
        QFile::remove(aside);
    // The run now has a lasting name, so it is no longer the temporary file.
    tempFileName.clear();
    emit fileSaved(name);
    return true;
}

void FileManager::resolveTempFile()
{
    if (!hasTempFile() || refuseToTouchRecording("resolved"))
        return;
    // When the database is used, only a file confirmed through confirmResultStored is removed.
    if (Settings::useDatabase() && storedTempFile == tempFileName) {
        discardTempFile();
        return;
    }
    // A run that is in no database and in no saved file is kept.
    const QString name = autoSaveName();
    // When the rename fails, the .tmp file stays and is still the temporary file.
    if (renameTempFile(name))
        qInfo().noquote() << "Unsaved run kept as" << QDir::toNativeSeparators(name);
}

void FileManager::confirmResultStored(const QString& fileName)
{
    // A confirmation for any file other than the current temporary one is ignored.
    if (!fileName.isEmpty() && fileName == tempFileName)
        storedTempFile = fileName;
}

void FileManager::afterRun(ResultStatus status)
{
    const bool autoSave = Settings::value(QLatin1String(SettingKeys::AutomaticSave)).toBool();
    const bool autoSaveRT = Settings::value(QLatin1String(SettingKeys::AutomaticSaveRT)).toBool();
    Kalvetor* device = dataManager->device;
    MsgCode code;
    // There are three outcomes: with the database, the .tmp file is reopened and offered through
    // resultAvailable; with automatic saving, it first gets its .klv name; otherwise it is shown
    // as new unsaved data.
    if (Settings::useDatabase()) {
        closeFile();
        const QString name = tempFileName;
        code = openDataFile(name);
        setViewingState(false);
        if (code == MsgCode::Success) {
            emit resultAvailable(name, status);
            if (autoSaveRT) {
                restartPolling();
                // With real-time saving the file is settled at once: it is removed if
                // confirmResultStored has named it by now, and otherwise renamed to its auto-save
                // name.
                resolveTempFile();
            }
        }
    } else if (autoSave || autoSaveRT) {
        const QString target = autoSaveName();
        // When the name cannot be given, the run is viewed (and kept) as it is.
        const QString name = renameTempFile(target) ? target : tempFileName;
        setViewingState(false);
        code = openDataFile(name);
        if (code == MsgCode::Success && autoSaveRT)
            restartPolling();
    } else {
        closeFile();
        code = openDataFile(tempFileName);
        // This is set after openDataFile, which itself sets the viewing state to saved data, so
        // that the run shows as new.
        setViewingState(true);
    }
    // Any failure to open the run's file restarts polling and reports the code.
    if (code != MsgCode::Success) {
        restartPolling();
        if (device)
            emit device->error(code, tr("Error in entering file view mode"));
    }
}

void FileManager::setViewingState(bool newData)
{
    if (dataManager->device)
        dataManager->device->setViewingState(newData);
}

void FileManager::restartPolling()
{
    if (dataManager->device)
        dataManager->device->updatePolling();
}

bool FileManager::refuseWhileRecording()
{
    QString text;
    // A running measurement gets one warning, and a stopped run whose file or results are still
    // outstanding gets another; true is returned when the action is refused.
    if (dataManager->acquisitionState == DataManager::Acquiring)
        text = tr("Measurement is currently running.");
    else if (isRecording() || dataManager->isAwaitingResults())
        text = resultsAwaitedText();
    else
        return false;
    QMessageBox::warning(parentWidget, CommonConstants::warningTitle(), text, QMessageBox::Ok);
    return true;
}

bool FileManager::refuseToTouchRecording(const char* what)
{
    // Unlike refuseWhileRecording, this only logs and shows no dialog.
    if (!isRecording())
        return false;
    qInfo().noquote() << "The run's file" << QDir::toNativeSeparators(tempFileName) << "is still being recorded:"
                      << "it is not" << what;
    return true;
}

bool FileManager::saveMeasurement()
{
    if (refuseWhileRecording() || !hasTempFile())
        return false;
    const QString name = QFileDialog::getSaveFileName(parentWidget, tr("Save Measurement"), autoSaveName(),
                                                      QStringLiteral("*.klv"));
    // A cancelled dialog or a failed rename leaves the temporary file as it was.
    if (name.isEmpty() || !renameTempFile(name))
        return false;
    setViewingState(false);
    const MsgCode code = openDataFile(name);
    // The file is saved by now, so a failed reopen is only logged, and true is still returned.
    if (code != MsgCode::Success)
        qWarning().noquote() << "Saved measurement" << QDir::toNativeSeparators(name)
                             << "cannot be opened, code" << int(code);
    return true;
}

bool FileManager::maybeSaveMeasurement()
{
    // True lets the caller go on (nothing to save, settled by the database, saved or discarded);
    // false means refused, cancelled or not saved.
    if (refuseWhileRecording())
        return false;
    if (!hasTempFile())
        return true;
    if (Settings::useDatabase()) {
        resolveTempFile();
        return true;
    }
    QMessageBox box(parentWidget);
    box.setWindowTitle(tr("Unsaved Measurement"));
    box.setText(tr("The measurement has not been saved."));
    box.setInformativeText(tr("Do you want to save the current measurement?"));
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save:
        return saveMeasurement();
    case QMessageBox::Discard:
        discardTempFile();
        return true;
    default:
        return false;
    }
}

MsgCode FileManager::openDataFile(const QString& name)
{
    if (name.isEmpty())
        return MsgCode::EmptyFileName;
    if (!QFileInfo::exists(name))
        return MsgCode::FileOpenFailed;
    // The open file is closed before the extension is checked, so an unknown extension also leaves
    // no file open.
    closeFile();
    const QString suffix = QFileInfo(name).suffix().toLower();
    MsgCode code;
    if (suffix == QLatin1String("klv")) {
        code = readCurrentFile(name);
    } else if (suffix == QLatin1String("tmp")) {
        // Opening a .tmp file makes it the temporary file again, so it can still be saved, renamed
        // or discarded.
        tempFileName = name;
        code = readCurrentFile(name);
    } else if (suffix == QLatin1String("kl2")) {
        code = readLegacyFile(name);
    } else {
        return MsgCode::UnknownExtension;
    }
    if (code != MsgCode::Success) {
        closeFile();
        return code;
    }

    // Named before the viewing state is shown, which titles the window with it.
    openFileName = name;
    // Once the file is read, its results are mapped to frames and the detector rectangles are
    // rebuilt before listeners hear of the file data; the first frame is then shown.
    emit fullStatusAvailable();
    dataManager->mapResultsToFrames();
    dataManager->updateDetectorRects();
    setViewingState(false);
    emit dataManager->fileDataAvailable();
    currentFrame = 0;
    if (readFrame(currentFrame) == MsgCode::Success)
        emit imageDataAvailable(currentBuffer);
    return MsgCode::Success;
}

MsgCode FileManager::loadSettingFile(const QString& name)
{
    if (name.isEmpty())
        return MsgCode::EmptyFileName;
    if (!QFileInfo::exists(name))
        return MsgCode::FileOpenFailed;
    const QString suffix = QFileInfo(name).suffix().toLower();
    MsgCode code;
    // Only the header and the run record are read, not the frames; .tmp files are refused as
    // unknown.
    if (suffix == QLatin1String("klv")) {
        code = readHeader(name);
        if (code == MsgCode::Success)
            code = readRecord();
    } else if (suffix == QLatin1String("kl2")) {
        code = readLegacyHeader(name);
        if (code == MsgCode::Success)
            code = readLegacySettings();
    } else {
        return MsgCode::UnknownExtension;
    }
    if (code == MsgCode::Success)
        dataManager->pushSettingsToInstrument();
    // The file is closed whether or not the settings were read and sent.
    closeFile();
    return code;
}

void FileManager::onImageDataRequested(int index)
{
    // An index of -1 re-reads the current frame, a non-negative index makes that frame current,
    // and anything lower is ignored.
    if (index < -1)
        return;
    if (index >= 0)
        currentFrame = index;
    if (readFrame(currentFrame) == MsgCode::Success)
        emit imageDataAvailable(currentBuffer);
}

bool FileManager::imageData(int index, QByteArray* out, const char* format)
{
    const MsgCode code = readFrame(index);
    // On failure, out is left as it was.
    if (code != MsgCode::Success) {
        qCritical() << "Failed to read image at index" << index << ". Error" << int(code);
        return false;
    }
    const ImageStruct& frame = *currentBuffer;
    // readFrame leaves the frame in currentBuffer; its pixels are wrapped without copying as one
    // grey byte per pixel, with rows width bytes apart, and encoded into out in the given format.
    const QImage image(reinterpret_cast<const uchar*>(frame.pixels.constData()), frame.width, frame.height,
                       frame.width, QImage::Format_Grayscale8);
    QBuffer buffer(out);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, format);
}

void FileManager::fillReportData(ReportData* data)
{
    const Parameters& p = dataManager->parameters;
    p.toReportData(*data);

    // Measurements that fail validation are dropped from the report and named in a warning; the
    // alert is shown later from the event loop, and not at all once this object is gone.
    const QStringList removed = data->validateMeasurements();
    if (!removed.isEmpty()) {
        const QString message = ReportData::omittedResultsText(removed);
        qWarning().noquote()
            << QStringLiteral("Obtained report data from file. Chemical: %1, Batch: %2, Acquired time: %3, "
                              "Device S/N: %4.")
                       .arg(data->chemical, data->batch,
                            Settings::formatDateTime(data->acquisitionTime, QLocale::ShortFormat,
                                                     QLocale::LongFormat),
                            QString::number(data->serialNumber))
            << message;
        QTimer::singleShot(DataErrorDelayMs, this, [this, message] {
            Alert::warning(parentWidget, tr("Data Error"), message, QString());
        });
    }

    data->withMeltPlots = Settings::value(QLatin1String(SettingKeys::ShowMeltPlots)).toBool();
    data->withCameraImages = Settings::value(QLatin1String(SettingKeys::ShowCameraImages)).toBool();
    if (data->withMeltPlots && curveImageRenderer) {
        for (int capillary = 0; capillary < 3; ++capillary)
            data->plotImages[capillary] =
                curveImageRenderer(dataManager, capillary, ReportImageWidth, ReportImageHeight);
    }
    if (data->withCameraImages) {
        // The run record keeps its result frames per kind (onset, clear,
        // single), the report per capillary.
        const std::pair<ReportData::ResultKind, int> kinds[3] = {
            { ReportData::Onset, Parameters::OnsetResults },
            { ReportData::Single, Parameters::SingleResults },
            { ReportData::Clear, Parameters::ClearResults }
        };
        // Example: capillary 1's single-result image comes from resultFrames[SingleResults + 1];
        // mapResultsToFrames gives a result of zero or less frame 0, so the first frame is shown.
        for (int capillary = 0; capillary < 3; ++capillary) {
            for (const auto& [kind, block] : kinds)
                imageData(p.resultFrames[block + capillary],
                          &data->resultImages[ReportData::resultIndex(capillary, kind)], "PNG");
        }
    }
    // Company, country, logo and printer name never appear in these reports; the printing time
    // always does.
    data->withCompany = false;
    data->withCountry = false;
    data->withLogo = false;
    data->withPrintedBy = false;
    data->withPrintedTime = true;
    data->withAverage = Settings::value(QLatin1String(SettingKeys::ShowMeltingPointAverage)).toBool();
}

void FileManager::printReport(QPrinter* printer)
{
    ReportData data;
    fillReportData(&data);
    Report report(QString(), &data, printer);
    if (!report.render())
        Alert::critical(parentWidget, CommonConstants::errorTitle(), tr("Failed to print the report"), QString());
}

void FileManager::saveReport(int kind)
{
    QString directory = Settings::value(QLatin1String(SettingKeys::DataSaveDirectory)).toString();
    // A saved folder that no longer exists falls back to the user's documents folder.
    if (!QDir(directory).exists())
        directory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Kind 0 saves a PDF report; any other kind saves the text plot, which alone gets the curve
    // series.
    const bool pdf = kind == 0;
    const QString defaultName = directory + QLatin1Char('/')
                                + (pdf ? QStringLiteral("KalvetorReport-") : QStringLiteral("KalvetorPlot-"))
                                + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"))
                                + (pdf ? QStringLiteral(".pdf") : QStringLiteral(".txt"));
    const QString name = QFileDialog::getSaveFileName(parentWidget, tr("Save File As"), defaultName,
                                                      pdf ? tr("PDF (*.pdf)") : tr("TEXT (*.txt)"));
    if (name.isEmpty())
        return;

    ReportData data;
    fillReportData(&data);
    if (!pdf)
        data.curveSeries = dataManager->curveSeries();
    bool saved;
    {
        // The report is destroyed at the end of this block, before the box offers to open the
        // file.
        Report report(name, &data);
        saved = pdf ? report.render() : report.writeTextReport(tr("MELTING POINT PLOT"));
    }
    if (!saved) {
        qCritical() << "ERROR: Failed to print";
        Alert::critical(parentWidget, CommonConstants::errorTitle(), tr("Failed to save the data. Close the file and try again."),
                        QString());
        return;
    }
    QMessageBox box(QMessageBox::Information, CommonConstants::informationTitle(),
                    tr("The data has been successfully saved to\n%1").arg(QDir::toNativeSeparators(name)),
                    QMessageBox::NoButton, parentWidget);
    box.addButton(tr("OK"), QMessageBox::AcceptRole);
    QPushButton* open = box.addButton(tr("Open"), QMessageBox::ActionRole);
    box.exec();
    // Open hands the saved file to the desktop's default application.
    if (box.clickedButton() == open)
        QDesktopServices::openUrl(QUrl::fromLocalFile(name));
}
