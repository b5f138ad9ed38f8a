#ifndef BACKUPSCHEDULE_H
#define BACKUPSCHEDULE_H

#include <QDateTime>
#include <QtGlobal>

// When scheduled backups run: once at start, or every interval hours, days,
// weeks (on one weekday) or months (on one day of the month), each trigger at
// start's time of day. Read from the settings that the scheduler dialog
// writes.
struct BackupSchedule
{
    enum Recurrence { OneTime = 1, Daily = 2, Weekly = 3, Monthly = 4, Hourly = 5 };

    QDateTime start;
    // Any other code counts as OneTime.
    int recurrence = OneTime;
    int interval = 0;
    // Weekly: 1 Monday to 7 Sunday; monthly: the day of the month.
    int day = 0;

    // Starts now, once, then takes whatever the settings hold.
    static BackupSchedule load(const QDateTime& now = QDateTime::currentDateTime());

    // Whether it may be armed at now: a start, the interval and day in range
    // for its kind, a one-time start not past, and the next trigger within
    // the long timer's reach.
    bool isValid(const QDateTime& now) const;
    // The next trigger not earlier than now; invalid when the interval or
    // day is out of range. A one-time schedule's is its start, past or not.
    QDateTime nextTrigger(const QDateTime& now) const;
    // Seconds from now to the next trigger (negative for a past one-time
    // start); -1 when there is none.
    qint64 secondsToNextTrigger(const QDateTime& now) const;

private:
    bool parametersInRange() const;
    QDateTime nextMonthly(const QDateTime& now) const;
};

#endif // BACKUPSCHEDULE_H
