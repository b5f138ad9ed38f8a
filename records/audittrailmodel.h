#ifndef AUDITTRAILMODEL_H
#define AUDITTRAILMODEL_H

#include <QIcon>
#include <QList>
#include <QSqlQueryModel>
#include <QStringList>

class Korvalindb;

// The rows of the audit tables that the viewer's ticked log groups name, in
// one table ordered by event time: time, user, action, target and alert,
// then (hidden by the viewer) the audit id, the audit table and the number of
// comments on the row. The alert column is shown as text, colour and icon.
class AuditTrailModel : public QSqlQueryModel
{
    Q_OBJECT

public:
    // The log groups a viewer ticks.
    enum LogGroup {
        UserLogs = 0,
        CalibrationLogs = 1,
        MeasurementLogs = 2,
        LoginLogs = 3,
        SystemLogs = 4,
        MaintenanceLogs = 5
    };

    enum Column {
        EventTimeColumn = 0,
        UserColumn = 1,
        ActionColumn = 2,
        TargetColumn = 3,
        AlertColumn = 4,
        AuditIdColumn = 5,
        TableNameColumn = 6,
        CommentCountColumn = 7,
        ShownColumns = 5
    };

    // The alert codes that maintenance rows carry; login rows count failures.
    static constexpr int RestrictionViolation = 100001;
    static constexpr int MaintenanceSucceeded = 10001;
    static constexpr int MaintenanceFailed = 10002;

    AuditTrailModel(Korvalindb *db, QObject *parent);

    // The titles of the shown columns.
    const QStringList &headerTitles() const { return m_headerTitles; }
    int failedAttemptThreshold() const { return m_failedAttemptThreshold; }

    // The statement that reads the groups, ascending codes expected; empty
    // for none.
    QString statement(const QList<int> &groups) const;
    // Runs the groups' statement unless it is the one shown and force is
    // false; true when the model holds a valid result.
    bool getData(const QList<int> &groups, bool force);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QVariant alertData(const QModelIndex &index, int role) const;

    QStringList m_headerTitles;
    Korvalindb *m_db;
    int m_failedAttemptThreshold = 3;
    // Views ask for the decoration of every shown cell: each icon is read once.
    QIcon m_violationIcon;
    QIcon m_failedAttemptIcon;
    QIcon m_commentsIcon;
};

#endif // AUDITTRAILMODEL_H
