/*
 * Stores maintenance audit rows on the database connection and, when that fails, keeps them as
 * JSON objects in the file KeptAuditRows manages, to be stored at a later sign-in. write tries the
 * database first and falls back to keep. keep folds the login, run times and flag into the notes,
 * since the storing session supplies its own. writeKept gives each kept row to a callback that
 * stores the rows of the signed-in server and reports an outcome for each.
 */
#include "keptmaintenanceaudit.h"

#include "keptauditrows.h"
#include "korvalindb.h"

#include <QDebug>
#include <QJsonObject>

namespace {

// Each call makes a fresh KeptAuditRows on the same file suffix, so nothing is held between calls
// here.
KeptAuditRows keptRows()
{
    return KeptAuditRows(QStringLiteral("-kept-maintenance-audit.json"));
}

// One log text per row: action, target and notes joined by spaces; a missing key gives an empty
// part.
QString describe(const QJsonObject& row)
{
    return QStringLiteral("%1 %2 %3").arg(row.value(QLatin1String("action")).toString(),
                                          row.value(QLatin1String("target")).toString(),
                                          row.value(QLatin1String("notes")).toString());
}

} // namespace

KeptMaintenanceAudit::KeptMaintenanceAudit(Korvalindb* db)
    : db(db)
{
}

QString KeptMaintenanceAudit::filePath()
{
    return keptRows().filePath();
}

bool KeptMaintenanceAudit::write(const MaintenanceAuditRecord& record, const QDateTime& runStart)
{
    // The database gets a copy, so keep receives the record exactly as the caller passed it.
    MaintenanceAuditRecord row = record;
    if (db->addMaintenanceAudit(row))
        return true;
    keep(record, runStart);
    return false;
}

bool KeptMaintenanceAudit::keep(const MaintenanceAuditRecord& record, const QDateTime& runStart)
{
    // Whoever stores the row later is its login and time on the server: the
    // notes say whose run it was and when.
    QString notes = QStringLiteral("Kept by the management tool: login %1, started %2")
                        .arg(record.loginName, KeptAuditRows::timeText(runStart));
    // Example: login admin, started T1, eventTime T2, flag 1, notes "disk full" give "Kept by the
    // management tool: login admin, started T1, ended T2, flag 1. disk full"; when eventTime
    // equals runStart the ended part is left out.
    if (record.eventTime != runStart)
        notes += QStringLiteral(", ended %1").arg(KeptAuditRows::timeText(record.eventTime));
    notes += QStringLiteral(", flag %1.").arg(record.flag);
    if (!record.notes.isEmpty())
        notes += QLatin1Char(' ') + record.notes;

    const QJsonObject row{
        {QStringLiteral("action"), record.action},
        {QStringLiteral("target"), record.target},
        {QStringLiteral("flag"), record.flag},
        {QStringLiteral("fileLocation"), record.fileLocation},
        {QStringLiteral("notes"), notes},
    };
    if (!keptRows().keep(row))
        return false;
    qWarning().noquote() << "Maintenance audit row kept until the next sign-in:" << describe(row);
    return true;
}

void KeptMaintenanceAudit::writeKept()
{
    const QString server = Korvalindb::endpoint(db->host(), db->port());
    keptRows().storeKept([this, &server](const QJsonObject& row) {
        // Rows of another server wait for a sign-in there.
        if (row.value(QLatin1String("target")).toString() != server)
            return KeptAuditRows::Outcome::NotHere;
        // loginName and eventTime stay unset: the storing session supplies them, and the captured
        // values are already in the notes.
        MaintenanceAuditRecord record;
        record.action = row.value(QLatin1String("action")).toString();
        record.target = server;
        record.flag = row.value(QLatin1String("flag")).toInt();
        record.fileLocation = row.value(QLatin1String("fileLocation")).toString();
        record.notes = row.value(QLatin1String("notes")).toString();
        if (!db->addMaintenanceAudit(record)) {
            qCritical().noquote() << "Maintenance audit row still not written:" << describe(row);
            return KeptAuditRows::Outcome::Failed;
        }
        qInfo().noquote() << "Maintenance audit row written after sign-in:" << describe(row);
        return KeptAuditRows::Outcome::Stored;
    });
}
