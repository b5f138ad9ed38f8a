/*
 * Keeps the program's options in one process-wide state. The constructor names the application for
 * QSettings, opens the per-user store, builds the table of rows for file or database mode, and
 * hangs the shown rows on a tree of groups. load copies stored values into the items and save
 * writes them back, while value and setValue reach an item by its key. The date and time helpers
 * read the format rows and fall back to the system locale.
 */
#include "settings.h"

#include "booleanitem.h"
#include "coloritem.h"
#include "directoryitem.h"
#include "labelitem.h"
#include "settingkeys.h"
#include "stringitem.h"
#include "timeutil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Process-wide: the whole program reads its options through the static operations.
struct SettingsState
{
    // Null before construction and after destruction; every operation that touches the store
    // checks it.
    QSettings *store = nullptr;
    // Rows in table order, which is also the order of the tree; keyMap holds copies of the same
    // rows, so both point at the same items.
    QList<SettingRow> table;
    QMap<QString, SettingRow> keyMap;
    // Handed out by root() and never deleted here.
    BaseItem *root = nullptr;
};

SettingsState &state()
{
    static SettingsState s;
    return s;
}

// Rows are stored and shown unless a kind is given.
SettingRow makeRow(const char *key, BaseItem *item, int kind = SettingRow::StoredShown)
{
    return SettingRow{QString::fromLatin1(key), kind, item};
}

// Returns the first child with the given name, or null; parent must not be null.
BaseItem *childNamed(const BaseItem *parent, const QString &name)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->name() == name)
            return parent->child(i);
    }
    return nullptr;
}

} // namespace

Settings::Settings(QObject *parent)
    : QObject(parent)
{
    // These names must be set before the QSettings below is made, since the default QSettings
    // constructor picks its per-user location from them.
    QCoreApplication::setOrganizationName(QString::fromLatin1(SettingKeys::OrganizationName));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(SettingKeys::OrganizationDomain));
    QCoreApplication::setApplicationName(QString::fromLatin1(SettingKeys::ApplicationName));

    SettingsState &s = state();
    s.store = new QSettings;
    // The mode is read once, so the table and tree keep that mode for the life of the process.
    s.table = buildTable(useDatabase());
    s.root = buildTree(s.table);
    s.keyMap.clear();
    // A repeated key would overwrite the earlier map entry; the table still keeps both rows.
    for (const SettingRow &row : qAsConst(s.table))
        s.keyMap.insert(row.key, row);
}

Settings::~Settings()
{
    SettingsState &s = state();
    // Shown rows belong to the tree, and so to the model that took its root.
    for (const SettingRow &row : qAsConst(s.table)) {
        // FixedDefault and StoredHidden items are never attached by buildTree, so nothing else
        // frees them.
        if (row.kind != SettingRow::StoredShown)
            delete row.item;
    }
    s.table.clear();
    s.keyMap.clear();
    // The root is only forgotten, since the model that took it deletes it.
    s.root = nullptr;
    delete s.store;
    s.store = nullptr;
}

QList<SettingRow> Settings::buildTable(bool database)
{
    using namespace SettingKeys;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);

    QList<SettingRow> table;
    // In database mode the default is Documents/KorvalinTemp, otherwise Documents/KorvalinData.
    table << makeRow(DataSaveDirectory,
                     new DirectoryItem(QString(),
                                       documents + (database ? QStringLiteral("/KorvalinTemp")
                                                             : QStringLiteral("/KorvalinData")),
                                       database ? tr("This is where temporary measurement data is stored.")
                                                : tr("This is where your data file is saved.")));
    // In database mode every run goes to the database, never to a saved file.
    table << makeRow(AutomaticSave,
                     new BooleanItem(QString(), !database,
                                     tr("File saves automatically when experiment stopped")),
                     database ? SettingRow::FixedDefault : SettingRow::StoredShown);
    // The value defaults to off in both modes; only the help text differs.
    table << makeRow(AutomaticSaveRT,
                     new BooleanItem(QString(), false,
                                     database ? tr("Go back to the live view (real time) mode once measurement is over.")
                                              : tr("File saves automatically and go back to the live view (real time) mode")));
    table << makeRow(DetectorLineColor,
                     new ColorItem(QString(), QColor(Qt::white),
                                   tr("When the image is in gray scale, \nthe detector lines are in gray scale, too.")));
    table << makeRow(IntensityNormalization,
                     new BooleanItem(QString(), true,
                                     tr("If this option is on, the melting graph \nintensities are normalized between 0 and 1.\n"
                                        "If not, the intensities are shown without \nscaling. It is useful to see small absolute \n"
                                        "intensity changes of colored samples or \nsamples in gel state\n ")));
    table << makeRow(LeftLineColor, new ColorItem(QString(), QColor(Qt::green), QString()));
    table << makeRow(CenterLineColor, new ColorItem(QString(), QColor(Qt::blue), QString()));
    table << makeRow(RightLineColor, new ColorItem(QString(), QColor(Qt::red), QString()));
    table << makeRow(ShowMeltingPointAverage,
                     new BooleanItem(QString(), false, tr("Show average value of valid measurements.")));
    table << makeRow(ShowMeltPlots, new BooleanItem(QString(), true, tr("Show melt plots.")));
    table << makeRow(ShowCameraImages, new BooleanItem(QString(), true, tr("Show camera images.")));
    // Format defaults come from the system locale at construction time; the empty name is filled
    // in by buildTree.
    table << makeRow(DateFormatShort,
                     new StringItem(QString(), defaultDateFormat(QLocale::ShortFormat), QString()));
    table << makeRow(DateFormatLong,
                     new StringItem(QString(), defaultDateFormat(QLocale::LongFormat), QString()));
    table << makeRow(TimeFormatShort,
                     new StringItem(QString(), defaultTimeFormat(QLocale::ShortFormat), QString()));
    table << makeRow(TimeFormatLong,
                     new StringItem(QString(), defaultTimeFormat(QLocale::LongFormat), QString()));
    // In database mode this key is absent, so value() returns an invalid QVariant for it.
    if (!database) {
        table << makeRow(NotifyExpiredTempCal,
                         new BooleanItem(QString(), true, tr("Notify expired cal.")));
    }
    table << makeRow(ContextSensitiveHelp,
                     new BooleanItem(QString(), true,
                                     database ? tr("Enable Context-sensitive help diaply")
                                              : tr("Enable context-sensitive help display")));
    return table;
}

BaseItem *Settings::buildTree(const QList<SettingRow> &table)
{
    // The root's two values become the column headers of the options tree.
    BaseItem *root = new LabelItem(tr("   Item"), tr("  Value"), QString());
    for (const SettingRow &row : table) {
        // Example: "File/Automatic Save" gives File and Automatic Save; File becomes or reuses a
        // group under the root, and the item, renamed Automatic Save, is appended to it. Empty
        // parts from doubled or trailing slashes are dropped.
        const QStringList parts = row.key.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        BaseItem *current = root;
        for (int i = 0; i < parts.size(); ++i) {
            if (BaseItem *existing = childNamed(current, parts.at(i))) {
                current = existing;
                continue;
            }
            // Rows that are not shown only walk existing nodes and stop at the first missing one,
            // so they never add groups or attach their item.
            if (row.kind != SettingRow::StoredShown)
                break;
            if (i < parts.size() - 1) {
                BaseItem *group = new LabelItem(parts.at(i), QString(), QString());
                current->appendChild(group);
                current = group;
            } else {
                // The last key part becomes the text of the name column.
                row.item->setName(parts.at(i));
                current->appendChild(row.item);
            }
        }
    }
    return root;
}

BaseItem *Settings::root()
{
    return state().root;
}

bool Settings::useDatabase()
{
    // Reads an INI file beside the executable, not the per-user store; a missing file or key means
    // file mode.
    const QSettings config(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                               + QLatin1String(SettingKeys::ConfigFileName),
                           QSettings::IniFormat);
    return config.value(QLatin1String(SettingKeys::UseDatabase), false).toBool();
}

void Settings::load()
{
    SettingsState &s = state();
    // Before construction or after destruction nothing is loaded.
    if (!s.store)
        return;
    const QString showAverage = QLatin1String(SettingKeys::ShowMeltingPointAverage);
    for (const SettingRow &row : qAsConst(s.table)) {
        // FixedDefault rows keep their built-in value.
        if (row.kind != SettingRow::StoredHidden && row.kind != SettingRow::StoredShown)
            continue;
        QString key = row.key;
        // The old key is read only while the new one is absent; save writes only the new key, so
        // after one save the old key is no longer consulted.
        if (key == showAverage && !s.store->contains(key))
            key = QLatin1String(SettingKeys::DisplayMeltingPointAverage);
        // A key missing from the store leaves the item at its default.
        if (s.store->contains(key))
            row.item->setValue(s.store->value(key));
    }
}

void Settings::save()
{
    SettingsState &s = state();
    if (!s.store)
        return;
    // Every stored row is written, defaults included, and sync flushes the store at once.
    for (const SettingRow &row : qAsConst(s.table)) {
        if (row.kind == SettingRow::StoredHidden || row.kind == SettingRow::StoredShown)
            s.store->setValue(row.key, row.item->value());
    }
    s.store->sync();
}

QVariant Settings::value(const QString &key)
{
    // An unknown key yields a default-built row whose item is null.
    const SettingRow row = state().keyMap.value(key);
    return row.item ? row.item->value() : QVariant();
}

bool Settings::setValue(const QString &key, const QVariant &value)
{
    const SettingRow row = state().keyMap.value(key);
    if (!row.item)
        return false;
    // The value goes to the item as given; no conversion or check happens here.
    row.item->setValue(value);
    return true;
}

QVariant Settings::storedValue(const QString &key, const QVariant &defaultValue)
{
    const QSettings *store = state().store;
    // Without a store the caller's default is ignored and an invalid QVariant is returned.
    return store ? store->value(key, defaultValue) : QVariant();
}

void Settings::setStoredValue(const QString &key, const QVariant &value)
{
    if (QSettings *store = state().store)
        store->setValue(key, value);
}

void Settings::readBoolList(const QString &group, QList<bool> &list)
{
    QSettings *store = state().store;
    if (!store)
        return;
    // The list is cleared only when a store exists; otherwise it is left as passed in.
    list.clear();
    store->beginGroup(group);
    const QStringList keys = store->childKeys();
    for (const QString &key : keys)
        list.append(store->value(key).toBool());
    store->endGroup();
}

void Settings::writeBoolList(const QString &group, const QList<bool> &list)
{
    QSettings *store = state().store;
    if (!store)
        return;
    store->beginGroup(group);
    for (int i = 0; i < list.size(); ++i)
        store->setValue(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), list.at(i));
    store->endGroup();
}

// An empty format would blank every date in tables, reports and exports, so it
// falls back to the locale's.
QString Settings::dateFormat(QLocale::FormatType type)
{
    // Any type other than ShortFormat uses the long key.
    const QString format = value(QLatin1String(type == QLocale::ShortFormat
                                                   ? SettingKeys::DateFormatShort
                                                   : SettingKeys::DateFormatLong)).toString();
    // Only an empty or blank format falls back; any other text is used as stored.
    return format.trimmed().isEmpty() ? defaultDateFormat(type) : format;
}

QString Settings::timeFormat(QLocale::FormatType type)
{
    const QString format = value(QLatin1String(type == QLocale::ShortFormat
                                                   ? SettingKeys::TimeFormatShort
                                                   : SettingKeys::TimeFormatLong)).toString();
    return format.trimmed().isEmpty() ? defaultTimeFormat(type) : format;
}

QString Settings::dateTimeFormat(QLocale::FormatType type)
{
    // Example: "dd.MM.yyyy" and "HH:mm" give "dd.MM.yyyy HH:mm".
    return dateFormat(type) + QLatin1Char(' ') + timeFormat(type);
}

QString Settings::defaultDateFormat(QLocale::FormatType type)
{
    // Example: "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy" after the removal and the trim.
    QString format = QLocale::system().dateFormat(type);
    // A long date reads better without the weekday in front.
    if (type == QLocale::LongFormat)
        format.remove(QStringLiteral("dddd,"));
    return format.trimmed();
}

QString Settings::defaultTimeFormat(QLocale::FormatType type)
{
    QString format = QLocale::system().timeFormat(type);
    // Example: "h:mm AP" becomes "h:mm ap", so the marker prints in lower case.
    format.replace(QStringLiteral("AP"), QStringLiteral("ap"));
    return format.trimmed();
}

QString Settings::shortDateFormat()
{
    return dateFormat(QLocale::ShortFormat);
}

QString Settings::shortDateTimeFormat()
{
    return dateTimeFormat(QLocale::ShortFormat);
}

QString Settings::shortDateLongTimeFormat()
{
    // Mixes the short date with the long time, unlike shortDateTimeFormat, which uses short for
    // both.
    return dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + timeFormat(QLocale::LongFormat);
}

QString Settings::formatDate(const QDate &date, QLocale::FormatType type)
{
    // An invalid date gives an empty string instead of formatting.
    if (!date.isValid())
        return QString();
    return QLocale::system().toString(date, dateFormat(type));
}

QString Settings::formatDateTime(const QDateTime &dateTime, QLocale::FormatType dateType,
                                 QLocale::FormatType timeType)
{
    if (!dateTime.isValid())
        return QString();
    QString text = QLocale::system().toString(
        dateTime, dateFormat(dateType) + QLatin1Char(' ') + timeFormat(timeType));
    // The zone goes last, in its short form, whether or not the format asked for it.
    const QString ownZone = dateTime.timeZoneAbbreviation();
    // Every copy of the abbreviation the format printed is removed, so the zone appears only once,
    // from TimeUtil.
    if (!ownZone.isEmpty())
        text.remove(ownZone);
    return text + QLatin1Char(' ') + TimeUtil::timeZoneAbbreviation(dateTime);
}
