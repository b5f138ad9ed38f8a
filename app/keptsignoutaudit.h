#ifndef KEPTSIGNOUTAUDIT_H
#define KEPTSIGNOUTAUDIT_H

#include "keptauditrows.h"

#include <QDateTime>
#include <QString>

class Korvalindb;

// The log-out row of a sign-out that could not be stored (the server had
// closed the program's connections). It is kept beside the program's
// settings at once and stored by the next sign-in to the same server, with
// the time it happened and that this program kept it in its comments; the
// server stamps it with its own time and chains it as any row. Every main
// program of the account shares the file: a keep and a store each wait up
// to lockWaitMs for another program's.
class KeptSignOutAudit
{
public:
    explicit KeptSignOutAudit(Korvalindb* db, int lockWaitMs = KeptAuditRows::DefaultLockWaitMs);

    // The file beside the program's settings.
    static QString filePath();

    // Keeps the log-out row of the login, signed out at the given moment
    // from the database object's server; false when it could not be saved
    // (it is logged then).
    bool keep(const QString& loginName, const QString& reason, const QDateTime& signedOut);
    // After a sign-in: stores the rows kept for this server, oldest first,
    // until one fails; what is not stored stays kept.
    void storeKept();

private:
    Korvalindb* db;
    KeptAuditRows keptRows;
};

#endif // KEPTSIGNOUTAUDIT_H
