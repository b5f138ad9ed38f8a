// Export of measurements and signatures against the throw-away server: the
// rows and cells of both queries, the profile's shapes, the automatic export
// into its folder, the View Data right, and files that are whole or absent.
// Runs under LC_ALL=C: the files are UTF-8 whatever the locale.
#include "csvtestsupport.h"
#include "documenttestsupport.h"
#include "export.h"
#include "exportdatamodel.h"
#include "exporteventsettings.h"
#include "exporter.h"
#include "exportsettings.h"
#include "filesizelimit.h"
#include "recordstestsupport.h"
#include "settingkeys.h"
#include "settingstestsupport.h"

#include <QDirIterator>
#include <QMetaEnum>
#include <QXmlStreamReader>
#include <QtTest>

// Registers the column list with the meta-type system so that profileShapes_data can use it as a
// QTest data column.
Q_DECLARE_METATYPE(QList<ExportColumn>)

using namespace DocumentTest;

namespace {

// The password contains a quote, a semicolon, a double dash and a backslash, and sign-in has to
// accept it.
const QString password = QStringLiteral("Exp'pw;--\\x");
const QString userLogin = QStringLiteral("texp_user");   // view, operate, sign, calibrate
// Index 0, 1 and 2 match the rights PermNone, PermBackUp and PermViewData given in initTestCase.
const QString rightsLogins[3] = { QStringLiteral("texp_none"), QStringLiteral("texp_backup"),
                                  QStringLiteral("texp_view") };

// These notes mix commas, quotes, a semicolon, CRLF and LF line breaks, control character 0x01 and
// markup. CSV must keep all of it; XML drops only the 0x01.
const QString hostileNotes = QStringLiteral("Melted, then \"re-melted\"; see\r\nline 2,\nline 3\x01 <b>&</b>");
// Non-ASCII text, used to check that both export formats write UTF-8.
const QString greekChemical = QStringLiteral("Καφεΐνη");

// Gives the enum key name of a column id, which the CSV header uses when a column has no custom
// name. valueToKey gives null for an unknown id, which becomes an empty string.
QString keyOf(int column)
{
    return QLatin1String(QMetaEnum::fromType<Export::ColIndex>().valueToKey(column));
}

QList<ExportColumn> allColumns()
{
    // Every column id from 0 to ColumnCount - 1 appears once, each with an empty name so the
    // default header is used.
    QList<ExportColumn> columns;
    for (int c = 0; c < Export::ColumnCount; ++c)
        columns << ExportColumn{ c, QString() };
    return columns;
}

// Every file under the folder, with its bytes.
QMap<QString, QByteArray> tree(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden and system entries and folders are included, and folders are marked "<dir>".
    // Comparing two snapshots therefore exposes any new file or folder, even an empty one.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, QFileInfo(path).isFile() ? readFile(path) : QByteArray("<dir>"));
    }
    return files;
}

} // namespace

class TestExporter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void measurementCells();
    void displayRules();
    void signatureRows();
    void profileShapes_data();
    void profileShapes();
    void xmlFile();
    void automaticExport_data();
    void automaticExport();
    void exportFolder();
    void folderCannotBeCreated();
    void refusedNames_data();
    void refusedNames();
    void linkOutOfFolder();
    void viewRight_data();
    void viewRight();
    void nothingToExport();
    void fullDiskLeavesNoFile();
    void notANumberIsNoResult();

private:
    bool useAs(const QString& login);
    int storeDocument(const QString& chemical, const QString& batch, const QString& notes,
                      const QList<float>& results);
    bool sign(int docId, const QDateTime& time, const QString& reason, const QString& comments);
    QString folder(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    // Recreated in init. m_event points at an event owned by these settings, so it must be
    // reassigned after every reset.
    std::unique_ptr<ExportSettings> m_exportSettings;
    ExportEventSettings* m_event = nullptr;
    PostgreSQLdb m_db{ QStringLiteral("Korvalin") };
    int m_userId = -1;
    RecordsTest::Setup m_setup;
    int m_signedDoc = -1;      // signed twice
    int m_hostileDoc = -1;     // unsigned; hostile text, no valid onset
    int m_plainDoc = -1;       // unsigned
    // Filled in initTestCase. The later signature has the lower id because it was stored first.
    int m_earlierSignature = -1;
    int m_laterSignature = -1;
    QDateTime m_acquired{ QDate(2026, 3, 14), QTime(15, 9, 26), Qt::UTC };
};

void TestExporter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    redirectUserStore(m_dir);
    // ProgramData is pointed into the temporary folder before any Settings object is created.
    qputenv("ProgramData", folder("programdata").toUtf8());
    QString error;
    QVERIFY2(setUpServer(&error), qPrintable(error));
    // Database mode, as "kvcfg.ini" beside the test now says.
    m_settings = std::make_unique<Settings>();
    QVERIFY(Settings::useDatabase());
    // The events start on the default profile file, which the user has saved.
    QVERIFY(ExportProfile().save(ExportSettings::defaultProfileFileName()));

    m_userId = createUser(userLogin, password,
                          PermViewData | PermOperate | PermSign | PermCalibrate, &error);
    QVERIFY2(m_userId > 0, qPrintable(error));
    // A superuser query gives the account a middle name. The export shows that name for the
    // acquirer, but the signature columns leave it empty.
    QVERIFY(AccountTest::superExec("UPDATE UserAccounts SET firstName = 'Ada', middleName = 'K.', "
                                   "lastName = 'Ωmega' WHERE loginName = ?", { userLogin }));
    const int rights[3] = { PermNone, PermBackUp, PermViewData };
    for (int i = 0; i < 3; ++i)
        QVERIFY2(createUser(rightsLogins[i], password, rights[i], &error) > 0, qPrintable(error));
    QVERIFY(useAs(userLogin));
    QVERIFY2(RecordsTest::storeSetup(m_db, m_dir.path(), m_setup, &error), qPrintable(error));
    // -200 sits in the center-single slot and exports as an empty cell. 81.25 shows as 81.3.
    m_signedDoc = storeDocument("Vanillin", "B7", "plain",
                                { 80.0f, 100.0f, 120.0f, 81.25f, -200.0f, 121.0f, 82.0f, 102.0f, 122.5f });
    // In the export, -200 and -250 become empty cells while -12.5 and 0.0 are kept. The batch
    // looks like a spreadsheet formula and must come back as plain text.
    m_hostileDoc = storeDocument(greekChemical, "=1+1", hostileNotes,
                                 { -200.0f, -12.5f, 130.0f, -200.0f, -250.0f, 131.0f, -200.0f, 0.0f, 132.0f });
    m_plainDoc = storeDocument("Menthol", "M1", QString(),
                               { 42.0f, 43.0f, 44.0f, 42.0f, 43.0f, 44.0f, 42.0f, 43.0f, 44.0f });
    // Ids rise in the order the documents were stored, and later tests depend on signed < hostile
    // < plain.
    QVERIFY(m_signedDoc > 0 && m_hostileDoc > m_signedDoc && m_plainDoc > m_hostileDoc);

    const QDateTime signedAt(QDate(2026, 3, 15), QTime(10, 0, 0), Qt::UTC);
    // Stored later first: the newer signature wins by time, not by id.
    QVERIFY(sign(m_signedDoc, signedAt.addSecs(3600), "Approved", QString()));
    QVERIFY(sign(m_signedDoc, signedAt, "Reviewed", "Checked, \"twice\""));
    QList<SignedDocRecord*> signatures;
    // The list comes back earliest signing time first. The id check that follows confirms the
    // later-signed record has the smaller id.
    QVERIFY(m_db.getSignedDocuments(m_signedDoc, signatures));
    QCOMPARE(signatures.size(), 2);
    m_earlierSignature = signatures.at(0)->signedDocId;
    m_laterSignature = signatures.at(1)->signedDocId;
    qDeleteAll(signatures);
    QVERIFY(m_earlierSignature > m_laterSignature);
}

void TestExporter::cleanupTestCase()
{
    m_db.signout(QString());
    m_db.disconnect();
}

// Every test starts as the main user, because viewRight changes the login. It also starts with a
// fresh on-demand event with no timestamp, so file names have no time part, for example
// "Run-.csv".
void TestExporter::init()
{
    QVERIFY(useAs(userLogin));
    Settings::setValue(QLatin1String(SettingKeys::DataSaveDirectory), folder("datasave"));
    m_exportSettings = std::make_unique<ExportSettings>();
    m_event = m_exportSettings->onDemand();
    m_event->enabled = true;
    m_event->profile->timestampFormat.clear();
}

bool TestExporter::useAs(const QString& login)
{
    // Reuses the current session when it already belongs to this login, so repeated calls need no
    // new sign-in.
    if (m_db.currentLoginName() == login || signIn(m_db, login, password))
        return true;
    qWarning("%s: %s", qPrintable(login), qPrintable(m_db.lastError()));
    return false;
}

int TestExporter::storeDocument(const QString& chemical, const QString& batch, const QString& notes,
                                const QList<float>& results)
{
    DocRecord record = RecordsTest::document(m_setup, chemical, m_acquired);
    record.batch = batch;
    record.notes = notes;
    // The nine results map to left, center and right, each as onset, single and clear, in that
    // order.
    float* fields[9] = { &record.leftOnset, &record.leftSingle, &record.leftClear,
                         &record.centerOnset, &record.centerSingle, &record.centerClear,
                         &record.rightOnset, &record.rightSingle, &record.rightClear };
    for (int i = 0; i < 9; ++i)
        *fields[i] = results.at(i);
    return RecordsTest::storeDocument(m_db, record);
}

bool TestExporter::sign(int docId, const QDateTime& time, const QString& reason,
                        const QString& comments)
{
    return RecordsTest::sign(m_db, docId, QStringLiteral("Ada"), QStringLiteral("Ωmega"), reason,
                             comments, time);
}

void TestExporter::measurementCells()
{
    m_event->columns() = allColumns();
    const QString file = folder("measurements.csv");
    Exporter exporter(&m_db, m_event);
    // Ids are passed out of order. Id type 0 means measurement ids; signatureRows uses 1 for
    // signature ids.
    QVERIFY(exporter.exportCsv(file, { m_plainDoc, m_signedDoc, m_hostileDoc }, 0));
    const QByteArray bytes = readFile(file);
    QVERIFY(bytes.startsWith("MeasurementId,Chemical,"));   // no byte-order mark
    const QList<QStringList> rows = CsvTest::parse(QString::fromUtf8(bytes));
    // One header row plus one row per measurement.
    QCOMPARE(rows.size(), 4);
    QStringList keys;
    for (int c = 0; c < Export::ColumnCount; ++c)
        keys << keyOf(c);
    QCOMPARE(rows.at(0), keys);

    DocRecord stored;
    QVERIFY(m_db.getDocument(m_signedDoc, stored));
    // Dates are converted to local time and formatted short date, long time, the same way the
    // exporter writes them.
    const QString acquired =
        Settings::formatDateTime(stored.acquiredTime.toLocalTime(), QLocale::ShortFormat, QLocale::LongFormat);
    const QString calibrated = Settings::formatDate(RecordsTest::CalibrationDate, QLocale::ShortFormat);
    QList<SignedDocRecord*> signatures;
    QVERIFY(m_db.getSignedDocuments(m_signedDoc, signatures));
    // Index 1 is the latest signing time, the one the measurement row must carry.
    const QString signedAt = Settings::formatDateTime(signatures.at(1)->signingTime.toLocalTime(),
                                                      QLocale::ShortFormat, QLocale::LongFormat);
    qDeleteAll(signatures);
    // Both rows share these acquirer cells, because every document was stored by the same user
    // with the same setup.
    const QStringList acquirer{ userLogin, "Ada", "K.", "Ωmega", RecordsTest::deviceName(),
                                QString::number(RecordsTest::DeviceSerial), "50.0", "150.0", "1.5",
                                "10", "50", "90", calibrated, calibrated };

    // Ascending by id; one row per measurement, with its latest signature.
    const QStringList signedRow =
        QStringList{ QString::number(m_signedDoc), "Vanillin", "B7", "plain", acquired } + acquirer
        + QStringList{ "80.0", "100.0", "120.0", "81.3", "", "121.0", "82.0", "102.0", "122.5",
                       "81.1", "101.0", "121.2", QString::number(m_laterSignature), signedAt,
                       userLogin, "Ada", "", "Ωmega", "Approved", "" };
    // Averages leave out missing values. Onset: (80.0 + 81.25 + 82.0) / 3 = 81.08, shown as 81.1.
    // Single: (100.0 + 102.0) / 2 = 101.0, with -200 dropped. Clear: (120.0 + 121.0 + 122.5) / 3 =
    // 121.17, shown as 121.2.
    QCOMPARE(rows.at(1), signedRow);
    // Values come back as stored, whatever they look like; no valid onset,
    // no onset average; no signature, empty signature cells.
    const QStringList hostileRow =
        QStringList{ QString::number(m_hostileDoc), greekChemical, "=1+1", hostileNotes, acquired }
        + acquirer
        + QStringList{ "", "-12.5", "130.0", "", "", "131.0", "", "0.0", "132.0", "", "-6.3",
                       "131.0", "", "", "", "", "", "", "", "" };
    // Onset has no average because all three onsets are missing. Single: (-12.5 + 0.0) / 2 =
    // -6.25, shown as -6.3. Clear: (130 + 131 + 132) / 3 = 131.0.
    QCOMPARE(rows.at(2), hostileRow);
    QCOMPARE(rows.at(3).at(0), QString::number(m_plainDoc));
    // The plain document's empty notes give an empty cell.
    QCOMPARE(rows.at(3).at(3), QString());

    // A filled model writes the same file.
    ExportDataModel model(&m_db);
    QVERIFY(model.getDataWithMeasIds({ m_plainDoc, m_signedDoc, m_hostileDoc }, m_event->columns(), 0));
    QCOMPARE(model.headerData(Export::Chemical, Qt::Horizontal).toString(), QString("Chemical"));
    const QString fromModel = folder("model.csv");
    QVERIFY(exporter.saveCsv(fromModel, &model));
    // saveCsv from a filled model must give the same bytes as exportCsv.
    QCOMPARE(readFile(fromModel), bytes);
}

void TestExporter::displayRules()
{
    // Calibration dates are day numbers: 0 and NULL are the first day there is.
    const QString firstDay = Settings::formatDate(QDate(2000, 1, 1), QLocale::ShortFormat);
    // The Qt 5 QVariant(QVariant::Int) constructor makes a null int, standing for NULL from the
    // database.
    for (const QVariant& day : { QVariant(0), QVariant(QVariant::Int) })
        QCOMPARE(ExportDataModel::displayValue(Export::CameraCalibratedDate, day).toString(), firstDay);
    // A temperature of -200 means no value and shows empty; a null double shows empty too.
    QCOMPARE(ExportDataModel::displayValue(Export::StartTemperature, QVariant(-200.0)).toString(), QString());
    QCOMPARE(ExportDataModel::displayValue(Export::HeatingRate, QVariant(QVariant::Double)).toString(), QString());
    // 121.25 is written with one decimal as 121.3.
    QCOMPARE(ExportDataModel::displayValue(Export::ClearAverageTemperature, QVariant(121.25)).toString(),
             QString("121.3"));
    QCOMPARE(ExportDataModel::displayValue(Export::SignatureId, QVariant(0)).toString(), QString());
    // Integer columns keep their integer type instead of becoming text.
    QCOMPARE(ExportDataModel::displayValue(Export::SingleThreshold, QVariant(50)).toInt(), 50);
}

void TestExporter::signatureRows()
{
    m_event->columns() = { { Export::SignatureId, "" }, { Export::MeasurementId, "" },
                           { Export::SigningReason, "" }, { Export::SigningComments, "" } };
    const QString file = folder("signatures.csv");
    Exporter exporter(&m_db, m_event);
    // Signature ids go in earlier first. With sort order 0 the rows come out by ascending
    // signature id, so the later signature, which has the lower id, comes first.
    QVERIFY(exporter.exportCsv(file, { m_earlierSignature, m_laterSignature }, 1));
    const QString doc = QString::number(m_signedDoc);
    const QStringList later{ QString::number(m_laterSignature), doc, "Approved", "" };
    const QStringList earlier{ QString::number(m_earlierSignature), doc, "Reviewed", "Checked, \"twice\"" };
    // mid(1) skips the header. The comment with quotes and a comma must come back whole after CSV
    // parsing.
    QCOMPARE(CsvTest::parse(QString::fromUtf8(readFile(file))).mid(1), (QList<QStringList>{ later, earlier }));

    // Sort order 1 reverses the rows.
    m_event->profile->sortOrder = 1;
    QVERIFY(exporter.exportCsv(file, { m_earlierSignature, m_laterSignature }, 1));
    QCOMPARE(CsvTest::parse(QString::fromUtf8(readFile(file))).mid(1), (QList<QStringList>{ earlier, later }));
}

void TestExporter::profileShapes_data()
{
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<int>("sortOrder");
    QTest::addColumn<QList<ExportColumn>>("columns");
    QTest::addColumn<QString>("expected");   // %1 the signed, %2 the plain document

    // The delimiter is the two-character text \t, and the file uses a real tab. Column ids 0, 1
    // and 2 give the MeasurementId, Chemical and Batch headers.
    QTest::newRow("tab") << "\\t" << 0 << QList<ExportColumn>{ { 0, "" }, { 1, "" } }
                         << "MeasurementId\tChemical\n%1\tVanillin\n%2\tMenthol\n";
    // A custom name replaces the key, a column may repeat, and a name containing the delimiter is
    // quoted.
    QTest::newRow("custom names, a column twice")
        << ";" << 0 << QList<ExportColumn>{ { 1, "Sample" }, { 0, "" }, { 1, "Sample; again" } }
        << "Sample;MeasurementId;\"Sample; again\"\nVanillin;%1;Vanillin\nMenthol;%2;Menthol\n";
    // With sort order 1 the plain document, which has the higher id, comes first.
    QTest::newRow("newest first") << "," << 1 << QList<ExportColumn>{ { 0, "Id" } }
                                   << "Id\n%2\n%1\n";
    // An empty delimiter joins cells with nothing between them, even in the header.
    QTest::newRow("empty delimiter") << "" << 0 << QList<ExportColumn>{ { 2, "" }, { 0, "" } }
                                     << "BatchMeasurementId\nB7%1\nM1%2\n";
}

void TestExporter::profileShapes()
{
    QFETCH(QString, delimiter);
    QFETCH(int, sortOrder);
    QFETCH(QList<ExportColumn>, columns);
    QFETCH(QString, expected);
    m_event->profile->csvDelimiter = delimiter;
    m_event->profile->sortOrder = sortOrder;
    m_event->columns() = columns;
    const QString file = folder("shape.csv");
    QVERIFY(Exporter(&m_db, m_event).exportCsv(file, { m_signedDoc, m_plainDoc }, 0));
    // %1 is filled with the signed id and %2 with the plain id. Lines end in LF.
    QCOMPARE(QString::fromUtf8(readFile(file)), expected.arg(m_signedDoc).arg(m_plainDoc));
}

void TestExporter::xmlFile()
{
    m_event->columns() = { { Export::MeasurementId, "" }, { Export::Batch, "Batch No" },
                           { Export::MeasurementNotes, "Notes" }, { Export::Chemical, "Name" },
                           { 45, "beyond" } };
    const QString file = folder("measurements.xml");
    Exporter exporter(&m_db, m_event);
    // Column 45 is skipped with a warning. "Batch No" is no valid XML name, so its element falls
    // back to the key "Batch". Only the 0x01 character is dropped.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Exporter::exportXml: Skipped profile columns of unknown id: 45$"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Exporter::saveXml: The column name Batch No is no XML element name"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Exporter::saveXml: Dropped 1 characters"));
    // The hostile document is passed first, but the records come out by ascending id.
    QVERIFY(exporter.exportXml(file, { m_hostileDoc, m_signedDoc }, 0));
    const QByteArray bytes = readFile(file);
    // The prolog, the KorvalinData root and two-space indents are fixed bytes.
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KorvalinData>\n  <Record>\n    <MeasurementId>"));

    QXmlStreamReader xml(bytes);
    QList<QStringList> records;
    QStringList names;
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name().toString(), QString("KorvalinData"));
    while (xml.readNextStartElement()) {
        QCOMPARE(xml.name().toString(), QString("Record"));
        QStringList record;
        // names is reset for each record, so in the end it holds the element names of the last
        // record.
        names.clear();
        while (xml.readNextStartElement()) {
            names << xml.name().toString();
            record << xml.readElementText();
        }
        records << record;
    }
    // Reading to the end makes hasError also cover anything malformed after the last record.
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(names, (QStringList{ "MeasurementId", "Batch", "Notes", "Name" }));
    QString notes = hostileNotes;
    notes.remove(QChar(0x01));
    QCOMPARE(records, (QList<QStringList>{
                          { QString::number(m_signedDoc), "B7", "plain", "Vanillin" },
                          { QString::number(m_hostileDoc), "=1+1", notes, greekChemical } }));

    // A filled model writes the same file.
    ExportDataModel model(&m_db);
    QVERIFY(model.getDataWithMeasIds({ m_hostileDoc, m_signedDoc }, m_event->columns(), 0));
    const QString fromModel = folder("model.xml");
    // On the model path, saveXml rather than exportXml reports the skipped column.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Exporter::saveXml: Skipped"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Exporter::saveXml: The column name"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Exporter::saveXml: Dropped 1 characters"));
    QVERIFY(exporter.saveXml(fromModel, &model));
    QCOMPARE(readFile(fromModel), bytes);
}

void TestExporter::automaticExport_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("fileFormats");
    QTest::addColumn<QStringList>("files");

    // fileFormats is a bit set: 1 writes CSV, 2 writes XML, 3 writes both, 0 writes neither. A
    // disabled event writes nothing even with 3.
    QTest::newRow("CSV") << true << 1 << QStringList{ "Run-.csv" };
    QTest::newRow("XML") << true << 2 << QStringList{ "Run-.xml" };
    QTest::newRow("both") << true << 3 << QStringList{ "Run-.csv", "Run-.xml" };
    QTest::newRow("neither") << true << 0 << QStringList{};
    QTest::newRow("disabled") << false << 3 << QStringList{};
}

void TestExporter::automaticExport()
{
    QFETCH(bool, enabled);
    QFETCH(int, fileFormats);
    QFETCH(QStringList, files);
    // Each data row gets its own nested folder under auto/<tag>, so rows cannot see each other's
    // files.
    const QString target = folder(QStringLiteral("auto/%1/sub").arg(QTest::currentDataTag()));
    // This test uses the on-melting event instead of the on-demand one that init prepared.
    m_event = m_exportSettings->onMelting();
    m_event->enabled = enabled;
    m_event->profile->exportPath = target;
    m_event->profile->fileNamePrefix = "Run-";
    m_event->profile->timestampFormat.clear();
    m_event->profile->fileFormats = fileFormats;
    m_event->columns() = { { Export::MeasurementId, "" }, { Export::Chemical, "" } };
    // An existing file of the same name is replaced.
    QVERIFY(QDir().mkpath(target));
    // The stale file is longer than the new output. Leftover tail bytes would show if the new file
    // were not fully replaced.
    QVERIFY(writeFile(target + "/Run-.csv", "older content, longer than the new file's"));

    Exporter(&m_db, m_event).exportData({ m_plainDoc });
    // When no CSV is written, the stale Run-.csv is still there with its old content, so it is
    // always expected in the listing.
    QStringList expected = files;
    if (!expected.contains("Run-.csv"))
        expected.prepend("Run-.csv");
    QCOMPARE(QDir(target).entryList(QDir::Files), expected);
    QCOMPARE(readFile(target + "/Run-.csv"),
             files.contains("Run-.csv")
                 ? QStringLiteral("MeasurementId,Chemical\n%1,Menthol\n").arg(m_plainDoc).toUtf8()
                 : QByteArray("older content, longer than the new file's"));
    if (files.contains("Run-.xml"))
        QVERIFY(readFile(target + "/Run-.xml").contains("<Chemical>Menthol</Chemical>"));

    // Without columns nothing is written.
    QDir(target).removeRecursively();
    m_event->columns().clear();
    // The warning is expected only when the event is enabled; a disabled event returns before
    // checking its columns.
    if (enabled)
        QTest::ignoreMessage(QtWarningMsg, "Exporter::exportData: No data fields are configured for export. Export skipped.");
    Exporter(&m_db, m_event).exportData({ m_plainDoc });
    // With no columns the removed folder must not be created again.
    QVERIFY(!QFileInfo::exists(target));
}

void TestExporter::exportFolder()
{
    // A relative folder and an empty one both mean the data save directory.
    m_event->columns() = { { Export::MeasurementId, "" } };
    for (const QString& path : { QString("relative/folder"), QString() }) {
        m_event->profile->exportPath = path;
        m_event->profile->fileNamePrefix = path.isEmpty() ? "empty" : "relative";
        Exporter(&m_db, m_event).exportData({ m_plainDoc });
    }
    QCOMPARE(QDir(folder("datasave")).entryList(QDir::Files), (QStringList{ "empty.csv", "relative.csv" }));
    // The relative path must not be resolved against the working directory.
    QVERIFY(!QFileInfo::exists("relative"));
}

void TestExporter::folderCannotBeCreated()
{
    // A plain file stands where a parent folder is needed, so the export folder cannot be created.
    // The file's content must stay as it was.
    QVERIFY(writeFile(folder("plainfile"), "a file, not a folder"));
    m_event->columns() = { { Export::MeasurementId, "" } };
    m_event->profile->exportPath = folder("plainfile/exports");
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Exporter::exportData: Failed to create export directory: .*plainfile/exports$"));
    Exporter(&m_db, m_event).exportData({ m_plainDoc });
    QCOMPARE(readFile(folder("plainfile")), QByteArray("a file, not a folder"));
}

void TestExporter::refusedNames_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("format");
    // A prefix containing "..", a slash or a backslash is refused, and so is a timestamp format
    // with a slash. Both the CSV and the XML name get refused.
    QTest::newRow("parent folder") << "../x" << "";
    QTest::newRow("subfolder") << "a/b" << "";
    QTest::newRow("backslash") << "a\\b" << "";
    QTest::newRow("slash in timestamp") << "Run-" << "yyyy/MM";
}

void TestExporter::refusedNames()
{
    QFETCH(QString, prefix);
    QFETCH(QString, format);
    const QString target = folder("refused/exports");
    QVERIFY(QDir().mkpath(target));
    m_event->profile->exportPath = target;
    m_event->profile->fileNamePrefix = prefix;
    m_event->profile->timestampFormat = format;
    m_event->profile->fileFormats = 3;
    m_event->columns() = { { Export::MeasurementId, "" } };
    const auto before = tree(m_dir.path());
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Exporter::exportData: Refused export file name .*\\.csv"));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Exporter::exportData: Refused export file name .*\\.xml"));
    Exporter(&m_db, m_event).exportData({ m_plainDoc });
    // The snapshot covers the whole temporary folder, so any file written anywhere makes the
    // comparison fail.
    QCOMPARE(tree(m_dir.path()), before);
}

void TestExporter::linkOutOfFolder()
{
    const QString target = folder("linked/exports");
    const QString outside = folder("linked/outside");
    QVERIFY(QDir().mkpath(target));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(writeFile(outside + "/kept.csv", "not the export's"));
    // One link points to an existing file outside the folder; the other points to a file outside
    // that does not exist yet.
    QVERIFY(QFile::link(outside + "/kept.csv", target + "/kept.csv"));
    QVERIFY(QFile::link(outside + "/new.csv", target + "/new.csv"));
    m_event->profile->exportPath = target;
    m_event->profile->timestampFormat.clear();
    m_event->columns() = { { Export::MeasurementId, "" } };
    for (const QString prefix : { "kept", "new" }) {
        m_event->profile->fileNamePrefix = prefix;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Exporter::exportData: Refused export file outside the export directory: "));
        Exporter(&m_db, m_event).exportData({ m_plainDoc });
    }
    // Both exports are refused: kept.csv keeps its bytes, and no new.csv appears through the
    // dangling link.
    QCOMPARE(QDir(outside).entryList(QDir::Files), QStringList{ "kept.csv" });
    QCOMPARE(readFile(outside + "/kept.csv"), QByteArray("not the export's"));
}

void TestExporter::viewRight_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("no rights") << rightsLogins[0] << false;
    QTest::newRow("back up only") << rightsLogins[1] << false;
    // Only the View Data right allows export; the Back Up right alone does not.
    QTest::newRow("view data") << rightsLogins[2] << true;
}

void TestExporter::viewRight()
{
    QFETCH(QString, login);
    QFETCH(bool, allowed);
    QVERIFY(useAs(login));
    m_event->columns() = { { Export::MeasurementId, "" } };
    const QString file = folder("rights.csv");
    // Removes a file left by an earlier data row, so the existence check reflects this row alone.
    QFile::remove(file);
    if (!allowed) {
        QTest::ignoreMessage(QtCriticalMsg, "ExportDataModel::getDataWithMeasIds: User does not have View permissions");
        QTest::ignoreMessage(QtCriticalMsg, "Exporter::exportCsv: Failed to get data: User does not have View permissions");
    }
    // A refused export returns false and leaves no file behind.
    QCOMPARE(Exporter(&m_db, m_event).exportCsv(file, { m_plainDoc }, 0), allowed);
    QCOMPARE(QFileInfo::exists(file), allowed);

    ExportDataModel model(&m_db);
    if (!allowed)
        QTest::ignoreMessage(QtCriticalMsg, "ExportDataModel::getDataWithSignatureIds: User does not have View permissions");
    // The signature-id path checks the same right, and a refused call leaves the model with no
    // rows.
    QCOMPARE(model.getDataWithSignatureIds({ m_laterSignature }, m_event->columns(), 0), allowed);
    QCOMPARE(model.rowCount(), allowed ? 1 : 0);
}

void TestExporter::nothingToExport()
{
    m_event->columns() = { { Export::MeasurementId, "" } };
    const QString file = folder("nothing.csv");
    // A signing pass that signed nothing.
    QTest::ignoreMessage(QtCriticalMsg, "ExportDataModel::getDataWithMeasIds: Invalid database or empty ID list");
    QTest::ignoreMessage(QtCriticalMsg, "Exporter::exportData: Failed to get data: Invalid database or empty ID list");
    // An empty id list is reported as a failure and nothing is written.
    Exporter(&m_db, m_event).exportData({});
    QTest::ignoreMessage(QtCriticalMsg, "Exporter::exportCsv: Invalid IdType: 2");
    // Id type 2 is neither measurements nor signatures and is refused before any file is made; the
    // same goes for null settings.
    QVERIFY(!Exporter(&m_db, m_event).exportCsv(file, { m_plainDoc }, 2));
    QTest::ignoreMessage(QtCriticalMsg, "Exporter::exportXml: Invalid export settings");
    QVERIFY(!Exporter(&m_db, nullptr).exportXml(file, { m_plainDoc }, 0));
    QVERIFY(!QFileInfo::exists(file));
}

void TestExporter::fullDiskLeavesNoFile()
{
    m_event->columns() = allColumns();
    const QString target = folder("full");
    QVERIFY(QDir().mkpath(target));
    // Files already exist under every name the exports will use, including the automatic export's
    // Auto.csv and Auto.xml.
    for (const char* name : { "full.csv", "full.xml", "Auto.csv", "Auto.xml" })
        QVERIFY(writeFile(target + '/' + name, "the previous file"));
    m_event->profile->exportPath = target;
    m_event->profile->fileNamePrefix = "Auto";
    m_event->profile->fileFormats = 3;
    Exporter exporter(&m_db, m_event);
    const auto before = tree(target);
    {
        // The limit applies only inside this block, and it ends before the folder is compared.
        FileSizeLimit limit(512);
        QVERIFY(limit.isActive());
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Exporter::saveCsv: Failed to write export file: .*full.csv"));
        QVERIFY(!exporter.exportCsv(target + "/full.csv", { m_signedDoc, m_hostileDoc }, 0));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Exporter::saveXml: Failed to write export file: .*full.xml"));
        QVERIFY(!exporter.exportXml(target + "/full.xml", { m_signedDoc, m_hostileDoc }, 0));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Exporter::saveCsv: Failed to write export file: .*Auto.csv"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Exporter::saveXml: Failed to write export file: .*Auto.xml"));
        // With prefix Auto and both formats, the automatic export tries Auto.csv and Auto.xml and
        // reports each failure.
        exporter.exportData({ m_signedDoc, m_hostileDoc });
    }
    // A failed write must leave the previous files unchanged and no partial or extra file in the
    // folder.
    QCOMPARE(tree(target), before);
}

// A stored NaN or infinity (the server orders NaN above every number) is no
// result: an empty cell, and left out of its kind's average.
void TestExporter::notANumberIsNoResult()
{
    const int docId = storeDocument("Thymol", "T1", QString(),
                                    { 80.0f, 100.0f, 120.0f, 81.0f, 101.0f, 121.0f, 82.0f, 102.0f, 122.0f });
    QVERIFY(docId > 0);
    // The superuser writes NaN and infinities directly into columns that storeDocument fills from
    // ordinary floats.
    QVERIFY(AccountTest::superExec("UPDATE Documents SET leftOnset = 'NaN', centerOnset = 'Infinity', "
                                   "leftSingle = 'NaN', centerSingle = 'NaN', rightSingle = '-Infinity' "
                                   "WHERE docId = ?", { docId }));
    m_event->columns().clear();
    // Twelve columns: the nine results followed by the three averages.
    for (int c = Export::LeftOnsetTemperature; c <= Export::ClearAverageTemperature; ++c)
        m_event->columns() << ExportColumn{ c, QString() };
    const QString file = folder("nan.csv");
    // Only finite values count. Onset: only right is left, so the average is 82.0. Single: nothing
    // is left, so the cell is empty. Clear: (120 + 121 + 122) / 3 = 121.0.
    QVERIFY(Exporter(&m_db, m_event).exportCsv(file, { docId }, 0));
    const QList<QStringList> rows = CsvTest::parse(QString::fromUtf8(readFile(file)));
    QCOMPARE(rows.size(), 2);
    // Left, center, right each onset, single, clear; then the three averages.
    QCOMPARE(rows.at(1), QStringList({ "", "", "120.0", "", "", "121.0", "82.0", "", "122.0", "82.0", "",
                                       "121.0" }));
}

QTEST_MAIN(TestExporter)
#include "tst_exporter.moc"
