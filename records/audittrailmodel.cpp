/*
 * Builds one SQL statement as a UNION ALL of a SELECT per audit table for the ticked log groups,
 * runs it on the database's connection through QSqlQueryModel, and reshapes two columns for
 * display. Every SELECT yields the same eight columns in the order of the Column codes, with the
 * comment count taken from a LEFT JOIN on AuditComments, so rows from any table line up. The event
 * time is shown in the database's audit format. The alert column turns its code into text, colour
 * and icon, using a failed-attempt limit read once at construction.
 */
#include "audittrailmodel.h"

#include "korvalindb.h"

#include <QColor>
#include <QDateTime>
#include <QIcon>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

namespace {

// Every piece ends with this, trailing space included; statement removes only the last one.
const QString unionAll = QStringLiteral("UNION ALL ");
const QString loginsTable = QStringLiteral("Logins_audit");

// %1 the word shown as the target, %2 the audit table.
const QString flagTableTemplate = QStringLiteral(
    "SELECT   a.eventTime::timestamptz,   a.modifierLogin,   a.action,   '%1' AS displayedTableName,"
    "   a.flag,   a.auditId,   '%2' AS tableName,   COUNT(ac.*) AS commentCount FROM %2 a "
    "LEFT JOIN AuditComments ac ON ac.auditId = a.auditId AND ac.auditTable = '%2' GROUP BY"
    "   a.eventTime,   a.modifierLogin,   a.action,   a.flag,   a.auditId ");

// Login rows carry the failed-attempt count in the flag column and their source as the target.
const QString loginsStatement = QStringLiteral(
    "SELECT   a.eventTime::timestamptz,   a.loginName,   a.action,   a.source AS displayedTableName,"
    "   a.failedAttempts,   a.auditId,   'Logins_audit' AS tableName,   COUNT(ac.*) AS commentCount "
    "FROM Logins_audit a LEFT JOIN AuditComments ac ON ac.auditId = a.auditId AND ac.auditTable = "
    "'Logins_audit' GROUP BY   a.eventTime,   a.loginName,   a.action,   a.source,"
    "   a.failedAttempts,   a.auditId ");

const QString maintenanceStatement = QStringLiteral(
    "SELECT   a.eventTime::timestamptz,   a.loginName,   a.action,   a.target AS displayedTableName,"
    "   a.flag,   a.auditId,    'Maintenance_audit' AS tableName,   COUNT(ac.*) AS commentCount "
    "FROM Maintenance_audit a LEFT JOIN AuditComments ac ON ac.auditId = a.auditId AND "
    "ac.auditTable = 'Maintenance_audit' GROUP BY   a.eventTime,   a.loginName,   a.action,"
    "   a.target,   a.flag,   a.auditId ");

// flagTable("User", "Users_audit") gives the template with 'User' shown as the target and
// Users_audit read, joined and named, followed by "UNION ALL ".
QString flagTable(const char *word, const char *table)
{
    return flagTableTemplate.arg(QLatin1String(word), QLatin1String(table)) + unionAll;
}

} // namespace

AuditTrailModel::AuditTrailModel(Korvalindb *db, QObject *parent)
    : QSqlQueryModel(parent)
    , m_headerTitles{tr("Event Date/Time"), tr("User"), tr("Action"), tr("Target"), tr("Alert")}
    , m_db(db)
    , m_violationIcon(QStringLiteral(":/images/warning-orange.png"))
    , m_failedAttemptIcon(QStringLiteral(":/images/warning-yellow.png"))
    , m_commentsIcon(QStringLiteral(":/images/comments-darkgray.png"))
{
    SystemCfgRecord config;
    // A stored limit of 0 or less (or none) would mark every login row as a
    // failed attempt: it counts as the default.
    if (m_db && m_db->getSystemCfg(config) && config.maxLoginAttempt > 0)
        m_failedAttemptThreshold = config.maxLoginAttempt;
}

// Pieces follow the order of the list, and unknown codes add nothing. {UserLogs, LoginLogs} gives
// the users SELECT, UNION ALL and the logins SELECT, then the ordering; an empty list gives an
// empty string with no ORDER BY.
QString AuditTrailModel::statement(const QList<int> &groups) const
{
    QString sql;
    for (int group : groups) {
        switch (group) {
        case UserLogs:
            sql += flagTable("User", "Users_audit");
            break;
        case CalibrationLogs:
            sql += flagTable("Calibration", "Calibrations_audit");
            break;
        case MeasurementLogs:
            sql += flagTable("Measurement", "Documents_audit");
            sql += flagTable("Method", "Methods_audit");
            sql += flagTable("Signature", "SignedDocuments_audit");
            break;
        case LoginLogs:
            sql += loginsStatement + unionAll;
            break;
        case SystemLogs: {
            // A schema version above 1 adds SystemConfig_audit. Version 1 only warns, and 0, also
            // used when there is no database, skips it silently; signing reasons are read in every
            // case.
            const int version = m_db ? m_db->schemaVersion() : 0;
            qDebug() << "Schema version =" << version;
            if (version > 1) {
                sql += flagTable("System Configuration", "SystemConfig_audit");
            } else if (version > 0) {
                qWarning() << "The SystemConfig_audit is not available in this database schema. "
                              "It's recommended to upgrade the server database to a newer version.";
            }
            sql += flagTable("Signing Reason", "SigningReasons_audit");
            break;
        }
        case MaintenanceLogs:
            sql += maintenanceStatement + unionAll;
            break;
        default:
            break;
        }
    }
    // The anchor drops just the "UNION ALL " that ends the text.
    sql.remove(QRegularExpression(QStringLiteral("UNION ALL $")));
    if (!sql.isEmpty())
        sql += QStringLiteral(" ORDER BY eventTime ASC");
    return sql;
}

// An unchanged statement without force is not run again; the result is then whether the rows
// already held came without error.
bool AuditTrailModel::getData(const QList<int> &groups, bool force)
{
    const QString sql = statement(groups);
    if (sql == query().lastQuery() && !force)
        return !lastError().isValid();

    // Without a database, setQuery gets a default QSqlDatabase.
    QSqlDatabase database = m_db ? m_db->sqlDb() : QSqlDatabase();
    setQuery(sql, database);
    if (lastError().isValid()) {
        qCritical().noquote() << "ERROR:" << lastError().text() << sql
                              << "AuditTrailModel::getData";
        return false;
    }
    // Titles go on the five shown columns after each successful run; the three hidden columns get
    // none here.
    for (int column = 0; column < m_headerTitles.size(); ++column)
        setHeaderData(column, Qt::Horizontal, m_headerTitles.at(column), Qt::EditRole);
    return true;
}

QVariant AuditTrailModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // Every cell of every column is centred.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (index.column() == EventTimeColumn && role == Qt::DisplayRole) {
        const QVariant value = QSqlQueryModel::data(index, role);
        const QDateTime time = value.toDateTime();
        // Only a valid QDateTime value is reformatted, by the system locale in the database's
        // audit format; anything else is shown as read.
        if (value.userType() == QMetaType::QDateTime && time.isValid())
            return QLocale::system().toString(time, m_db ? m_db->auditDateTimeFormat() : QString());
        return value;
    }
    if (index.column() == AlertColumn)
        return alertData(index, role);
    return QSqlQueryModel::data(index, role);
}

// Checks run in a fixed order: codes first, then login failures, then comments, so a row with an
// alert and comments shows the alert. With the limit at 3, a login row with flag 4 shows "Failed
// attempt 4" in black with the yellow icon. Flag 2 with one comment shows "Comments added", and
// flag 2 without comments shows nothing.
QVariant AuditTrailModel::alertData(const QModelIndex &index, int role) const
{
    // The row filter and sorting read the edit role: they see the alert as shown.
    const bool display = role == Qt::DisplayRole || role == Qt::EditRole;
    // Roles other than display, edit, foreground and decoration keep the stored value.
    if (!display && role != Qt::ForegroundRole && role != Qt::DecorationRole)
        return QSqlQueryModel::data(index, role);

    // The flag is read as displayed, whatever role was asked.
    const int flag = QSqlQueryModel::data(index, Qt::DisplayRole).toInt();
    const QModelIndex sibling = index.siblingAtColumn(CommentCountColumn);
    const int comments = QSqlQueryModel::data(sibling, Qt::DisplayRole).toInt();
    // Only a login row's flag counts failed attempts; elsewhere it is a code.
    const bool loginRow = QSqlQueryModel::data(index.siblingAtColumn(TableNameColumn)).toString()
        == loginsTable;

    if (flag == RestrictionViolation) {
        if (display)
            return tr("Restriction violation");
        if (role == Qt::ForegroundRole)
            return QColor(Qt::red);
        return m_violationIcon;
    }
    if (flag == MaintenanceSucceeded) {
        if (display)
            return tr("Successful");
        if (role == Qt::ForegroundRole)
            return QColor(Qt::darkGreen);
        // Maintenance results carry a colour but no icon of their own: their decoration comes from
        // the base model.
        return QSqlQueryModel::data(index, role);
    }
    if (flag == MaintenanceFailed) {
        if (display)
            return tr("Failed");
        if (role == Qt::ForegroundRole)
            return QColor(Qt::red);
        return QSqlQueryModel::data(index, role);
    }
    if (loginRow && flag >= m_failedAttemptThreshold) {
        if (display)
            return tr("Failed attempt ") + QString::number(flag);
        if (role == Qt::ForegroundRole)
            return QColor(Qt::black);
        return m_failedAttemptIcon;
    }
    if (comments > 0) {
        if (display)
            return tr("Comments added");
        if (role == Qt::ForegroundRole)
            return QSqlQueryModel::data(index, role);
        return m_commentsIcon;
    }
    // A row that matches nothing keeps the base foreground and shows empty text.
    if (role == Qt::ForegroundRole)
        return QSqlQueryModel::data(index, role);
    return QVariant();
}
