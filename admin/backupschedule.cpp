/*
 * Reads the backup schedule from the settings and works out its next trigger. load fills a
 * BackupSchedule from the keys the scheduler dialog writes. isValid and secondsToNextTrigger both
 * go through nextTrigger, which checks the parameters first. It then steps from start by hours, by
 * days, by weeks from the first chosen weekday, or by months on a fixed day, and every trigger
 * keeps start's time of day and time spec.
 */
#include "backupschedule.h"

#include "adminconstants.h"

#include <QSettings>

#include <limits>

namespace {

// The first date from date on whose day (of the week or of the month, by
// dayOf) is day; an invalid date when there is none within two months.
template<typename DayOf>
QDate firstDateOn(QDate date, int day, DayOf dayOf)
{
    // Any weekday comes within the first seven of these days; the whole span lets a day of the
    // month up to 31 come round.
    for (int i = 0; i < 62; ++i, date = date.addDays(1)) {
        if (dayOf(date) == day)
            return date;
    }
    return QDate();
}

// Steps first by stepDays until it is not earlier than now.
QDateTime stepDays(const QDateTime& first, qint64 stepDays, const QDateTime& now)
{
    if (!(first < now))
        return first;
    // Jumps by whole steps to near now, then the loop adds steps until it is not earlier. With the
    // first on day 1 at 09:00, a step of 3 and now at day 8, 10:00, behind is 7 and the jump lands
    // on day 7, 09:00. That is still earlier, so day 10, 09:00 is returned.
    const qint64 behind = first.date().daysTo(now.date());
    QDateTime next = first.addDays((behind / stepDays) * stepDays);
    while (next < now)
        next = next.addDays(stepDays);
    return next;
}

} // namespace

BackupSchedule BackupSchedule::load(const QDateTime& now)
{
    using namespace AdminConstants;
    BackupSchedule schedule;
    // Without a stored start the schedule starts at now.
    schedule.start = now;
    const QSettings settings;
    // A key missing from the settings leaves the field at its default.
    auto read = [&settings](const char* key, int& field) {
        const QVariant value = settings.value(QLatin1String(key));
        if (value.isValid())
            field = value.toInt();
    };
    const QVariant start = settings.value(QLatin1String(BackupStart));
    if (start.isValid())
        schedule.start = start.toDateTime();
    read(BackupRecurrence, schedule.recurrence);
    // Only the keys of the stored recurrence are read; any other code keeps interval and day at 0.
    switch (schedule.recurrence) {
    case Daily:
        read(BackupNDays, schedule.interval);
        break;
    case Weekly:
        read(BackupNWeeks, schedule.interval);
        read(BackupDayOfWeek, schedule.day);
        break;
    case Monthly:
        read(BackupNMonths, schedule.interval);
        read(BackupDayOfMonth, schedule.day);
        break;
    case Hourly:
        read(BackupNHours, schedule.interval);
        break;
    default:
        break;
    }
    return schedule;
}

bool BackupSchedule::parametersInRange() const
{
    switch (recurrence) {
    case Daily:
    case Hourly:
        return interval > 0;
    case Weekly:
        // Out of range here makes nextTrigger return an invalid date time and isValid false.
        return interval > 0 && day >= 1 && day <= 7;
    case Monthly:
        return interval > 0 && day >= 1 && day <= 31;
    default:
        return true;
    }
}

bool BackupSchedule::isValid(const QDateTime& now) const
{
    if (!start.isValid() || !parametersInRange())
        return false;
    const bool oneTime = recurrence != Daily && recurrence != Weekly && recurrence != Monthly
        && recurrence != Hourly;
    // A past one-time start is refused here, though nextTrigger still returns it.
    if (recurrence == OneTime && start < now)
        return false;
    // The long timer counts whole seconds in an int.
    const qint64 seconds = secondsToNextTrigger(now);
    return (oneTime || seconds >= 0) && seconds <= std::numeric_limits<int>::max();
}

QDateTime BackupSchedule::nextTrigger(const QDateTime& now) const
{
    if (!start.isValid() || !parametersInRange())
        return QDateTime();
    switch (recurrence) {
    case Hourly: {
        const qint64 step = qint64(interval) * 3600;
        if (!(start < now))
            return start;
        const qint64 behind = start.secsTo(now);
        // Rounds the elapsed time up to whole steps. Start 08:30, every 2 hours, now 11:00: behind
        // is 9000 s and the step 7200 s, so two steps give 12:30.
        return start.addSecs(((behind + step - 1) / step) * step);
    }
    case Daily:
        return stepDays(start, interval, now);
    case Weekly: {
        // The first trigger falls on the first date from start's date with the chosen weekday, and
        // after that every 7 times interval days.
        const QDate first = firstDateOn(start.date(), day, [](const QDate& d) { return d.dayOfWeek(); });
        return stepDays(QDateTime(first, start.time(), start.timeSpec()), qint64(7) * interval, now);
    }
    case Monthly:
        return nextMonthly(now);
    default:
        return start;
    }
}

QDateTime BackupSchedule::nextMonthly(const QDateTime& now) const
{
    const QDate first = firstDateOn(start.date(), day, [](const QDate& d) { return d.day(); });
    if (!first.isValid())
        return QDateTime();
    const QDateTime firstTrigger(first, start.time(), start.timeSpec());
    if (!(firstTrigger < now))
        return firstTrigger;
    // Every interval months from the first trigger; a month without the day
    // has no trigger (no moving it to the month's last day).
    const int firstMonth = first.year() * 12 + first.month() - 1;
    const int behind = now.date().year() * 12 + now.date().month() - 1 - firstMonth;
    // The search starts one interval before now's month and stops 60 intervals on. Take day 31
    // monthly from January, interval 1, with now in April: behind is 3, so k starts at 2 (March
    // 31, already past). k 3 is April 31, which is invalid and skipped, so May 31 is returned.
    for (int k = qMax(0, behind / interval - 1); k < behind / interval + 60; ++k) {
        const int month = firstMonth + k * interval;
        const QDate date(month / 12, month % 12 + 1, day);
        if (!date.isValid())
            continue;
        const QDateTime trigger(date, start.time(), start.timeSpec());
        if (!(trigger < now))
            return trigger;
    }
    return QDateTime();
}

qint64 BackupSchedule::secondsToNextTrigger(const QDateTime& now) const
{
    const QDateTime next = nextTrigger(now);
    // Seconds are counted from now, so a past one-time start gives a negative count.
    return next.isValid() ? now.secsTo(next) : -1;
}
