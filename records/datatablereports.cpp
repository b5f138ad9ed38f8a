// The data browser's reports of one stored measurement (PDF, text, printed)
// and its export of the selected records by the on-demand profile.

#include "datatabledialog.h"
#include "ui_datatabledialog.h"

#include "alert.h"
#include "crypto.h"
#include "export.h"
#include "exporteventsettings.h"
#include "exporter.h"
#include "exportsettings.h"
#include "korvalindb.h"
#include "report.h"
#include "reportdata.h"
#include "settingkeys.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {

// The data-error box that loadReportData schedules waits this long, one second, and then appears
// once the event loop runs again, not in the middle of the report code that called loadReportData.
constexpr int DataErrorDelayMs = 1000;

// Joins the two parts with one space and drops neither when empty: "Ann" and "" give "Ann " with a
// trailing space.
QString fullName(const QString &firstName, const QString &lastName)
{
    return QStringLiteral("%1 %2").arg(firstName, lastName);
}

// The company's name and country, kept beside the configuration that the
// library reads: the newest row, on the user's connection.
void readCompany(Korvalindb *db, ReportData *data)
{
    QSqlQuery query(db->sqlDb());
    // Reads only the row with the highest systemCfgId. A failed query or an empty table logs a
    // warning and leaves companyName and companyCountry of data as they were.
    if (!query.exec(QStringLiteral("SELECT companyName, countryRegion FROM SystemConfig "
                                   "ORDER BY systemCfgId DESC LIMIT 1"))
        || !query.next()) {
        qWarning() << "Failed to read the company name and country for the report";
        return;
    }
    // The indexes follow the SELECT order: 0 is companyName and 1 is countryRegion.
    data->companyName = query.value(0).toString();
    data->companyCountry = query.value(1).toString();
}

} // namespace

// Only the document read decides the result. Each later lookup (acquirer, method, calibration,
// printing user, system configuration, signatures) fills its own fields when it succeeds and
// otherwise leaves them as constructed, and the call still returns true.
bool DataTableDialog::loadReportData(int docId, ReportData *data)
{
    DocRecord document;
    if (!db->getDocument(docId, document))
        return false;

    data->documentId = document.docId;
    data->group = document.uGroup;
    data->batch = document.batch;
    data->chemical = document.chemical;
    data->notes = document.notes;
    data->acquisitionTime = document.acquiredTime;
    // Results are ordered by side (left, center, right) and, within a side, by point (onset,
    // single, clear): index 0 is leftOnset and index 8 is rightClear. The frame images at the next
    // copy use the same order, so results[i] and resultImages[i] describe the same point.
    const float results[ReportData::ResultCount] = {
        document.leftOnset,   document.leftSingle,   document.leftClear,
        document.centerOnset, document.centerSingle, document.centerClear,
        document.rightOnset,  document.rightSingle,  document.rightClear};
    std::copy(std::begin(results), std::end(results), std::begin(data->results));
    // The three melt plots are ordered left, center, right.
    const QByteArray plots[3] = {document.leftPlotImg, document.centerPlotImg,
                                 document.rightPlotImg};
    std::copy(std::begin(plots), std::end(plots), std::begin(data->plotImages));
    const QByteArray frames[ReportData::ResultCount] = {
        document.leftOnsetImg,   document.leftSingleImg,   document.leftClearImg,
        document.centerOnsetImg, document.centerSingleImg, document.centerClearImg,
        document.rightOnsetImg,  document.rightSingleImg,  document.rightClearImg};
    std::copy(std::begin(frames), std::end(frames), std::begin(data->resultImages));

    UserRecord acquirer;
    if (db->getUser(document.acquiredBy, acquirer))
        data->acquiredBy = fullName(acquirer.firstName, acquirer.lastName);

    MethodRecord method;
    if (db->getMethod(document.methodId, method)) {
        data->onsetThreshold = method.onsetThreshold;
        data->singleThreshold = method.singleThreshold;
        data->clearThreshold = method.clearThreshold;
        data->initialTemperature = method.startTemperature;
        data->finalTemperature = method.stopTemperature;
        data->rampRate = method.heatingRate;
    }

    CalibrationRecord calibration;
    if (db->getCalibration(calibration, document.calibrationId)) {
        data->serialNumber = calibration.deviceSerial;
        data->systemName = calibration.deviceName;
        data->calibrationId = calibration.calibrationId;
        data->detectorCalDate = calibration.c_calDate;
        data->ovenCalDate = calibration.t_calDate;
    }

    // Recomputes the document's hash with the server's time zone and compares it with the stored
    // hash; any difference sets dataAltered.
    data->dataAltered = Crypto::computeDocHash(document, db->serverTimeZone()) != document.hash;

    // Runs once results, thresholds and calibration are in place. The names it returns are kept
    // for the warning at the end, and the report is still built, so the call returns true even
    // when results are removed.
    const QStringList removed = data->validateMeasurements();

    UserRecord printer;
    // This lookup takes the login name, so printedBy is the signed-in user, not the acquirer.
    if (db->getUser(db->currentLoginName(), printer))
        data->printedBy = fullName(printer.firstName, printer.lastName);

    SystemCfgRecord config;
    // The company name, logo and show flags, including the three local settings, are set only when
    // the system configuration can be read. Otherwise every flag keeps its constructed value.
    if (db->getSystemCfg(config)) {
        readCompany(db, data);
        data->companyLogo = config.companyLogo;
        // Any positive stored value turns the item on; 0 or a negative value leaves it off.
        data->withCompany = config.reportShowCompany > 0;
        data->withCountry = config.reportShowCountry > 0;
        data->withLogo = config.reportShowLogo > 0;
        data->withPrintedBy = config.reportShowPrintedBy > 0;
        data->withPrintedTime = config.reportShowPrintedTimestamp > 0;
        data->withAverage = Settings::value(QLatin1String(SettingKeys::ShowMeltingPointAverage)).toBool();
        data->withMeltPlots = Settings::value(QLatin1String(SettingKeys::ShowMeltPlots)).toBool();
        data->withCameraImages = Settings::value(QLatin1String(SettingKeys::ShowCameraImages)).toBool();
    }

    QList<SignedDocRecord *> signatures;
    // A signer name is first, optional middle, then last name: "Ann", "", "Lee" give "Ann Lee",
    // and a middle name "B." gives "Ann B. Lee". Signatures are appended in the order the database
    // call returns them.
    if (db->getSignedDocuments(docId, signatures)) {
        for (const SignedDocRecord *record : qAsConst(signatures)) {
            ReportSignature signature;
            signature.signatureId = record->signedDocId;
            signature.signerName = record->signerFirstName;
            if (!record->signerMiddleName.isEmpty())
                signature.signerName += QLatin1Char(' ') + record->signerMiddleName;
            signature.signerName += QLatin1Char(' ') + record->signerLastName;
            signature.signingTime = record->signingTime;
            signature.signingReason = record->signingReason;
            signature.comments = record->comments;
            signature.hmac = record->docHmac;
            data->signatures.append(signature);
        }
    }
    // The records belong to this method. The delete sits outside the if, so it runs whether or not
    // the call reported success.
    qDeleteAll(signatures);

    // Removed results are logged with the measurement's context, and the same text is shown in a
    // box one second later.
    if (!removed.isEmpty()) {
        const QString message = ReportData::omittedResultsText(removed);
        qWarning().noquote()
            << QStringLiteral("Obtain report data from DB. Chemical: %1, Batch: %2, Acquired date: %3, "
                              "Meas. Id: %4, Method Id: %5, Device S/N: %6.")
                   .arg(data->chemical, data->batch, data->acquisitionTime.toString(),
                        QString::number(document.docId), QString::number(document.methodId),
                        QString::number(data->serialNumber))
            << message;
        // Tied to the browser: no warning outlives it.
        QTimer::singleShot(DataErrorDelayMs, this, [this, message] {
            Alert::warning(this, tr("Data Error"), message);
        });
    }
    return true;
}

void DataTableDialog::createPdfReport()
{
    createReport(PdfReport);
}

void DataTableDialog::createTextReport()
{
    createReport(TextReport);
}

// The id is checked first, then the file name is asked for, and only then is the database read, so
// a cancelled save dialog reads nothing. PdfReport renders a PDF; any other kind writes the text
// report.
void DataTableDialog::createReport(int kind)
{
    const int docId = selectedDocumentId();
    if (docId < 0)
        return;

    // A missing or empty save-directory setting, or one naming a folder that no longer exists,
    // falls back to the user's Documents folder. The proposed name adds the current time as
    // yyyyMMdd-hhmmss and an extension that matches the kind.
    QString directory = Settings::value(QLatin1String(SettingKeys::DataSaveDirectory)).toString();
    if (directory.isEmpty() || !QDir(directory).exists())
        directory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const bool pdf = kind == PdfReport;
    const QString proposed = directory + QStringLiteral("/KalvetorReport-")
                             + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"))
                             + (pdf ? QStringLiteral(".pdf") : QStringLiteral(".txt"));
    const QString fileName = QFileDialog::getSaveFileName(
        this, tr("Save File As"), proposed, pdf ? tr("PDF (*.pdf)") : tr("TEXT (*.txt)"));
    if (fileName.isEmpty())
        return;

    ReportData data;
    if (!loadReportData(docId, &data))
        return;
    // The Report is destroyed at the end of this block, before the saved-file box can offer to
    // open the file.
    bool written;
    {
        Report report(fileName, &data);
        written = pdf ? report.render() : report.writeTextReport(tr("MELTING POINT REPORT"));
    }
    if (!written) {
        qWarning() << "Failed to create the report" << fileName;
        QMessageBox::critical(this, tr("Error"),
                              tr("Failed to create the report. Restart the app and try again."));
        return;
    }
    showSavedFile(tr("Save Report"),
                  tr("The report has been successfully saved to\n%1").arg(QDir::toNativeSeparators(fileName)),
                  fileName);
}

// The selection is checked before the print dialog opens, and the data is read only after the
// dialog is accepted, so a cancelled dialog leaves the database untouched.
void DataTableDialog::printReport()
{
    const int docId = selectedDocumentId();
    if (docId < 0)
        return;

    // The dialog works with a screen-resolution printer. The resolution is raised to 300 dpi after
    // the dialog is accepted and before anything is drawn.
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printer.setResolution(300);
    printer.setCreator(QCoreApplication::applicationName());

    ReportData data;
    if (!loadReportData(docId, &data))
        return;
    // Report gets no file name, only the printer.
    Report report(QString(), &data, &printer);
    if (!report.render())
        QMessageBox::critical(this, tr("Error"), tr("Failed to print the report"));
}

// The current tab decides both which ids are collected and, as the last argument to the exporter,
// whether they are measurement ids or signature ids.
void DataTableDialog::exportToFile()
{
    const int tab = ui->tabWidget->currentIndex();
    QList<int> ids;
    if (tab == MeasurementsTab) {
        if (!getSelectedRowDocIds(ids))
            return;
    } else if (tab == SignaturesTab) {
        if (!getSelectedRowSignatureIds(ids))
            return;
    } else {
        qWarning() << "DataTableDialog::exportToFile" << "Unsupported view option" << tab;
        return;
    }
    if (ids.isEmpty())
        return;

    // The on-demand profile is loaded afresh from the settings on each call. When it is disabled
    // or has no columns, a box names the menu to fix it and nothing is asked or written.
    ExportSettings settings;
    ExportEventSettings *demand = settings.onDemand();
    demand->load();
    if (!demand->enabled) {
        QMessageBox::warning(this, tr("Data Export"),
                             tr("On-Demand data export is not enabled. Please configure the export "
                                "settings and try again (menu Measurement > Export > Advanced Setup > "
                                "On-Demand)."));
        return;
    }
    if (demand->columns().isEmpty()) {
        QMessageBox::warning(this, tr("Data Export"),
                             tr("No data fields are configured for export. Please configure the export "
                                "settings and try again (menu Measurement > Export > Advanced Setup > "
                                "On-Demand)."));
        return;
    }
    Exporter exporter(db, demand, this);

    const QString csvFilter = tr("CSV Files (*.%1)").arg(QStringLiteral("csv"));
    const QString xmlFilter = tr("XML Files (*.%1)").arg(QStringLiteral("xml"));
    QString extension = QStringLiteral("csv");
    QString filter = QStringLiteral("%1;;%2").arg(csvFilter, xmlFilter);
    // CSV is proposed unless only XML is set: formats with XML alone give ".xml" with the XML
    // filter first; both bits set, or neither, give ".csv".
    const int formats = demand->fileFormats();
    if ((formats & Export::XML) && !(formats & Export::CSV)) {
        extension = QStringLiteral("xml");
        filter = QStringLiteral("%1;;%2").arg(xmlFilter, csvFilter);
    }
    // An empty export path in the profile falls back to its default path. The file name is built
    // from the profile's prefix and timestamp format.
    QString folder = demand->exportPath();
    if (folder.isEmpty())
        folder = demand->defaultExportPath();
    const QString proposed = QDir(folder).filePath(
        Exporter::buildFileName(demand->fileNamePrefix(), demand->timestampFormat(), extension));
    const QString fileName = QFileDialog::getSaveFileName(this, tr("Save File As"), proposed, filter);
    if (fileName.isEmpty())
        return;

    // The id kind is the tab: measurement ids or signature ids.
    const QString suffix = QFileInfo(fileName).suffix();
    // The format follows the suffix of the name the user typed, not the filter picked, and the
    // comparison ignores case: "data.XML" writes XML, while "data.txt" only shows a warning and
    // writes nothing.
    bool written;
    if (suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) {
        written = exporter.exportCsv(fileName, ids, tab);
    } else if (suffix.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0) {
        written = exporter.exportXml(fileName, ids, tab);
    } else {
        QMessageBox::warning(this, tr("Data Export"), tr("Unsupported file format selected for export."));
        return;
    }
    if (!written) {
        QMessageBox::critical(this, tr("Error"), tr("Failed to export the data. See logs for more information."));
        return;
    }
    showSavedFile(tr("Data Export"),
                  tr("The data has been successfully exported to:\n%1").arg(QDir::toNativeSeparators(fileName)),
                  fileName);
}

// With button texts, QMessageBox returns the index of the pressed button. "Open" is index 0 and
// also the default button, so only it opens the file, with the desktop's handler for the file
// type.
void DataTableDialog::showSavedFile(const QString &title, const QString &text, const QString &fileName)
{
    const int choice = QMessageBox::information(this, title, text, tr("Open"), tr("OK"), QString(), 0);
    if (choice == 0)
        QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}
