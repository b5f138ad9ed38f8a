/*
 * Builds, runs and formats the export queries. statement() fills one of two fixed SELECTs with the
 * column list from columnList, whose 39 expressions are aliased by ColIndex keys, and a
 * comma-joined id list. getData loads that query into the model after checkQuery's database, id
 * and permission checks, while openRows runs the same text forward-only into a caller's QSqlQuery.
 * data() and the streaming writers both pass values through displayValue, so every path formats
 * each column alike. Failures are logged with the tag of the id type and kept in lastError().
 */
#include "exportdatamodel.h"

#include "export.h"
#include "korvalindb.h"
#include "settings.h"
#include "systemlocale.h"

#include <QDebug>
#include <QMetaEnum>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

using namespace Export;

namespace {

const char* tagOf(ExportDataModel::IdType type)
{
    // The tag names the public entry point of the id type, and openRows logs under it too.
    return type == ExportDataModel::MeasurementIds ? "ExportDataModel::getDataWithMeasIds:"
                                                   : "ExportDataModel::getDataWithSignatureIds:";
}

// The mean of one kind's valid results (not NULL, above -200, finite), NULL
// when none is. The server orders NaN above every number, so the upper bound
// keeps out NaN as well as infinity.
QString averageExpression(const char* kind)
{
    QStringList values;
    QStringList counts;
    for (const char* capillary : { "left", "center", "right" }) {
        // For kind "Onset" this yields d.leftOnset, d.centerOnset and d.rightOnset.
        const QString column = QStringLiteral("d.%1%2").arg(QLatin1String(capillary), QLatin1String(kind));
        // All three %1 markers take the same column.
        const QString valid =
            QStringLiteral("%1 IS NOT NULL AND %1 > -200.0 AND %1 < 'Infinity'::real").arg(column);
        values << QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END").arg(valid, column);
        counts << QStringLiteral("CASE WHEN %1 THEN 1 ELSE 0 END").arg(valid);
    }
    // With left 150.0, center NULL and right 152.0, this gives (150 + 0 + 152) / (1 + 0 + 1) =
    // 151.0. When none is valid, the divisor becomes NULL through NULLIF, so the mean is NULL
    // instead of a division by zero.
    return QStringLiteral("(%1) / NULLIF(%2, 0)").arg(values.join(QStringLiteral(" + ")),
                                                     counts.join(QStringLiteral(" + ")));
}

// The 39 columns in ColIndex order, each under its key.
QString columnList()
{
    // The entries must follow ColIndex order, because each is aliased by the key at its index. The
    // array has ColumnCount slots, so too many entries fail to compile, while too few leave empty
    // expressions at the end.
    const QString expressions[ColumnCount] = {
        QStringLiteral("d.docId"), QStringLiteral("d.chemical"), QStringLiteral("d.batch"),
        QStringLiteral("d.notes"), QStringLiteral("d.acquiredTime::timestamptz"),
        QStringLiteral("u.loginName"), QStringLiteral("u.firstName"),
        QStringLiteral("u.middleName"), QStringLiteral("u.lastName"),
        QStringLiteral("c.deviceName"), QStringLiteral("c.deviceSerial"),
        QStringLiteral("m.startTemperature"), QStringLiteral("m.stopTemperature"),
        QStringLiteral("m.heatingRate"), QStringLiteral("m.onsetThreshold"),
        QStringLiteral("m.singleThreshold"), QStringLiteral("m.clearThreshold"),
        QStringLiteral("c.t_calDate"), QStringLiteral("c.c_calDate"),
        QStringLiteral("d.leftOnset"), QStringLiteral("d.leftSingle"), QStringLiteral("d.leftClear"),
        QStringLiteral("d.centerOnset"), QStringLiteral("d.centerSingle"),
        QStringLiteral("d.centerClear"), QStringLiteral("d.rightOnset"),
        QStringLiteral("d.rightSingle"), QStringLiteral("d.rightClear"),
        averageExpression("Onset"), averageExpression("Single"), averageExpression("Clear"),
        QStringLiteral("s.signedDocId"), QStringLiteral("s.signingTime::timestamptz"),
        QStringLiteral("su.loginName"), QStringLiteral("s.signerFirstName"),
        QStringLiteral("s.signerMiddleName"), QStringLiteral("s.signerLastName"),
        QStringLiteral("s.signingReason"), QStringLiteral("s.comments"),
    };
    // Q_ENUM_NS provides the keys, so each alias equals its enumerator's name, as in "d.chemical
    // AS Chemical".
    const QMetaEnum keys = QMetaEnum::fromType<ColIndex>();
    QStringList columns;
    for (int c = 0; c < ColumnCount; ++c) {
        QString alias = QLatin1String(keys.valueToKey(c));
        // These three columns take the aliases written here instead of their keys.
        if (c == MeasurementId)
            alias = QStringLiteral("MeasurmentId");
        else if (c == OvenCalibratedDate)
            alias = QStringLiteral("ovenCalibratedDate");
        else if (c == CameraCalibratedDate)
            alias = QStringLiteral("cameraCalibratedDate");
        columns << expressions[c] + QStringLiteral(" AS ") + alias;
    }
    return columns.join(QStringLiteral(", "));
}

} // namespace

ExportDataModel::ExportDataModel(Korvalindb* db, QObject* parent)
    : QSqlQueryModel(parent),
      db(db)
{
}

bool ExportDataModel::isColumn(int id)
{
    // ColumnCount itself is excluded: 38 is a column, 39 is not.
    return id >= 0 && id < ColumnCount;
}

QString ExportDataModel::columnHeader(const ExportColumn& column)
{
    // With no custom name, id 12 is headed "StopTemperature".
    if (!column.name.isEmpty())
        return column.name;
    return QLatin1String(QMetaEnum::fromType<ColIndex>().valueToKey(column.id));
}

QString ExportDataModel::statement(IdType type, const QList<int>& ids, int sortOrder)
{
    // Built once on the first call and then reused, since the column list never changes.
    static const QString columns = columnList();
    QString idList;
    idList.reserve(ids.size() * 8);
    // The ids are formatted as integers, so the IN list holds only digits, minus signs and commas.
    // getData and openRows reject an empty list before calling this.
    for (int id : ids) {
        if (!idList.isEmpty())
            idList += QLatin1Char(',');
        idList += QString::number(id);
    }
    // 0 sorts ascending, and any other value sorts descending.
    const QString order = sortOrder == 0 ? QStringLiteral("ASC") : QStringLiteral("DESC");
    if (type == MeasurementIds) {
        // DISTINCT ON keeps the first row of each docId, and the second ORDER BY key makes that
        // the latest signature. The LEFT JOINs keep unsigned measurements, with NULL signature
        // columns.
        return QStringLiteral(
                   "SELECT DISTINCT ON (d.docId) %1 "
                   "FROM Documents d INNER JOIN Users u ON d.acquiredBy = u.userId "
                   "INNER JOIN Methods m ON d.methodId = m.methodId "
                   "INNER JOIN Calibrations c ON d.calibrationId = c.calibrationId "
                   "LEFT JOIN SignedDocuments s ON d.docId = s.docId "
                   "LEFT JOIN Users su ON s.signerId = su.userId "
                   "WHERE d.docId IN (%2) ORDER BY d.docId %3, s.signingTime DESC")
            .arg(columns, idList, order);
    }
    // Every join here is inner, so a signature whose measurement, acquirer, method, calibration or
    // signer row is missing yields no row.
    return QStringLiteral(
               "SELECT %1 "
               "FROM SignedDocuments s INNER JOIN Documents d ON s.docId = d.docId "
               "INNER JOIN Users u ON d.acquiredBy = u.userId "
               "INNER JOIN Methods m ON d.methodId = m.methodId "
               "INNER JOIN Calibrations c ON d.calibrationId = c.calibrationId "
               "INNER JOIN Users su ON s.signerId = su.userId "
               "WHERE s.signedDocId IN (%2) ORDER BY s.signedDocId %3")
        .arg(columns, idList, order);
}

bool ExportDataModel::checkQuery(IdType type, const QList<int>& ids)
{
    if (!db || ids.isEmpty()) {
        // lastError is set as well as logged, so callers that print model.lastError() have a text.
        setLastError(QSqlError(QString(), tr("Invalid database or empty ID list"),
                               QSqlError::UnknownError));
        qCritical().noquote() << tagOf(type) << "Invalid database or empty ID list";
        return false;
    }
    // Measurements and signatures are for users who may view data.
    if (!(db->currentPermissions() & PermViewData)) {
        setLastError(QSqlError(QString(), tr("User does not have View permissions"),
                               QSqlError::UnknownError));
        qCritical().noquote() << tagOf(type) << lastError().text();
        return false;
    }
    return true;
}

bool ExportDataModel::getData(IdType type, const QList<int>& ids,
                              const QList<ExportColumn>& columns, int sortOrder)
{
    if (!checkQuery(type, ids))
        return false;
    // A failed statement shows up only through lastError(), checked below.
    setQuery(statement(type, ids, sortOrder), db->sqlDb());
    if (lastError().isValid()) {
        qCritical().noquote() << tagOf(type) << lastError().text();
        return false;
    }
    // Headers are set at the column's position in the query, its id, not at its place in the
    // profile. Ids outside the query are skipped.
    for (const ExportColumn& column : columns) {
        if (isColumn(column.id))
            setHeaderData(column.id, Qt::Horizontal, columnHeader(column));
    }
    return true;
}

bool ExportDataModel::getDataWithMeasIds(const QList<int>& ids, const QList<ExportColumn>& columns,
                                         int sortOrder)
{
    return getData(MeasurementIds, ids, columns, sortOrder);
}

bool ExportDataModel::getDataWithSignatureIds(const QList<int>& ids,
                                              const QList<ExportColumn>& columns, int sortOrder)
{
    return getData(SignatureIds, ids, columns, sortOrder);
}

bool ExportDataModel::openRows(IdType type, const QList<int>& ids, int sortOrder, QSqlQuery& query)
{
    if (!checkQuery(type, ids))
        return false;
    // A fresh QSqlQuery on the export database replaces whatever the caller passed in.
    query = QSqlQuery(db->sqlDb());
    // Forward-only, the driver hands over one row at a time.
    query.setForwardOnly(true);
    if (!query.exec(statement(type, ids, sortOrder))) {
        setLastError(query.lastError());
        qCritical().noquote() << tagOf(type) << lastError().text();
        return false;
    }
    // Cleared on success, so an earlier failure's message does not linger.
    setLastError(QSqlError());
    return true;
}

QVariant ExportDataModel::data(const QModelIndex& index, int role) const
{
    // Roles other than display pass through unchanged.
    const QVariant value = QSqlQueryModel::data(index, role);
    return role == Qt::DisplayRole ? displayValue(index.column(), value) : value;
}

QVariant ExportDataModel::displayValue(int column, const QVariant& value)
{
    switch (column) {
    case AcquiredDateTime:
    case SigningDateTime: {
        const QDateTime time = value.toDateTime();
        // An invalid time, such as the NULL signing time of an unsigned measurement, is returned
        // as it came.
        if (time.isValid())
            return Settings::formatDateTime(time, QLocale::ShortFormat, QLocale::LongFormat);
        return value;
    }
    case OvenCalibratedDate:
    case CameraCalibratedDate: {
        // Day numbers; NULL and 0 read as the earliest day, 2000-01-01.
        const QDate date = Korvalindb::toQDate(value.toInt());
        // If the day number gives no valid date, the raw value is kept.
        return date.isValid() ? Settings::formatDate(date, QLocale::ShortFormat) : value;
    }
    case StartTemperature:
    case StopTemperature:
    case HeatingRate:
    case LeftOnsetTemperature:
    case LeftSingleTemperature:
    case LeftClearTemperature:
    case CenterOnsetTemperature:
    case CenterSingleTemperature:
    case CenterClearTemperature:
    case RightOnsetTemperature:
    case RightSingleTemperature:
    case RightClearTemperature:
    case OnsetAverageTemperature:
    case SingleAverageTemperature:
    case ClearAverageTemperature: {
        // NULL and values isResult rejects become empty text. A valid 151.26 becomes "151.3" with
        // the locale's decimal sign.
        if (value.isNull())
            return QString();
        bool ok = false;
        const float temperature = value.toFloat(&ok);
        if (!ok || !DbConstants::isResult(double(temperature)))
            return QString();
        return systemLocale().toString(double(temperature), 'f', 1);
    }
    case SignatureId: {
        // An unsigned measurement carries NULL here, which toInt reads as 0, so the cell stays
        // empty.
        const int id = value.toInt();
        return id < 1 ? QString() : QString::number(id);
    }
    default:
        return value;
    }
}
