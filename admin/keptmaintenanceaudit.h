#ifndef KEPTMAINTENANCEAUDIT_H
#define KEPTMAINTENANCEAUDIT_H

#include "records.h"

#include <QDateTime>
#include <QString>

class Korvalindb;

// The maintenance audit rows of the backup and restore pages. The server
// stamps a row with the storing session's login and its own time, so a row
// that cannot be stored when it happens (nobody is signed in after a
// restore, the connection is gone) is kept in an owner-only file beside the
// tool's settings, at once, and written by the next administrator's sign-in
// to its server, in order, with the login, times and flag it captured in its
// notes. A row leaves the file once it is stored; the file outlives the tool.
class KeptMaintenanceAudit
{
public:
    explicit KeptMaintenanceAudit(Korvalindb* db);

    // The file beside the tool's settings.
    static QString filePath();

    // Writes the row now on the signed-in user's connection; keeps it and
    // returns false when that fails. runStart is when the run began (the
    // row's own time for a start row).
    bool write(const MaintenanceAuditRecord& record, const QDateTime& runStart);
    // Keeps the row for later without trying; false when it could not be
    // saved in the file (it is logged then).
    bool keep(const MaintenanceAuditRecord& record, const QDateTime& runStart);
    // After an administrator's sign-in: writes the rows kept for this server,
    // oldest first, until one fails; what is not written stays kept.
    void writeKept();

private:
    Korvalindb* db;
};

#endif // KEPTMAINTENANCEAUDIT_H
