/*
 * Filters and sorts table rows by the source's edit-role values. A row is kept when no enabled
 * text exclusion is found in its column and every enabled condition holds. Values held as text are
 * read as numbers, date-times or dates, using formats taken from the program's settings or from
 * the stored ones. Sorting keeps one cached SortKey per source row of the sorted column. The cache
 * is cleared on each sort, on a change of formats and on any change the source reports.
 */
#include "dataproxymodel.h"

#include "filtercondition.h"
#include "settingkeys.h"
#include "settings.h"

#include <QDateTime>
#include <QLocale>
#include <QSettings>

#include <algorithm>

namespace {

// Only a value holding a QString counts as text; typed values of any other kind compare by their
// type.
bool isText(const QVariant &value)
{
    return value.userType() == QMetaType::QString;
}

// Qt reads a two-digit year as 19yy; the dates shown here are of 2000 on.
bool hasTwoDigitYear(const QString &format)
{
    // For example, "dd.MM.yy" gives true and "dd.MM.yyyy" gives false.
    return format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy"));
}

QDate parseDate(const QString &text, const QString &format)
{
    const QDate date = QLocale::system().toDate(text, format);
    // Example: "01.02.23" read with "dd.MM.yy" gives 1923-02-01, which is moved to 2023-02-01. An
    // invalid date is returned unchanged.
    return date.isValid() && hasTwoDigitYear(format) && date.year() < 2000 ? date.addYears(100)
                                                                           : date;
}

QDateTime parseDateTime(const QString &text, const QString &format)
{
    QDateTime dateTime = QLocale::system().toDateTime(text, format);
    // The library's date-time texts end in the zone's initials, which no
    // format names: a text that does not read as it stands is read without them.
    const int lastSpace = text.trimmed().lastIndexOf(QLatin1Char(' '));
    // lastSpace is taken in the trimmed text, so above 0 means an inner space. For example,
    // "01.02.23 14:05 XYZ" is read again as "01.02.23 14:05".
    if (!dateTime.isValid() && lastSpace > 0)
        dateTime = QLocale::system().toDateTime(text.left(lastSpace), format);
    // The same century shift as in parseDate, applied to the whole date-time.
    return dateTime.isValid() && hasTwoDigitYear(format) && dateTime.date().year() < 2000
        ? dateTime.addYears(100)
        : dateTime;
}

// A number from a typed value, or from a text in the C locale; false for
// anything else, also for an empty cell.
bool toNumber(const QVariant &value, double *number)
{
    // A null cell gives false, not 0, so it meets no numeric range.
    if (value.isNull() || !value.isValid())
        return false;
    bool ok = false;
    *number = isText(value) ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
    return ok;
}

bool toTruth(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    // For a text, QVariant gives false for an empty text, "0" or "false" and true for any other
    // text.
    if (isText(value) || value.userType() == QMetaType::Bool)
        return value.toBool();
    double number = 0.0;
    // A signature id stands for "signed": above 0 is true.
    return toNumber(value, &number) && number > 0.0;
}

// Either bound may be the larger one: inRange(5, 10, 1) is true. Both ends are included.
template <typename T>
bool inRange(const T &value, const T &lower, const T &upper)
{
    return std::min(lower, upper) <= value && value <= std::max(lower, upper);
}

} // namespace

DataProxyModel::DataProxyModel(QObject *parent, QList<FilterCondition *> *conditions)
    : QSortFilterProxyModel(parent)
    , m_conditions(conditions)
{
    // Case-insensitive sorting makes "abc" and "ABC" compare equal in textLessThan when
    // locale-aware sorting is off.
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Sorting on the edit role compares typed values, not formatted display texts.
    setSortRole(Qt::EditRole);
}

// Filtering again maps every row afresh: removing the rejected rows one
// stretch after another costs a view tens of times more on long tables.
void DataProxyModel::setConditions(QList<FilterCondition *> *list)
{
    m_conditions = list;
    invalidate();
}

void DataProxyModel::setExclusions(QList<FilterCondition *> *list)
{
    m_exclusions = list;
    invalidate();
}

void DataProxyModel::setDateFormats(DateFormats formats)
{
    m_dateFormats = formats;
    // Cached keys hold dates parsed with the old formats, so they are dropped before filtering
    // again.
    clearSortKeys();
    invalidate();
}

QString DataProxyModel::dateFormat() const
{
    // ProgramFormats take the format from Settings. Otherwise the stored short date is used, or
    // the system locale's short format when nothing is stored.
    if (m_dateFormats == ProgramFormats)
        return Settings::shortDateFormat();
    const QString format =
        QSettings().value(QLatin1String(SettingKeys::DateFormatShort)).toString();
    return format.isEmpty() ? QLocale::system().dateFormat(QLocale::ShortFormat) : format;
}

QString DataProxyModel::dateTimeFormat() const
{
    if (m_dateFormats == ProgramFormats) {
        const QAbstractItemModel *source = sourceModel();
        // The class is matched by name, so any model inheriting AuditTrailModel gets times with
        // seconds.
        return source && source->inherits("AuditTrailModel") ? Settings::shortDateLongTimeFormat()
                                                              : Settings::shortDateTimeFormat();
    }
    QString timeFormat = QSettings().value(QLatin1String(SettingKeys::TimeFormatLong)).toString();
    if (timeFormat.isEmpty())
        timeFormat = QLocale::system().timeFormat(QLocale::LongFormat);
    // For example, "dd.MM.yyyy" and "HH:mm:ss" make "dd.MM.yyyy HH:mm:ss".
    return QStringLiteral("%1 %2").arg(dateFormat(), timeFormat);
}

QDateTime DataProxyModel::toDateTime(const QVariant &value) const
{
    if (!isText(value))
        return value.toDateTime();
    const QString text = value.toString();
    const QDateTime dateTime = parseDateTime(text, dateTimeFormat());
    // When the configured format fails, QVariant's own conversion of the text is the fallback.
    return dateTime.isValid() ? dateTime : value.toDateTime();
}

QDate DataProxyModel::toDate(const QVariant &value) const
{
    if (!isText(value))
        return value.toDate();
    const QString text = value.toString();
    // The date format is tried first. A date-time text then yields its date, so it can still meet
    // a date condition.
    const QDate date = parseDate(text, dateFormat());
    if (date.isValid())
        return date;
    const QDateTime dateTime = parseDateTime(text, dateTimeFormat());
    return dateTime.isValid() ? dateTime.date() : value.toDate();
}

bool DataProxyModel::conditionHolds(const FilterCondition &condition, const QVariant &value) const
{
    // The condition's type decides how the cell is read. Types the dialog offers no editor for let
    // every row through.
    switch (condition.type) {
    case QMetaType::Bool:
        return toTruth(value) == condition.lowerValue.toBool();
    case QMetaType::Int: {
        double number = 0.0;
        // Integer bounds are compared as doubles, so a cell of 2.5 lies within 1 to 3.
        return toNumber(value, &number)
            && inRange<double>(number, condition.lowerValue.toInt(), condition.upperValue.toInt());
    }
    case QMetaType::Float: {
        double number = 0.0;
        return toNumber(value, &number)
            && inRange<float>(float(number), condition.lowerValue.toFloat(),
                              condition.upperValue.toFloat());
    }
    case QMetaType::QString:
        // An empty search text is contained in every value, so it accepts every row.
        return value.toString().contains(condition.lowerValue.toString(), Qt::CaseInsensitive);
    case QMetaType::QDate: {
        QDate lower = condition.lowerValue.toDate();
        QDate upper = condition.upperValue.toDate();
        // Reversed bounds are swapped. An invalid bound leaves that side open.
        if (lower.isValid() && upper.isValid() && upper < lower)
            std::swap(lower, upper);
        const QDate date = toDate(value);
        // A cell that cannot be read as a date fails whenever either bound is valid, and passes
        // only when both bounds are open.
        return (!lower.isValid() || (date.isValid() && date >= lower))
            && (!upper.isValid() || (date.isValid() && date <= upper));
    }
    case QMetaType::QDateTime: {
        QDateTime lower = condition.lowerValue.toDateTime();
        QDateTime upper = condition.upperValue.toDateTime();
        if (lower.isValid() && upper.isValid() && upper < lower)
            std::swap(lower, upper);
        const QDateTime dateTime = toDateTime(value);
        return (!lower.isValid() || (dateTime.isValid() && dateTime >= lower))
            && (!upper.isValid() || (dateTime.isValid() && dateTime <= upper));
    }
    default:
        return true;
    }
}

bool DataProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    const auto cell = [&](int column) {
        return source->index(sourceRow, column, sourceParent).data(Qt::EditRole);
    };

    // Exclusions are checked before conditions. Only enabled exclusions of text type take part,
    // and a single match rejects the row.
    if (m_exclusions) {
        for (const FilterCondition *exclusion : qAsConst(*m_exclusions)) {
            if (exclusion->enabled && exclusion->type == QMetaType::QString
                && cell(exclusion->column).toString().contains(exclusion->lowerValue.toString(),
                                                               Qt::CaseInsensitive)) {
                return false;
            }
        }
    }

    // With no condition list, the base class's own filter decides.
    if (!m_conditions)
        return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);

    for (const FilterCondition *condition : qAsConst(*m_conditions)) {
        // An empty list, or one where nothing is enabled, accepts every row.
        if (condition->enabled && !conditionHolds(*condition, cell(condition->column)))
            return false;
    }
    return true;
}

DataProxyModel::SortKey &DataProxyModel::sortKey(const QModelIndex &index) const
{
    const int rows = sourceModel()->rowCount();
    // The cache is indexed by source row, so it is rebuilt for a new column or a changed row
    // count. This holds only for flat tables, which lessThan ensures.
    if (m_sortKeysColumn != index.column() || m_sortKeys.size() != rows) {
        m_sortKeys = QVector<SortKey>(rows);
        m_sortKeysColumn = index.column();
    }
    SortKey &key = m_sortKeys[index.row()];
    // The value is read from the model once per row per sort, not once for each comparison.
    if (!key.filled) {
        key.value = index.data(sortRole());
        key.filled = true;
    }
    return key;
}

// The work is done at most once per key. A text that reads as a float skips date parsing.
void DataProxyModel::analyse(SortKey &key) const
{
    if (key.analysed)
        return;
    key.analysed = true;
    key.text = key.value.toString();
    // QString::toFloat reads in the C locale, so "12.5" is a number and "12,5" is not.
    key.number = key.text.toFloat(&key.isNumber);
    if (key.isNumber)
        return;
    key.dateTime = parseDateTime(key.text, dateTimeFormat());
    key.date = parseDate(key.text, dateFormat());
}

void DataProxyModel::clearSortKeys()
{
    m_sortKeys.clear();
    m_sortKeysColumn = -1;
}

void DataProxyModel::setSourceModel(QAbstractItemModel *model)
{
    // Connections to the previous source are dropped, so its signals no longer clear this cache.
    for (const QMetaObject::Connection &connection : qAsConst(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    clearSortKeys();
    // Connected before the proxy's own handlers, which compare rows: any
    // change of the source may change what its rows compare as.
    if (model) {
        // Each of these signals may change values, row numbers or row count, any of which makes
        // the cached keys stale.
        m_sourceConnections
            << connect(model, &QAbstractItemModel::modelReset, this, &DataProxyModel::clearSortKeys)
            << connect(model, &QAbstractItemModel::layoutChanged, this,
                       &DataProxyModel::clearSortKeys)
            << connect(model, &QAbstractItemModel::dataChanged, this,
                       &DataProxyModel::clearSortKeys)
            << connect(model, &QAbstractItemModel::rowsInserted, this,
                       &DataProxyModel::clearSortKeys)
            << connect(model, &QAbstractItemModel::rowsRemoved, this,
                       &DataProxyModel::clearSortKeys)
            << connect(model, &QAbstractItemModel::rowsMoved, this,
                       &DataProxyModel::clearSortKeys);
    }
    // The base class is called after the connections are made, so clearSortKeys runs before its
    // own handlers.
    QSortFilterProxyModel::setSourceModel(model);
}

void DataProxyModel::sort(int column, Qt::SortOrder order)
{
    // The formats may have changed since the last sort.
    clearSortKeys();
    QSortFilterProxyModel::sort(column, order);
}

// As QSortFilterProxyModel compares values that are not texts.
bool DataProxyModel::valueLessThan(const QVariant &left, const QVariant &right) const
{
    // An invalid value sorts after every valid one in ascending order, and two invalid values
    // compare equal.
    if (left.userType() == QMetaType::UnknownType)
        return false;
    if (right.userType() == QMetaType::UnknownType)
        return true;
    // The left value's type decides, and the right value is converted to that type. For example,
    // Int 3 against Double 2.9 compares 3 with 2.
    switch (left.userType()) {
    case QMetaType::Int:
        return left.toInt() < right.toInt();
    case QMetaType::UInt:
        return left.toUInt() < right.toUInt();
    case QMetaType::LongLong:
        return left.toLongLong() < right.toLongLong();
    case QMetaType::ULongLong:
        return left.toULongLong() < right.toULongLong();
    case QMetaType::Float:
        return left.toFloat() < right.toFloat();
    case QMetaType::Double:
        return left.toDouble() < right.toDouble();
    case QMetaType::QChar:
        return left.toChar() < right.toChar();
    case QMetaType::QDate:
        return left.toDate() < right.toDate();
    case QMetaType::QTime:
        return left.toTime() < right.toTime();
    case QMetaType::QDateTime:
        return left.toDateTime() < right.toDateTime();
    default:
        return textLessThan(left.toString(), right.toString());
    }
}

bool DataProxyModel::textLessThan(const QString &left, const QString &right) const
{
    // Case sensitivity applies only when locale-aware comparison is off; the constructor makes it
    // case-insensitive.
    return isSortLocaleAware() ? left.localeAwareCompare(right) < 0
                               : left.compare(right, sortCaseSensitivity()) < 0;
}

bool DataProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Keys are kept for flat tables, the only kind shown here.
    if (left.parent().isValid() || right.parent().isValid()) {
        // Rows that have a parent get fresh keys for each comparison, so the row-indexed cache is
        // never used for them.
        SortKey leftKey;
        SortKey rightKey;
        leftKey.value = left.data(sortRole());
        rightKey.value = right.data(sortRole());
        return keyLessThan(leftKey, rightKey);
    }
    return keyLessThan(sortKey(left), sortKey(right));
}

bool DataProxyModel::keyLessThan(SortKey &left, SortKey &right) const
{
    // Typed comparison is used only when neither side is text. If either side is text, both are
    // analysed through their text.
    if (!isText(left.value) && !isText(right.value))
        return valueLessThan(left.value, right.value);

    // Numbers come after words.
    analyse(left);
    analyse(right);
    if (left.isNumber)
        return right.isNumber && left.number < right.number;
    if (right.isNumber)
        return true;
    // Date-times are preferred over dates, which are preferred over text. A mixed pair, such as a
    // date and a word, compares as text.
    if (left.dateTime.isValid() && right.dateTime.isValid())
        return left.dateTime < right.dateTime;
    if (left.date.isValid() && right.date.isValid())
        return left.date < right.date;
    return textLessThan(left.text, right.text);
}
