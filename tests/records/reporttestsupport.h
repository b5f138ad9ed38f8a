#ifndef REPORTTESTSUPPORT_H
#define REPORTTESTSUPPORT_H

// Shared by the report tests: the report's margin and signatures of any
// comments, names and reasons. Positions are in points from the page's top
// left.

#include "reportdata.h"

#include <QDateTime>
#include <QString>

constexpr double Margin = 54.0;

inline ReportSignature signature(int id, const QString& comments)
{
    return { id, "Ann Lee", QDateTime(QDate(2026, 12, 9), QTime(10, 0)), "Approved", comments, "00" };
}

inline ReportSignature signature(int id, const QString& name, const QString& reason, const QString& comments)
{
    return { id, name, QDateTime(QDate(2026, 12, 9), QTime(10, id % 60)), reason, comments, "00" };
}

#endif // REPORTTESTSUPPORT_H
