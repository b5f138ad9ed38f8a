#ifndef EXPORT_H
#define EXPORT_H

#include <QList>
#include <QMap>
#include <QObject>

// The exportable columns of measurements and signatures, the groups the
// export profile editor lists them under, and the export file formats. The
// column keys are the names the editor shows, so they are spelled as users
// see them.
namespace Export {
Q_NAMESPACE

enum ColIndex {
    MeasurementId = 0,
    Chemical,
    Batch,
    MeasurementNotes,
    AcquiredDateTime,
    AcquirerLoginName,
    AcquirerFirstName,
    AcquirerMiddleName,
    AcquirerLastName,
    InstrumentName,
    InstrumentSerial,
    StartTemperature,
    StopTemperature,
    HeatingRate,
    OnsetThreshold,
    SingleThreshold,
    ClearThreshold,
    OvenCalibratedDate,
    CameraCalibratedDate,
    LeftOnsetTemperature,
    LeftSingleTemperature,
    LeftClearTemperature,
    CenterOnsetTemperature,
    CenterSingleTemperature,
    CenterClearTemperature,
    RightOnsetTemperature,
    RightSingleTemperature,
    RightClearTemperature,
    OnsetAverageTemperature,
    SingleAverageTemperature,
    ClearAverageTemperature,
    SignatureId,
    SigningDateTime,
    SignerLoginName,
    SignerFirstName,
    SignerMiddleName,
    SignerLastName,
    SigningReason,
    SigningComments,
    ColumnCount   // the number of columns, not a column
};
Q_ENUM_NS(ColIndex)

enum FieldGroup {
    Sample_Information = 0,
    Melting_Configuration,
    Instrument,
    Melt_Data,
    Signing_Information,
    FieldGroupCount   // the number of groups, not a group
};
Q_ENUM_NS(FieldGroup)

// Bit flags: a profile may ask for both.
enum FileFormat {
    CSV = 1,
    XML = 2
};
Q_ENUM_NS(FileFormat)

} // namespace Export

// The columns of each field group, in the order the profile editor lists
// them. Every column is in exactly one group; the instrument group is no
// contiguous range (its calibration dates follow the method's columns in
// ColIndex). A value that is no group looks up an empty list.
extern const QMap<Export::FieldGroup, QList<Export::ColIndex>> ExportFieldGroups;

#endif // EXPORT_H
