#ifndef RECORDSTESTSUPPORT_H
#define RECORDSTESTSUPPORT_H

// Shared by the tests and the benchmark of the browser models and the document
// details: one method and one calibration, and documents stored through the
// library (so that their hashes are the library's own) with signatures of any
// time and names, which only a superuser may store.

#include "documenttestsupport.h"

#include <QDir>

namespace RecordsTest {

struct Setup
{
    int userId = -1;
    int methodId = -1;
    int calibrationId = -1;
    QString rawFile;
};

const QDate CalibrationDate(2026, 3, 1);
constexpr int DeviceSerial = 4711;
inline QString deviceName() { return QStringLiteral("Kalvetor-7"); }

// Stores a method (10/50/90 %, 50.0 to 150.0 C at 1.5 C/min) and a
// calibration of instrument 4711 as the signed-in user, and writes the raw
// data file that documents refer to into dir.
inline bool storeSetup(PostgreSQLdb &db, const QString &dir, Setup &setup, QString *error)
{
    setup.userId = db.getUserId(db.currentLoginName());
    MethodRecord method;
    method.methodName = QStringLiteral("Browser ramp");
    method.onsetThreshold = 10;
    method.singleThreshold = 50;
    method.clearThreshold = 90;
    method.startTemperature = 50.0f;
    method.stopTemperature = 150.0f;
    method.heatingRate = 1.5f;
    CalibrationRecord calibration;
    calibration.deviceSerial = DeviceSerial;
    calibration.deviceName = deviceName();
    calibration.c_calDate = calibration.t_calDate = int(Korvalindb::fromQDate(CalibrationDate));
    calibration.calibratedBy = setup.userId;
    setup.rawFile = QDir(dir).filePath(QStringLiteral("run.klv"));
    if (!db.addMethod(method) || !db.addCalibration(calibration)) {
        *error = db.lastError();
        return false;
    }
    setup.methodId = method.methodId;
    setup.calibrationId = calibration.calibrationId;
    if (!DocumentTest::writeFile(setup.rawFile, DocumentTest::allByteValues())) {
        *error = QStringLiteral("cannot write %1").arg(setup.rawFile);
        return false;
    }
    return true;
}

// A document of the setup with the results 122.5, 123.0 and 123.5 (left
// onset, single, clear), 124.0, 124.5, 125.0 (center), 125.5, 126.0, 126.5 (right).
inline DocRecord document(const Setup &setup, const QString &chemical, const QDateTime &acquired)
{
    DocRecord record;
    record.dataId = 1;
    record.batch = QStringLiteral("B-7");
    record.chemical = chemical;
    record.methodId = setup.methodId;
    record.calibrationId = setup.calibrationId;
    record.notes = QString();
    record.fileName = setup.rawFile;
    record.acquiredBy = setup.userId;
    record.acquiredTime = acquired;
    float *results[] = {&record.leftOnset, &record.leftSingle, &record.leftClear,
                        &record.centerOnset, &record.centerSingle, &record.centerClear,
                        &record.rightOnset, &record.rightSingle, &record.rightClear};
    for (int i = 0; i < 9; ++i)
        *results[i] = 122.5f + 0.5f * float(i);
    return record;
}

inline int storeDocument(PostgreSQLdb &db, DocRecord &record)
{
    if (db.addDocument(record))
        return record.docId;
    qWarning("addDocument: %s", qPrintable(db.lastError()));
    return -1;
}

// A signature of the signed-in user's id under the given names and time.
inline bool sign(PostgreSQLdb &db, int docId, const QString &firstName, const QString &lastName,
                 const QString &reason, const QString &comments, const QDateTime &time)
{
    const QString name = QStringLiteral("superuser");
    QSqlDatabase super = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                      : PgTestServer::openAsSuperuser(name);
    QSqlQuery query(super);
    query.prepare(QStringLiteral(
        "INSERT INTO SignedDocuments (docId, signerId, signerFirstName, signerLastName, "
        "signingTime, signingReason, comments, docHMAC) VALUES (?, ?, ?, ?, ?, ?, ?, '00ff')"));
    for (const QVariant &value :
         QVariantList{ docId, db.getUserId(db.currentLoginName()), firstName, lastName, time,
                       reason, comments })
        query.addBindValue(value);
    if (query.exec())
        return true;
    qWarning("signature: %s", qPrintable(query.lastError().text()));
    return false;
}

} // namespace RecordsTest

#endif // RECORDSTESTSUPPORT_H
