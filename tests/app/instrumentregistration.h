#ifndef INSTRUMENTREGISTRATION_H
#define INSTRUMENTREGISTRATION_H

#include "kalvetor.h"
#include "parameters.h"
#include "pgtestserver.h"
#include "postgresqldb.h"
#include "readylink.h"

// Stores the simulated instrument's calibration as its newest one, taken as
// the window takes it, so that a database-mode window connects to it without
// asking to register it or to revert its calibration.
inline bool registerInstrument(Simulator& sim, const QString& login, const QString& password)
{
    Parameters instrument;
    {
        Kalvetor device;
        if (!ReadyLink::connectReady(sim, *device.link()))
            return false;
        device.fillParameters(instrument, true);
    }
    CalibrationRecord record;
    instrument.toCalibrationRecord(record);

    PostgreSQLdb db(QStringLiteral("Korvalin"));
    if (!db.connect(PgTestServer::host(), PgTestServer::port()) || !db.signin(login, password, QString()))
        return false;
    record.calibratedBy = db.getUserId(login);
    const bool added = db.addCalibration(record);
    db.signout(QString());
    db.disconnect();
    return added;
}

#endif // INSTRUMENTREGISTRATION_H
