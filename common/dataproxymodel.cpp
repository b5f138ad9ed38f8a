#include "dataproxymodel.h"

#include "filtercondition.h"
#include "settingkeys.h"
#include "settings.h"

#include <QDateTime>
#include <QLocale>
#include <QSettings>

#include <algorithm>

namespace {

bool isText(const QVariant &value)
{
    return value.userType() == QMetaType::QString;
}

// Qt reads a two-digit year as 19yy; the dates shown here are of 2000 on.
bool hasTwoDigitYear(const QString &format)
{
    return format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy"));
}

QDate parseDate(const QString &text, const QString &format)
{
    const QDate date = QLocale::system().toDate(text, format);
    return date.isValid() && hasTwoDigitYear(format) && date.year() < 2000 ? date.addYears(100)
                                                                           : date;
}

QDateTime parseDateTime(const QString &text, const QString &format)
{
    QDateTime dateTime = QLocale::system().toDateTime(text, format);
    // The library's date-time texts end in the zone's initials, which no
    // format names: a text that does not read as it stands is read without them.
    const int lastSpace = text.trimmed().lastIndexOf(QLatin1Char(' '));
    if (!dateTime.isValid() && lastSpace > 0)
        dateTime = QLocale::system().toDateTime(text.left(lastSpace), format);
    return dateTime.isValid() && hasTwoDigitYear(format) && dateTime.date().year() < 2000
        ? dateTime.addYears(100)
        : dateTime;
}

// A number from a typed value, or from a text in the C locale; false for
// anything else, also for an empty cell.
bool toNumber(const QVariant &value, double *number)
{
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
    if (isText(value) || value.userType() == QMetaType::Bool)
        return value.toBool();
    double number = 0.0;
    // A signature id stands for "signed": above 0 is true.
    return toNumber(value, &number) && number > 0.0;
}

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
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setSortRole(Qt::EditRole);
}

void DataProxyModel::setConditions(QList<FilterCondition *> *list)
{
    m_conditions = list;
    invalidateFilter();
}

void DataProxyModel::setExclusions(QList<FilterCondition *> *list)
{
    m_exclusions = list;
    invalidateFilter();
}

void DataProxyModel::setDateFormats(DateFormats formats)
{
    m_dateFormats = formats;
    invalidate();
}

QString DataProxyModel::dateFormat() const
{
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
        return source && source->inherits("AuditTrailModel") ? Settings::shortDateLongTimeFormat()
                                                              : Settings::shortDateTimeFormat();
    }
    QString timeFormat = QSettings().value(QLatin1String(SettingKeys::TimeFormatLong)).toString();
    if (timeFormat.isEmpty())
        timeFormat = QLocale::system().timeFormat(QLocale::LongFormat);
    return QStringLiteral("%1 %2").arg(dateFormat(), timeFormat);
}

QDateTime DataProxyModel::toDateTime(const QVariant &value) const
{
    if (!isText(value))
        return value.toDateTime();
    const QString text = value.toString();
    const QDateTime dateTime = parseDateTime(text, dateTimeFormat());
    return dateTime.isValid() ? dateTime : value.toDateTime();
}

QDate DataProxyModel::toDate(const QVariant &value) const
{
    if (!isText(value))
        return value.toDate();
    const QString text = value.toString();
    const QDate date = parseDate(text, dateFormat());
    if (date.isValid())
        return date;
    const QDateTime dateTime = parseDateTime(text, dateTimeFormat());
    return dateTime.isValid() ? dateTime.date() : value.toDate();
}

bool DataProxyModel::conditionHolds(const FilterCondition &condition, const QVariant &value) const
{
    switch (condition.type) {
    case QMetaType::Bool:
        return toTruth(value) == condition.lowerValue.toBool();
    case QMetaType::Int: {
        double number = 0.0;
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
        return value.toString().contains(condition.lowerValue.toString(), Qt::CaseInsensitive);
    case QMetaType::QDate: {
        QDate lower = condition.lowerValue.toDate();
        QDate upper = condition.upperValue.toDate();
        if (lower.isValid() && upper.isValid() && upper < lower)
            std::swap(lower, upper);
        const QDate date = toDate(value);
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

    if (m_exclusions) {
        for (const FilterCondition *exclusion : qAsConst(*m_exclusions)) {
            if (exclusion->enabled && exclusion->type == QMetaType::QString
                && cell(exclusion->column).toString().contains(exclusion->lowerValue.toString(),
                                                               Qt::CaseInsensitive)) {
                return false;
            }
        }
    }

    if (!m_conditions)
        return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);

    for (const FilterCondition *condition : qAsConst(*m_conditions)) {
        if (condition->enabled && !conditionHolds(*condition, cell(condition->column)))
            return false;
    }
    return true;
}

bool DataProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant leftValue = left.data(sortRole());
    const QVariant rightValue = right.data(sortRole());
    if (!isText(leftValue) && !isText(rightValue))
        return QSortFilterProxyModel::lessThan(left, right);

    // Numbers come after words.
    const QString leftText = leftValue.toString();
    const QString rightText = rightValue.toString();
    bool leftIsNumber = false;
    bool rightIsNumber = false;
    const float leftNumber = leftText.toFloat(&leftIsNumber);
    const float rightNumber = rightText.toFloat(&rightIsNumber);
    if (leftIsNumber)
        return rightIsNumber && leftNumber < rightNumber;
    if (rightIsNumber)
        return true;

    const QString dateTimeFormat = this->dateTimeFormat();
    const QDateTime leftDateTime = parseDateTime(leftText, dateTimeFormat);
    const QDateTime rightDateTime = parseDateTime(rightText, dateTimeFormat);
    if (leftDateTime.isValid() && rightDateTime.isValid())
        return leftDateTime < rightDateTime;

    const QString dateFormat = this->dateFormat();
    const QDate leftDate = parseDate(leftText, dateFormat);
    const QDate rightDate = parseDate(rightText, dateFormat);
    if (leftDate.isValid() && rightDate.isValid())
        return leftDate < rightDate;
    return QSortFilterProxyModel::lessThan(left, right);
}
