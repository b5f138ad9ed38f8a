// Electronic signatures and the configurable signing reasons.

#include "postgresqldb.h"

#include <QDebug>
#include <QSet>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace {

// SELECT prefix shared by both getSignedDocuments overloads; it ends in a space so that a WHERE or
// ORDER BY clause can be appended directly, and it casts signingTime to timestamptz.
const QString signedDocumentsColumns = QStringLiteral(
    "SELECT signedDocId, docId, signerId, signerFirstName, signerLastName, signerMiddleName, "
    "signingTime::timestamptz, signingReason, comments, docHMAC FROM SignedDocuments ");

// Copies one SigningReasons row into record by column name; the int columns go through toInt, so a
// missing or non-numeric value becomes 0.
void fillReason(const QSqlQuery &query, SigningReasonRecord &record)
{
    const QSqlRecord row = query.record();
    record.reasonId = row.value(QStringLiteral("reasonId")).toInt();
    record.name = row.value(QStringLiteral("name")).toString();
    record.iValue = row.value(QStringLiteral("iValue")).toInt();
    record.iOrder = row.value(QStringLiteral("iOrder")).toInt();
    record.active = row.value(QStringLiteral("active")).toInt();
}

} // namespace

// Inserts one SignedDocuments row from nine fields; execRowInsert takes the column list from the
// placeholder names, so each key must equal a column name once its colon is removed.
bool PostgreSQLdb::addSignedDocument(SignedDocRecord &record)
{
    const QVariantMap values{
        { QStringLiteral(":docId"), record.docId },
        { QStringLiteral(":signerId"), record.signerId },
        { QStringLiteral(":signerFirstName"), record.signerFirstName },
        { QStringLiteral(":signerLastName"), record.signerLastName },
        { QStringLiteral(":signerMiddleName"), record.signerMiddleName },
        { QStringLiteral(":signingTime"), record.signingTime },
        { QStringLiteral(":signingReason"), record.signingReason },
        { QStringLiteral(":comments"), record.comments },
        { QStringLiteral(":docHMAC"), record.docHmac },
    };
    QSqlQuery query(m_db);
    if (!execRowInsert(query, QStringLiteral("INSERT INTO SignedDocuments (%1) VALUES (%2)"),
                       values)) {
        setLastError(tr("Failed to execute SQL to insert a signed document."), &query);
        qCritical() << m_lastError << query.lastQuery() << "PostgreSQLdb::addSignedDocument";
        return false;
    }
    return true;
}

bool PostgreSQLdb::getSignedDocuments(int docId, QList<SignedDocRecord *> &list)
{
    // Rows with the same signingTime are ordered by signedDocId, so the order of the result is
    // stable.
    return execSignedDocumentsQuery(
        signedDocumentsColumns
            + QStringLiteral("WHERE docId = :docId ORDER BY signingTime ASC, signedDocId ASC"),
        list, { { QStringLiteral(":docId"), docId } });
}

bool PostgreSQLdb::getSignedDocuments(QList<SignedDocRecord *> &list, int limit, int offset,
                                      const QString &orderBy, const QString &direction)
{
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    // orderBy is passed through tableColumn for SignedDocuments; an empty result ends the call
    // with false, and the returned name is escaped as an identifier before it goes into the SQL
    // text.
    const QString column = tableColumn(QStringLiteral("SignedDocuments"), orderBy);
    if (column.isEmpty())
        return false;
    // Any direction other than "asc", in any letter case, sorts descending; limit and offset are
    // formatted as integers, so 20 and 40 give "LIMIT 20 OFFSET 40".
    return execSignedDocumentsQuery(
        signedDocumentsColumns
            + QStringLiteral("ORDER BY SignedDocuments.%1 %2 LIMIT %3 OFFSET %4")
                  .arg(m_db.driver()->escapeIdentifier(column, QSqlDriver::FieldName),
                       direction.toLower() == QLatin1String("asc") ? QStringLiteral("ASC")
                                                                     : QStringLiteral("DESC"),
                       QString::number(limit), QString::number(offset)),
        list);
}

// Runs sql with bindValues and appends one heap-allocated SignedDocRecord per row to list without
// clearing it first; the caller owns the new records.
bool PostgreSQLdb::execSignedDocumentsQuery(const QString &sql, QList<SignedDocRecord *> &list,
                                            const QVariantMap &bindValues)
{
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    QSqlQuery query(m_db);
    // Forward-only, because the rows are read once and in order.
    query.setForwardOnly(true);
    if (!execBound(query, sql, bindValues)) {
        setLastError(tr("Failed to execute SQL to get signed-documents record."), &query);
        qCritical() << m_lastError << sql << "PostgreSQLdb::execSignedDocumentsQuery";
        return false;
    }
    while (query.next()) {
        const QSqlRecord row = query.record();
        auto *record = new SignedDocRecord;
        record->signedDocId = row.value(QStringLiteral("signedDocId")).toInt();
        record->docId = row.value(QStringLiteral("docId")).toInt();
        record->signerId = row.value(QStringLiteral("signerId")).toInt();
        record->signerFirstName = row.value(QStringLiteral("signerFirstName")).toString();
        record->signerLastName = row.value(QStringLiteral("signerLastName")).toString();
        record->signerMiddleName = row.value(QStringLiteral("signerMiddleName")).toString();
        record->signingTime = row.value(QStringLiteral("signingTime")).toDateTime();
        record->signingReason = row.value(QStringLiteral("signingReason")).toString();
        record->comments = row.value(QStringLiteral("comments")).toString();
        record->docHmac = row.value(QStringLiteral("docHmac")).toString();
        list.append(record);
    }
    return true;
}

bool PostgreSQLdb::getSigningReasons(QList<SigningReasonRecord *> &list)
{
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Ordered by reasonId; each row becomes a heap-allocated record appended to list, and a failed
    // query appends nothing.
    if (!query.exec(QStringLiteral("SELECT * FROM SigningReasons ORDER BY reasonId ASC"))) {
        setLastError(tr("Failed to execute SQL to get signing reasons."), &query);
        qCritical() << m_lastError << query.lastQuery() << "PostgreSQLdb::getSigningReasons";
        return false;
    }
    while (query.next()) {
        auto *record = new SigningReasonRecord;
        fillReason(query, *record);
        list.append(record);
    }
    return true;
}

// Looks up the SigningReasons row named by the document's newest signature, where newest means the
// latest signingTime and, on a tie, the highest signedDocId.
bool PostgreSQLdb::getLastSigningReason(int docId, SigningReasonRecord &record)
{
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "SELECT * FROM SigningReasons WHERE name = (SELECT signingReason FROM SignedDocuments "
        "WHERE docId = :docId ORDER BY signingTime DESC, signedDocId DESC LIMIT 1)"));
    query.bindValue(QStringLiteral(":docId"), docId);
    if (!query.exec()) {
        setLastError(tr("Failed to execute SQL to get last signing reason."), &query);
        qCritical() << m_lastError << query.lastQuery() << "PostgreSQLdb::getLastSigningReason";
        return false;
    }
    // An unsigned document, or a reason renamed since, leaves the record as it was.
    if (query.next())
        fillReason(query, record);
    return true;
}

// Brings the table in line with reasons: names not yet stored are added, names whose active or
// iOrder differ are updated, and stored names missing from reasons are left alone.
bool PostgreSQLdb::updateSigningReasons(const QList<SigningReasonRecord *> &reasons)
{
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    QList<SigningReasonRecord *> stored;
    if (!getSigningReasons(stored)) {
        qDeleteAll(stored);
        return false;
    }

    // Reasons are matched by their exact name; the given bit and id play no part.
    QList<SigningReasonRecord *> added;
    QList<SigningReasonRecord *> changed;
    QSet<QString> seen;
    for (SigningReasonRecord *reason : reasons) {
        // A repeated name is handled only at its first occurrence; later duplicates are skipped.
        if (seen.contains(reason->name))
            continue;
        seen.insert(reason->name);
        const auto match = std::find_if(stored.cbegin(), stored.cend(),
                                        [reason](const SigningReasonRecord *candidate) {
                                            return candidate->name == reason->name;
                                        });
        if (match == stored.cend())
            added << reason;
        else if ((*match)->active != reason->active || (*match)->iOrder != reason->iOrder)
            changed << reason;
    }

    // Adding and updating run as separate transactions: if the update fails, the reasons already
    // added stay committed, and a failed add skips the update.
    bool result = true;
    if (!added.isEmpty())
        result = addSigningReasons(added);
    if (result && !changed.isEmpty())
        result = updateSigningReasonStatuses(changed);
    // Only the records read here are deleted; reasons stays owned by the caller.
    qDeleteAll(stored);
    return result;
}

bool PostgreSQLdb::addSigningReasons(const QList<SigningReasonRecord *> &reasons)
{
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    if (!beginTransaction(m_db, "PostgreSQLdb::addSigningReasons"))
        return false;
    // Each reason takes the next bit, 1 on an empty table; none is added once
    // the 31 bits of a positive int are all taken.
    const QString statement = QStringLiteral(
        "INSERT INTO SigningReasons (name, active, iOrder, iValue) "
        "SELECT :name, :active, :iOrder, COALESCE(max(iValue) << 1, 1) FROM SigningReasons "
        "HAVING COALESCE(max(iValue), 0) < 1073741824");
    // Example: with stored values 1, 2 and 4, max is 4, so the new row gets 8; on an empty table
    // max is NULL and COALESCE gives 1. The aggregate always yields one row, which HAVING drops
    // once max reaches 1073741824 (2^30).
    QSqlQuery query(m_db);
    // All reasons share one transaction, so a single failure rolls back every reason added before
    // it in this call.
    for (const SigningReasonRecord *reason : reasons) {
        if (!execBound(query, statement,
                       { { QStringLiteral(":name"), reason->name },
                         { QStringLiteral(":active"), reason->active },
                         { QStringLiteral(":iOrder"), reason->iOrder } })) {
            setLastError(tr("Failed to execute SQL to insert signing reasons."), &query);
            qCritical() << m_lastError << query.lastQuery() << "PostgreSQLdb::addSigningReasons";
            m_db.rollback();
            return false;
        }
        // When HAVING drops the row, the INSERT succeeds but affects 0 rows; this is how a full
        // set of bits is detected, and the whole batch is then rolled back.
        if (query.numRowsAffected() < 1) {
            m_lastError = tr("The signing reason %1 cannot be added: all 31 reason values are in "
                             "use.").arg(reason->name);
            qCritical() << m_lastError << "PostgreSQLdb::addSigningReasons";
            m_db.rollback();
            return false;
        }
    }
    return commitTransaction(m_db, "PostgreSQLdb::addSigningReasons");
}

bool PostgreSQLdb::updateSigningReasonStatuses(const QList<SigningReasonRecord *> &reasons)
{
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    if (!beginTransaction(m_db, "PostgreSQLdb::updateSigningReasonStatuses"))
        return false;
    const QString statement = QStringLiteral(
        "UPDATE SigningReasons SET active = :active, iOrder = :iOrder WHERE name = :name");
    QSqlQuery query(m_db);
    // Rows are matched by name; a name without a row updates nothing and is not reported.
    for (const SigningReasonRecord *reason : reasons) {
        if (!execBound(query, statement,
                       { { QStringLiteral(":active"), reason->active },
                         { QStringLiteral(":iOrder"), reason->iOrder },
                         { QStringLiteral(":name"), reason->name } })) {
            setLastError(tr("Failed to execute SQL to update signing reasons."), &query);
            qCritical() << m_lastError << query.lastQuery()
                        << "PostgreSQLdb::updateSigningReasonStatuses";
            m_db.rollback();
            return false;
        }
    }
    return commitTransaction(m_db, "PostgreSQLdb::updateSigningReasonStatuses");
}

// Returns the names of the reasons whose iValue shares a bit with mask, in reasonId order and
// joined with ", "; mask 5 picks the reasons valued 1 and 4. A failed read or no match gives
// DbTexts::NoneText.
QString PostgreSQLdb::getSigningReasonsText(int mask)
{
    QList<SigningReasonRecord *> reasons;
    QStringList names;
    if (getSigningReasons(reasons)) {
        for (const SigningReasonRecord *reason : qAsConst(reasons)) {
            if (reason->iValue & mask)
                names << reason->name;
        }
    }
    qDeleteAll(reasons);
    if (names.isEmpty())
        names << DbTexts::NoneText;
    return names.join(QStringLiteral(", "));
}
