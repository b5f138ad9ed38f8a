#ifndef KEPTMAINTENANCEAUDIT_H
#define KEPTMAINTENANCEAUDIT_H

#include "records.h"

#include <QList>

class Korvalindb;

// The maintenance audit rows of the backup and restore pages. A row the
// database cannot take when it happens (the connection is gone, the
// reconnection after a restore failed) is kept with its login and event time
// and written after the next sign-in, so no backup or restore goes
// unrecorded.
class KeptMaintenanceAudit
{
public:
    explicit KeptMaintenanceAudit(Korvalindb* db);

    // Writes the row now; keeps it and returns false when that fails. The
    // record carries its login and event time.
    bool write(const MaintenanceAuditRecord& record);
    // Keeps the row for later without trying.
    void keep(const MaintenanceAuditRecord& record);
    // After a sign-in: writes what was kept, in order; what fails stays.
    void writeKept();
    bool isEmpty() const { return rows.isEmpty(); }

private:
    Korvalindb* db;
    QList<MaintenanceAuditRecord> rows;
};

#endif // KEPTMAINTENANCEAUDIT_H
