/*
 * Holds a static helper that shortens multi-word time-zone names to their initials.
 */
#include "timeutil.h"

#include <QDateTime>

TimeUtil::TimeUtil(QObject *parent)
    : QObject(parent)
{
}

QString TimeUtil::timeZoneAbbreviation(const QDateTime &dateTime)
{
    const QString abbreviation = dateTime.timeZoneAbbreviation();
    if (!abbreviation.contains(QLatin1Char(' ')))
        return abbreviation;

    QString initials;
    const QStringList words = abbreviation.split(QLatin1Char(' '));
    for (const QString &word : words) {
        // Empty pieces from repeated spaces are skipped, so "Central  European Time" still gives
        // "CET".
        if (!word.isEmpty())
            initials += word.at(0);
    }
    return initials;
}
