// What every table's statements share: values bound by name, the row insert
// and the transaction that reports its own failure.

#include "postgresqldb.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

// Starts a transaction on db; on failure it stores the driver's reason in m_lastError and logs it
// with tag, so a caller only has to return false.
bool PostgreSQLdb::beginTransaction(QSqlDatabase &db, const char *tag)
{
    if (db.transaction())
        return true;
    m_lastError = failureReason(db.lastError());
    qCritical().noquote() << m_lastError << tag;
    return false;
}

bool PostgreSQLdb::commitTransaction(QSqlDatabase &db, const char *tag, const QString &failure)
{
    if (db.commit())
        return true;
    // An empty failure text keeps the driver's reason; otherwise the caller's text is stored
    // through setLastError together with db.
    if (failure.isEmpty())
        m_lastError = failureReason(db.lastError());
    else
        setLastError(failure, &db);
    qCritical().noquote() << m_lastError << tag;
    // Rolls back after a failed commit, so a caller can return at once without undoing anything
    // itself.
    db.rollback();
    return false;
}

// Returns an empty string when text can be stored, otherwise a translated reason; an empty text
// gives an empty reason.
QString PostgreSQLdb::unstorableText(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isNull())
            return tr("The text holds a NUL character, which the database cannot store.");
        // A high surrogate followed by a low one is a valid pair, so both are skipped: U+D83D
        // U+DE00 passes, while a lone U+DC00 is refused.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            return tr("The text holds an unpaired UTF-16 surrogate, which the database "
                      "cannot store unchanged.");
        }
    }
    return QString();
}

bool PostgreSQLdb::execBound(QSqlQuery &query, const QString &statement,
                             const QVariantMap &bindValues, bool binaryBytes)
{
    // Cleared on every call, so after a false return a non-empty m_textRefusal tells a refused
    // text apart from a failed prepare or exec; only QString values are checked, and all of them
    // before anything is prepared.
    m_textRefusal.clear();
    for (const QVariant &value : bindValues) {
        if (value.type() == QVariant::String)
            m_textRefusal = unstorableText(value.toString());
        if (!m_textRefusal.isEmpty()) {
            qCritical().noquote() << m_textRefusal << statement << "PostgreSQLdb::execBound";
            return false;
        }
    }
    if (!query.prepare(statement))
        return false;
    for (auto it = bindValues.cbegin(); it != bindValues.cend(); ++it) {
        // A value is bound as binary only when it is a QByteArray and binaryBytes is set.
        const bool binary = binaryBytes && it.value().type() == QVariant::ByteArray;
        query.bindValue(it.key(), it.value(), binary ? QSql::In | QSql::Binary : QSql::In);
    }
    return query.exec();
}

bool PostgreSQLdb::execRowInsert(QSqlQuery &query, const QString &statement,
                                 const QVariantMap &values, bool binaryBytes)
{
    // QVariantMap keeps its keys in ascending order, so the n-th column pairs
    // with the n-th placeholder.
    const QStringList placeholders = values.keys();
    QStringList columns;
    columns.reserve(placeholders.size());
    // Example: keys ":docId" and ":signerId" give the columns "docId, signerId" for %1 and the
    // placeholders ":docId, :signerId" for %2.
    for (const QString &placeholder : placeholders)
        columns << QString(placeholder).remove(QLatin1Char(':'));

    return execBound(query,
                     statement.arg(columns.join(QStringLiteral(", ")),
                                   placeholders.join(QStringLiteral(", "))),
                     values, binaryBytes);
}
