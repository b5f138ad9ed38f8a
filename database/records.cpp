/*
 * Defines the exported special members of every record struct, plus the two record helpers:
 * turning a stored inactivity time-out into seconds, and dropping measurement results that fall
 * outside a given range. DocRecord::validateMeasurements changes the record in place and also
 * reports what it dropped, so the caller can show those lines and then save the same record.
 */
#include "records.h"

#include <QObject>

#include <cmath>

// Member-by-member special members, defined here so that they are exported.
#define KORVALINDB_DEFAULT_SPECIAL_MEMBERS(Record) \
    Record::Record() = default; \
    Record::Record(const Record &other) = default; \
    Record::Record(Record &&other) noexcept = default; \
    Record &Record::operator=(const Record &other) = default; \
    Record &Record::operator=(Record &&other) noexcept = default; \
    Record::~Record() = default;

// Each expansion gives one record all six special members as member-by-member defaults, so copying
// or moving a record copies or moves every field in turn, its byte arrays included.
KORVALINDB_DEFAULT_SPECIAL_MEMBERS(DocRecord)
KORVALINDB_DEFAULT_SPECIAL_MEMBERS(UserRecord)
KORVALINDB_DEFAULT_SPECIAL_MEMBERS(MethodRecord)
KORVALINDB_DEFAULT_SPECIAL_MEMBERS(CalibrationRecord)
KORVALINDB_DEFAULT_SPECIAL_MEMBERS(SignedDocRecord)
KORVALINDB_DEFAULT_SPECIAL_MEMBERS(SigningReasonRecord)
KORVALINDB_DEFAULT_SPECIAL_MEMBERS(SystemCfgRecord)
KORVALINDB_DEFAULT_SPECIAL_MEMBERS(MaintenanceAuditRecord)
KORVALINDB_DEFAULT_SPECIAL_MEMBERS(AuditCommentRecord)
KORVALINDB_DEFAULT_SPECIAL_MEMBERS(VDocRecord)
KORVALINDB_DEFAULT_SPECIAL_MEMBERS(VSignedDocRecord)

#undef KORVALINDB_DEFAULT_SPECIAL_MEMBERS

int SystemCfgRecord::inactivityLimitSeconds(int timeoutMinutes)
{
    // A time-out of 0 or -1, which means "not stored", gives 15 * 60 = 900 seconds, and 30 minutes
    // gives 1800 seconds.
    return (timeoutMinutes > 0 ? timeoutMinutes : DefaultInactivityTimeout) * 60;
}

QStringList DocRecord::validateMeasurements(float minimum, float maximum)
{
    // Each entry pairs a pointer into this record with its untranslated message, so one loop can
    // both report a value and overwrite it.
    struct Result {
        float *value;
        const char *text;
    };
    // Onsets first, then singles, then clears, each left, center, right.
    const Result results[] = {
        { &leftOnset, QT_TRANSLATE_NOOP("QObject", "left Onset %1 C") },
        { &centerOnset, QT_TRANSLATE_NOOP("QObject", "center Onset %1 C") },
        { &rightOnset, QT_TRANSLATE_NOOP("QObject", "right Onset %1 C") },
        { &leftSingle, QT_TRANSLATE_NOOP("QObject", "left Single %1 C") },
        { &centerSingle, QT_TRANSLATE_NOOP("QObject", "center Single %1 C") },
        { &rightSingle, QT_TRANSLATE_NOOP("QObject", "right Single %1 C") },
        { &leftClear, QT_TRANSLATE_NOOP("QObject", "left Clear %1 C") },
        { &centerClear, QT_TRANSLATE_NOOP("QObject", "center Clear %1 C") },
        { &rightClear, QT_TRANSLATE_NOOP("QObject", "right Clear %1 C") },
    };

    QStringList messages;
    // With minimum 0 and maximum 300, a centerSingle of 350.5 adds the line "center Single 350.5
    // C" and becomes NoResult; a value of exactly 300 is kept.
    for (const Result &result : results) {
        const float value = *result.value;
        // Values that are not results are skipped without a message, and an infinite value is
        // turned into the single NoResult marker.
        if (!DbConstants::isResult(double(value))) {
            // NaN and infinities are no result, as -200 and below are.
            if (!std::isfinite(value))
                *result.value = DbConstants::NoResult;
            continue;
        }
        if (value < minimum || value > maximum) {
            // tr() looks up the text registered by QT_TRANSLATE_NOOP under the context "QObject",
            // and 'g' with 6 prints at most six significant digits.
            messages << QObject::tr(result.text).arg(QString::number(double(value), 'g', 6));
            *result.value = DbConstants::NoResult;
        }
    }
    return messages;
}
