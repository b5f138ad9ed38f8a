#ifndef BACKUPSCHEDULERDIALOG_H
#define BACKUPSCHEDULERDIALOG_H

#include <QDateTime>
#include <QDialog>
#include <QPair>

struct BackupSchedule;

namespace Ui {
class BackupSchedulerDialog;
}

// Sets when scheduled backups run: once, hourly, daily, weekly on one day or
// monthly on one day of the month, from a start. On OK it writes the schedule
// to the settings itself; the backup page then reads the getters.
class BackupSchedulerDialog : public QDialog
{
    Q_OBJECT

public:
    // The schedule, which may be null, only presets the form.
    BackupSchedulerDialog(const BackupSchedule* schedule, QWidget* parent = nullptr);
    ~BackupSchedulerDialog() override;

    QDateTime startDateTime() const;
    int recurrence() const;
    int hourlyInterval() const;
    int dailyInterval() const;
    // (weeks, day 1 Monday to 7 Sunday), or (0, 0) unless Weekly is chosen.
    QPair<int, int> weeklyRecurrence() const;
    // (months, day of the month), or (0, 0) unless Monthly is chosen.
    QPair<int, int> monthlyRecurrence() const;

private slots:
    void toggleSelection(bool checked);
    void onOkClicked();
    void onNowClicked();

private:
    void preset(const BackupSchedule& schedule);
    // The first chosen day from Monday (1), 0 when none is.
    int checkedDay() const;
    void saveSchedule();

    Ui::BackupSchedulerDialog* ui;
};

#endif // BACKUPSCHEDULERDIALOG_H
