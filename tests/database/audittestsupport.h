#ifndef AUDITTESTSUPPORT_H
#define AUDITTESTSUPPORT_H

// Shared by the tests of the audit texts and comments: a library object with
// its locale, zone and formats pinned, rows written straight into the audit
// tables, and the table-driven comparison of whole texts.

#include "documenttestsupport.h"

#include <QCryptographicHash>
#include <QtTest>

#include <memory>

namespace AuditTest {

// An audit row written straight into its table names this modifier and time.
const QString directLogin = QStringLiteral("anna");
const QString directTime = QStringLiteral("2026-03-14 09:26:53");
const QString directWhen = QStringLiteral("14 March 2026 09:26:53 UTC");
constexpr int missingId = 2000000000;

// The library keeps the locale it was built with, so the default is set first.
inline std::unique_ptr<PostgreSQLdb> pinnedDb()
{
    qputenv("TZ", "UTC");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto db = std::make_unique<PostgreSQLdb>(QStringLiteral("Korvalin"));
    db->setDateFormat(QStringLiteral("yyyy-MM-dd"), QStringLiteral("d MMMM yyyy"));
    db->setTimeFormat(QStringLiteral("HH:mm"), QStringLiteral("HH:mm:ss"));
    return db;
}

inline QString md5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Runs an INSERT ... RETURNING as the superuser and gives the returned id.
inline int insertReturning(const QString &statement, const QVariantList &values = QVariantList())
{
    return AccountTest::superValue(statement, values).toInt();
}

// A row written straight into an audit table, with the fixed modifier and time
// unless columns name others.
inline int insertAuditRow(const QString &table, QVariantMap columns)
{
    if (!columns.contains(QStringLiteral("modifierLogin")))
        columns.insert(QStringLiteral("modifierLogin"), directLogin);
    if (!columns.contains(QStringLiteral("eventTime")))
        columns.insert(QStringLiteral("eventTime"), directTime);
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    return insertReturning(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING auditId")
                               .arg(table, columns.keys().join(QStringLiteral(", ")),
                                    marks.join(QStringLiteral(", "))),
                           columns.values());
}

// The trigger-written audit row of a base row: the nth with that action.
inline int auditIdOf(const QString &table, const QString &keyColumn, int key, const QString &action,
                     int nth = 0)
{
    return AccountTest::superValue(
               QStringLiteral("SELECT auditId FROM %1 WHERE %2 = ? "
                              "AND action = ? ORDER BY auditId OFFSET %3 LIMIT 1")
                   .arg(table, keyColumn)
                   .arg(nth),
               { key, action })
        .toInt();
}

// The event time text of an audit row, in the pinned formats.
inline QString whenOf(const PostgreSQLdb &db, const QString &table, int auditId)
{
    const QDateTime eventTime
        = AccountTest::superValue(
              QStringLiteral("SELECT eventTime::timestamptz FROM %1 WHERE auditId = ?").arg(table),
              { auditId })
              .toDateTime();
    return db.toText(eventTime, LongDate);
}

inline void addTextColumns()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("auditId");
    QTest::addColumn<QStringList>("lines");
}

inline void addText(const char *name, const QString &table, int auditId, const QStringList &lines)
{
    QTest::newRow(name) << table << auditId << lines;
}

// The text of the current data row, line by line; a text without a failure.
inline void compareText(PostgreSQLdb &db)
{
    QFETCH(QString, table);
    QFETCH(int, auditId);
    QFETCH(QStringList, lines);
    QVERIFY(auditId > 0);
    const QString text = db.getAuditText(table, auditId);
    QCOMPARE(text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')), lines);
    QCOMPARE(db.lastError(), QString());
}

// One row read as the superuser, through the connection named "superuser".
inline QSqlQuery superRow(const QString &statement, const QVariantList &values)
{
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("superuser")));
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
    return query;
}

// A stored maintenance row as a record, with its stored digest.
inline MaintenanceAuditRecord storedMaintenance(int auditId)
{
    const QSqlQuery row
        = superRow(QStringLiteral("SELECT loginName, action, target, "
                                  "eventTime::timestamptz, flag, fileLocation, notes, "
                                  "hash FROM Maintenance_audit WHERE auditId = ?"),
                   { auditId });
    MaintenanceAuditRecord record;
    record.auditId = auditId;
    record.loginName = row.value(0).toString();
    record.action = row.value(1).toString();
    record.target = row.value(2).toString();
    record.eventTime = row.value(3).toDateTime();
    record.flag = row.value(4).toInt();
    record.fileLocation = row.value(5).toString();
    record.notes = row.value(6).toString();
    record.hash = row.value(7).toString();
    return record;
}

} // namespace AuditTest

#endif // AUDITTESTSUPPORT_H
