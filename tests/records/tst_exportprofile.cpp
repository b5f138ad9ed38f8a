// Export profiles as JSON files, the settings of the three export events,
// and the names of export files.
#include "export.h"
#include "exporteventsettings.h"
#include "exporter.h"
#include "exportsettings.h"
#include "filesizelimit.h"
#include "filetestsupport.h"
#include "settingkeys.h"
#include "settingstestsupport.h"

#include <QtTest>

using FileTest::readFile;
using FileTest::writeFile;

namespace {

// Every field, the columns as id and name pairs at the end.
QVariantList fields(const ExportProfile& p)
{
    // The seven scalar fields come first, in a fixed order. Each column then follows as an id and
    // a name. Comparing two such lists therefore compares the columns by value and by order.
    QVariantList list{ p.version, p.exportPath, p.fileNamePrefix, p.timestampFormat, p.fileFormats,
                       p.csvDelimiter, p.sortOrder };
    for (const ExportColumn& column : p.columns)
        list << column.id << column.name;
    return list;
}

} // namespace

class TestExportProfile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void newProfile();
    void load_data();
    void load();
    void loadMissingFile();
    void saveIsOneSortedLine();
    void saveRefused();
    void saveOnFullDisk();
    void eventSettingsUnstored();
    void eventSettingsStored();
    void eventSettingsSaved();
    void fileNames_data();
    void fileNames();

private:
    QString dataSaveDirectory() const;

    // One temporary folder holds both the redirected user store and the ProgramData folder, where
    // the default profile file lives.
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
};

void TestExportProfile::initTestCase()
{
    QVERIFY(dir.isValid());
    // Both redirections come before Settings is made, so it reads and writes only inside the
    // temporary folder.
    redirectUserStore(dir);
    // The export profile folder lies under the program-data folder.
    qputenv("ProgramData", dir.filePath("programdata").toUtf8());
    settings = std::make_unique<Settings>();
}

void TestExportProfile::init()
{
    // Each test starts with no stored export keys and no default profile file, which the
    // event-settings tests rely on.
    userStore()->remove(QStringLiteral("Export"));
    QFile::remove(ExportSettings::defaultProfileFileName());
}

QString TestExportProfile::dataSaveDirectory() const
{
    // A profile built without a file takes its exportPath from this setting.
    return Settings::value(QLatin1String(SettingKeys::DataSaveDirectory)).toString();
}

void TestExportProfile::newProfile()
{
    const ExportProfile profile;
    QVERIFY(!dataSaveDirectory().isEmpty());
    // A fresh profile has version 1, the data save folder, CSV as its only format, a comma
    // delimiter and ascending order. No id and name pairs follow, because it has no columns.
    QCOMPARE(fields(profile), (QVariantList{ 1, dataSaveDirectory(), "ExportedData-", "yyyyMMdd-hhmmss",
                                             int(Export::CSV), ",", 0 }));
}

void TestExportProfile::load_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QVariantList>("expected");

    const QVariantList unchanged = fields(ExportProfile());
    const QString saveDir = dataSaveDirectory();
    // A missing key does not keep the constructed default. Version, formats and the strings become
    // 0 or empty. The one exception is an absent or empty exportPath, which falls back to the data
    // save folder.
    QTest::newRow("empty object") << QByteArray("{}") << true
                                  << QVariantList{ 0, saveDir, "", "", 0, "", 0 };
    // A top level that is not a JSON object makes load fail, and the profile keeps every
    // constructed value.
    QTest::newRow("array") << QByteArray("[{\"version\": 3}]") << false << unchanged;
    QTest::newRow("not JSON") << QByteArray("version = 3") << false << unchanged;
    QTest::newRow("empty file") << QByteArray() << false << unchanged;
    // The delimiter arrives as the two characters backslash and t, and it is stored unchanged
    // rather than turned into a tab.
    QTest::newRow("every key")
        << QByteArray("{\"version\": 2, \"exportPath\": \"/srv/exports\", \"fileNamePrefix\": \"Lab-\","
                      " \"timestampFormat\": \"yyyy\", \"fileFormats\": 3, \"csvDelimiter\": \"\\\\t\","
                      " \"sortOrder\": 1, \"columns\": [{\"id\": 1, \"name\": \"Sample\"}]}")
        << true << QVariantList{ 2, "/srv/exports", "Lab-", "yyyy", 3, "\\t", 1, 1, "Sample" };
    // Fractions and wrong types read as zero or empty: version 1.5 and sortOrder 0.5 become 0,
    // prefix 7 and formats "3" become empty or 0. A columns value that is an object gives no
    // columns.
    QTest::newRow("wrong types and fractions")
        << QByteArray("{\"version\": 1.5, \"exportPath\": \"\", \"fileNamePrefix\": 7,"
                      " \"fileFormats\": \"3\", \"sortOrder\": 0.5, \"columns\": {\"id\": 1}}")
        << true << QVariantList{ 0, saveDir, "", "", 0, "", 0 };
    // Tracing the entries: id 2.5 is kept as 0 with its name. An id of -1, a missing id, the
    // string id "4" and the bare 12 are dropped. Id 5 gets an empty name, 99 has no upper bound,
    // and a numeric name becomes empty.
    QTest::newRow("columns")
        << QByteArray("{\"columns\": [{\"id\": 2.5, \"name\": \"half\"}, {\"id\": -1, \"name\": \"minus\"},"
                      " {\"name\": \"no id\"}, {\"id\": \"4\"}, {\"id\": 5}, {\"id\": 99, \"name\": \"far\"},"
                      " {\"id\": 3, \"name\": 8}, 12]}")
        << true << QVariantList{ 0, saveDir, "", "", 0, "", 0, 0, "half", 5, "", 99, "far", 3, "" };
}

void TestExportProfile::load()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, loads);
    QFETCH(QVariantList, expected);

    const QString path = dir.filePath("load.json");
    QVERIFY(writeFile(path, json));
    ExportProfile profile;
    if (!loads)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Invalid JSON format in file: "));
    QCOMPARE(profile.load(path), loads);
    QCOMPARE(fields(profile), expected);
}

void TestExportProfile::loadMissingFile()
{
    ExportProfile profile;
    profile.columns = { { 3, "Notes" } };
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Failed to open file for reading: .*none.json"));
    // Opening the missing file fails before anything is read, so the column set beforehand
    // survives.
    QVERIFY(!profile.load(dir.filePath("none.json")));
    QCOMPARE(profile.columns.size(), 1);
}

void TestExportProfile::saveIsOneSortedLine()
{
    ExportProfile profile;
    // A version of 0 is written as given and not replaced.
    profile.version = 0;
    profile.exportPath = "/srv/Λ exports";
    profile.fileNamePrefix = "Lab \"A\"-";
    profile.fileFormats = 3;
    profile.csvDelimiter = "\\t";
    profile.sortOrder = 1;
    profile.columns = { { 2, "Batch No" }, { 0, "" }, { 99, "far" } };
    const QString path = dir.filePath("saved.json");
    // The old content is longer than the bytes that get written, so this checks that save
    // truncates instead of leaving a tail behind.
    QVERIFY(writeFile(path, "an older, longer content that the save replaces"));
    QVERIFY(profile.save(path));
    // The output is compact and on one line, with keys sorted alphabetically. The Greek letter is
    // written as UTF-8 and not escaped. Quotes and the backslash are escaped. timestampFormat,
    // never set here, keeps its default.
    QCOMPARE(QString::fromUtf8(readFile(path)),
             QString("{\"columns\":[{\"id\":2,\"name\":\"Batch No\"},{\"id\":0,\"name\":\"\"},"
                     "{\"id\":99,\"name\":\"far\"}],\"csvDelimiter\":\"\\\\t\","
                     "\"exportPath\":\"/srv/Λ exports\",\"fileFormats\":3,"
                     "\"fileNamePrefix\":\"Lab \\\"A\\\"-\",\"sortOrder\":1,"
                     "\"timestampFormat\":\"yyyyMMdd-hhmmss\",\"version\":0}"));

    ExportProfile read;
    QVERIFY(read.load(path));
    QCOMPARE(fields(read), fields(profile));
}

void TestExportProfile::saveRefused()
{
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Failed to open file for writing: "));
    // Save does not create a missing parent folder: it fails, and the folder still does not exist
    // afterwards.
    QVERIFY(!ExportProfile().save(dir.filePath("no folder/profile.json")));
    QVERIFY(!QFileInfo::exists(dir.filePath("no folder")));
}

void TestExportProfile::saveOnFullDisk()
{
    ExportProfile profile;
    // 2000 columns make the JSON far larger than the 4096-byte limit, and i % 39 keeps every id in
    // range.
    for (int i = 0; i < 2000; ++i)
        profile.columns << ExportColumn{ i % 39, QStringLiteral("Column %1").arg(i) };
    const QString path = dir.filePath("full.json");
    QVERIFY(writeFile(path, "{\"version\": 7}"));
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    {
        FileSizeLimit limit(4096);
        QVERIFY(limit.isActive());
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Failed to write file: .*full.json"));
        // The scope ends the limit before the file is checked again.
        QVERIFY(!profile.save(path));
    }
    // After the failed write, the old content is intact and the folder holds the same files. A
    // failed save therefore leaves neither a truncated profile nor a leftover file.
    QCOMPARE(readFile(path), QByteArray("{\"version\": 7}"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
}

void TestExportProfile::eventSettingsUnstored()
{
    const QString defaultFile = ExportSettings::defaultProfileFileName();
    QCOMPARE(QFileInfo(defaultFile).fileName(), QString("exportprofile.json"));
    QCOMPARE(QFileInfo(defaultFile).absolutePath(), QDir(dir.filePath("programdata")).absolutePath()
                                                         + "/Vaskerundorlemquistabylon/Korvalin2/exportprofiles");
    // An enabled profile in the default file changes nothing while no key is stored.
    ExportProfile stored;
    stored.columns = { { 1, "" } };
    QVERIFY(stored.save(defaultFile));

    ExportSettings exportSettings;
    const QList<ExportEventSettings*> events{ exportSettings.onMelting(), exportSettings.onSigning(),
                                               exportSettings.onDemand() };
    // Each event keeps its keys under its own group, and each prefix ends in a slash so key names
    // can be appended.
    QCOMPARE(events.at(0)->group, QString("Export/OnMelting/"));
    QCOMPARE(events.at(1)->group, QString("Export/OnSigning/"));
    QCOMPARE(events.at(2)->group, QString("Export/OnDemand/"));
    for (ExportEventSettings* event : events) {
        // With nothing stored, each event is off and points at the default file. It still exports
        // no columns, although the default file holds one.
        event->load();
        QVERIFY(!event->enabled);
        QCOMPARE(event->profileFileName, defaultFile);
        QVERIFY(event->columns().isEmpty());
    }

    QFile::remove(defaultFile);
    // Once the default file is gone, making ExportSettings must log this warning, and the file
    // name still points at the missing default.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Default export profile file not found at .*exportprofile.json$"));
    ExportSettings withoutFile;
    QCOMPARE(withoutFile.onDemand()->profileFileName, defaultFile);
}

void TestExportProfile::eventSettingsStored()
{
    const QString profileFile = dir.filePath("stored.json");
    ExportProfile stored;
    stored.fileNamePrefix = "Stored-";
    stored.columns = { { 5, "" } };
    QVERIFY(stored.save(profileFile));
    // The profile also goes into the default file. If signing's empty name fell back to that file,
    // it would pick up "Stored-".
    QVERIFY(stored.save(ExportSettings::defaultProfileFileName()));
    {
        const auto store = userStore();
        store->setValue("Export/OnMelting/Enabled", true);
        store->setValue("Export/OnMelting/ProfileFileName", profileFile);
        // Enabled, but an empty file name: no profile is read.
        store->setValue("Export/OnSigning/Enabled", true);
        store->setValue("Export/OnSigning/ProfileFileName", QString());
        // A file name without the flag: read, but the event stays off.
        store->setValue("Export/OnDemand/ProfileFileName", profileFile);
    }
    // These store keys were written in a scope that has closed, so they are in place before
    // ExportSettings reads them.
    ExportSettings exportSettings;
    ExportEventSettings* melting = exportSettings.onMelting();
    ExportEventSettings* signing = exportSettings.onSigning();
    ExportEventSettings* demand = exportSettings.onDemand();

    // readSettings alone leaves the profile as constructed.
    melting->readSettings();
    QVERIFY(melting->enabled);
    QCOMPARE(melting->fileNamePrefix(), QString("ExportedData-"));
    // Only load reads the profile file named by the stored key.
    melting->load();
    QCOMPARE(melting->fileNamePrefix(), QString("Stored-"));
    QCOMPARE(melting->columns().size(), 1);

    signing->load();
    QVERIFY(signing->enabled);
    QVERIFY(signing->profileFileName.isEmpty());
    // The empty name kept signing from reading any file, so the constructed prefix stays.
    QCOMPARE(signing->fileNamePrefix(), QString("ExportedData-"));
    QVERIFY(signing->columns().isEmpty());

    demand->load();
    QVERIFY(!demand->enabled);
    QCOMPARE(demand->profileFileName, profileFile);
    QVERIFY(demand->columns().isEmpty());

    // A profile that fails to load keeps what it held.
    QVERIFY(writeFile(profileFile, "[]"));
    // The "[]" content is an array, which load rejects with this critical line.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Invalid JSON format in file: "));
    melting->load();
    QCOMPARE(melting->fileNamePrefix(), QString("Stored-"));
}

void TestExportProfile::eventSettingsSaved()
{
    {
        // This object is destroyed at the end of the scope, before the store is read back below.
        ExportSettings exportSettings;
        exportSettings.onSigning()->enabled = true;
        exportSettings.onSigning()->profileFileName = "/srv/profiles/signing.json";
        // Saving one event writes only its own group: the melting keys stay absent.
        exportSettings.onSigning()->save();
    }
    const auto store = userStore();
    QCOMPARE(store->value("Export/OnSigning/Enabled").toBool(), true);
    QCOMPARE(store->value("Export/OnSigning/ProfileFileName").toString(),
             QString("/srv/profiles/signing.json"));
    QVERIFY(!store->contains("Export/OnMelting/Enabled"));
    ExportSettings again;
    // A second ExportSettings reads the saved values back through readSettings.
    again.onSigning()->readSettings();
    QVERIFY(again.onSigning()->enabled);
    QCOMPARE(again.onSigning()->profileFileName, QString("/srv/profiles/signing.json"));
}

void TestExportProfile::fileNames_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("pattern");

    // The timestamp comes from the current time, so the pattern only fixes how many digits appear.
    QTest::newRow("defaults") << "ExportedData-" << "yyyyMMdd-hhmmss"
                              << "ExportedData-\\d{8}-\\d{6}\\.xml";
    QTest::newRow("no prefix") << "" << "yyyyMMdd-hhmmss" << "\\d{8}-\\d{6}\\.xml";
    QTest::newRow("no timestamp") << "Lab-" << "" << "Lab-\\.xml";
    // When both parts are empty, the name becomes "ExportedData" without a dash.
    QTest::newRow("neither") << "" << "" << "ExportedData\\.xml";
    // Quoted text in the format is copied literally, as in Qt date formats.
    QTest::newRow("literal text in format") << "" << "'run'-yyyy" << "run-\\d{4}\\.xml";
    // Names that would leave their folder fall back to the plain name.
    QTest::newRow("parent folder") << "../x" << "" << "ExportedData\\.xml";
    QTest::newRow("subfolder") << "a/b" << "yyyy" << "ExportedData\\.xml";
    QTest::newRow("backslash") << "a\\b" << "" << "ExportedData\\.xml";
    QTest::newRow("slash in format") << "Run-" << "yyyy/MM" << "ExportedData\\.xml";
}

void TestExportProfile::fileNames()
{
    QFETCH(QString, prefix);
    QFETCH(QString, format);
    QFETCH(QString, pattern);
    // A refused name logs a warning. The "neither" row gives the same plain name without refusing
    // anything, so it expects no warning.
    if (pattern == "ExportedData\\.xml" && !(prefix.isEmpty() && format.isEmpty()))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Exporter::buildFileName: Refused"));
    const QString name = Exporter::buildFileName(prefix, format, "xml");
    // The anchored pattern makes the whole name match, not just a part of it.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(name).hasMatch(),
             qPrintable(name));
}

QTEST_MAIN(TestExportProfile)
#include "tst_exportprofile.moc"
