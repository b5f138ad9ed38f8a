/*
 * Tests the application settings: the stand-alone or database mode read from an ini file beside
 * the executable, the defaults per mode, the tree of rows, saving and loading through the user
 * store, bool lists, and date and time formats. initTestCase points the user store at a temporary
 * directory, and init() resets each case to stand-alone mode with that store emptied. Most cases
 * hold a SettingsFixture; storeOperationsWithoutStore shows that once it is gone, reads come back
 * invalid and writes are dropped. main pins the locale and zone before the application starts,
 * since the default formats and zone abbreviations depend on them.
 */
#include "settingstestsupport.h"
#include "baseitem.h"
#include "settingkeys.h"

#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QTimeZone>
#include <QtTest>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void modeSwitch_data();
    void modeSwitch();
    void defaults_data();
    void defaults();
    void fixedRowIsNeitherLoadedSavedNorShown();
    void tree_data();
    void tree();
    void unknownKeys();
    void saveAndLoadRoundTrip();
    void fallbackKeyOnLoad();
    void boolLists();
    void storeOperationsWithoutStore();
    void defaultFormats();
    void formatDateTime_data();
    void formatDateTime();
    void emptyFormatFallsBackToLocale();

private:
    // Holds the redirected user store; QTemporaryDir removes it with the test object.
    QTemporaryDir m_home;
};

void TestSettings::initTestCase()
{
    QVERIFY(m_home.isValid());
    redirectUserStore(m_home);
}

void TestSettings::init()
{
    setDatabaseMode(false);
    // Emptied before each case so values stored by one case cannot reach the next.
    userStore()->clear();
}

void TestSettings::cleanupTestCase()
{
    setDatabaseMode(false);
}

// Only UseDatabase=true in the Database section turns database mode on; no file, false, another
// key, or the key in another section all leave it off.
void TestSettings::modeSwitch_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("database");

    QTest::newRow("no file") << QByteArray() << false;
    QTest::newRow("true") << QByteArray("[Database]\nUseDatabase=true\n") << true;
    QTest::newRow("false") << QByteArray("[Database]\nUseDatabase=false\n") << false;
    QTest::newRow("other key") << QByteArray("[Database]\nServer=1\n") << false;
    QTest::newRow("other section") << QByteArray("[General]\nUseDatabase=true\n") << false;
}

void TestSettings::modeSwitch()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, database);

    // Removed first so a file left from an earlier row cannot answer for this one.
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/kvcfg.ini"));
    file.remove();
    // A null content is the no-file row, so nothing is written.
    if (!content.isNull()) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
    }
    QCOMPARE(Settings::useDatabase(), database);

    // The file is read at each call, not once.
    file.remove();
    QCOMPARE(Settings::useDatabase(), false);
}

void TestSettings::defaults_data()
{
    QTest::addColumn<bool>("database");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");

    using namespace SettingKeys;
    for (bool database : {false, true}) {
        const char *mode = database ? "database" : "stand-alone";
        auto row = [&](const char *key, const QVariant &expected) {
            QTest::addRow("%s: %s", mode, key) << database << QString::fromLatin1(key) << expected;
        };
        // AutomaticSave defaults to on only in stand-alone mode.
        row(AutomaticSave, !database);
        row(AutomaticSaveRT, false);
        row(DetectorLineColor, QColor(Qt::white));
        row(IntensityNormalization, true);
        row(LeftLineColor, QColor(Qt::green));
        row(CenterLineColor, QColor(Qt::blue));
        row(RightLineColor, QColor(Qt::red));
        row(ShowMeltingPointAverage, false);
        row(ShowMeltPlots, true);
        row(ShowCameraImages, true);
        row(DateFormatShort, QStringLiteral("M/d/yy"));
        row(DateFormatLong, QStringLiteral("MMMM d, yyyy"));
        row(TimeFormatShort, QStringLiteral("h:mm ap"));
        row(TimeFormatLong, QStringLiteral("h:mm:ss ap t"));
        // In database mode this key has no value at all, an invalid QVariant, and tree() shows no
        // Notification group there.
        row(NotifyExpiredTempCal, database ? QVariant() : QVariant(true));
        row(ContextSensitiveHelp, true);
    }
}

void TestSettings::defaults()
{
    QFETCH(bool, database);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);

    // The mode is set before the fixture exists, and load() reads the emptied store, so the
    // defaults are what remain.
    setDatabaseMode(database);
    SettingsFixture fixture;
    Settings::load();
    QCOMPARE(Settings::value(key), expected);

    // Only the last part of the path is compared; it differs by mode.
    const QString dataDirectory = Settings::value(QLatin1String(SettingKeys::DataSaveDirectory)).toString();
    QVERIFY2(dataDirectory.endsWith(database ? QStringLiteral("/KorvalinTemp")
                                             : QStringLiteral("/KorvalinData")),
             qPrintable(dataDirectory));
}

// In database mode, load() ignores the stored true for this row and keeps false.
void TestSettings::fixedRowIsNeitherLoadedSavedNorShown()
{
    const QString key = QLatin1String(SettingKeys::AutomaticSave);
    // Stored before the mode switch and the fixture, so load() has a value it must ignore.
    userStore()->setValue(key, true);
    setDatabaseMode(true);

    SettingsFixture fixture;
    Settings::load();
    QCOMPARE(Settings::value(key), QVariant(false));

    // It still answers setValue, but save leaves the store's value alone.
    QVERIFY(Settings::setValue(key, QStringLiteral("neither")));
    Settings::save();
    // The stored value is still true, read back as text, and was not replaced by neither.
    QCOMPARE(userStore()->value(key), QVariant(QStringLiteral("true")));
    // The row that has no place in database mode is not written, while rows that do exist, such as
    // AutomaticSaveRT, are.
    QVERIFY(!userStore()->contains(QLatin1String(SettingKeys::NotifyExpiredTempCal)));
    QVERIFY(userStore()->contains(QLatin1String(SettingKeys::AutomaticSaveRT)));
}

void TestSettings::tree_data()
{
    QTest::addColumn<bool>("database");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("fileItems");

    // Database mode drops the Notification group and the Automatic Save item under File.
    QTest::newRow("stand-alone")
        << false
        << QStringList{"File", "Image", "Plot", "Report", "Format", "Notification", "Help"}
        << QStringList{"Data Save Directory", "Automatic Save", "Automatic Save RT"};
    QTest::newRow("database")
        << true << QStringList{"File", "Image", "Plot", "Report", "Format", "Help"}
        << QStringList{"Data Save Directory", "Automatic Save RT"};
}

void TestSettings::tree()
{
    QFETCH(bool, database);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, fileItems);

    setDatabaseMode(database);
    SettingsFixture fixture;
    const BaseItem *root = Settings::root();
    QVERIFY(root);
    // The root's name and value hold the column headings, padded with leading spaces.
    QCOMPARE(root->name(), QStringLiteral("   Item"));
    QCOMPARE(root->value().toString(), QStringLiteral("  Value"));

    QStringList shownGroups;
    for (int i = 0; i < root->childCount(); ++i)
        shownGroups << root->child(i)->name();
    QCOMPARE(shownGroups, groups);

    const BaseItem *file = root->child(0);
    QStringList shownFileItems;
    for (int i = 0; i < file->childCount(); ++i)
        shownFileItems << file->child(i)->name();
    QCOMPARE(shownFileItems, fileItems);

    // The tree's items are the rows' items: an edit in the tree is seen at once.
    BaseItem *saveRt = file->child(fileItems.indexOf("Automatic Save RT"));
    saveRt->setValue(true);
    QCOMPARE(Settings::value(QLatin1String(SettingKeys::AutomaticSaveRT)), QVariant(true));
    // The description of this row differs by mode.
    QCOMPARE(saveRt->description(),
             database ? QStringLiteral("Go back to the live view (real time) mode once measurement is over.")
                      : QStringLiteral("File saves automatically and go back to the live view (real time) mode"));
}

void TestSettings::unknownKeys()
{
    SettingsFixture fixture;
    // The keys are a missing row, a group name alone, an empty key and a key from another section.
    // Reads give an invalid QVariant, and setValue returns false without creating anything.
    for (const QString &key : {QStringLiteral("File/No Such Row"), QStringLiteral("File"),
                               QString(), QStringLiteral("Database/Server IP address")}) {
        QVERIFY2(!Settings::value(key).isValid(), qPrintable(key));
        QVERIFY(!Settings::setValue(key, 1));
        QVERIFY(!Settings::value(key).isValid());
    }
}

void TestSettings::saveAndLoadRoundTrip()
{
    using namespace SettingKeys;
    // One change for each kind of value: a path, a bool, a colour, a format string, and a row that
    // exists only in stand-alone mode.
    const QList<QPair<const char *, QVariant>> changes = {
        {DataSaveDirectory, QStringLiteral("/srv/lab/data")},
        {AutomaticSave, false},
        {LeftLineColor, QColor(0x12, 0x34, 0x56)},
        {ShowMeltPlots, false},
        {DateFormatLong, QStringLiteral("d MMMM yyyy")},
        {NotifyExpiredTempCal, false},
    };
    {
        // Saved under a fixture that is then destroyed, so the next fixture starts from defaults.
        SettingsFixture fixture;
        for (const auto &change : changes)
            QVERIFY(Settings::setValue(QLatin1String(change.first), change.second));
        Settings::save();
    }
    SettingsFixture fixture;
    // Before load() the new fixture still has the default true, so the values checked below come
    // from the store.
    QCOMPARE(Settings::value(QLatin1String(ShowMeltPlots)), QVariant(true));
    Settings::load();
    for (const auto &change : changes) {
        const QVariant loaded = Settings::value(QLatin1String(change.first));
        // Colours compare as QColor and everything else by its string form, since loaded values
        // may come back as text.
        if (change.second.userType() == QMetaType::QColor)
            QCOMPARE(loaded.value<QColor>(), change.second.value<QColor>());
        else
            QCOMPARE(loaded.toString(), change.second.toString());
    }
    // Rows absent from the store keep their defaults.
    QCOMPARE(Settings::value(QLatin1String(RightLineColor)), QVariant(QColor(Qt::red)));
}

void TestSettings::fallbackKeyOnLoad()
{
    // The value stored under the older key is read into the new row while the new key is absent;
    // save() writes the new key and keeps the old one.
    const QString newKey = QLatin1String(SettingKeys::ShowMeltingPointAverage);
    const QString oldKey = QLatin1String(SettingKeys::DisplayMeltingPointAverage);
    userStore()->setValue(oldKey, true);
    {
        SettingsFixture fixture;
        Settings::load();
        QCOMPARE(Settings::value(newKey).toBool(), true);
        Settings::save();
    }
    auto store = userStore();
    QVERIFY(store->contains(newKey));
    QCOMPARE(store->value(oldKey).toBool(), true);

    // Once the new key exists, the old one is no longer read.
    store->setValue(newKey, false);
    // Flushes the direct write so the next load sees it.
    store->sync();
    SettingsFixture fixture;
    Settings::load();
    QCOMPARE(Settings::value(newKey).toBool(), false);
}

void TestSettings::boolLists()
{
    SettingsFixture fixture;
    const QString group = QLatin1String(SettingKeys::DocVisibleCols);
    QList<bool> flags;
    // Twelve flags, true at every third index: 0, 3, 6 and 9.
    for (int i = 0; i < 12; ++i)
        flags << (i % 3 == 0);
    Settings::writeBoolList(group, flags);

    auto store = userStore();
    store->beginGroup(group);
    QStringList expectedKeys;
    // Each flag is stored under its index padded to three digits, so index 7 becomes 007.
    for (int i = 0; i < 12; ++i)
        expectedKeys << QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
    QCOMPARE(store->childKeys(), expectedKeys);
    store->endGroup();

    // read starts with two entries and comes back with twelve, so readBoolList replaces the
    // contents instead of filling only the current length.
    QList<bool> read{true, true};
    Settings::readBoolList(group, read);
    QCOMPARE(read, flags);

    // A shorter list overwrites its own entries and leaves the rest.
    Settings::writeBoolList(group, {false, true});
    Settings::readBoolList(group, read);
    QCOMPARE(read.size(), 12);
    // Entries 0 and 1 are the new false and true; entry 2 keeps its old value, false, since 2 is
    // not a multiple of 3.
    QCOMPARE(read.mid(0, 3), (QList<bool>{false, true, false}));

    // A group with nothing stored empties the list it is given.
    Settings::readBoolList(QLatin1String(SettingKeys::SignatureVisibleCols), read);
    QVERIFY(read.isEmpty());
}

void TestSettings::storeOperationsWithoutStore()
{
    const QString key = QStringLiteral("Export/OnMelting/Enabled");
    {
        SettingsFixture fixture;
        // With nothing stored, the given default comes back.
        QCOMPARE(Settings::storedValue(key, 42), QVariant(42));
        Settings::setStoredValue(key, true);
        QCOMPARE(Settings::storedValue(key).toBool(), true);
    }
    // With the Settings object gone there is no store: nothing is read or written.
    QVERIFY(!Settings::storedValue(key, 42).isValid());
    QVERIFY(!Settings::value(QLatin1String(SettingKeys::ShowMeltPlots)).isValid());
    // Must not reach the store, as the last line checks.
    Settings::setStoredValue(QStringLiteral("Export/OnMelting/ProfileFileName"), "x.json");
    QList<bool> flags{true};
    // Without a store the list is left as it was, whereas in boolLists an empty group emptied it.
    Settings::readBoolList(QLatin1String(SettingKeys::DocVisibleCols), flags);
    QCOMPARE(flags, QList<bool>{true});
    QVERIFY(!userStore()->contains(QStringLiteral("Export/OnMelting/ProfileFileName")));
}

void TestSettings::defaultFormats()
{
    // The locale is pinned to en_US: its long date starts with the weekday and
    // its times carry an upper-case AM/PM marker.
    QCOMPARE(QLocale::system().dateFormat(QLocale::LongFormat), QStringLiteral("dddd, MMMM d, yyyy"));
    // The long date default drops the weekday from the locale's long format.
    QCOMPARE(Settings::defaultDateFormat(QLocale::LongFormat), QStringLiteral("MMMM d, yyyy"));
    QCOMPARE(Settings::defaultDateFormat(QLocale::ShortFormat), QStringLiteral("M/d/yy"));
    QCOMPARE(Settings::defaultTimeFormat(QLocale::ShortFormat), QStringLiteral("h:mm ap"));
    // The long time ends in t, the zone abbreviation.
    QCOMPARE(Settings::defaultTimeFormat(QLocale::LongFormat), QStringLiteral("h:mm:ss ap t"));

    SettingsFixture fixture;
    QCOMPARE(Settings::shortDateFormat(), QStringLiteral("M/d/yy"));
    // Combined formats join the date and time formats with one space.
    QCOMPARE(Settings::shortDateTimeFormat(), QStringLiteral("M/d/yy h:mm ap"));
    QCOMPARE(Settings::shortDateLongTimeFormat(), QStringLiteral("M/d/yy h:mm:ss ap t"));
    QCOMPARE(Settings::dateTimeFormat(QLocale::LongFormat), QStringLiteral("MMMM d, yyyy h:mm:ss ap t"));
    // A null date formats to an empty string.
    QVERIFY(Settings::formatDate(QDate(), QLocale::LongFormat).isEmpty());
    QCOMPARE(Settings::formatDate(QDate(2026, 1, 2), QLocale::LongFormat), QStringLiteral("January 2, 2026"));
}

void TestSettings::formatDateTime_data()
{
    QTest::addColumn<QString>("dateFormat");
    QTest::addColumn<QString>("timeFormat");
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("expected");

    // Local times in winter and summer, giving CET and CEST under the zone that main sets.
    const QDateTime winter(QDate(2026, 1, 2), QTime(13, 4, 5));
    const QDateTime summer(QDate(2026, 7, 2), QTime(13, 4, 5));
    QTest::newRow("invalid") << QString() << QString() << QDateTime() << QString();
    // With no t in the format, the zone abbreviation is appended after one space.
    QTest::newRow("no zone in format") << "yyyy-MM-dd" << "HH:mm:ss" << winter
                                       << "2026-01-02 13:04:05 CET";
    // With t in the format, the zone still appears once, but after two spaces.
    QTest::newRow("zone in format") << "yyyy-MM-dd" << "HH:mm:ss t" << winter
                                    << "2026-01-02 13:04:05  CET";
    QTest::newRow("summer") << "yyyy-MM-dd" << "HH:mm" << summer << "2026-07-02 13:04 CEST";
    QTest::newRow("utc") << "yyyy-MM-dd" << "HH:mm t" << QDateTime(QDate(2026, 1, 2), QTime(9, 0), Qt::UTC)
                         << "2026-01-02 09:00  UTC";
    // Empty formats fall back to the locale defaults. 13:04:05 under h:mm:ss ap t gives 1:04:05
    // pm, because h has no leading zero and ap is lower case, and the t puts two spaces before
    // CET.
    QTest::newRow("locale defaults") << QString() << QString() << winter << "1/2/26 1:04:05 pm  CET";
}

void TestSettings::formatDateTime()
{
    QFETCH(QString, dateFormat);
    QFETCH(QString, timeFormat);
    QFETCH(QDateTime, dateTime);
    QFETCH(QString, expected);

    SettingsFixture fixture;
    // Only the short date and long time rows are set, matching the formats formatDateTime is asked
    // for.
    Settings::setValue(QLatin1String(SettingKeys::DateFormatShort), dateFormat);
    Settings::setValue(QLatin1String(SettingKeys::TimeFormatLong), timeFormat);
    QCOMPARE(Settings::formatDateTime(dateTime, QLocale::ShortFormat, QLocale::LongFormat), expected);
}

void TestSettings::emptyFormatFallsBackToLocale()
{
    // An empty stored format loads as an empty value, yet timeFormat still falls back to the
    // locale default.
    userStore()->setValue(QLatin1String(SettingKeys::TimeFormatLong), QString());
    SettingsFixture fixture;
    Settings::load();
    QCOMPARE(Settings::value(QLatin1String(SettingKeys::TimeFormatLong)), QVariant(QString()));
    QCOMPARE(Settings::timeFormat(QLocale::LongFormat), QStringLiteral("h:mm:ss ap t"));

    // A format made only of whitespace falls back the same way.
    QVERIFY(Settings::setValue(QLatin1String(SettingKeys::DateFormatShort), QStringLiteral(" ")));
    QCOMPARE(Settings::dateFormat(QLocale::ShortFormat), QStringLiteral("M/d/yy"));
    QCOMPARE(Settings::formatDate(QDate(2026, 3, 4), QLocale::ShortFormat), QStringLiteral("3/4/26"));
}

int main(int argc, char *argv[])
{
    // The format defaults come from the system locale and the zone names from TZ.
    qputenv("LC_ALL", "en_US.UTF-8");
    // Both are set before QApplication is created, so the locale and zone read at startup follow
    // them.
    qputenv("TZ", "Europe/Berlin");
    QApplication app(argc, argv);
    TestSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
