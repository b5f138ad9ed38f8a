#ifndef AUDITROW_H
#define AUDITROW_H

#include "records.h"

#include <QPair>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QSqlQuery;

// One audit row as the audit texts read it. A mirrored audit row holds NULL in
// every column that a change left alone; the readers turn a NULL (or a missing
// column) into the column kind's mark.
class AuditRow
{
public:
    explicit AuditRow(const QSqlQuery &query);

    QVariant value(const char *column) const;
    int integer(const char *column, int mark = DbConstants::UnsetInt) const;
    float real(const char *column) const;
    QString text(const char *column) const;
    QByteArray bytes(const char *column) const;
    QDate date(const char *column) const;
    // The first column of the name wins: the statements put the zone-aware cast first.
    QDateTime dateTime(const char *column) const;
    // action (lower case), modifierLogin, flag and eventTime.
    AuditRecord header() const;

    // The value lines of a record in their fixed order, each with whether the
    // row holds that column.
    using ValueLines = QVector<QPair<bool, QString>>;
    static QStringList allLines(const ValueLines &values);
    static QStringList presentLines(const ValueLines &values);

    static bool present(int value);
    static bool present(float value);
    static QString orNotAvailable(const QString &text);
    static QString yesNo(bool yes);
    static QVariantMap key(int auditId);
    // The closing line of a "modify" text whose change broke a restriction.
    static void appendChangeRestriction(QStringList &lines, const AuditRecord &header);

private:
    QSqlRecord m_row;
};

#endif // AUDITROW_H
