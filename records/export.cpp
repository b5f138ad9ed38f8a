/*
 * Lists each export field group's columns: four groups are contiguous ColIndex ranges, while the
 * instrument group names its four columns one by one.
 */
#include "export.h"

using namespace Export;

namespace {

// Both ends are included, so MeasurementId to AcquirerLastName gives nine columns.
QList<ColIndex> columnRange(ColIndex first, ColIndex last)
{
    QList<ColIndex> columns;
    for (int c = first; c <= last; ++c)
        columns << ColIndex(c);
    return columns;
}

} // namespace

const QMap<FieldGroup, QList<ColIndex>> ExportFieldGroups = {
    { Sample_Information, columnRange(MeasurementId, AcquirerLastName) },
    { Melting_Configuration, columnRange(StartTemperature, ClearThreshold) },
    { Instrument, { InstrumentName, InstrumentSerial, OvenCalibratedDate, CameraCalibratedDate } },
    { Melt_Data, columnRange(LeftOnsetTemperature, ClearAverageTemperature) },
    { Signing_Information, columnRange(SignatureId, SigningComments) },
};
