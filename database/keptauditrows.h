#ifndef KEPTAUDITROWS_H
#define KEPTAUDITROWS_H

#include "korvalindb_global.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

class QLockFile;

// Audit rows that could not be stored when they happened (the connection was
// gone, nobody could be signed in), kept in an owner-only file beside the
// program's settings until a later sign-in stores them. The server stamps a
// row with its own time when it is stored, so a kept row carries the time it
// happened in its own text. A row leaves the file only once it is stored: a
// sign-in that stops half-way leaves it kept. The file outlives the program.
//
// Every program of the account shares the file. A keep and a sign-in's store
// are each one step under a lock file beside it, so that two programs never
// store the same row or write over each other's rows. A step waits a bounded
// time for another program's step; a program that ended without letting go
// (killed, crashed) has its lock taken over, a running one never.
class KORVALINDB_EXPORT KeptAuditRows
{
public:
    // What storing one kept row gave.
    enum class Outcome { Stored, NotHere, Failed };
    using StoreRow = std::function<Outcome(const QJsonObject &row)>;

    // How long a step waits for another program's: it blocks the caller's
    // thread, so it is short, but longer than a store's row normally takes
    // (the system connection waits up to 3 s for the audit chain's lock).
    static constexpr int DefaultLockWaitMs = 5000;

    // The file beside the program's settings whose name ends in suffix.
    explicit KeptAuditRows(const QString &suffix, int lockWaitMs = DefaultLockWaitMs);

    QString filePath() const;
    // A moment as kept rows give it: UTC, to the second.
    static QString timeText(const QDateTime &time);

    // Adds the row after those kept before; false (logged) when the file
    // could not be saved or another program's step did not end in time.
    bool keep(const QJsonObject &row);
    // Hands the kept rows to store, oldest first, until one fails. A stored
    // row leaves the file at once; one that belongs elsewhere (NotHere, say
    // another server) stays for a sign-in there. When another program's step
    // does not end in time nothing is stored: the rows wait for the next
    // sign-in.
    void storeKept(const StoreRow &store);

private:
    // The lock file beside the file, held until the result goes; null
    // (logged) when it was not had in time.
    std::unique_ptr<QLockFile> lock() const;
    QJsonArray load() const;
    bool save(const QJsonArray &rows) const;

    QString m_filePath;
    int m_lockWaitMs;
};

#endif // KEPTAUDITROWS_H
