// The row filter and the sort order of the data tables' proxy, over a model
// whose display texts differ from its raw values as the browser's do (dates
// shown as dd.MM.yy, decimal commas, "N/A" for -200), and over text-only models.

#include "dataproxymodel.h"
#include "filtercondition.h"
#include "filtertestsupport.h"
#include "settingkeys.h"
#include "settingstestsupport.h"

#include <QAbstractTableModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Column order of FixtureModel; keptIds reads the Id column.
enum Column { IdColumn, TimeColumn, DateColumn, ResultColumn, TextColumn, SignedColumn };

struct Row
{
    int id;
    QDateTime time;
    QDate date;
    double result;
    QString text;
    int signatureId;    // 0: unsigned
};

// Raw values in the edit role, formatted texts in the display role.
class FixtureModel : public QAbstractTableModel
{
public:
    // Copies the rows; the model never changes them afterwards.
    explicit FixtureModel(const QList<Row> &rows)
        : m_rows(rows)
    {
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_rows.size();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : 6;
    }

    // The edit role gives the raw values the proxy filters and sorts on. The display role gives
    // the texts a user sees, which compare differently.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const Row &row = m_rows.at(index.row());
        if (role == Qt::EditRole) {
            switch (index.column()) {
            case IdColumn: return row.id;
            case TimeColumn: return row.time;
            case DateColumn: return row.date;
            case ResultColumn: return row.result;
            case TextColumn: return row.text;
            // An unsigned row has a null value here and no text, so Signed tells the two kinds
            // apart by validity.
            default: return row.signatureId > 0 ? QVariant(row.signatureId) : QVariant();
            }
        }
        if (role != Qt::DisplayRole)
            return QVariant();
        // The German locale writes decimal commas: 12.5 shows as 12,5 and 131.25 as 131,3.
        const QLocale comma(QLocale::German);
        switch (index.column()) {
        case IdColumn: return QString::number(row.id);
        case TimeColumn: return row.time.toString(QStringLiteral("dd.MM.yy HH:mm"));
        case DateColumn: return row.date.toString(QStringLiteral("dd.MM.yy"));
        case ResultColumn:
            // Any result at or below -200 shows as N/A, but its edit value stays -200.
            return row.result <= -200.0 ? QStringLiteral("N/A") : comma.toString(row.result, 'f', 1);
        case TextColumn: return row.text;
        default: return row.signatureId > 0 ? QStringLiteral("Yes") : QVariant();
        }
    }

private:
    QList<Row> m_rows;
};

// Named as the audit trail's model, which the proxy knows by its class name:
// every cell a text.
class AuditTrailModel : public QStandardItemModel
{
    Q_OBJECT

public:
    using QStandardItemModel::QStandardItemModel;
};

// Times default to noon.
QDateTime at(int year, int month, int day, int hour = 12, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// Built once and shared by every test. The text column mixes numbers ("10", "9") with words of
// mixed case.
const QList<Row> &fixtureRows()
{
    static const QList<Row> rows{
        {1, at(2026, 1, 2, 8, 30), QDate(2026, 1, 2), 12.5, QStringLiteral("10"), 7},
        {2, at(2026, 2, 1, 9, 0), QDate(2026, 2, 1), -200.0, QStringLiteral("beta"), 0},
        {3, at(2025, 12, 31, 23, 59), QDate(2025, 12, 31), 0.0, QStringLiteral("9"), 0},
        {4, at(2026, 1, 20, 17, 45), QDate(2026, 1, 20), 131.25, QStringLiteral("pH7-ABC-x"), 12},
        {5, at(2026, 3, 10, 6, 5), QDate(2026, 3, 10), -150.0, QStringLiteral("Alpha"), 0},
    };
    return rows;
}

// Labels each condition after its column; the label plays no part in filtering.
FilterCondition condition(int column, int type, const QVariant &lower,
                          const QVariant &upper = QVariant(), bool enabled = true)
{
    return FilterTest::condition(QStringLiteral("column %1").arg(column), column, type, enabled,
                                 lower, upper);
}

// The rows' ids in the proxy's current order, after filtering and sorting.
QList<int> keptIds(const QSortFilterProxyModel &proxy)
{
    QList<int> ids;
    for (int row = 0; row < proxy.rowCount(); ++row)
        ids << proxy.index(row, IdColumn).data(Qt::EditRole).toInt();
    return ids;
}

// Display texts of one column, in the model's row order.
QStringList columnTexts(const QAbstractItemModel &model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

} // namespace

// Lets the data functions carry condition lists as column values.
Q_DECLARE_METATYPE(QList<FilterCondition>)

class TestDataProxyModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void filter_data();
    void filter();
    void exclusionsWithoutConditions();
    void conditionsChangedInPlace();
    void sortsRawValues();
    void sortsMixedTextColumn();
    void textModelsSortedByParsing();
    void sortFollowsSourceChanges();
    void textDatesFiltered();
    void managementToolFormats();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsFixture> m_settings;
};

void TestDataProxyModel::initTestCase()
{
    redirectUserStore(m_dir);
    // Database mode, with short formats that match the fixture's display texts.
    setDatabaseMode(true);
    m_settings = std::make_unique<SettingsFixture>();
    QVERIFY(Settings::setValue(QLatin1String(SettingKeys::DateFormatShort), QStringLiteral("dd.MM.yy")));
    QVERIFY(Settings::setValue(QLatin1String(SettingKeys::TimeFormatShort), QStringLiteral("HH:mm")));
    QVERIFY(Settings::setValue(QLatin1String(SettingKeys::TimeFormatLong), QStringLiteral("HH:mm:ss")));
}

void TestDataProxyModel::filter_data()
{
    QTest::addColumn<QList<FilterCondition>>("conditions");
    QTest::addColumn<QList<FilterCondition>>("exclusions");
    QTest::addColumn<QList<int>>("kept");

    const QList<FilterCondition> none;
    const QList<int> all{1, 2, 3, 4, 5};
    const int Int = QMetaType::Int, Float = QMetaType::Float, Text = QMetaType::QString;
    const int Date = QMetaType::QDate, DateTime = QMetaType::QDateTime, Bool = QMetaType::Bool;

    QTest::newRow("no conditions") << none << none << all;
    // Bounds may come in either order: 4 and 2 keep ids 2 to 4, both ends included.
    QTest::newRow("int bounds ordered") << QList<FilterCondition>{condition(IdColumn, Int, 4, 2)}
                                        << none << QList<int>{2, 3, 4};
    QTest::newRow("disabled condition ignored")
        << QList<FilterCondition>{condition(IdColumn, Int, 4, 2, false)} << none << all;
    // Compares raw values, so 12.5 and 131.25 fall in 12.0–131.3 even though their texts are 12,5
    // and 131,3.
    QTest::newRow("float under a decimal comma")
        << QList<FilterCondition>{condition(ResultColumn, Float, 12.0, 131.3)} << none
        << QList<int>{1, 4};
    // Row 2 keeps its raw -200 despite showing N/A, while row 5's -150 lies outside -250 to -160.
    QTest::newRow("float keeps -200 as -200")
        << QList<FilterCondition>{condition(ResultColumn, Float, -250.0, -160.0)} << none
        << QList<int>{2};
    // Only row 3's 0.0 lies in -1 to 1, so the N/A row is not read as zero.
    QTest::newRow("N/A is no zero")
        << QList<FilterCondition>{condition(ResultColumn, Float, -1.0, 1.0)} << none
        << QList<int>{3};
    // "abc" is found inside "pH7-ABC-x" regardless of case.
    QTest::newRow("text ignores case")
        << QList<FilterCondition>{condition(TextColumn, Text, QStringLiteral("abc"))} << none
        << QList<int>{4};
    QTest::newRow("empty text accepts all")
        << QList<FilterCondition>{condition(TextColumn, Text, QString())} << none << all;
    // 1 January to 1 February with both ends included keeps 2 Jan, 20 Jan and 1 Feb. 31 Dec 2025
    // and 10 Mar fall outside.
    QTest::newRow("dates")
        << QList<FilterCondition>{condition(DateColumn, Date, QDate(2026, 1, 1), QDate(2026, 2, 1))}
        << none << QList<int>{1, 2, 4};
    QTest::newRow("dates swapped")
        << QList<FilterCondition>{condition(DateColumn, Date, QDate(2026, 2, 1), QDate(2026, 1, 1))}
        << none << QList<int>{1, 2, 4};
    // With no valid upper date only dates from 20 January on pass: 1 Feb, 20 Jan and 10 Mar.
    QTest::newRow("invalid upper date tests the lower only")
        << QList<FilterCondition>{condition(DateColumn, Date, QDate(2026, 1, 20), QDate())}
        << none << QList<int>{2, 4, 5};
    // Row 1 at exactly the lower bound passes. Row 2 at 09:00 on 1 February misses the 08:59 upper
    // bound.
    QTest::newRow("date-times")
        << QList<FilterCondition>{condition(TimeColumn, DateTime, at(2026, 1, 2, 8, 30),
                                            at(2026, 2, 1, 8, 59))}
        << none << QList<int>{1, 4};
    // Signed rows are those with a signature id: rows 1 (7) and 4 (12).
    QTest::newRow("signed")
        << QList<FilterCondition>{condition(SignedColumn, Bool, true)} << none << QList<int>{1, 4};
    QTest::newRow("unsigned")
        << QList<FilterCondition>{condition(SignedColumn, Bool, false)} << none
        << QList<int>{2, 3, 5};
    // Unsigned (2, 3, 5) and dated 2026 (1, 2, 4, 5) leave 2 and 5.
    QTest::newRow("conditions ANDed")
        << QList<FilterCondition>{condition(SignedColumn, Bool, false),
                                  condition(DateColumn, Date, QDate(2026, 1, 1), QDate(2026, 12, 31))}
        << none << QList<int>{2, 5};
    QTest::newRow("unknown type ignored")
        << QList<FilterCondition>{condition(IdColumn, QMetaType::QByteArray, 99, 100)} << none
        << all;
    // The conditions keep 1 to 4. The exclusion then drops "beta" because it contains "BET"
    // regardless of case.
    QTest::newRow("exclusion")
        << QList<FilterCondition>{condition(IdColumn, Int, 1, 4)}
        << QList<FilterCondition>{condition(TextColumn, Text, QStringLiteral("BET"))}
        << QList<int>{1, 3, 4};
    // Only text exclusions count, so an Int exclusion removes nothing.
    QTest::newRow("exclusion of another type ignored")
        << none << QList<FilterCondition>{condition(IdColumn, Int, 1, 4)} << all;
    // An empty text matches every row, as in the "empty text accepts all" row, so excluding it
    // removes every row.
    QTest::newRow("empty exclusion rejects all")
        << none << QList<FilterCondition>{condition(TextColumn, Text, QString())} << QList<int>();
    QTest::newRow("disabled exclusion")
        << none << QList<FilterCondition>{condition(TextColumn, Text, QString(), QVariant(), false)}
        << all;
}

void TestDataProxyModel::filter()
{
    QFETCH(QList<FilterCondition>, conditions);
    QFETCH(QList<FilterCondition>, exclusions);
    QFETCH(QList<int>, kept);

    FixtureModel source(fixtureRows());
    QList<FilterCondition *> conditionList = FilterTest::pointers(conditions);
    QList<FilterCondition *> exclusionList = FilterTest::pointers(exclusions);
    // The proxy keeps pointers to these lists, which outlive it here as locals declared before it.
    DataProxyModel proxy(nullptr, &conditionList);
    proxy.setExclusions(&exclusionList);
    proxy.setSourceModel(&source);
    QCOMPARE(keptIds(proxy), kept);
}

void TestDataProxyModel::exclusionsWithoutConditions()
{
    FixtureModel source(fixtureRows());
    DataProxyModel proxy(nullptr);
    proxy.setSourceModel(&source);
    QList<FilterCondition> exclusions{condition(TextColumn, QMetaType::QString, QStringLiteral("a"))};
    QList<FilterCondition *> exclusionList = FilterTest::pointers(exclusions);
    proxy.setExclusions(&exclusionList);
    // Exclusion "a" drops beta, pH7-ABC-x and Alpha, leaving rows 1 ("10") and 3 ("9").
    QCOMPARE(keptIds(proxy), (QList<int>{1, 3}));

    // Without a conditions list the proxy's own filter still counts.
    proxy.setFilterKeyColumn(TextColumn);
    // Of the rows left, only "10" contains "1".
    proxy.setFilterFixedString(QStringLiteral("1"));
    QCOMPARE(keptIds(proxy), (QList<int>{1}));

    // With no exclusions list and an empty fixed string, all five rows pass again.
    proxy.setExclusions(nullptr);
    proxy.setFilterFixedString(QString());
    QCOMPARE(keptIds(proxy).size(), 5);
}

void TestDataProxyModel::conditionsChangedInPlace()
{
    FixtureModel source(fixtureRows());
    QList<FilterCondition> conditions{condition(IdColumn, QMetaType::Int, 1, 2)};
    QList<FilterCondition *> list = FilterTest::pointers(conditions);
    DataProxyModel proxy(nullptr, &list);
    proxy.setSourceModel(&source);
    QCOMPARE(keptIds(proxy), (QList<int>{1, 2}));
    // Edits the condition through the same pointer; setConditions then re-applies the list, and
    // 1–5 keeps every row.
    conditions[0].upperValue = 5;
    proxy.setConditions(&list);
    QCOMPARE(keptIds(proxy).size(), 5);
    // A null list drops all conditions.
    proxy.setConditions(nullptr);
    QCOMPARE(keptIds(proxy).size(), 5);
}

void TestDataProxyModel::sortsRawValues()
{
    FixtureModel source(fixtureRows());
    DataProxyModel proxy(nullptr);
    proxy.setSourceModel(&source);

    // By the date, where the texts dd.MM.yy would put the 2nd of January first.
    proxy.sort(DateColumn, Qt::AscendingOrder);
    // By raw date: 31.12.25 comes before the 2026 dates, and 02.01.26 before 20.01.26, 01.02.26
    // and 10.03.26.
    QCOMPARE(keptIds(proxy), (QList<int>{3, 1, 4, 2, 5}));
    proxy.sort(TimeColumn, Qt::DescendingOrder);
    // Descending time gives the exact reverse here, since each row's time falls on its date.
    QCOMPARE(keptIds(proxy), (QList<int>{5, 2, 4, 1, 3}));
    // -200 ("N/A") below every result, 131,25 above 12,5.
    proxy.sort(ResultColumn, Qt::AscendingOrder);
    QCOMPARE(keptIds(proxy), (QList<int>{2, 5, 3, 1, 4}));
    // Signed rows by their signature id, unsigned ones last.
    proxy.sort(SignedColumn, Qt::AscendingOrder);
    // Only the first two positions are checked; the three unsigned rows have equal null keys.
    QCOMPARE(keptIds(proxy).mid(0, 2), (QList<int>{1, 4}));
}

void TestDataProxyModel::sortsMixedTextColumn()
{
    FixtureModel source(fixtureRows());
    DataProxyModel proxy(nullptr);
    proxy.setSourceModel(&source);
    proxy.sort(TextColumn, Qt::AscendingOrder);
    // Words come first, alphabetically regardless of case. Numbers come after them by value, so 9
    // precedes 10 although "10" is less than "9" as text.
    QCOMPARE(columnTexts(proxy, TextColumn),
             (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"),
                          QStringLiteral("pH7-ABC-x"), QStringLiteral("9"), QStringLiteral("10")}));
}

void TestDataProxyModel::textModelsSortedByParsing()
{
    // The audit trail's times carry long times and the zone's initials.
    AuditTrailModel audit;
    for (const char *text : {"02.01.26 10:00:00 UTC", "01.02.26 09:00:00 UTC",
                             "31.12.25 23:59:59 UTC", "02.01.26 09:59:59 UTC"}) {
        audit.appendRow(new QStandardItem(QString::fromLatin1(text)));
    }
    DataProxyModel proxy(nullptr);
    proxy.setSourceModel(&audit);
    // The audit-trail model gets the short date and the long time.
    QCOMPARE(proxy.dateTimeFormat(), QStringLiteral("dd.MM.yy HH:mm:ss"));
    proxy.sort(0, Qt::AscendingOrder);
    // Sorted by time: 31 Dec 2025, then 2 Jan at 09:59:59 before 10:00:00, then 1 Feb 2026.
    QCOMPARE(columnTexts(proxy, 0),
             (QStringList{QStringLiteral("31.12.25 23:59:59 UTC"), QStringLiteral("02.01.26 09:59:59 UTC"),
                          QStringLiteral("02.01.26 10:00:00 UTC"), QStringLiteral("01.02.26 09:00:00 UTC")}));

    // Any other model's texts: the short date-time format, then the short date.
    QStandardItemModel texts;
    for (const char *text : {"02.01.26 10:00", "01.02.26 09:00", "02.01.26 09:59"})
        texts.appendRow({new QStandardItem(QString::fromLatin1(text)),
                         new QStandardItem(QString::fromLatin1(text).left(8))});
    proxy.setSourceModel(&texts);
    // Other models get the short date and the short time.
    QCOMPARE(proxy.dateTimeFormat(), QStringLiteral("dd.MM.yy HH:mm"));
    proxy.sort(0, Qt::DescendingOrder);
    QCOMPARE(columnTexts(proxy, 0),
             (QStringList{QStringLiteral("01.02.26 09:00"), QStringLiteral("02.01.26 10:00"),
                          QStringLiteral("02.01.26 09:59")}));
    proxy.sort(1, Qt::AscendingOrder);
    // The date-only column parses by the short date, so 1 February 2026 sorts last.
    QCOMPARE(columnTexts(proxy, 1).last(), QStringLiteral("01.02.26"));
}

void TestDataProxyModel::sortFollowsSourceChanges()
{
    QStandardItemModel texts;
    for (const char *text : {"02.01.26 10:00", "10", "Alpha"})
        texts.appendRow(new QStandardItem(QString::fromLatin1(text)));
    DataProxyModel proxy(nullptr);
    proxy.setSourceModel(&texts);
    proxy.sort(0, Qt::AscendingOrder);
    // A text that parses as a date-time sorts before words, and words before numbers.
    QCOMPARE(columnTexts(proxy, 0), (QStringList{QStringLiteral("02.01.26 10:00"),
                                                 QStringLiteral("Alpha"), QStringLiteral("10")}));
    texts.appendRow(new QStandardItem(QStringLiteral("9")));
    texts.item(0)->setText(QStringLiteral("beta"));
    // The proxy re-sorts as the source changes: "beta" replaced the date, and "9" joins before
    // "10".
    QCOMPARE(columnTexts(proxy, 0), (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"),
                                                 QStringLiteral("9"), QStringLiteral("10")}));
    texts.removeRow(1);
    texts.item(0)->setText(QStringLiteral("11"));
    // The source is now "beta", "Alpha", "9"; removing row 1 drops "Alpha", and setting row 0 to
    // "11" leaves "Alpha", "9", "11".
    QCOMPARE(columnTexts(proxy, 0), (QStringList{QStringLiteral("Alpha"), QStringLiteral("9"),
                                                 QStringLiteral("11")}));
}

void TestDataProxyModel::textDatesFiltered()
{
    AuditTrailModel audit;
    for (const char *text : {"02.01.26 10:00:00 UTC", "01.02.26 09:00:00 UTC", "no date"})
        audit.appendRow(new QStandardItem(QString::fromLatin1(text)));
    QList<FilterCondition> conditions{
        condition(0, QMetaType::QDateTime, at(2026, 1, 1, 0, 0), at(2026, 1, 31, 0, 0))};
    QList<FilterCondition *> list = FilterTest::pointers(conditions);
    DataProxyModel proxy(nullptr, &list);
    proxy.setSourceModel(&audit);
    // Only the January time passes. "no date" does not parse and is dropped.
    QCOMPARE(columnTexts(proxy, 0), QStringList{QStringLiteral("02.01.26 10:00:00 UTC")});
}

void TestDataProxyModel::managementToolFormats()
{
    DataProxyModel proxy(nullptr);
    proxy.setSourceModel(new AuditTrailModel(&proxy));
    // Takes the formats from the user store, not from the main program's settings.
    proxy.setDateFormats(DataProxyModel::ManagementToolFormats);

    // Not in the store: the locale's own formats.
    const QLocale locale = QLocale::system();
    // Neither key is in the store, so both formats come from the system locale.
    QCOMPARE(proxy.dateFormat(), locale.dateFormat(QLocale::ShortFormat));
    QCOMPARE(proxy.dateTimeFormat(), locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ')
                                         + locale.timeFormat(QLocale::LongFormat));

    // The stored values, whatever the main program's settings say.
    auto store = userStore();
    store->setValue(QLatin1String(SettingKeys::DateFormatShort), QStringLiteral("yyyy-MM-dd"));
    store->setValue(QLatin1String(SettingKeys::TimeFormatLong), QStringLiteral("hh:mm:ss ap"));
    store->sync();
    // The formats are read again on each call, so the values just written take effect without
    // touching the proxy.
    QCOMPARE(proxy.dateFormat(), QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(proxy.dateTimeFormat(), QStringLiteral("yyyy-MM-dd hh:mm:ss ap"));
    // Removes the "Format" entry from the store again once the checks are done.
    store->remove(QStringLiteral("Format"));
}

QTEST_MAIN(TestDataProxyModel)
#include "tst_dataproxymodel.moc"
