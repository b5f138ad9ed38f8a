/*
 * Keeps log-out rows that the database could not take in a file handled by KeptAuditRows, and
 * hands them back later. keep builds a row of login, server endpoint and comments, then saves it.
 * storeKept passes each kept row to a callback that leaves rows of other servers, stores the rest
 * through the database object, and reports each as stored or failed.
 */
#include "keptsignoutaudit.h"

#include "korvalindb.h"

#include <QDebug>
#include <QJsonObject>

namespace {

const QString FileSuffix = QStringLiteral("-kept-sign-out-audit.json");

QString describe(const QJsonObject& row)
{
    return QStringLiteral("%1 %2 %3").arg(row.value(QLatin1String("login")).toString(),
                                          row.value(QLatin1String("server")).toString(),
                                          row.value(QLatin1String("comments")).toString());
}

} // namespace

KeptSignOutAudit::KeptSignOutAudit(Korvalindb* db, int lockWaitMs)
    : db(db)
    , keptRows(FileSuffix, lockWaitMs)
{
}

QString KeptSignOutAudit::filePath()
{
    // The function is static, so a separate KeptAuditRows is built from the same suffix only to
    // give the path.
    return KeptAuditRows(FileSuffix).filePath();
}

bool KeptSignOutAudit::keep(const QString& loginName, const QString& reason, const QDateTime& signedOut)
{
    // The row is stamped when it is stored: its comments say when it happened.
    QString comments = QStringLiteral("Kept by the main program: signed out %1.")
                           .arg(KeptAuditRows::timeText(signedOut));
    // With an empty reason the comments end after the sign-out time.
    if (!reason.isEmpty())
        comments += QLatin1Char(' ') + reason;
    // The server field holds the same endpoint string that storeKept builds, so a row is stored
    // only under the same host and port.
    const QJsonObject row{
        {QStringLiteral("login"), loginName},
        {QStringLiteral("server"), Korvalindb::endpoint(db->host(), db->port())},
        {QStringLiteral("comments"), comments},
    };
    if (!keptRows.keep(row))
        return false;
    qWarning().noquote() << "Sign-out audit row kept until the next sign-in:" << describe(row);
    return true;
}

void KeptSignOutAudit::storeKept()
{
    const QString server = Korvalindb::endpoint(db->host(), db->port());
    keptRows.storeKept([this, &server](const QJsonObject& row) {
        // Rows of another server wait for a sign-in there.
        if (row.value(QLatin1String("server")).toString() != server)
            return KeptAuditRows::Outcome::NotHere;
        // A failure is logged and returned as Failed; by the class comment, storing then stops and
        // the remaining rows stay kept.
        if (!db->addKeptLogoutRecord(row.value(QLatin1String("login")).toString(),
                                     row.value(QLatin1String("comments")).toString())) {
            qCritical().noquote() << "Sign-out audit row still not stored:" << describe(row);
            return KeptAuditRows::Outcome::Failed;
        }
        qInfo().noquote() << "Sign-out audit row stored after sign-in:" << describe(row);
        return KeptAuditRows::Outcome::Stored;
    });
}
