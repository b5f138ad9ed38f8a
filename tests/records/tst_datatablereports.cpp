// The data browser's reports of a stored measurement and its export on the
// throw-away server: what the report data holds, the proposed file, the PDF
// and text files with their success box and "Open", the delayed "Data Error",
// printing, and the on-demand export by its profile.

#include "browsertestsupport.h"
#include "eventwait.h"
#include "export.h"
#include "exporteventsettings.h"
#include "exportprofile.h"
#include "exportsettings.h"
#include "modalhelper.h"
#include "pdfreader.h"
#include "recordstestsupport.h"
#include "reportdata.h"
#include "settingkeys.h"
#include "settingstestsupport.h"
#include "urlrecorder.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace DocumentTest;
using namespace BrowserTest;

namespace {

// The password holds a quote and a semicolon, so signing in is exercised with characters that
// matter in SQL text.
const QString password = QStringLiteral("Report'pw;--");
const QString userLogin = QStringLiteral("tdr_user");   // view, operate, sign, calibrate
// One UTC instant used as the acquisition time of every document stored here and as the signing
// time of the signature.
const QDateTime acquired(QDate(2026, 3, 14), QTime(15, 9, 26), Qt::UTC);

} // namespace

// Every slot works on one signed-in connection and on two documents stored once in initTestCase;
// init resets the dialog helper, the recorded URLs and the data folder setting before each slot,
// so the slots do not depend on each other's order.
class TestDataTableReports : public QObject
{
    Q_OBJECT

private slots:
    // The order matters: the server and user come first, the user's own SystemConfig table is
    // filled before sign-in, and HOME is redirected before the settings fixture and any
    // documents-folder lookup.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void reportData();
    void changedDocumentIsFlagged();
    void deletedAcquirer();
    void outOfRangeResult();
    void proposedFile_data();
    void proposedFile();
    void pdfReportOpened();
    void textReport();
    void printedReport();
    void exportRefused_data();
    void exportRefused();
    void exportXmlOnlyProposal();
    void exportBySuffix_data();
    void exportBySuffix();
    void exportSignatures();

private:
    // The on-demand event's profile: its formats and columns, enabled or not.
    void setProfile(bool enabled, int formats, const QList<int> &columns);
    // The proposed path of the next report save dialog, which is cancelled.
    QString proposedPath(DataTableDialog &dialog, int kind);
    // Answers the report's save dialog with path and its success box with the button.
    void saveAs(const QString &path, const QString &button);

    // Parent of the user store, the fake home, the data and export folders and every report
    // written here; it is removed when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_dataDir;
    QString m_exportDir;
    // Created only after HOME points into m_dir.
    std::unique_ptr<SettingsFixture> m_settings;
    // Answers the modal dialogs that report, print and export calls open, and records the boxes
    // they show; init clears what it recorded.
    std::unique_ptr<ModalHelper> m_modal;
    // Collects the URLs the code under test asks to open; a success box answered with "Open" adds
    // the saved file here, and "OK" adds nothing.
    UrlRecorder m_recorder;
    PostgreSQLdb m_db{QStringLiteral("Korvalin")};
    RecordsTest::Setup m_setup;
    int m_signed = -1;     // signed by Ann Alder
    int m_outOfRange = -1; // a left onset far above the method's stop
};

void TestDataTableReports::initTestCase()
{
    AccountTest::captureLog();
    QString error;
    QVERIFY2(setUpServer(&error), qPrintable(error));
    QVERIFY2(createUser(userLogin, password, PermViewData | PermOperate | PermSign | PermCalibrate,
                        &error) > 0,
             qPrintable(error));
    // The company comes from a configuration of the user's own.
    QVERIFY2(isolateTables(userLogin, {QStringLiteral("SystemConfig")}, &error), qPrintable(error));
    // Two configuration rows: reportData expects the second row's values (company, country, and
    // the 1/1/0/1/0 show flags read back as withCompany, withCountry, withLogo, withPrintedBy,
    // withPrintedTime), so the report takes the newest row.
    QVERIFY(AccountTest::superExec(
        QStringLiteral("INSERT INTO %1.SystemConfig (schemaRevision, companyName, countryRegion, "
                       "inactivityTimeout, reportShowCompany, reportShowCountry, reportShowLogo, "
                       "reportShowPrintedBy, reportShowPrintedTimestamp) "
                       "VALUES (1, 'Old Name', 'Nowhere', 15, 0, 0, 0, 0, 0), "
                       "(1, 'Alder Labs', 'Norway', 15, 1, 1, 0, 1, 0)")
            .arg(userLogin)));

    redirectUserStore(m_dir);
    // The documents folder that reports fall back to, in a home of the test's own.
    qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
    QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    // Makes sure the fallback folder that proposedFile checks lies inside the temporary directory.
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).startsWith(m_dir.path()));
    m_settings = std::make_unique<SettingsFixture>();
    m_dataDir = m_dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(m_dataDir));
    m_exportDir = m_dir.filePath(QStringLiteral("exports"));
    QVERIFY(QDir().mkpath(m_exportDir));
    // These two settings come back in reportData as withMeltPlots false and withAverage true.
    Settings::setValue(QLatin1String(SettingKeys::ShowMeltPlots), false);
    Settings::setValue(QLatin1String(SettingKeys::ShowMeltingPointAverage), true);

    QVERIFY2(signIn(m_db, userLogin, password), qPrintable(m_db.lastError()));
    QVERIFY2(RecordsTest::storeSetup(m_db, m_dir.path(), m_setup, &error), qPrintable(error));
    DocRecord record = RecordsTest::document(m_setup, QStringLiteral("Vanillin"), acquired);
    m_signed = RecordsTest::storeDocument(m_db, record);
    QVERIFY(m_signed > 0);
    // The reason given here is the value exportSignatures expects in its SigningReason column.
    QVERIFY(RecordsTest::sign(m_db, m_signed, "Ann", "Alder", "Approved", "First look", acquired));
    // Placeholders in the names are written as they are.
    record = RecordsTest::document(m_setup, QStringLiteral("Caffeine %2"), acquired);
    record.batch = QStringLiteral("B-%1");
    // 234.5 lies above the method's 150.0 stop temperature, which outOfRangeResult expects to drop
    // that result and raise a Data Error box.
    record.leftOnset = 234.5f;
    m_outOfRange = RecordsTest::storeDocument(m_db, record);
    QVERIFY(m_outOfRange > 0);

    m_modal = std::make_unique<ModalHelper>();
}

void TestDataTableReports::cleanupTestCase()
{
    // Reset before finishing with the database, so the helper is gone before the server is torn
    // down.
    m_modal.reset();
    AccountTest::finish(m_db);
}

void TestDataTableReports::init()
{
    m_modal->clear();
    m_recorder.urls.clear();
    // proposedFile points this setting at a folder that does not exist, so every test restores the
    // real data folder first.
    Settings::setValue(QLatin1String(SettingKeys::DataSaveDirectory), m_dataDir);
}

// The handler is registered before createReport because the save dialog is modal and blocks the
// call; it reads the first selected file and rejects any dialog, so nothing is written. If the
// dialog is not a file dialog, the result stays empty.
QString TestDataTableReports::proposedPath(DataTableDialog &dialog, int kind)
{
    QString proposed;
    m_modal->onNext([&proposed](QDialog *shown) {
        if (auto *files = qobject_cast<QFileDialog *>(shown))
            proposed = files->selectedFiles().value(0);
        shown->reject();
    });
    dialog.createReport(kind);
    return proposed;
}

// The file dialog gets the path; the box that follows has its buttons searched for one whose text
// matches exactly, and it is rejected if none does.
void TestDataTableReports::saveAs(const QString &path, const QString &button)
{
    m_modal->chooseNextFile(path);
    m_modal->onNext([button](QDialog *box) {
        for (QAbstractButton *candidate : box->findChildren<QAbstractButton *>()) {
            if (candidate->text() == button) {
                candidate->click();
                return;
            }
        }
        box->reject();
    });
}

void TestDataTableReports::reportData()
{
    DataTableDialog dialog(&m_db, nullptr);
    ReportData data;
    // loadReportData returns whether the measurement was found and fills the structure it is
    // given.
    QVERIFY(dialog.loadReportData(m_signed, &data));
    QCOMPARE(data.documentId, m_signed);
    QCOMPARE(data.chemical, QStringLiteral("Vanillin"));
    QCOMPARE(data.batch, QStringLiteral("B-7"));
    // The acquirer's display name is "Test " followed by the login; printedBy matches it because
    // the same signed-in user asks for the report.
    QCOMPARE(data.acquiredBy, QStringLiteral("Test %1").arg(userLogin));
    QCOMPARE(data.printedBy, data.acquiredBy);
    // resultIndex turns a position and a result kind into a slot of the results array.
    QCOMPARE(data.results[ReportData::resultIndex(2, ReportData::Clear)], 126.5f);
    QCOMPARE(data.singleThreshold, 50);
    QCOMPARE(data.finalTemperature, 150.0f);
    QCOMPARE(data.serialNumber, RecordsTest::DeviceSerial);
    QCOMPARE(data.systemName, RecordsTest::deviceName());
    QCOMPARE(data.calibrationId, m_setup.calibrationId);
    QVERIFY(!data.dataAltered);
    // The newest configuration: its company and what reports show.
    QCOMPARE(data.companyName, QStringLiteral("Alder Labs"));
    QCOMPARE(data.companyCountry, QStringLiteral("Norway"));
    QVERIFY(data.withCompany && data.withCountry && !data.withLogo && data.withPrintedBy);
    QVERIFY(!data.withPrintedTime);
    QVERIFY(data.withAverage && !data.withMeltPlots);
    QCOMPARE(data.signatures.size(), 1);
    QCOMPARE(data.signatures.at(0).signerName, QStringLiteral("Ann Alder"));
    QCOMPARE(data.signatures.at(0).comments, QStringLiteral("First look"));
    QCOMPARE(data.signatures.at(0).hmac, QStringLiteral("00ff"));

    // A measurement that is not there leaves the data as constructed.
    ReportData missing;
    // An id with no document returns false and leaves every field at its constructed value.
    QVERIFY(!dialog.loadReportData(999999, &missing));
    QVERIFY(missing.chemical.isEmpty());
}

void TestDataTableReports::changedDocumentIsFlagged()
{
    DocRecord record = RecordsTest::document(m_setup, QStringLiteral("Altered"), acquired);
    const int docId = RecordsTest::storeDocument(m_db, record);
    QVERIFY(docId > 0);
    // The batch is changed behind the application's back; the load still succeeds but marks the
    // data as altered.
    QVERIFY(AccountTest::superExec(QStringLiteral("UPDATE Documents SET batch = 'B-8' WHERE docId = ?"),
                                   {docId}));
    DataTableDialog dialog(&m_db, nullptr);
    ReportData data;
    QVERIFY(dialog.loadReportData(docId, &data));
    QVERIFY(data.dataAltered);
}

void TestDataTableReports::deletedAcquirer()
{
    DocRecord record = RecordsTest::document(m_setup, QStringLiteral("Orphan"), acquired);
    const int docId = RecordsTest::storeDocument(m_db, record);
    QVERIFY(docId > 0);
    // The acquirer now points at a user id with no user: the load still succeeds with an empty
    // acquirer name and the rest of the data intact.
    QVERIFY(AccountTest::superExec(
        QStringLiteral("UPDATE Documents SET acquiredBy = 999999 WHERE docId = ?"), {docId}));
    DataTableDialog dialog(&m_db, nullptr);
    ReportData data;
    QVERIFY(dialog.loadReportData(docId, &data));
    QVERIFY(data.acquiredBy.isEmpty());
    QCOMPARE(data.chemical, QStringLiteral("Orphan"));
}

void TestDataTableReports::outOfRangeResult()
{
    {
        DataTableDialog dialog(&m_db, nullptr);
        ReportData data;
        // Cleared so the single log line checked below comes from this load only.
        AccountTest::logLines().clear();
        QVERIFY(dialog.loadReportData(m_outOfRange, &data));
        // The out-of-range left onset yields NoResult in slot 0, while the neighbouring value
        // 123.0 is kept.
        QCOMPARE(data.results[0], ReportData::NoResult);
        QCOMPARE(data.results[1], 123.0f);
        const QStringList logged = AccountTest::logLines().filter(QStringLiteral("Obtain report data from DB."));
        QCOMPARE(logged.size(), 1);
        // The "%2" and "%1" in the chemical and batch appear verbatim, so the log text is not
        // passed through a second argument substitution.
        QVERIFY2(logged.first().startsWith(QStringLiteral("Obtain report data from DB. Chemical: Caffeine %2, "
                                                          "Batch: B-%1, Acquired date: ")),
                 qPrintable(logged.first()));
        QVERIFY2(logged.first().contains(QStringLiteral(", Meas. Id: %1, Method Id: %2, Device S/N: %3.")
                                             .arg(m_outOfRange)
                                             .arg(m_setup.methodId)
                                             .arg(RecordsTest::DeviceSerial)),
                 qPrintable(logged.first()));
        // The box comes later, once the report data is loaded.
        QVERIFY(m_modal->boxes().isEmpty());
        // The warning is not shown during the load; this waits up to 10000 ms for it to appear.
        QVERIFY(m_modal->waitForBoxes(0, 10000));
        QCOMPARE(m_modal->lastBox().title, QStringLiteral("Data Error"));
        QCOMPARE(m_modal->lastBox().text,
                 QStringLiteral("Some measurements failed integrity check: left Onset 234.5 C. "
                                "Their values were omitted in the report."));
    }
    // The browser closed before the second: no warning.
    m_modal->clear();
    {
        DataTableDialog dialog(&m_db, nullptr);
        ReportData data;
        QVERIFY(dialog.loadReportData(m_outOfRange, &data));
    }
    // The box would have come a second after the load.
    QVERIFY(handleTimersDueWithin(1500));
    QVERIFY(m_modal->boxes().isEmpty());
}

void TestDataTableReports::proposedFile_data()
{
    QTest::addColumn<bool>("dataFolderExists");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("pdf in the data folder") << true << int(DataTableDialog::PdfReport) << ".pdf";
    QTest::newRow("text in the data folder") << true << int(DataTableDialog::TextReport) << ".txt";
    // With no data folder the proposal falls back to the documents folder.
    QTest::newRow("no data folder") << false << int(DataTableDialog::PdfReport) << ".pdf";
}

void TestDataTableReports::proposedFile()
{
    QFETCH(bool, dataFolderExists);
    QFETCH(int, kind);
    QFETCH(QString, suffix);
    // Points the data folder at a path that is never created.
    if (!dataFolderExists)
        Settings::setValue(QLatin1String(SettingKeys::DataSaveDirectory),
                           m_dir.filePath(QStringLiteral("gone")));
    DataTableDialog dialog(&m_db, nullptr);
    QVERIFY(selectRecord(dialog, DataTableDialog::MeasurementsTab, m_signed));

    // The file-name stamp has whole-second resolution, so the lower bound is moved back 999 ms: a
    // proposal made at ss.700 is stamped ss.000, which is still at or after ss.700 minus 999 ms.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-999);
    const QString proposed = proposedPath(dialog, kind);
    const QDateTime after = QDateTime::currentDateTime();
    const QString folder = dataFolderExists
        ? m_dataDir
        : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QCOMPARE(QFileInfo(proposed).absolutePath(), QDir(folder).absolutePath());
    const QString name = QFileInfo(proposed).fileName();
    QVERIFY2(name.startsWith(QLatin1String("KalvetorReport-")) && name.endsWith(suffix), qPrintable(name));
    // The file name's prefix is 15 characters long and the "yyyyMMdd-hhmmss" stamp after it is
    // another 15.
    const QDateTime stamp = QDateTime::fromString(name.mid(15, 15), QStringLiteral("yyyyMMdd-hhmmss"));
    QVERIFY2(stamp >= before && stamp <= after, qPrintable(name));
    // Cancelled: no box, no file.
    QCOMPARE(m_modal->dialogClasses(), QStringList({"QFileDialog"}));
}

void TestDataTableReports::pdfReportOpened()
{
    DataTableDialog dialog(&m_db, nullptr);
    // On the Signatures tab the report is of the signature's measurement.
    QVERIFY(selectRecord(dialog, DataTableDialog::SignaturesTab,
                         AccountTest::superValue(QStringLiteral("SELECT max(signedDocId) FROM "
                                                                "SignedDocuments WHERE docId = ?"),
                                                 {m_signed})
                             .toInt()));
    const QString path = m_dir.filePath(QStringLiteral("report.pdf"));
    saveAs(path, QStringLiteral("Open"));
    dialog.createPdfReport();
    // A single box, titled "Save Report", followed the save, and its "Open" put the file's URL in
    // the recorder.
    QCOMPARE(m_modal->titles(), QStringList({"Save Report"}));
    QCOMPARE(m_modal->lastBox().text,
             QStringLiteral("The report has been successfully saved to\n%1").arg(path));
    QCOMPARE(m_recorder.urls, QList<QUrl>({QUrl::fromLocalFile(path)}));

    // The text of all pages is joined, so the check does not depend on which page holds each
    // value.
    const QString text = PdfReader(path).pages().join(QLatin1Char('\n'));
    for (const QString &expected : {QStringLiteral("Vanillin"), QStringLiteral("B-7"),
                                    QStringLiteral("Ann Alder"), QStringLiteral("Alder Labs")})
        QVERIFY2(text.contains(expected), qPrintable(expected));
    // Each page is rendered to a PNG named after the "report" prefix; a readable PDF gives at
    // least one page.
    const QStringList pages = PdfReader(path).writePngPages(m_dir.filePath(QStringLiteral("report")));
    QVERIFY(!pages.isEmpty());
    // When this environment variable is set, the page pictures are also copied there for viewing;
    // copy failures are ignored.
    const QString pictures = qEnvironmentVariable("KORVALIN_PICTURE_DIR");
    if (!pictures.isEmpty()) {
        QDir().mkpath(pictures);
        for (const QString &page : pages)
            QFile::copy(page, QDir(pictures).filePath(QStringLiteral("browser-") + QFileInfo(page).fileName()));
    }
}

void TestDataTableReports::textReport()
{
    DataTableDialog dialog(&m_db, nullptr);
    QVERIFY(selectRecord(dialog, DataTableDialog::MeasurementsTab, m_signed));
    const QString path = m_dir.filePath(QStringLiteral("report.txt"));
    // Answered with "OK", so no URL may be recorded.
    saveAs(path, QStringLiteral("OK"));
    dialog.createTextReport();
    QCOMPARE(m_modal->titles(), QStringList({"Save Report"}));
    QVERIFY(m_recorder.urls.isEmpty());
    const QString text = QString::fromUtf8(readFile(path));
    QVERIFY2(text.contains(QLatin1String("MELTING POINT REPORT")), qPrintable(text.left(200)));
    QVERIFY(text.contains(QLatin1String("Vanillin")));

}

void TestDataTableReports::printedReport()
{
    DataTableDialog dialog(&m_db, nullptr);
    QVERIFY(selectRecord(dialog, DataTableDialog::MeasurementsTab, m_signed));
    const QString path = m_dir.filePath(QStringLiteral("printed.pdf"));
    // Any dialog other than the print dialog is rejected; the print dialog is pointed at a PDF
    // file so the printed pages can be read back.
    m_modal->onNext([path](QDialog *shown) {
        auto *print = qobject_cast<QPrintDialog *>(shown);
        if (!print) {
            shown->reject();
            return;
        }
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(path);
        // Accepted as it stands: accept() would take the printer's settings
        // from the dialog's fields again.
        print->done(QDialog::Accepted);
    });
    dialog.printReport();
    // Printing shows no message box, neither success nor error.
    QVERIFY(m_modal->boxes().isEmpty());
    const QString text = PdfReader(path).pages().join(QLatin1Char('\n'));
    QVERIFY2(text.contains(QLatin1String("Vanillin")), qPrintable(text.left(300)));
    QVERIFY(text.contains(QLatin1String("Ann Alder")));
}

// Every call overwrites the same profile file and the on-demand settings, so each test describes
// its whole profile. The cleared timestamp format makes the proposed name just the prefix plus the
// suffix, as in "Lab.xml"; columns carry an empty name.
void TestDataTableReports::setProfile(bool enabled, int formats, const QList<int> &columns)
{
    ExportProfile profile;
    profile.exportPath = m_exportDir;
    profile.fileNamePrefix = QStringLiteral("Lab");
    profile.timestampFormat.clear();
    profile.fileFormats = formats;
    profile.csvDelimiter = QStringLiteral(",");
    for (int id : columns)
        profile.columns << ExportColumn{id, QString()};
    const QString file = m_dir.filePath(QStringLiteral("ondemand.json"));
    QVERIFY(profile.save(file));
    ExportSettings settings;
    settings.onDemand()->enabled = enabled;
    settings.onDemand()->profileFileName = file;
    settings.onDemand()->save();
}

void TestDataTableReports::exportRefused_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<QString>("text");
    // The same hint follows both refusal messages.
    const QString hint = QStringLiteral(
        " Please configure the export settings and try again (menu Measurement > Export > "
        "Advanced Setup > On-Demand).");
    QTest::newRow("not enabled") << false << QList<int>({Export::MeasurementId})
                                 << "On-Demand data export is not enabled." + hint;
    QTest::newRow("no columns") << true << QList<int>()
                                << "No data fields are configured for export." + hint;
}

void TestDataTableReports::exportRefused()
{
    QFETCH(bool, enabled);
    QFETCH(QList<int>, columns);
    QFETCH(QString, text);
    // CSV is always chosen here; only the enabled flag and the columns vary between rows.
    setProfile(enabled, Export::CSV, columns);
    DataTableDialog dialog(&m_db, nullptr);
    QVERIFY(selectRecord(dialog, DataTableDialog::MeasurementsTab, m_signed));
    dialog.exportToFile();
    QCOMPARE(m_modal->titles(), QStringList({"Data Export"}));
    QCOMPARE(m_modal->lastBox().text, text);
    QCOMPARE(m_modal->lastBox().icon, QMessageBox::Warning);
}

void TestDataTableReports::exportXmlOnlyProposal()
{
    // With XML as the only format, the proposal takes the .xml suffix and the XML filter comes
    // first, while CSV is still offered second.
    setProfile(true, Export::XML, {Export::MeasurementId});
    DataTableDialog dialog(&m_db, nullptr);
    QVERIFY(selectRecord(dialog, DataTableDialog::MeasurementsTab, m_signed));
    QString proposed;
    QStringList filters;
    m_modal->onNext([&](QDialog *shown) {
        if (auto *files = qobject_cast<QFileDialog *>(shown)) {
            proposed = files->selectedFiles().value(0);
            filters = files->nameFilters();
        }
        shown->reject();
    });
    dialog.exportToFile();
    QCOMPARE(proposed, QDir(m_exportDir).filePath(QStringLiteral("Lab.xml")));
    QCOMPARE(filters, QStringList({"XML Files (*.xml)", "CSV Files (*.csv)"}));
    // Cancelled, so only the file dialog was shown and no file was written.
    QCOMPARE(m_modal->dialogClasses(), QStringList({"QFileDialog"}));
}

void TestDataTableReports::exportBySuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("firstLine");   // empty: refused
    // "X.CSV" is accepted, so the suffix is matched without regard to case; ".txt" and no suffix
    // are refused.
    QTest::newRow("csv in capitals") << "X.CSV" << "MeasurementId,Chemical";
    QTest::newRow("xml") << "x.xml" << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    QTest::newRow("another suffix") << "x.txt" << "";
    QTest::newRow("no suffix") << "plain" << "";
}

void TestDataTableReports::exportBySuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, firstLine);
    // Both formats are enabled, so only the chosen file's suffix decides the format.
    setProfile(true, Export::CSV | Export::XML, {Export::MeasurementId, Export::Chemical});
    DataTableDialog dialog(&m_db, nullptr);
    QVERIFY(selectRecord(dialog, DataTableDialog::MeasurementsTab, m_signed));
    const QString path = QDir(m_exportDir).filePath(name);
    saveAs(path, QStringLiteral("Open"));
    dialog.exportToFile();
    // A refused suffix shows one box with the error and writes no file.
    if (firstLine.isEmpty()) {
        QCOMPARE(m_modal->titles(), QStringList({"Data Export"}));
        QCOMPARE(m_modal->lastBox().text, QStringLiteral("Unsupported file format selected for export."));
        QVERIFY(!QFileInfo::exists(path));
        return;
    }
    QCOMPARE(m_modal->titles(), QStringList({"Data Export"}));
    QCOMPARE(m_modal->lastBox().text,
             QStringLiteral("The data has been successfully exported to:\n%1").arg(path));
    QCOMPARE(m_recorder.urls, QList<QUrl>({QUrl::fromLocalFile(path)}));
    const QString text = QString::fromUtf8(readFile(path));
    // The CSV header lists the column names; the XML file opens with its declaration.
    QCOMPARE(text.section(QLatin1Char('\n'), 0, 0).trimmed(), firstLine);
    QVERIFY(text.contains(QLatin1String("Vanillin")));
    // Removed so the shared export folder holds no leftovers from earlier rows.
    QFile::remove(path);
}

void TestDataTableReports::exportSignatures()
{
    setProfile(true, Export::CSV, {Export::MeasurementId, Export::SignatureId, Export::SigningReason});
    const int signatureId = AccountTest::superValue(
        QStringLiteral("SELECT max(signedDocId) FROM SignedDocuments WHERE docId = ?"), {m_signed}).toInt();
    DataTableDialog dialog(&m_db, nullptr);
    // On the Signatures tab the export covers the selected signature, so its columns can be
    // filled.
    QVERIFY(selectRecord(dialog, DataTableDialog::SignaturesTab, signatureId));
    const QString path = QDir(m_exportDir).filePath(QStringLiteral("signatures.csv"));
    saveAs(path, QStringLiteral("OK"));
    dialog.exportToFile();
    QCOMPARE(m_modal->titles(), QStringList({"Data Export"}));
    // Accepts both line endings, and drops the empty piece after a trailing newline.
    const QStringList lines = QString::fromUtf8(readFile(path)).split(QRegularExpression("\\r?\\n"),
                                                                      Qt::SkipEmptyParts);
    // Exactly the header and one data row: the measurement id, the signature id and the stored
    // reason.
    QCOMPARE(lines, QStringList({"MeasurementId,SignatureId,SigningReason",
                                 QStringLiteral("%1,%2,Approved").arg(m_signed).arg(signatureId)}));
}

QTEST_MAIN(TestDataTableReports)
#include "tst_datatablereports.moc"
