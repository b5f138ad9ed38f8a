/*
 * A dialog that edits the backup schedule. The constructor sets defaults and then takes a given
 * schedule's values. The recurrence radio buttons show one settings container at a time. On OK it
 * warns where needed and refuses a weekly schedule without a day; otherwise it writes the chosen
 * kind's keys to the settings and accepts. The getters then return the chosen values, with zeros
 * for kinds that are not chosen.
 */
#include "backupschedulerdialog.h"
#include "ui_backupschedulerdialog.h"

#include "adminconstants.h"
#include "backupschedule.h"
#include "commonconstants.h"

#include <QMessageBox>
#include <QRadioButton>
#include <QSettings>

BackupSchedulerDialog::BackupSchedulerDialog(const BackupSchedule* schedule, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::BackupSchedulerDialog)
{
    ui->setupUi(this);
    // All five recurrence buttons go to one slot, which tells the kinds apart by sender().
    for (QRadioButton* kind : {ui->oneTimeRadioButton, ui->hourlyRadioButton, ui->dailyRadioButton,
                               ui->weeklyRadioButton, ui->monthlyRadioButton})
        connect(kind, &QRadioButton::toggled, this, &BackupSchedulerDialog::toggleSelection);
    connect(ui->nowButton, &QToolButton::clicked, this, &BackupSchedulerDialog::onNowClicked);
    connect(ui->okButton, &QPushButton::clicked, this, &BackupSchedulerDialog::onOkClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // All containers start hidden, so none shows until a kind's button toggles.
    ui->hourlyRecurContainer->hide();
    ui->dailyRecurContainer->hide();
    ui->weeklyRecurContainer->hide();
    ui->monthlyRecurContainer->hide();
    // One-time and the current time are the defaults that a null schedule or out-of-range values
    // leave in place.
    ui->oneTimeRadioButton->setChecked(true);
    ui->startEdit->setDateTime(QDateTime::currentDateTime());
    if (schedule)
        preset(*schedule);
    // adjustSize after preset fits the dialog to whichever container is now shown.
    adjustSize();
}

BackupSchedulerDialog::~BackupSchedulerDialog()
{
    delete ui;
}

void BackupSchedulerDialog::preset(const BackupSchedule& schedule)
{
    // Ordered Monday first, so day N picks index N - 1, matching the 1 to 7 of the settings.
    const QList<QRadioButton*> days{ui->mondayRadioButton,   ui->tuesdayRadioButton,
                                    ui->wednesdayRadioButton, ui->thursdayRadioButton,
                                    ui->fridayRadioButton,   ui->saturdayRadioButton,
                                    ui->sundayRadioButton};
    switch (schedule.recurrence) {
    case BackupSchedule::Hourly:
        ui->hourlyRadioButton->setChecked(true);
        if (schedule.interval > 0)
            ui->hourlyRecurSpinBox->setValue(schedule.interval);
        break;
    case BackupSchedule::Daily:
        ui->dailyRadioButton->setChecked(true);
        if (schedule.interval > 0)
            ui->dailyRecurSpinBox->setValue(schedule.interval);
        break;
    case BackupSchedule::Weekly:
        ui->weeklyRadioButton->setChecked(true);
        // A weekly interval and day are taken only together and only when the day is 1 to 7;
        // otherwise the spin box and the day buttons keep their defaults.
        if (schedule.interval > 0 && schedule.day > 0 && schedule.day <= days.size()) {
            ui->weeklyRecurSpinBox->setValue(schedule.interval);
            days.at(schedule.day - 1)->setChecked(true);
        }
        break;
    case BackupSchedule::Monthly:
        ui->monthlyRadioButton->setChecked(true);
        // No upper bound is checked here; QSpinBox::setValue clamps to the spin box's own range.
        if (schedule.interval > 0 && schedule.day > 0) {
            ui->monthlyRecurSpinBox->setValue(schedule.interval);
            ui->monthlyRecurDaySpinBox->setValue(schedule.day);
        }
        break;
    default:
        ui->oneTimeRadioButton->setChecked(true);
        break;
    }
    // An invalid start keeps the current time that the constructor set.
    if (schedule.start.isValid())
        ui->startEdit->setDateTime(schedule.start);
}

void BackupSchedulerDialog::toggleSelection(bool checked)
{
    const QObject* kind = sender();
    // Every signal sets all four containers. A checking signal shows only the sender's container,
    // and an unchecking one hides them all, so one-time shows none.
    ui->hourlyRecurContainer->setVisible(checked && kind == ui->hourlyRadioButton);
    ui->dailyRecurContainer->setVisible(checked && kind == ui->dailyRadioButton);
    ui->weeklyRecurContainer->setVisible(checked && kind == ui->weeklyRadioButton);
    ui->monthlyRecurContainer->setVisible(checked && kind == ui->monthlyRadioButton);
    adjustSize();
}

void BackupSchedulerDialog::onNowClicked()
{
    ui->startEdit->setDateTime(QDateTime::currentDateTime());
}

void BackupSchedulerDialog::onOkClicked()
{
    // These two warnings only inform; the schedule is still saved and accepted after them.
    if (ui->oneTimeRadioButton->isChecked() && ui->startEdit->dateTime() < QDateTime::currentDateTime())
        QMessageBox::warning(this, CommonConstants::warningTitle(),
                             tr("The start time is in the past. The schedule has no triggers."));
    // Days 29 to 31 are missing from February, and 31 from several other months, so those months
    // get no trigger.
    if (ui->monthlyRadioButton->isChecked() && ui->monthlyRecurDaySpinBox->value() > 28)
        QMessageBox::warning(this, CommonConstants::warningTitle(),
                             tr("The selected day may not be available for some months. The backup "
                                "will NOT be triggered on those months."));
    // Only this check keeps the dialog open, so the user can still pick a day.
    if (ui->weeklyRadioButton->isChecked() && checkedDay() == 0) {
        QMessageBox::critical(this, CommonConstants::errorTitle(),
                              tr("No days is selected for weekly recurrence."));
        return;
    }
    saveSchedule();
    accept();
}

int BackupSchedulerDialog::checkedDay() const
{
    const QList<const QRadioButton*> days{ui->mondayRadioButton,   ui->tuesdayRadioButton,
                                          ui->wednesdayRadioButton, ui->thursdayRadioButton,
                                          ui->fridayRadioButton,   ui->saturdayRadioButton,
                                          ui->sundayRadioButton};
    // Returns the first checked day, so if several are checked the earliest in the week wins.
    for (int i = 0; i < days.size(); ++i) {
        if (days.at(i)->isChecked())
            return i + 1;
    }
    return 0;
}

void BackupSchedulerDialog::saveSchedule()
{
    using namespace AdminConstants;
    QSettings settings;
    // Only the chosen kind's interval and day keys are written, and keys of other kinds keep their
    // earlier values. One-time writes only the recurrence and the start, which is all
    // BackupSchedule::load reads for it.
    if (ui->hourlyRadioButton->isChecked()) {
        settings.setValue(QLatin1String(BackupNHours), ui->hourlyRecurSpinBox->value());
    } else if (ui->dailyRadioButton->isChecked()) {
        settings.setValue(QLatin1String(BackupNDays), ui->dailyRecurSpinBox->value());
    } else if (ui->weeklyRadioButton->isChecked()) {
        settings.setValue(QLatin1String(BackupNWeeks), ui->weeklyRecurSpinBox->value());
        settings.setValue(QLatin1String(BackupDayOfWeek), checkedDay());
    } else if (ui->monthlyRadioButton->isChecked()) {
        settings.setValue(QLatin1String(BackupNMonths), ui->monthlyRecurSpinBox->value());
        settings.setValue(QLatin1String(BackupDayOfMonth), ui->monthlyRecurDaySpinBox->value());
    }
    settings.setValue(QLatin1String(BackupRecurrence), recurrence());
    settings.setValue(QLatin1String(BackupStart), ui->startEdit->dateTime());
}

QDateTime BackupSchedulerDialog::startDateTime() const
{
    return ui->startEdit->dateTime();
}

int BackupSchedulerDialog::recurrence() const
{
    if (ui->oneTimeRadioButton->isChecked())
        return BackupSchedule::OneTime;
    if (ui->hourlyRadioButton->isChecked())
        return BackupSchedule::Hourly;
    if (ui->dailyRadioButton->isChecked())
        return BackupSchedule::Daily;
    if (ui->weeklyRadioButton->isChecked())
        return BackupSchedule::Weekly;
    if (ui->monthlyRadioButton->isChecked())
        return BackupSchedule::Monthly;
    // With no button checked the recurrence falls back to one-time.
    return BackupSchedule::OneTime;
}

int BackupSchedulerDialog::hourlyInterval() const
{
    // Each getter returns 0 for a kind that is not chosen, so a caller reads only the one matching
    // recurrence().
    return ui->hourlyRadioButton->isChecked() ? ui->hourlyRecurSpinBox->value() : 0;
}

int BackupSchedulerDialog::dailyInterval() const
{
    return ui->dailyRadioButton->isChecked() ? ui->dailyRecurSpinBox->value() : 0;
}

QPair<int, int> BackupSchedulerDialog::weeklyRecurrence() const
{
    if (!ui->weeklyRadioButton->isChecked())
        return qMakePair(0, 0);
    return qMakePair(ui->weeklyRecurSpinBox->value(), checkedDay());
}

QPair<int, int> BackupSchedulerDialog::monthlyRecurrence() const
{
    if (!ui->monthlyRadioButton->isChecked())
        return qMakePair(0, 0);
    return qMakePair(ui->monthlyRecurSpinBox->value(), ui->monthlyRecurDaySpinBox->value());
}
