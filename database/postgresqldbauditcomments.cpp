// Comments on audit rows, the maintenance audit of backups and restores, the
// creation rows that the programs comment on, and the probes of the internal
// role's rights that those automatic comments need.

#include "postgresqldb.h"
#include "auditrow.h"
#include "crypto.h"

#include <QDebug>
#include <QSqlQuery>

// Writes and reads comments on audit rows, writes maintenance audit rows, fetches the 'Create'
// audit row of a document or calibration, and asks information_schema whether the role
// 'isystemrole' holds the grants these steps need. Inserts hand a values map to execRowInsert.
// That map carries a hash that Crypto computes from the record and serverTimeZone(). The ids and
// times the server returns are then read back into the caller's record. Creation rows and grants
// are looked up on m_systemDb through execOneRowQuery, while comment reads and maintenance writes
// use m_db. addAuditComments only picks the connection and author; addAuditCommentsByDb does the
// checking and the insert.
bool PostgreSQLdb::addAuditComments(AuditCommentRecord &record, const QString &commenter)
{
    // Automatic comments go in under the internal role; a user's comment
    // always carries the signed-in login, whatever commenter says.
    if (commenter == DbConstants::SystemUser) {
        record.commentedBy = DbConstants::SystemUser;
        return addAuditCommentsByDb(m_systemDb, record);
    }
    record.commentedBy = m_currentLoginName;
    return addAuditCommentsByDb(m_db, record);
}

bool PostgreSQLdb::addAuditCommentsByDb(QSqlDatabase &db, AuditCommentRecord &record)
{
    const char *tag = "PostgreSQLdb::addAuditCommentsByDb";
    // A negative id or an empty table name points at no audit row. Either one fails here, before
    // the connection is used, and the message stays in m_lastError for the caller.
    if (record.auditId < 0 || record.auditTable.isEmpty()) {
        m_lastError = QStringLiteral("Adding an invalid audit comment (%1 %2)")
                          .arg(QString::number(record.auditId), record.auditTable);
        qCritical().noquote() << m_lastError << tag;
        return false;
    }
    // The open check comes after validation, so an invalid record reports its own error even when
    // the connection is closed.
    if (!db.isOpen()) {
        logDbNotOpen();
        return false;
    }

    // The server stamps its own time and hash over these; the record gets its time back.
    record.commentedTime = QDateTime::currentDateTime();
    // commentedTime must be set before this map is built, because computeAuditCommentHash reads
    // the whole record, the time included, along with serverTimeZone().
    const QVariantMap values{
        { QStringLiteral(":auditTable"), record.auditTable },
        { QStringLiteral(":auditId"), record.auditId },
        { QStringLiteral(":commentedBy"), record.commentedBy },
        { QStringLiteral(":commentedTime"), record.commentedTime },
        { QStringLiteral(":comments"), record.comments },
        { QStringLiteral(":hash"), Crypto::computeAuditCommentHash(record, serverTimeZone()) },
    };
    // The query runs on the connection passed in, so the comment goes in under whichever role
    // addAuditComments chose.
    QSqlQuery query(db);
    // The %1 and %2 slots are left for execRowInsert, which gets the values map. RETURNING hands
    // back the new commentId and the stored time as a single row.
    const bool executed = execRowInsert(
        query,
        QStringLiteral("INSERT INTO AuditComments (%1) VALUES (%2) "
                       "RETURNING commentId, commentedTime::timestamptz"),
        values);
    // Execution can succeed and still give no row; the two cases get separate messages below.
    if (executed && query.next()) {
        record.commentId = query.value(0).toInt();
        // The stored time replaces the local one, so the caller's record matches the row.
        record.commentedTime = query.value(1).toDateTime();
        return true;
    }
    setLastError(executed ? tr("Failed to get the inserted audit comment ID.")
                          : tr("Failed to execute SQL to insert an audit comment."),
                 &query);
    qCritical().noquote() << m_lastError << query.lastQuery() << tag;
    return false;
}

QString PostgreSQLdb::getAuditComments(const QString &auditTable, int auditId)
{
    // Cleared, so that a row without comments is told from a failure.
    m_lastError.clear();
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return QString();
    }
    // Comments of one millisecond keep the order in which they were added.
    QSqlQuery query(m_db);
    // Rows are read once, in order, so the query does not need to keep earlier rows for seeking
    // back.
    query.setForwardOnly(true);
    bool ok = query.prepare(QStringLiteral(
        "SELECT a.comments, a.commentedTime::timestamptz,  a.commentedBy, u.firstName, "
        "u.lastName FROM AuditComments a LEFT JOIN Users u  ON a.commentedBy = u.loginName "
        "WHERE a.auditTable = :auditTable AND a.auditId = :auditId "
        "ORDER BY a.commentedTime ASC, a.commentId ASC"));
    query.bindValue(QStringLiteral(":auditTable"), auditTable);
    query.bindValue(QStringLiteral(":auditId"), auditId);
    // If prepare failed, exec is skipped and the same error path reports it.
    ok = ok && query.exec();
    if (!ok) {
        setLastError(tr("Failed to execute SQL to get audit comments."), &query);
        qCritical().noquote() << m_lastError << query.lastQuery()
                              << "PostgreSQLdb::getAuditComments";
        return QString();
    }

    QStringList lines;
    while (query.next()) {
        // Reads by column name, so the select order above can change without touching this loop.
        const auto value
            = [&query](const char *column) { return query.value(QLatin1String(column)); };
        const QString commentedBy = value("commentedBy").toString();
        const QString firstName = value("firstName").toString();
        const QString lastName = value("lastName").toString();
        // The internal role has no Users row: its name stands alone.
        const QString author = firstName.isEmpty() && lastName.isEmpty()
            ? commentedBy
            : QStringLiteral("%1 - %2 %3").arg(commentedBy, firstName, lastName);
        // With login op1, first name A, last name B and comment "checked", the line reads "<time>
        // (by op1 - A B) - checked", with the time in ShortDateLongTime form.
        lines << tr("%1 (by %2) - %3")
                     .arg(toText(value("commentedTime").toDateTime(), ShortDateLongTime), author,
                          value("comments").toString());
    }
    // Lines are joined with single newlines and no trailing one; no rows give an empty string.
    return lines.join(QLatin1Char('\n'));
}

bool PostgreSQLdb::addMaintenanceAudit(MaintenanceAuditRecord &record)
{
    // The server stamps the row with the session's login and its own time:
    // only a signed-in user's connection records maintenance, and the record
    // says what is stored.
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    // Whatever the caller set in loginName and eventTime is replaced here, before the hash is
    // computed over the record.
    record.loginName = m_currentLoginName;
    record.eventTime = QDateTime::currentDateTime();

    const QVariantMap values{
        { QStringLiteral(":loginName"), record.loginName },
        { QStringLiteral(":action"), record.action },
        { QStringLiteral(":target"), record.target },
        { QStringLiteral(":eventTime"), record.eventTime },
        { QStringLiteral(":flag"), record.flag },
        { QStringLiteral(":fileLocation"), record.fileLocation },
        { QStringLiteral(":notes"), record.notes },
        { QStringLiteral(":hash"), Crypto::computeMaintenanceAuditHash(record, serverTimeZone()) },
    };
    QSqlQuery query(m_db);
    // The column and placeholder slots are filled by execRowInsert from the map; only the new
    // auditId comes back.
    const bool executed = execRowInsert(
        query, QStringLiteral("INSERT INTO Maintenance_audit (%1) VALUES (%2) RETURNING auditId"),
        values);
    if (executed && query.next()) {
        // The id is copied only when a row came back; on failure the record's auditId is left as
        // it was.
        record.auditId = query.value(0).toInt();
        return true;
    }
    setLastError(executed ? tr("Failed to get the inserted maintenance audit ID.")
                          : tr("Failed to execute SQL to insert maintenance audit."),
                 &query);
    qCritical().noquote() << m_lastError << query.lastQuery()
                          << "PostgreSQLdb::addMaintenanceAudit";
    return false;
}

bool PostgreSQLdb::getDocumentAuditBy(int docId, AuditRecord &record)
{
    // Runs on m_systemDb and matches only the row whose action is 'Create'. On failure
    // execOneRowQuery reports one of the two messages given.
    QSqlQuery query;
    if (!execOneRowQuery(m_systemDb, query,
                         QStringLiteral("SELECT auditId, eventTime::timestamptz, modifierLogin, "
                                        "action, flag FROM Documents_audit "
                                        "WHERE docId = :id and action = 'Create'"),
                         { { QStringLiteral(":id"), docId } },
                         tr("Failed to execute SQL to get document audit record."),
                         tr("Failed to find document audit record by docId %1").arg(docId),
                         "PostgreSQLdb::getDocumentAuditBy"))
        return false;
    const AuditRow row(query);
    // header() fills the record from the row. auditId is set after the copy, so the whole-record
    // assignment cannot overwrite it.
    record = row.header();
    record.auditId = row.integer("auditId");
    return true;
}

bool PostgreSQLdb::getCalibrationAuditBy(int calibrationId, AuditRecord &record)
{
    QSqlQuery query;
    if (!execOneRowQuery(
            m_systemDb, query,
            QStringLiteral("SELECT auditId, eventTime::timestamptz, modifierLogin, "
                           "action, flag FROM Calibrations_audit "
                           "WHERE calibrationId = :id and action = 'Create'"),
            { { QStringLiteral(":id"), calibrationId } },
            tr("Failed to execute SQL to get calibration audit record."),
            tr("Failed to find calibration audit record by calibrationId %1").arg(calibrationId),
            "PostgreSQLdb::getCalibrationAuditBy"))
        return false;
    const AuditRow row(query);
    // Same order as for documents: the header is copied first, then auditId.
    record = row.header();
    record.auditId = row.integer("auditId");
    return true;
}

bool PostgreSQLdb::systemUserHasPrivileges(const QString &tableName, const QString &privilege)
{
    QSqlQuery query;
    // Counts grant rows for 'isystemrole' on one table and privilege. The count, not a row, is the
    // answer.
    if (!execOneRowQuery(
            m_systemDb, query,
            QStringLiteral("SELECT COUNT(*) FROM information_schema.role_table_grants "
                           "WHERE (grantee = 'isystemrole')  AND "
                           "(table_name = :tableName and privilege_type = :privilege)"),
            { { QStringLiteral(":tableName"), tableName },
              { QStringLiteral(":privilege"), privilege } },
            tr("Failed to execute SQL to get privilege %1 count of system user for %2.")
                .arg(privilege, tableName),
            tr("Failed to get privilege %1 count of system user for %2.").arg(privilege, tableName),
            "PostgreSQLdb::systemUserHasPrivileges"))
        return false;
    // A failed query also returns false, so false means either no grant or no answer; a single
    // grant row is enough for true.
    return query.value(0).toInt() >= 1;
}

bool PostgreSQLdb::systemUserHasCalAuditPrivileges()
{
    // Table names are given in lower case because information_schema lists unquoted PostgreSQL
    // identifiers folded to lower case.
    return systemUserHasPrivileges(QStringLiteral("calibrations_audit"), QStringLiteral("SELECT"));
}

bool PostgreSQLdb::systemUserHasAuditCommentPrivileges()
{
    // Automatic comments need INSERT on auditcomments under the internal role.
    return systemUserHasPrivileges(QStringLiteral("auditcomments"), QStringLiteral("INSERT"));
}

bool PostgreSQLdb::systemUserHasDocAuditCommentPrivileges()
{
    // Both rights are needed: one grant listed twice (by two grantors) counts once.
    QSqlQuery query;
    if (!execOneRowQuery(
            m_systemDb, query,
            QStringLiteral("SELECT COUNT(DISTINCT (table_name, privilege_type)) "
                           "FROM information_schema.role_table_grants "
                           "WHERE (grantee = 'isystemrole')  AND "
                           "((table_name = 'documents_audit' and privilege_type = :select)    "
                           "OR (table_name = 'auditcomments' AND privilege_type = :insert))"),
            { { QStringLiteral(":select"), QStringLiteral("SELECT") },
              { QStringLiteral(":insert"), QStringLiteral("INSERT") } },
            tr("Failed to execute SQL to get the privilege count for system_user."),
            tr("Failed to get the privilege count for system_user."),
            "PostgreSQLdb::systemUserHasDocAuditCommentPrivileges"))
        return false;
    // Example: SELECT on documents_audit granted by two grantors, with no INSERT on auditcomments,
    // counts 1 and fails. Both pairs present count 2 and pass.
    return query.value(0).toInt() >= 2;
}
