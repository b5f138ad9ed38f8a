/*
 * Checks a report's nine results against its measuring range and builds the user's message about
 * those it removed. validateMeasurements walks kinds in the outer loop and capillaries in the
 * inner one, so its lines name onsets first, then singles, then clears, each left to right.
 * omittedResultsText joins those lines into one sentence.
 */
#include "reportdata.h"

#include "dbconstants.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// Per kind, then per capillary: the order in which removed results are named.
const char* const ResultNames[3][3] = {
    { QT_TRANSLATE_NOOP("QObject", "left Onset %L1 C"),
      QT_TRANSLATE_NOOP("QObject", "center Onset %L1 C"),
      QT_TRANSLATE_NOOP("QObject", "right Onset %L1 C") },
    { QT_TRANSLATE_NOOP("QObject", "left Single %L1 C"),
      QT_TRANSLATE_NOOP("QObject", "center Single %L1 C"),
      QT_TRANSLATE_NOOP("QObject", "right Single %L1 C") },
    { QT_TRANSLATE_NOOP("QObject", "left Clear %L1 C"),
      QT_TRANSLATE_NOOP("QObject", "center Clear %L1 C"),
      QT_TRANSLATE_NOOP("QObject", "right Clear %L1 C") }
};

} // namespace

ReportData::ReportData()
    : reportTime(QDateTime::currentDateTime())
{
}

QStringList ReportData::validateMeasurements()
{
    QStringList lines;
    for (int kind = Onset; kind <= Clear; ++kind) {
        for (int capillary = 0; capillary < 3; ++capillary) {
            // Taken by reference so that a removal writes NoResult back into the record itself;
            // capillary 2 with Single gives index 2 * 3 + 1 = 7.
            float& value = results[resultIndex(capillary, ResultKind(kind))];
            if (!DbConstants::isResult(double(value))) {
                // NaN and infinities are no result, like -200 and below.
                if (!std::isfinite(value))
                    value = NoResult;
                continue;
            }
            // Both ends of the range count as inside, so 95.0 stays when the range is 40.0 to
            // 95.0.
            if (value >= initialTemperature && value <= finalTemperature)
                continue;
            // %L1 prints the value with the locale's digit separators.
            lines << QCoreApplication::translate("QObject", ResultNames[kind][capillary])
                         .arg(double(value));
            value = NoResult;
        }
    }
    return lines;
}

QString ReportData::omittedResultsText(const QStringList &lines)
{
    return QCoreApplication::translate(
               "ReportData",
               "Some measurements failed integrity check: %1. Their values were omitted in the report.")
        .arg(lines.join(QStringLiteral(", ")));
}
