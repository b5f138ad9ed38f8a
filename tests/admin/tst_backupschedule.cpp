// The backup schedule's next trigger from a given now, and the scheduler
// dialog: what it presets, what it writes, and that Cancel writes nothing.
#include "adminconstants.h"
#include "backupschedule.h"
#include "backupschedulerdialog.h"
#include "modalhelper.h"
#include "picturesupport.h"
#include "settingstestsupport.h"
#include "widgetlookup.h"

#include <QDateTimeEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

namespace {

// Parses the fixed "yyyy-MM-dd hh:mm:ss" form that every row uses; text in any other form gives an
// invalid QDateTime.
QDateTime at(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Builds a schedule from plain values so that each row fits on one line. The interval and the day
// default to 0, which is what the one-time rows need and what some invalid rows rely on.
BackupSchedule schedule(const QString& start, int recurrence, int interval = 0, int day = 0)
{
    BackupSchedule s;
    s.start = at(start);
    s.recurrence = recurrence;
    s.interval = interval;
    s.day = day;
    return s;
}

} // namespace

// Registers BackupSchedule with the meta-type system so that it can be a QTest data column and be
// read back with QFETCH.
Q_DECLARE_METATYPE(BackupSchedule)

class TestBackupSchedule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void nextTrigger_data();
    void nextTrigger();
    void invalidSchedules_data();
    void invalidSchedules();
    void loadedFromSettings();
    void dialogPresets_data();
    void dialogPresets();
    void dialogWritesOnlyTheChosenKind();
    void dialogWarnsAndRefuses();
    void dialogCancelWritesNothing();

private:
    QTemporaryDir store;
    ModalHelper modals;
};

void TestBackupSchedule::initTestCase()
{
    redirectUserStore(store);
    // The store the tool's window names: the main program's.
    QCoreApplication::setOrganizationName(QStringLiteral("Vaskerundorlemquistabylon"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvalin2"));
}

// Every slot starts with an empty store and no recorded message boxes, so keys written or boxes
// shown by one slot cannot satisfy the checks of another.
void TestBackupSchedule::init()
{
    userStore()->clear();
    modals.clear();
}

// Hourly and daily rows step by the interval from the start to the first trigger at or after now.
// For example, 12-hour steps from 03-05 08:00 go through 03-06 08:00 to 20:00, the first step not
// before 09:30. A start later than now is itself the next trigger.
void TestBackupSchedule::nextTrigger_data()
{
    QTest::addColumn<BackupSchedule>("schedule");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("next");
    using S = BackupSchedule;
    QTest::newRow("hourly 12 from yesterday 08:00")
        << schedule("2024-03-05 08:00:00", S::Hourly, 12) << "2024-03-06 09:30:00" << "2024-03-06 20:00:00";
    // A trigger exactly equal to now is returned as it is, not moved on by one interval.
    QTest::newRow("a trigger equal to now stays")
        << schedule("2024-03-05 08:00:00", S::Hourly, 12) << "2024-03-05 20:00:00" << "2024-03-05 20:00:00";
    // Every 3 days from 01-01 06:15 the triggers are the 4th, 7th and 10th at 06:15, all before
    // 01-10 07:00, so the next one is the 13th.
    QTest::newRow("daily 3 from the past")
        << schedule("2024-01-01 06:15:00", S::Daily, 3) << "2024-01-10 07:00:00" << "2024-01-13 06:15:00";
    QTest::newRow("daily start ahead") << schedule("2024-05-01 06:00:00", S::Daily, 1) << "2024-04-01 00:00:00"
                                       << "2024-05-01 06:00:00";
    // 2024-03-06 is a Wednesday: the following Monday, then every 14 days.
    QTest::newRow("weekly Monday every 2 from a Wednesday")
        << schedule("2024-03-06 10:00:00", S::Weekly, 2, 1) << "2024-03-06 12:00:00" << "2024-03-11 10:00:00";
    QTest::newRow("weekly later ones every 14 days")
        << schedule("2024-03-06 10:00:00", S::Weekly, 2, 1) << "2024-03-11 10:00:01" << "2024-03-25 10:00:00";
    QTest::newRow("weekly start on the day itself")
        << schedule("2024-03-11 10:00:00", S::Weekly, 1, 1) << "2024-03-01 00:00:00" << "2024-03-11 10:00:00";
    // The 15th of March falls before the start on the 20th, so the first trigger is the 15th of
    // April.
    QTest::newRow("monthly 15th from the 20th")
        << schedule("2024-03-20 09:00:00", S::Monthly, 1, 15) << "2024-03-20 09:00:00" << "2024-04-15 09:00:00";
    // No clamping: February and its 29th are skipped, not moved.
    QTest::newRow("monthly 31st from 31 January")
        << schedule("2024-01-31 22:00:00", S::Monthly, 1, 31) << "2024-02-05 00:00:00" << "2024-03-31 22:00:00";
    // Three-month steps from January give April and July. April has no 31st, so that trigger is
    // skipped and the next one after 02-01 is 07-31.
    QTest::newRow("monthly 31st every 3 skips April")
        << schedule("2024-01-31 22:00:00", S::Monthly, 3, 31) << "2024-02-01 00:00:00" << "2024-07-31 22:00:00";
    // Steps are counted from the start month: 48 months after 2020-01 is 2024-01-10, which is
    // before 02-11, so the next is 2024-04-10.
    QTest::newRow("monthly steps from the first trigger years on")
        << schedule("2020-01-10 01:00:00", S::Monthly, 3, 10) << "2024-02-11 00:00:00" << "2024-04-10 01:00:00";
    QTest::newRow("one time") << schedule("2024-03-06 10:00:00", S::OneTime) << "2024-03-06 09:00:00"
                              << "2024-03-06 10:00:00";
    // Recurrence 9 behaves like one time, and its interval 4 and day 2 are ignored.
    QTest::newRow("unknown kind counts as one time")
        << schedule("2024-03-06 10:00:00", 9, 4, 2) << "2024-03-06 09:00:00" << "2024-03-06 10:00:00";
}

// secondsToNextTrigger must equal the difference between now and nextTrigger, and every row's
// schedule must be valid at its own now.
void TestBackupSchedule::nextTrigger()
{
    QFETCH(BackupSchedule, schedule);
    QFETCH(QString, now);
    QFETCH(QString, next);
    QCOMPARE(schedule.nextTrigger(at(now)), at(next));
    QCOMPARE(schedule.secondsToNextTrigger(at(now)), at(now).secsTo(at(next)));
    QVERIFY(schedule.isValid(at(now)));
}

// Each row breaks one rule: a weekday outside 1 to 7, a month day outside 1 to 31, an interval
// below 1, no start, a one-time start before now, or a start in 2100.
void TestBackupSchedule::invalidSchedules_data()
{
    QTest::addColumn<BackupSchedule>("schedule");
    using S = BackupSchedule;
    QTest::newRow("weekly day 0") << schedule("2024-03-06 10:00:00", S::Weekly, 1, 0);
    QTest::newRow("weekly day 8") << schedule("2024-03-06 10:00:00", S::Weekly, 1, 8);
    QTest::newRow("monthly day 0") << schedule("2024-03-06 10:00:00", S::Monthly, 1, 0);
    QTest::newRow("monthly day 32") << schedule("2024-03-06 10:00:00", S::Monthly, 1, 32);
    QTest::newRow("daily interval 0") << schedule("2024-03-06 10:00:00", S::Daily, 0);
    QTest::newRow("hourly interval -1") << schedule("2024-03-06 10:00:00", S::Hourly, -1);
    QTest::newRow("no start") << BackupSchedule();
    QTest::newRow("one time past") << schedule("2024-03-06 07:00:00", S::OneTime);
    // Beyond the long timer's count of seconds.
    QTest::newRow("one time in 2100") << schedule("2100-01-01 00:00:00", S::OneTime);
    QTest::newRow("daily from 2100") << schedule("2100-01-01 00:00:00", S::Daily, 1);
}

void TestBackupSchedule::invalidSchedules()
{
    QFETCH(BackupSchedule, schedule);
    const QDateTime now = at(QStringLiteral("2024-03-06 08:00:00"));
    QVERIFY(!schedule.isValid(now));
    // The -1 result is checked only for rows with a start before 2100 that are not one-time. The
    // other rows are checked through isValid alone.
    if (schedule.start.isValid() && schedule.start.date().year() < 2100
        && schedule.recurrence != BackupSchedule::OneTime)
        QCOMPARE(schedule.secondsToNextTrigger(now), qint64(-1));
}

// With an empty store, load() gives a one-time schedule that starts at the given now. For
// recurrence 3, the interval comes from BackupNWeeks and the day from BackupDayOfWeek; the 7 under
// BackupNMonths is not used.
void TestBackupSchedule::loadedFromSettings()
{
    using namespace AdminConstants;
    const QDateTime now = at(QStringLiteral("2024-03-06 08:00:00"));
    BackupSchedule fresh = BackupSchedule::load(now);
    QCOMPARE(fresh.start, now);
    QCOMPARE(fresh.recurrence, int(BackupSchedule::OneTime));

    auto store = userStore();
    store->setValue(QLatin1String(BackupStart), at(QStringLiteral("2024-03-01 23:00:00")));
    store->setValue(QLatin1String(BackupRecurrence), 3);
    store->setValue(QLatin1String(BackupNWeeks), 2);
    store->setValue(QLatin1String(BackupDayOfWeek), 5);
    store->setValue(QLatin1String(BackupNMonths), 7);
    // Flushes the values to the store before load() reads them.
    store->sync();
    const BackupSchedule weekly = BackupSchedule::load(now);
    QCOMPARE(weekly.start, at(QStringLiteral("2024-03-01 23:00:00")));
    QCOMPARE(weekly.recurrence, 3);
    QCOMPARE(weekly.interval, 2);
    QCOMPARE(weekly.day, 5);
}

// Each row names the recurrence button expected to be checked, the only recurrence container
// expected to be visible (none for one time), the hourly spin box value and the checked weekday.
// The hourly box keeps 12 unless the schedule is hourly with a positive interval, and Monday is
// checked when no weekly day is given.
void TestBackupSchedule::dialogPresets_data()
{
    QTest::addColumn<BackupSchedule>("schedule");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("container");
    QTest::addColumn<int>("hours");
    QTest::addColumn<QString>("day");
    using S = BackupSchedule;
    QTest::newRow("nothing set yet") << schedule("2024-03-06 10:00:00", S::OneTime) << "oneTimeRadioButton"
                                     << "" << 12 << "mondayRadioButton";
    QTest::newRow("weekly on Wednesday") << schedule("2024-03-06 10:00:00", S::Weekly, 3, 3) << "weeklyRadioButton"
                                         << "weeklyRecurContainer" << 12 << "wednesdayRadioButton";
    QTest::newRow("interval 0 keeps the form") << schedule("2024-03-06 10:00:00", S::Hourly, 0)
                                               << "hourlyRadioButton" << "hourlyRecurContainer" << 12
                                               << "mondayRadioButton";
    QTest::newRow("hourly 5") << schedule("2024-03-06 10:00:00", S::Hourly, 5) << "hourlyRadioButton"
                              << "hourlyRecurContainer" << 5 << "mondayRadioButton";
}

void TestBackupSchedule::dialogPresets()
{
    QFETCH(BackupSchedule, schedule);
    QFETCH(QString, kind);
    QFETCH(QString, container);
    QFETCH(int, hours);
    QFETCH(QString, day);
    BackupSchedulerDialog dialog(&schedule);
    // The dialog is shown because a widget in a window that is not shown never reports itself as
    // visible, which would break the container checks.
    dialog.show();
    QVERIFY(childNamed<QRadioButton>(&dialog, qPrintable(kind))->isChecked());
    for (const char* name : {"hourlyRecurContainer", "dailyRecurContainer", "weeklyRecurContainer",
                             "monthlyRecurContainer"})
        QCOMPARE(childNamed<QWidget>(&dialog, name)->isVisible(), container == QLatin1String(name));
    QCOMPARE(childNamed<QSpinBox>(&dialog, "hourlyRecurSpinBox")->value(), hours);
    QCOMPARE(childNamed<QSpinBox>(&dialog, "dailyRecurSpinBox")->value(), 1);
    QVERIFY(childNamed<QRadioButton>(&dialog, qPrintable(day))->isChecked());
    QCOMPARE(dialog.startDateTime(), schedule.start);
    if (QTest::currentDataTag() == QLatin1String("weekly on Wednesday"))
        savePicture(&dialog, QStringLiteral("backup-scheduler-weekly"));
}

void TestBackupSchedule::dialogWritesOnlyTheChosenKind()
{
    using namespace AdminConstants;
    // An hourly key written beforehand shows that saving a monthly schedule leaves the keys of
    // other kinds alone.
    userStore()->setValue(QLatin1String(BackupNHours), 7);
    BackupSchedulerDialog dialog(nullptr);
    childNamed<QRadioButton>(&dialog, "monthlyRadioButton")->setChecked(true);
    childNamed<QSpinBox>(&dialog, "monthlyRecurSpinBox")->setValue(2);
    childNamed<QSpinBox>(&dialog, "monthlyRecurDaySpinBox")->setValue(12);
    childNamed<QSpinBox>(&dialog, "weeklyRecurSpinBox")->setValue(9);
    // A start two days ahead avoids the past-start warning, which the empty list of boxes
    // confirms.
    const QDateTime start = QDateTime::currentDateTime().addDays(2);
    childNamed<QDateTimeEdit>(&dialog, "startEdit")->setDateTime(start);
    childNamed<QPushButton>(&dialog, "okButton")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(modals.boxes().isEmpty());

    auto store = userStore();
    QCOMPARE(store->value(QLatin1String(BackupRecurrence)).toInt(), 4);
    QCOMPARE(store->value(QLatin1String(BackupNMonths)).toInt(), 2);
    QCOMPARE(store->value(QLatin1String(BackupDayOfMonth)).toInt(), 12);
    QCOMPARE(store->value(QLatin1String(BackupStart)).toDateTime().toSecsSinceEpoch(),
             childNamed<QDateTimeEdit>(&dialog, "startEdit")->dateTime().toSecsSinceEpoch());
    // Other kinds' keys are left as they were.
    QCOMPARE(store->value(QLatin1String(BackupNHours)).toInt(), 7);
    QVERIFY(!store->contains(QLatin1String(BackupNWeeks)));
    // The accessors report only the chosen kind: weekly gives (0, 0) and hourly gives 0, even
    // though the weekly spin box holds 9.
    QCOMPARE(dialog.monthlyRecurrence(), qMakePair(2, 12));
    QCOMPARE(dialog.weeklyRecurrence(), qMakePair(0, 0));
    QCOMPARE(dialog.hourlyInterval(), 0);
}

void TestBackupSchedule::dialogWarnsAndRefuses()
{
    using namespace AdminConstants;
    // Day 31: a warning, then saved.
    {
        BackupSchedulerDialog dialog(nullptr);
        childNamed<QRadioButton>(&dialog, "monthlyRadioButton")->setChecked(true);
        childNamed<QSpinBox>(&dialog, "monthlyRecurDaySpinBox")->setValue(31);
        childNamed<QPushButton>(&dialog, "okButton")->click();
        // Day 31 only warns and is still saved, in line with nextTrigger skipping the months that
        // lack that day.
        QCOMPARE(modals.lastBox().text, QStringLiteral("The selected day may not be available for some months. "
                                                       "The backup will NOT be triggered on those months."));
        QCOMPARE(userStore()->value(QLatin1String(BackupDayOfMonth)).toInt(), 31);
    }
    // A one-time start in the past: a warning, then saved.
    {
        BackupSchedulerDialog dialog(nullptr);
        childNamed<QDateTimeEdit>(&dialog, "startEdit")->setDateTime(QDateTime::currentDateTime().addDays(-1));
        childNamed<QPushButton>(&dialog, "okButton")->click();
        // A fresh dialog at its default kind with a past start warns about that start but is still
        // accepted.
        QCOMPARE(modals.lastBox().text, QStringLiteral("The start time is in the past. The schedule has no triggers."));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    // Weekly without a day: refused, nothing written.
    userStore()->clear();
    BackupSchedulerDialog dialog(nullptr);
    dialog.show();
    childNamed<QRadioButton>(&dialog, "weeklyRadioButton")->setChecked(true);
    QRadioButton* monday = childNamed<QRadioButton>(&dialog, "mondayRadioButton");
    // Monday is checked by default, and an auto-exclusive group keeps one button checked. Turning
    // auto-exclusivity off lets Monday be unchecked, which leaves no day selected.
    monday->setAutoExclusive(false);
    monday->setChecked(false);
    childNamed<QPushButton>(&dialog, "okButton")->click();
    QCOMPARE(modals.lastBox().title, QStringLiteral("Error"));
    QCOMPARE(modals.lastBox().text, QStringLiteral("No days is selected for weekly recurrence."));
    // When the dialog refuses, it stays open and writes no key.
    QVERIFY(dialog.isVisible());
    QVERIFY(userStore()->allKeys().isEmpty());
}

// Cancel leaves the store empty even though a daily kind and an interval of 4 were set.
void TestBackupSchedule::dialogCancelWritesNothing()
{
    BackupSchedulerDialog dialog(nullptr);
    childNamed<QRadioButton>(&dialog, "dailyRadioButton")->setChecked(true);
    childNamed<QSpinBox>(&dialog, "dailyRecurSpinBox")->setValue(4);
    childNamed<QPushButton>(&dialog, "cancelButton")->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(userStore()->allKeys().isEmpty());
}

QTEST_MAIN(TestBackupSchedule)
#include "tst_backupschedule.moc"
