#ifndef PARAMETERS_H
#define PARAMETERS_H

#include <QByteArray>
#include <QDateTime>
#include <QRect>
#include <QString>
#include <QVector>

QT_BEGIN_NAMESPACE
class QDataStream;
QT_END_NAMESPACE

struct CalibrationRecord;
struct ReportData;

// Everything known about one melting-point run: the instrument's identity,
// the sample, the temperature programme, the thresholds, the camera window
// and detector areas, the calibration values, the instrument's switches and
// the nine result temperatures. Copied by value; streamed into the data files.
struct Parameters
{
    // Records filled from the instrument carry this settings layout.
    static constexpr qint32 InstrumentSettingsVersion = 2000;
    // Result order: onset left, centre, right; clear ...; single ...
    enum ResultBlock { OnsetResults = 0, ClearResults = 3, SingleResults = 6 };
    static constexpr int ResultCount = 9;
    // Bytes of digest().
    static constexpr int DigestSize = 16;

    // The MD5 of the stream form written big-endian in double precision, so it
    // does not depend on the settings of the file that holds the record.
    QByteArray digest() const;
    // Rebuilds acquisitionTime from the instrument's date and time texts.
    void updateDateTime();
    // The instrument's month name, "Jan" for 1 to "Dec" for 12, in English
    // whatever the user's language.
    static QLatin1String monthAbbreviation(int month);

    void fromCalibrationRecord(const CalibrationRecord& record);
    void toCalibrationRecord(CalibrationRecord& record) const;
    void toReportData(ReportData& out) const;

    // The three detector areas, capillary 0, 1, 2; false when they do not
    // form a valid detector layout (the areas are stored all the same).
    bool detectorRects(QVector<QRect>& rects) const;
    // The camera window; false when it cannot be a real window.
    bool imageWindow(QRect* window) const;
    bool sameCameraCalibration(const Parameters& other) const;
    bool sameOvenCalibration(const Parameters& other) const;

    QByteArray header;              // data file header bytes; not streamed
    qint32 settingsEnd = 0;         // legacy files only; not streamed
    qint32 serialNumber = 0;
    QByteArray firmwareDateTime;
    QDateTime acquisitionTime;      // from date and time; not streamed
    QByteArray date;                // e.g. "08Dec26"
    QByteArray time;                // e.g. "14:05"
    QByteArray chemical;
    QByteArray batch;
    float initialTemperature = 40.0f;
    float finalTemperature = 50.0f;
    float rampRate = 0.0f;
    qint16 onsetThreshold = 0;
    qint16 singleThreshold = 0;
    qint16 clearThreshold = 0;
    qint16 exposure = 0;
    qint16 windowTop = 0;
    qint16 windowLeft = 0;
    qint16 windowHeight = 0;
    qint16 windowWidth = 0;
    qint16 detectorTop = 0;         // relative to windowTop
    qint16 detectorBottom = 0;
    qint16 detectorLeft0 = 0;       // relative to windowLeft
    qint16 detectorRight0 = 0;
    qint16 detectorLeft1 = 0;
    qint16 detectorRight1 = 0;
    qint16 detectorLeft2 = 0;
    qint16 detectorRight2 = 0;
    qint32 ovenTimeout = 0;         // milliseconds
    float correctionFactor = 0.0f;
    qint8 correctionType = 0;
    qint8 beep = 0;
    qint8 autoDetect = 0;
    qint8 displayType = 0;
    qint8 averaging = 0;
    qint8 autoPrint = 0;
    qint32 adcCal[2] = { 0, 0 };
    float userOvenCal[3] = { 0.0f, 0.0f, 0.0f };
    qint32 factoryOvenCal[3] = { 0, 0, 0 };
    qint32 firmwareRevision = 0;
    float results[ResultCount] = { -200.0f, -200.0f, -200.0f, -200.0f, -200.0f,
                                   -200.0f, -200.0f, -200.0f, -200.0f };
    qint32 resultFrames[ResultCount] = { 0, 0, 0, 0, 0, 0, 0, 0, 0 }; // not streamed
    qint32 settingsVersion = InstrumentSettingsVersion;
    qint32 reportId = 0;
    QByteArray systemName;
    qint32 ovenCalDate = 0;         // instrument day number
    qint32 detectorCalDate = 0;     // instrument day number
    QByteArray extraBytes;
    QString extraText;
    QString notes;
};

// The stream form. Byte order and float width are the stream's own; in a
// single-precision stream the nine results are the record's last 36 bytes.
QDataStream& operator<<(QDataStream& stream, const Parameters& p);
QDataStream& operator>>(QDataStream& stream, Parameters& p);

#endif // PARAMETERS_H
