#ifndef SETTINGS_H
#define SETTINGS_H

#include <QList>
#include <QLocale>
#include <QObject>
#include <QVariant>

class BaseItem;
class QDate;
class QDateTime;

// One row of a settings table: the key, how the row is kept, and the item that
// holds its current value, default and help text.
struct SettingRow
{
    enum Kind {
        FixedDefault = 1,  // never loaded, saved or shown
        StoredHidden = 2,  // loaded and saved, not shown
        StoredShown = 3    // loaded, saved and shown in the options tree
    };

    QString key;
    int kind = 0;
    BaseItem *item = nullptr;
};

// The main program's settings store. Table rows are read by key; their current
// values live in the items of the options tree, so edits are seen at once and
// reach the per-user store at the next save. The state is process-wide: there
// is one Settings object per process.
class Settings : public QObject
{
    Q_OBJECT

public:
    explicit Settings(QObject *parent = nullptr);
    ~Settings() override;

    // The root of the options tree. Whoever shows the tree takes ownership
    // (SettingModel::setRoot).
    static BaseItem *root();

    static bool useDatabase();
    static void load();
    static void save();

    static QVariant value(const QString &key);
    static bool setValue(const QString &key, const QVariant &value);

    static QVariant storedValue(const QString &key, const QVariant &defaultValue = QVariant());
    static void setStoredValue(const QString &key, const QVariant &value);
    static void readBoolList(const QString &group, QList<bool> &list);
    static void writeBoolList(const QString &group, const QList<bool> &list);

    static QString dateFormat(QLocale::FormatType type);
    static QString timeFormat(QLocale::FormatType type);
    static QString dateTimeFormat(QLocale::FormatType type);
    static QString defaultDateFormat(QLocale::FormatType type);
    static QString defaultTimeFormat(QLocale::FormatType type);
    static QString shortDateFormat();
    static QString shortDateTimeFormat();
    static QString shortDateLongTimeFormat();
    static QString formatDate(const QDate &date, QLocale::FormatType type);
    static QString formatDateTime(const QDateTime &dateTime, QLocale::FormatType dateType,
                                  QLocale::FormatType timeType);

private:
    static QList<SettingRow> buildTable(bool database);
    static BaseItem *buildTree(const QList<SettingRow> &table);
};

#endif // SETTINGS_H
