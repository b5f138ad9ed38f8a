#ifndef KEPTAUDITROWS_H
#define KEPTAUDITROWS_H

#include "korvalindb_global.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>

// Audit rows that could not be stored when they happened (the connection was
// gone, nobody could be signed in), kept in an owner-only file beside the
// program's settings until a later sign-in stores them. The server stamps a
// row with its own time when it is stored, so a kept row carries the time it
// happened in its own text. A row leaves the file only once it is stored: a
// sign-in that stops half-way leaves it kept. The file outlives the program.
class KORVALINDB_EXPORT KeptAuditRows
{
public:
    // What storing one kept row gave.
    enum class Outcome { Stored, NotHere, Failed };
    using StoreRow = std::function<Outcome(const QJsonObject &row)>;

    // The file beside the program's settings whose name ends in suffix.
    explicit KeptAuditRows(const QString &suffix);

    QString filePath() const;
    // A moment as kept rows give it: UTC, to the second.
    static QString timeText(const QDateTime &time);

    // Adds the row after those kept before; false (logged) when the file
    // could not be saved.
    bool keep(const QJsonObject &row);
    // Hands the kept rows to store, oldest first, until one fails. A stored
    // row leaves the file at once; one that belongs elsewhere (NotHere, say
    // another server) stays for a sign-in there.
    void storeKept(const StoreRow &store);

private:
    QJsonArray load() const;
    bool save(const QJsonArray &rows) const;

    QString m_filePath;
};

#endif // KEPTAUDITROWS_H
