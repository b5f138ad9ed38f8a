// Measurement documents: rows of Documents whose raw data file is a large object.

#include "postgresqldb.h"
#include "crypto.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Every column but the id, the lock and the group; the order of a DocRecord.
void fillDocument(const QSqlQuery &query, DocRecord &record, bool withContentId)
{
    // The first "acquiredTime" of the result is the one cast to timestamptz.
    const QSqlRecord row = query.record();
    // Looking columns up by name keeps this independent of the table's column order. A name that
    // is not in the result gives an invalid QVariant, which converts to 0, an empty string or a
    // null date.
    auto value = [&](const char *column) { return row.value(QLatin1String(column)); };

    record.docId = value("docId").toInt();
    record.dataId = value("dataId").toInt();
    record.batch = value("batch").toString();
    record.chemical = value("chemical").toString();
    record.methodId = value("methodId").toInt();
    record.calibrationId = value("calibrationId").toInt();
    record.notes = value("notes").toString();
    record.fileName = value("fileName").toString();
    // getDocument passes true and getDocuments passes false, so records from a list keep whatever
    // contentId they already held.
    if (withContentId)
        record.contentId = value("contentId").toUInt();
    record.acquiredBy = value("acquiredBy").toInt();
    record.acquiredTime = value("acquiredTime").toDateTime();
    // lockDocument writes this column as 1 or 0.
    record.locked = value("locked").toInt();
    record.leftOnset = value("leftOnset").toFloat();
    record.leftSingle = value("leftSingle").toFloat();
    record.leftClear = value("leftClear").toFloat();
    record.centerOnset = value("centerOnset").toFloat();
    record.centerSingle = value("centerSingle").toFloat();
    record.centerClear = value("centerClear").toFloat();
    record.rightOnset = value("rightOnset").toFloat();
    record.rightSingle = value("rightSingle").toFloat();
    record.rightClear = value("rightClear").toFloat();
    record.leftPlotImg = value("leftPlotImg").toByteArray();
    record.centerPlotImg = value("centerPlotImg").toByteArray();
    record.rightPlotImg = value("rightPlotImg").toByteArray();
    record.leftOnsetImg = value("leftOnsetImg").toByteArray();
    record.leftSingleImg = value("leftSingleImg").toByteArray();
    record.leftClearImg = value("leftClearImg").toByteArray();
    record.centerOnsetImg = value("centerOnsetImg").toByteArray();
    record.centerSingleImg = value("centerSingleImg").toByteArray();
    record.centerClearImg = value("centerClearImg").toByteArray();
    record.rightOnsetImg = value("rightOnsetImg").toByteArray();
    record.rightSingleImg = value("rightSingleImg").toByteArray();
    record.rightClearImg = value("rightClearImg").toByteArray();
    record.uGroup = value("uGroup").toInt();
    record.hash = value("hash").toString();
}

} // namespace

// Imports the file named by record.fileName as a large object, then inserts one Documents row that
// refers to it by contentId. On success, record.docId and record.contentId hold the new values. On
// any failure after the import, the large object is unlinked and contentId is reset to 0, so the
// record never points at an object that is gone. The hash written to the row is computed here, and
// record.hash is left untouched.
bool PostgreSQLdb::addDocument(DocRecord &record)
{
    // Checked before any database work, so an empty name never creates a large object.
    if (record.fileName.isEmpty()) {
        m_lastError = tr("Add measurement - File name is empty");
        qCritical() << m_lastError << record.chemical << record.batch
                    << "PostgreSQLdb::addDocument";
        return false;
    }
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }

    // A returned 0 is treated as a failed import. No error text is set here, so whatever
    // importBLOB reported stays in place.
    record.contentId = importBLOB(record.fileName);
    if (record.contentId == 0)
        return false;

    // docId, locked and uGroup are not bound, so this insert never writes them.
    const QVariantMap values{
        { QStringLiteral(":dataId"), record.dataId },
        { QStringLiteral(":batch"), record.batch },
        { QStringLiteral(":chemical"), record.chemical },
        { QStringLiteral(":methodId"), record.methodId },
        { QStringLiteral(":calibrationId"), record.calibrationId },
        { QStringLiteral(":notes"), record.notes },
        { QStringLiteral(":fileName"), record.fileName },
        { QStringLiteral(":contentId"), record.contentId },
        { QStringLiteral(":acquiredBy"), record.acquiredBy },
        { QStringLiteral(":acquiredTime"), record.acquiredTime },
        { QStringLiteral(":leftOnset"), record.leftOnset },
        { QStringLiteral(":leftSingle"), record.leftSingle },
        { QStringLiteral(":leftClear"), record.leftClear },
        { QStringLiteral(":centerOnset"), record.centerOnset },
        { QStringLiteral(":centerSingle"), record.centerSingle },
        { QStringLiteral(":centerClear"), record.centerClear },
        { QStringLiteral(":rightOnset"), record.rightOnset },
        { QStringLiteral(":rightSingle"), record.rightSingle },
        { QStringLiteral(":rightClear"), record.rightClear },
        { QStringLiteral(":leftPlotImg"), record.leftPlotImg },
        { QStringLiteral(":leftOnsetImg"), record.leftOnsetImg },
        { QStringLiteral(":leftSingleImg"), record.leftSingleImg },
        { QStringLiteral(":leftClearImg"), record.leftClearImg },
        { QStringLiteral(":centerPlotImg"), record.centerPlotImg },
        { QStringLiteral(":centerOnsetImg"), record.centerOnsetImg },
        { QStringLiteral(":centerSingleImg"), record.centerSingleImg },
        { QStringLiteral(":centerClearImg"), record.centerClearImg },
        { QStringLiteral(":rightPlotImg"), record.rightPlotImg },
        { QStringLiteral(":rightOnsetImg"), record.rightOnsetImg },
        { QStringLiteral(":rightSingleImg"), record.rightSingleImg },
        { QStringLiteral(":rightClearImg"), record.rightClearImg },
        // The digest covers the new contentId; the caller's hash stays as it was.
        { QStringLiteral(":hash"), Crypto::computeDocHash(record, serverTimeZone()) },
    };

    QSqlQuery query(m_db);
    const bool executed = execRowInsert(
        query, QStringLiteral("INSERT INTO Documents (%1) VALUES (%2) RETURNING docId"), values,
        true);
    // Both steps must succeed. A statement that runs but yields no RETURNING row still counts as a
    // failure and takes the cleanup path below.
    if (executed && query.next()) {
        record.docId = query.value(0).toInt();
        return true;
    }

    // The message tells whether the statement failed or only the returned id was missing.
    setLastError(executed ? tr("Failed to get the inserted document record ID.")
                          : tr("Failed to execute SQL to insert a document."),
                 &query);
    qCritical() << m_lastError << query.lastQuery() << "PostgreSQLdb::addDocument";
    // No row refers to the raw data: it must not stay behind.
    unlinkBLOB(record.contentId);
    // Without this reset, the caller would keep the oid of an object that has just been unlinked.
    record.contentId = 0;
    return false;
}

// Fetches one row by primary key, including contentId. A missing row is an error, with m_lastError
// set and logged, just like a failed statement.
bool PostgreSQLdb::getDocument(int docId, DocRecord &record)
{
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    QSqlQuery query(m_db);
    // The cast column comes before "*", so the by-name lookup in fillDocument finds this value and
    // not the stored column of the same name.
    query.prepare(QStringLiteral(
        "SELECT acquiredTime::timestamptz, * FROM Documents WHERE docId = :docId"));
    query.bindValue(QStringLiteral(":docId"), docId);
    if (!query.exec()) {
        setLastError(tr("Failed to execute SQL to get measurement record."), &query);
        qCritical() << m_lastError << query.lastQuery() << "PostgreSQLdb::getDocument";
        return false;
    }
    if (!query.next()) {
        setLastError(tr("Failed to find measurement %1.").arg(docId), &query);
        qCritical() << m_lastError << query.lastQuery() << "PostgreSQLdb::getDocument";
        return false;
    }
    fillDocument(query, record, true);
    return true;
}

// Appends one page of rows to list and does not clear what was already there. Each appended record
// is allocated on the heap, and deleting it is up to the caller. The column is checked against the
// catalog before it goes into the SQL. The direction text is compared case-insensitively: "Asc"
// gives ASC, while anything else, such as "up", gives DESC.
bool PostgreSQLdb::getDocuments(QList<DocRecord *> &list, int limit, int offset,
                                const QString &orderBy, const QString &direction)
{
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    // An ORDER BY column cannot be a bound parameter, so only a name that exists in the table gets
    // into the SQL text. It is then quoted as an identifier.
    const QString column = tableColumn(QStringLiteral("Documents"), orderBy);
    if (column.isEmpty())
        return false;

    // Qualified, the column is the table's own: acquiredTime is also the name
    // of the first result column.
    const QString sql = QStringLiteral(
        "SELECT acquiredTime::timestamptz, * FROM Documents ORDER BY Documents.%1 %2 "
        "LIMIT %3 OFFSET %4")
        .arg(m_db.driver()->escapeIdentifier(column, QSqlDriver::FieldName),
             direction.toLower() == QLatin1String("asc") ? QStringLiteral("ASC")
                                                           : QStringLiteral("DESC"),
             QString::number(limit), QString::number(offset));
    QSqlQuery query(m_db);
    // The rows are read once, in order, so no scrollable cursor is needed.
    query.setForwardOnly(true);
    if (!query.exec(sql)) {
        setLastError(tr("Failed to execute SQL to get document record."), &query);
        qCritical() << m_lastError << sql << "PostgreSQLdb::getDocuments";
        return false;
    }
    while (query.next()) {
        // A failed exec returns before this loop, so on failure nothing is appended.
        auto *record = new DocRecord;
        fillDocument(query, *record, false);
        list.append(record);
    }
    return true;
}

// Sets the locked column to 1 or 0 for one document.
bool PostgreSQLdb::lockDocument(int docId, bool locked)
{
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE Documents SET locked = :locked WHERE docId = :docId"));
    query.bindValue(QStringLiteral(":locked"), locked ? 1 : 0);
    query.bindValue(QStringLiteral(":docId"), docId);
    if (!query.exec()) {
        setLastError(tr("Failed to execute SQL to lock/unlock document."), &query);
        qCritical() << m_lastError << query.lastQuery() << "PostgreSQLdb::lockDocument";
        return false;
    }
    // An UPDATE that matches no row still executes successfully. Only the affected-row count
    // reveals an unknown docId.
    if (query.numRowsAffected() < 1) {
        m_lastError = tr("Failed to find measurement %1.").arg(docId);
        qCritical() << m_lastError << query.lastQuery() << "PostgreSQLdb::lockDocument";
        return false;
    }
    return true;
}

// Reads the whole row, images included, just to return the file name. Any failure gives an empty
// QString.
QString PostgreSQLdb::getFileName(int docId)
{
    DocRecord record;
    return getDocument(docId, record) ? record.fileName : QString();
}

// Returns one column of one document. The result is an invalid QVariant if the database is closed,
// the column is unknown, the query fails, or no row matches.
QVariant PostgreSQLdb::getDocumentValue(int docId, const QString &column)
{
    QVariant result;
    if (!m_db.isOpen())
        return result;
    const QString name = tableColumn(QStringLiteral("Documents"), column);
    if (name.isEmpty())
        return result;

    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT %1 FROM Documents WHERE docId = :docId")
                      .arg(m_db.driver()->escapeIdentifier(name, QSqlDriver::FieldName)));
    query.bindValue(QStringLiteral(":docId"), docId);
    if (!query.exec()) {
        setLastError(DbTexts::QueryFailed, &query);
        qCritical() << m_lastError << query.lastQuery() << "PostgreSQLdb::getDocumentValue";
        return result;
    }
    // Cleared only after a successful exec. An invalid result with an empty error therefore means
    // no document has that id, not that the query failed.
    m_lastError.clear();
    if (query.next())
        result = query.value(0);
    return result;
}

// Consumes the next row of an executed query and returns its first column. Returns -1 when there
// is no row.
int PostgreSQLdb::getReturningId(QSqlQuery &query)
{
    if (!query.next())
        return -1;
    return query.value(0).toInt();
}

// Matches a column name case-insensitively and returns the spelling stored in the catalog. For
// example, "FILENAME" against a stored column "filename" returns "filename". An empty result means
// the column was not found or the query failed, and m_lastError is set in both cases.
QString PostgreSQLdb::tableColumn(const QString &table, const QString &column)
{
    // The table as the statement will find it, through the session's search path.
    QSqlQuery query(m_db);
    // attnum > 0 leaves out system columns, and attisdropped leaves out dropped ones. to_regclass
    // yields NULL for an unknown table, so nothing matches and the "no column" error below is
    // reported.
    query.prepare(QStringLiteral("SELECT attname FROM pg_catalog.pg_attribute "
                                 "WHERE attrelid = pg_catalog.to_regclass(:table) "
                                 "AND attnum > 0 AND NOT attisdropped "
                                 "AND lower(attname) = lower(:column)"));
    query.bindValue(QStringLiteral(":table"), table);
    query.bindValue(QStringLiteral(":column"), column);
    if (!query.exec()) {
        setLastError(DbTexts::QueryFailed, &query);
        qCritical() << m_lastError << query.lastQuery() << "PostgreSQLdb::tableColumn";
        return QString();
    }
    if (query.next())
        return query.value(0).toString();
    m_lastError = tr("%1 has no column %2.").arg(table, column);
    qCritical() << m_lastError << "PostgreSQLdb::tableColumn";
    return QString();
}
