// Measuring methods and instrument calibrations.

#include "postgresqldb.h"
#include "crypto.h"

#include <QDebug>
#include <QSqlQuery>
#include <QSqlRecord>

// Finds the newest active method matching every criterion that is set in record. A negative
// threshold, or a temperature not above DbConstants::UnsetFloat, counts as unset and adds no
// condition. Returns the id, also storing it in record.methodId when it is positive. Returns -1
// when no criterion is set, the query fails or nothing matches.
int PostgreSQLdb::getMethodId(MethodRecord &record)
{
    QStringList conditions;
    QVariantMap values;
    // An empty name adds no filter. It does not mean "name must be empty".
    if (!record.methodName.isEmpty()) {
        conditions << QStringLiteral("methodName = :methodName");
        values.insert(QStringLiteral(":methodName"), record.methodName);
    }
    const QList<QPair<QString, int>> thresholds{
        { QStringLiteral("onsetThreshold"), record.onsetThreshold },
        { QStringLiteral("singleThreshold"), record.singleThreshold },
        { QStringLiteral("clearThreshold"), record.clearThreshold },
    };
    for (const auto &threshold : thresholds) {
        // 0 is a real criterion here; only negative values are skipped.
        if (threshold.second >= 0) {
            // For example, this produces "onsetThreshold = :onsetThreshold", and the value is
            // bound under the key ":onsetThreshold".
            conditions << QStringLiteral("%1 = :%1").arg(threshold.first);
            values.insert(QLatin1Char(':') + threshold.first, threshold.second);
        }
    }
    // A temperature matches within 0.01 of its six-digit text, compared as
    // the server compares a numeric constant with a real column.
    const QList<QPair<QString, float>> temperatures{
        { QStringLiteral("startTemperature"), record.startTemperature },
        { QStringLiteral("stopTemperature"), record.stopTemperature },
        { QStringLiteral("heatingRate"), record.heatingRate },
    };
    for (const auto &temperature : temperatures) {
        if (temperature.second > DbConstants::UnsetFloat) {
            // For example, a startTemperature of 123.456789f is bound as "123.457". A stored value
            // of 123.45 differs from it by 0.007, so it matches.
            conditions << QStringLiteral("abs(%1 - CAST(:%1 AS numeric)) < 1e-2")
                              .arg(temperature.first);
            values.insert(QLatin1Char(':') + temperature.first,
                          QString::number(double(temperature.second), 'g', 6));
        }
    }
    // Without this guard, the WHERE clause would contain only "active = 1" and would match any
    // method.
    if (conditions.isEmpty()) {
        m_lastError = tr("Failed to find the method Id.");
        return -1;
    }

    QSqlQuery query(m_db);
    // The conditions are joined with AND. Ordering by methodId descending picks the highest id
    // when several methods match.
    if (!execBound(query,
                   QStringLiteral("SELECT methodId FROM Methods WHERE active = 1 AND %1 "
                                  "ORDER BY methodId DESC LIMIT 1")
                       .arg(conditions.join(QStringLiteral(" AND "))),
                   values)) {
        setLastError(DbTexts::QueryFailed, &query);
        qCritical() << m_lastError << query.lastQuery() << "PostgreSQLdb::getMethodId";
        return -1;
    }
    if (!query.next()) {
        setLastError(tr("Failed to find the method Id."), &query);
        return -1;
    }
    const int methodId = query.value(0).toInt();
    // The record's methodId is overwritten only by a positive id.
    if (methodId > 0)
        record.methodId = methodId;
    return methodId;
}

// Reads one method by id, with every column looked up by name. A missing row sets m_lastError but,
// unlike a failed statement, is not logged.
bool PostgreSQLdb::getMethod(int methodId, MethodRecord &record)
{
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT * FROM Methods WHERE methodId = :methodId"));
    query.bindValue(QStringLiteral(":methodId"), methodId);
    if (!query.exec()) {
        setLastError(tr("Failed to execute SQL to get method record."), &query);
        qCritical() << m_lastError << query.lastQuery() << "PostgreSQLdb::getMethod";
        return false;
    }
    if (!query.next()) {
        setLastError(tr("Failed to find method."), &query);
        return false;
    }
    const QSqlRecord row = query.record();
    record.methodId = row.value(QStringLiteral("methodId")).toInt();
    record.methodName = row.value(QStringLiteral("methodName")).toString();
    record.onsetThreshold = row.value(QStringLiteral("onsetThreshold")).toInt();
    record.singleThreshold = row.value(QStringLiteral("singleThreshold")).toInt();
    record.clearThreshold = row.value(QStringLiteral("clearThreshold")).toInt();
    record.startTemperature = row.value(QStringLiteral("startTemperature")).toFloat();
    record.stopTemperature = row.value(QStringLiteral("stopTemperature")).toFloat();
    record.heatingRate = row.value(QStringLiteral("heatingRate")).toFloat();
    record.active = row.value(QStringLiteral("active")).toInt();
    return true;
}

// Rejects the method if any threshold or temperature is negative, before the database is touched.
// The hash is computed from the record before it has a methodId. The active column is not bound by
// this insert.
bool PostgreSQLdb::addMethod(MethodRecord &record)
{
    if (record.onsetThreshold < 0 || record.singleThreshold < 0 || record.clearThreshold < 0
        || record.startTemperature < 0.0f || record.stopTemperature < 0.0f
        || record.heatingRate < 0.0f) {
        m_lastError = tr("Adding an invalid method");
        qCritical() << m_lastError << "(Onset, Single, Clear, StartT, StopT, HRate):"
                    << record.onsetThreshold << record.singleThreshold << record.clearThreshold
                    << record.startTemperature << record.stopTemperature << record.heatingRate
                    << "PostgreSQLdb::addMethod";
        return false;
    }
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }

    const QVariantMap values{
        { QStringLiteral(":methodName"), record.methodName },
        { QStringLiteral(":onsetThreshold"), record.onsetThreshold },
        { QStringLiteral(":singleThreshold"), record.singleThreshold },
        { QStringLiteral(":clearThreshold"), record.clearThreshold },
        { QStringLiteral(":startTemperature"), record.startTemperature },
        { QStringLiteral(":stopTemperature"), record.stopTemperature },
        { QStringLiteral(":heatingRate"), record.heatingRate },
        { QStringLiteral(":hash"), Crypto::computeMethodHash(record) },
    };
    QSqlQuery query(m_db);
    // The id comes from RETURNING methodId, and record.methodId is updated only on success.
    const bool executed = execRowInsert(
        query, QStringLiteral("INSERT INTO Methods (%1) VALUES (%2) RETURNING methodId"), values);
    if (executed && query.next()) {
        record.methodId = query.value(0).toInt();
        return true;
    }
    setLastError(executed ? tr("Failed to get the inserted method record ID.")
                          : tr("Failed to execute SQL to insert a method."),
                 &query);
    qCritical() << m_lastError << query.lastQuery() << "PostgreSQLdb::addMethod";
    return false;
}

// Inserts one Calibrations row and stores its id in record.calibrationId. The record is changed
// before the insert, so the two rewrites below stay in the caller's record even when the insert
// fails.
bool PostgreSQLdb::addCalibration(CalibrationRecord &record)
{
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    // The digest covers the record as the caller gave it, before the two
    // rewrites below.
    const QString hash = Crypto::computeCalHash(record);
    // Any calibratedTime the caller supplied is replaced by the date derived from t_calDate.
    record.calibratedTime = toQDate(record.t_calDate);
    // For example, "  rev A  " is stored as "rev A".
    record.firmwareBuiltDate = record.firmwareBuiltDate.trimmed();

    const QVariantMap values{
        { QStringLiteral(":deviceSerial"), record.deviceSerial },
        { QStringLiteral(":deviceName"), record.deviceName },
        { QStringLiteral(":firmwareRev"), record.firmwareRev },
        { QStringLiteral(":firmwareBuiltDate"), record.firmwareBuiltDate },
        { QStringLiteral(":c_exposure"), record.c_exposure },
        { QStringLiteral(":c_offsetY"), record.c_offsetY },
        { QStringLiteral(":c_offsetX"), record.c_offsetX },
        { QStringLiteral(":c_height"), record.c_height },
        { QStringLiteral(":c_width"), record.c_width },
        { QStringLiteral(":c_top"), record.c_top },
        { QStringLiteral(":c_bottom"), record.c_bottom },
        { QStringLiteral(":c_lleft"), record.c_lleft },
        { QStringLiteral(":c_lright"), record.c_lright },
        { QStringLiteral(":c_cleft"), record.c_cleft },
        { QStringLiteral(":c_cright"), record.c_cright },
        { QStringLiteral(":c_rleft"), record.c_rleft },
        { QStringLiteral(":c_rright"), record.c_rright },
        { QStringLiteral(":c_calDate"), record.c_calDate },
        { QStringLiteral(":t_offset"), record.t_offset },
        { QStringLiteral(":t_gain"), record.t_gain },
        { QStringLiteral(":t_a0"), record.t_a0 },
        { QStringLiteral(":t_a1"), record.t_a1 },
        { QStringLiteral(":t_a2"), record.t_a2 },
        { QStringLiteral(":t_f0"), record.t_f0 },
        { QStringLiteral(":t_f1"), record.t_f1 },
        { QStringLiteral(":t_f2"), record.t_f2 },
        { QStringLiteral(":t_calDate"), record.t_calDate },
        { QStringLiteral(":calibratedTime"), record.calibratedTime },
        { QStringLiteral(":calibratedBy"), record.calibratedBy },
        { QStringLiteral(":hash"), hash },
    };
    QSqlQuery query(m_db);
    const bool executed = execRowInsert(
        query, QStringLiteral("INSERT INTO Calibrations (%1) VALUES (%2) RETURNING calibrationId"),
        values);
    // Both a successful exec and a returned row are required before the id is taken.
    if (executed && query.next()) {
        record.calibrationId = query.value(0).toInt();
        return true;
    }
    setLastError(executed ? tr("Failed to get the inserted calibration record ID.")
                          : tr("Failed to execute SQL to insert calibration data."),
                 &query);
    qCritical() << m_lastError << query.lastQuery() << "PostgreSQLdb::addCalibration";
    return false;
}

// True only for Lookup::Found. A failed query and a missing row both give false.
bool PostgreSQLdb::getCalibration(CalibrationRecord &record, int calibrationId)
{
    return findCalibration(record, calibrationId) == Lookup::Found;
}

// A positive calibrationId selects that row. Zero or a negative id instead selects the highest
// calibrationId whose deviceSerial equals record.deviceSerial, so record is read as input before
// it is overwritten. The three results let callers tell a query failure from an absent
// calibration.
Korvalindb::Lookup PostgreSQLdb::findCalibration(CalibrationRecord &record, int calibrationId)
{
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return Lookup::Failed;
    }
    QSqlQuery query(m_db);
    if (calibrationId > 0) {
        query.prepare(QStringLiteral("SELECT * FROM Calibrations WHERE calibrationId = :id"));
        query.bindValue(QStringLiteral(":id"), calibrationId);
    } else {
        // The instrument's newest calibration.
        query.prepare(QStringLiteral("SELECT * FROM Calibrations WHERE deviceSerial = :serial "
                                     "ORDER BY calibrationId DESC LIMIT 1"));
        // Only deviceSerial is read from the incoming record on this path.
        query.bindValue(QStringLiteral(":serial"), record.deviceSerial);
    }
    if (!query.exec()) {
        setLastError(DbTexts::QueryFailed, &query);
        qCritical() << m_lastError << query.lastQuery() << "PostgreSQLdb::getCalibration";
        return Lookup::Failed;
    }
    // An absent calibration is logged as critical and sets m_lastError, even though it returns
    // NotFound rather than Failed.
    if (!query.next()) {
        setLastError(tr("Failed to find the calibration settings."), &query);
        qCritical() << m_lastError << query.lastQuery() << "PostgreSQLdb::getCalibration";
        return Lookup::NotFound;
    }

    // Every field except deviceName, firmwareBuiltDate, the three t_a coefficients and
    // calibratedTime is read as an integer.
    const QSqlRecord row = query.record();
    auto intValue = [&row](const char *column) { return row.value(QLatin1String(column)).toInt(); };
    auto floatValue = [&row](const char *column) {
        return row.value(QLatin1String(column)).toFloat();
    };
    record.calibrationId = intValue("calibrationId");
    record.deviceSerial = intValue("deviceSerial");
    record.deviceName = row.value(QStringLiteral("deviceName")).toString();
    record.firmwareRev = intValue("firmwareRev");
    record.firmwareBuiltDate = row.value(QStringLiteral("firmwareBuiltDate")).toString();
    record.c_exposure = intValue("c_exposure");
    record.c_offsetY = intValue("c_offsetY");
    record.c_offsetX = intValue("c_offsetX");
    record.c_height = intValue("c_height");
    record.c_width = intValue("c_width");
    record.c_top = intValue("c_top");
    record.c_bottom = intValue("c_bottom");
    record.c_lleft = intValue("c_lleft");
    record.c_lright = intValue("c_lright");
    record.c_cleft = intValue("c_cleft");
    record.c_cright = intValue("c_cright");
    record.c_rleft = intValue("c_rleft");
    record.c_rright = intValue("c_rright");
    record.c_calDate = intValue("c_calDate");
    record.t_offset = intValue("t_offset");
    record.t_gain = intValue("t_gain");
    // Only these three coefficients are read as floating point values.
    record.t_a0 = floatValue("t_a0");
    record.t_a1 = floatValue("t_a1");
    record.t_a2 = floatValue("t_a2");
    record.t_f0 = intValue("t_f0");
    record.t_f1 = intValue("t_f1");
    record.t_f2 = intValue("t_f2");
    record.t_calDate = intValue("t_calDate");
    // calibratedTime is read as a date only, matching the value written by addCalibration from
    // toQDate.
    record.calibratedTime = row.value(QStringLiteral("calibratedTime")).toDate();
    record.calibratedBy = intValue("calibratedBy");
    return Lookup::Found;
}
