// The row insert that every table's insert shares.

#include "postgresqldb.h"

#include <QSqlQuery>

bool PostgreSQLdb::execRowInsert(QSqlQuery &query, const QString &statement,
                                 const QVariantMap &values, bool binaryBytes)
{
    // QVariantMap keeps its keys in ascending order, so the n-th column pairs
    // with the n-th placeholder.
    const QStringList placeholders = values.keys();
    QStringList columns;
    columns.reserve(placeholders.size());
    for (const QString &placeholder : placeholders)
        columns << QString(placeholder).remove(QLatin1Char(':'));

    const QString sql = statement.arg(columns.join(QStringLiteral(", ")),
                                      placeholders.join(QStringLiteral(", ")));
    if (!query.prepare(sql))
        return false;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const bool binary = binaryBytes && it.value().type() == QVariant::ByteArray;
        query.bindValue(it.key(), it.value(), binary ? QSql::In | QSql::Binary : QSql::In);
    }
    return query.exec();
}
