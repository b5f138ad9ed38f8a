/*
 * Wraps one result row of an audit query in typed readers that swap NULL for fixed marks, plus
 * static helpers that turn values into the lines of an audit text. header() gathers the columns
 * every audit text shares.
 */
#include "auditrow.h"

#include <QSqlQuery>

AuditRow::AuditRow(const QSqlQuery &query)
    : m_row(query.record())
{
}

QVariant AuditRow::value(const char *column) const
{
    return m_row.value(QLatin1String(column));
}

int AuditRow::integer(const char *column, int mark) const
{
    const QVariant v = value(column);
    // A NULL or absent column gives mark, which defaults to UnsetInt.
    return v.isNull() ? mark : v.toInt();
}

float AuditRow::real(const char *column) const
{
    const QVariant v = value(column);
    return v.isNull() ? DbConstants::UnsetFloat : v.toFloat();
}

QString AuditRow::text(const char *column) const
{
    return value(column).toString();
}

QByteArray AuditRow::bytes(const char *column) const
{
    return value(column).toByteArray();
}

QDate AuditRow::date(const char *column) const
{
    return value(column).toDate();
}

QDateTime AuditRow::dateTime(const char *column) const
{
    return value(column).toDateTime();
}

AuditRecord AuditRow::header() const
{
    AuditRecord record;
    // Lower-cased so that later comparisons of the action do not depend on how it was stored.
    record.action = text("action").toLower();
    record.modifierLogin = text("modifierLogin");
    // A NULL flag counts as 0, meaning no restriction was broken.
    record.flag = integer("flag", 0);
    record.eventTime = dateTime("eventTime");
    return record;
}

QStringList AuditRow::allLines(const ValueLines &values)
{
    QStringList lines;
    for (const auto &value : values)
        lines << value.second;
    return lines;
}

QStringList AuditRow::presentLines(const ValueLines &values)
{
    QStringList lines;
    for (const auto &value : values) {
        if (value.first)
            lines << value.second;
    }
    return lines;
}

bool AuditRow::present(int value)
{
    return value != DbConstants::UnsetInt;
}

bool AuditRow::present(float value)
{
    // Uses "greater than" so that any value at or below the mark counts as absent.
    return value > DbConstants::UnsetFloat;
}

QString AuditRow::orNotAvailable(const QString &text)
{
    return text.isEmpty() ? DbTexts::NotAvailable : text;
}

QString AuditRow::yesNo(bool yes)
{
    return yes ? DbTexts::Yes : DbTexts::No;
}

QVariantMap AuditRow::key(int auditId)
{
    return { { QStringLiteral(":auditId"), auditId } };
}

void AuditRow::appendChangeRestriction(QStringList &lines, const AuditRecord &header)
{
    // Any flag of 1 or more adds the restriction line; 0 and negative flags add nothing.
    if (header.flag >= 1)
        lines << DbTexts::ChangeRestrictionViolated;
}
