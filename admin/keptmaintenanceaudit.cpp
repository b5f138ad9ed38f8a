#include "keptmaintenanceaudit.h"

#include "korvalindb.h"

#include <QDebug>

namespace {

QString describe(const MaintenanceAuditRecord& record)
{
    return QStringLiteral("%1 %2 by %3 at %4")
        .arg(record.action, record.target, record.loginName,
             record.eventTime.toString(Qt::ISODate));
}

} // namespace

KeptMaintenanceAudit::KeptMaintenanceAudit(Korvalindb* db)
    : db(db)
{
}

bool KeptMaintenanceAudit::write(const MaintenanceAuditRecord& record)
{
    MaintenanceAuditRecord row = record;
    if (db->addMaintenanceAudit(row))
        return true;
    keep(record);
    return false;
}

void KeptMaintenanceAudit::keep(const MaintenanceAuditRecord& record)
{
    qWarning().noquote() << "Maintenance audit row kept until the next sign-in:" << describe(record);
    rows.append(record);
}

void KeptMaintenanceAudit::writeKept()
{
    while (!rows.isEmpty()) {
        MaintenanceAuditRecord row = rows.first();
        if (!db->addKeptMaintenanceAudit(row)) {
            qCritical().noquote() << "Maintenance audit row still not written:" << describe(rows.first());
            return;
        }
        qInfo().noquote() << "Maintenance audit row written after sign-in:" << describe(rows.first());
        rows.removeFirst();
    }
}
