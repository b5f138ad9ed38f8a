/*
 * Holds the run record and moves it between its forms. The record is written to and read from a
 * data stream in one fixed field order, and its digest is an MD5 hash of that stream. The
 * instrument's date and time texts are parsed into acquisitionTime. The camera and oven
 * calibration are copied to and from a CalibrationRecord, and the report fields into ReportData.
 * The file also builds the detector rectangles and compares two records' calibrations.
 */
#include "parameters.h"

#include "detectorsetting.h"
#include "reportdata.h"
#include "records.h"

#include <QCryptographicHash>
#include <QDataStream>

#include <cmath>

namespace {

// The instrument's month names, tried in this order; index = month, so "Non"
// gives month 0 and with it no valid date.
const char* const MonthNames[] = { "Non", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

// The record keeps 16-bit camera values; the calibration table keeps them as
// their unsigned 32-bit extension.
int widen(qint16 value)
{
    // Reads the 16 bits as unsigned, so -1 becomes 65535.
    return static_cast<quint16>(value);
}

qint16 narrow(int value)
{
    // Keeps only the low 16 bits, so 65535 becomes -1 and 70000 becomes 4464.
    return static_cast<qint16>(static_cast<quint16>(value & 0xFFFF));
}

} // namespace

QDataStream& operator<<(QDataStream& stream, const Parameters& p)
{
    // The field order is the stored format, and operator>> must read the same order. Adding or
    // moving a field means changing both operators, and it changes every digest.
    stream << p.settingsVersion << p.extraText << p.serialNumber << p.systemName
           << p.date << p.time << p.chemical << p.batch
           << p.initialTemperature << p.finalTemperature << p.rampRate
           << p.onsetThreshold << p.singleThreshold << p.clearThreshold
           << p.ovenTimeout << p.correctionFactor
           << p.correctionType << p.beep << p.autoDetect << p.displayType << p.averaging
           << p.autoPrint
           << p.exposure << p.windowTop << p.windowLeft << p.windowHeight << p.windowWidth
           << p.detectorTop << p.detectorBottom
           << p.detectorLeft0 << p.detectorRight0 << p.detectorLeft1 << p.detectorRight1
           << p.detectorLeft2 << p.detectorRight2
           << p.detectorCalDate << p.adcCal[0] << p.adcCal[1];
    // Fixed-size arrays are written element by element with no count, so their lengths come from
    // the type alone.
    for (float v : p.userOvenCal)
        stream << v;
    for (qint32 v : p.factoryOvenCal)
        stream << v;
    stream << p.ovenCalDate << p.firmwareDateTime << p.firmwareRevision << p.extraBytes
           << p.notes << p.reportId;
    for (float v : p.results)
        stream << v;
    return stream;
}

QDataStream& operator>>(QDataStream& stream, Parameters& p)
{
    // This mirrors operator<< field for field. A change to one operator without the other shifts
    // every later field.
    stream >> p.settingsVersion >> p.extraText >> p.serialNumber >> p.systemName
           >> p.date >> p.time >> p.chemical >> p.batch
           >> p.initialTemperature >> p.finalTemperature >> p.rampRate
           >> p.onsetThreshold >> p.singleThreshold >> p.clearThreshold
           >> p.ovenTimeout >> p.correctionFactor
           >> p.correctionType >> p.beep >> p.autoDetect >> p.displayType >> p.averaging
           >> p.autoPrint
           >> p.exposure >> p.windowTop >> p.windowLeft >> p.windowHeight >> p.windowWidth
           >> p.detectorTop >> p.detectorBottom
           >> p.detectorLeft0 >> p.detectorRight0 >> p.detectorLeft1 >> p.detectorRight1
           >> p.detectorLeft2 >> p.detectorRight2
           >> p.detectorCalDate >> p.adcCal[0] >> p.adcCal[1];
    for (float& v : p.userOvenCal)
        stream >> v;
    for (qint32& v : p.factoryOvenCal)
        stream >> v;
    stream >> p.ovenCalDate >> p.firmwareDateTime >> p.firmwareRevision >> p.extraBytes
           >> p.notes >> p.reportId;
    for (float& v : p.results)
        stream >> v;
    return stream;
}

QByteArray Parameters::digest() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The hash covers the whole serialised record, including notes and results, so any field
    // change gives a different digest.
    stream << *this;
    const QByteArray md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    // The MD5 hash is returned only when its length equals DigestSize. Otherwise a zero-filled
    // array of DigestSize is returned.
    return md5.size() == DigestSize ? md5 : QByteArray(DigestSize, '\0');
}

QLatin1String Parameters::monthAbbreviation(int month)
{
    // Month 0 and anything past 12 give an empty name, so "Non" is never returned.
    return month >= 1 && month <= 12 ? QLatin1String(MonthNames[month]) : QLatin1String();
}

void Parameters::updateDateTime()
{
    const QString dateText = QString::fromLatin1(date);

    bool ok = false;
    // The day comes from the first two characters, so "05Mar26" gives 5. A missing or out-of-range
    // day becomes 1.
    int day = dateText.left(2).toInt(&ok);
    if (!ok || day < 1 || day > 31)
        day = 1;

    int month = 1;
    // The first name found anywhere in the text wins. If no name is found, the month stays at 1.
    for (int i = 0; i < int(sizeof(MonthNames) / sizeof(MonthNames[0])); ++i) {
        if (dateText.contains(QLatin1String(MonthNames[i]), Qt::CaseSensitive)) {
            month = i;
            break;
        }
    }

    // The year comes from the last two characters, so "05Mar26" gives 2026. Non-digits give 0,
    // which means the year 2000.
    const int year = 2000 + dateText.trimmed().right(2).toInt();
    QDate runDate(year, month, day);
    // An impossible date such as "31Feb26", or month 0, falls back to 1 January 2001.
    if (!runDate.isValid())
        runDate = QDate(2001, 1, 1);

    // The instrument does not promise two-digit hours ("9:07"), so the time
    // is split at its colon rather than cut at fixed places.
    const QString timeText = QString::fromLatin1(time).trimmed();
    QTime runTime;
    if (timeText.contains(QLatin1Char(':'))) {
        bool hourOk = false;
        bool minuteOk = false;
        // "9:07" gives hour 9 and minute 7. With "09:07:30" the seconds are dropped.
        const int hour = timeText.section(QLatin1Char(':'), 0, 0).trimmed().toInt(&hourOk);
        const int minute = timeText.section(QLatin1Char(':'), 1, 1).trimmed().toInt(&minuteOk);
        if (hourOk && minuteOk)
            runTime = QTime(hour, minute, 0);
    }
    // A text without a colon, an unparsable part, or an out-of-range value such as "25:00" gives
    // 01:01.
    if (!runTime.isValid())
        runTime = QTime(1, 1, 0);

    // The date and time are taken as local time.
    acquisitionTime = QDateTime(runDate, runTime, Qt::LocalTime);
}

void Parameters::fromCalibrationRecord(const CalibrationRecord& record)
{
    serialNumber = record.deviceSerial;
    systemName = record.deviceName.toLatin1();
    firmwareRevision = record.firmwareRev;
    firmwareDateTime = record.firmwareBuiltDate.toLatin1();
    // Camera values are cut to 16 bits, while the oven values and dates are copied unchanged.
    exposure = narrow(record.c_exposure);
    windowTop = narrow(record.c_offsetY);
    windowLeft = narrow(record.c_offsetX);
    windowHeight = narrow(record.c_height);
    windowWidth = narrow(record.c_width);
    detectorTop = narrow(record.c_top);
    detectorBottom = narrow(record.c_bottom);
    detectorLeft0 = narrow(record.c_lleft);
    detectorRight0 = narrow(record.c_lright);
    detectorLeft1 = narrow(record.c_cleft);
    detectorRight1 = narrow(record.c_cright);
    detectorLeft2 = narrow(record.c_rleft);
    detectorRight2 = narrow(record.c_rright);
    detectorCalDate = record.c_calDate;
    adcCal[0] = record.t_offset;
    adcCal[1] = record.t_gain;
    userOvenCal[0] = record.t_a0;
    userOvenCal[1] = record.t_a1;
    userOvenCal[2] = record.t_a2;
    factoryOvenCal[0] = record.t_f0;
    factoryOvenCal[1] = record.t_f1;
    factoryOvenCal[2] = record.t_f2;
    ovenCalDate = record.t_calDate;
}

void Parameters::toCalibrationRecord(CalibrationRecord& record) const
{
    record.deviceSerial = serialNumber;
    record.deviceName = QString::fromUtf8(systemName);
    record.firmwareRev = firmwareRevision;
    record.firmwareBuiltDate = QString::fromUtf8(firmwareDateTime);
    // Each 16-bit field is stored as its unsigned extension, so narrow in fromCalibrationRecord
    // gives back the same bits.
    record.c_exposure = widen(exposure);
    record.c_offsetY = widen(windowTop);
    record.c_offsetX = widen(windowLeft);
    record.c_height = widen(windowHeight);
    record.c_width = widen(windowWidth);
    record.c_top = widen(detectorTop);
    record.c_bottom = widen(detectorBottom);
    record.c_lleft = widen(detectorLeft0);
    record.c_lright = widen(detectorRight0);
    record.c_cleft = widen(detectorLeft1);
    record.c_cright = widen(detectorRight1);
    record.c_rleft = widen(detectorLeft2);
    record.c_rright = widen(detectorRight2);
    record.c_calDate = detectorCalDate;
    record.t_offset = adcCal[0];
    record.t_gain = adcCal[1];
    record.t_a0 = userOvenCal[0];
    record.t_a1 = userOvenCal[1];
    record.t_a2 = userOvenCal[2];
    record.t_f0 = factoryOvenCal[0];
    record.t_f1 = factoryOvenCal[1];
    record.t_f2 = factoryOvenCal[2];
    record.t_calDate = ovenCalDate;
}

void Parameters::toReportData(ReportData& out) const
{
    out.batch = QString::fromUtf8(batch);
    out.chemical = QString::fromUtf8(chemical);
    out.notes = notes;
    out.acquisitionTime = acquisitionTime;
    // Results are stored as three blocks of three, one block each for onset, single and clear,
    // each block indexed by capillary. ReportData gets its own order through resultIndex.
    for (int capillary = 0; capillary < 3; ++capillary) {
        out.results[ReportData::resultIndex(capillary, ReportData::Onset)] =
            results[OnsetResults + capillary];
        out.results[ReportData::resultIndex(capillary, ReportData::Single)] =
            results[SingleResults + capillary];
        out.results[ReportData::resultIndex(capillary, ReportData::Clear)] =
            results[ClearResults + capillary];
    }
    out.onsetThreshold = onsetThreshold;
    out.singleThreshold = singleThreshold;
    out.clearThreshold = clearThreshold;
    out.initialTemperature = initialTemperature;
    out.finalTemperature = finalTemperature;
    out.rampRate = rampRate;
    out.serialNumber = serialNumber;
    out.systemName = QString::fromUtf8(systemName);
    out.detectorCalDate = detectorCalDate;
    out.ovenCalDate = ovenCalDate;
}

bool Parameters::detectorRects(QVector<QRect>& rects) const
{
    const qint16 lefts[3] = { detectorLeft0, detectorLeft1, detectorLeft2 };
    const qint16 rights[3] = { detectorRight0, detectorRight1, detectorRight2 };
    rects.clear();
    for (int i = 0; i < 3; ++i) {
        // Edges are inclusive, so a left of 10 and a right of 19 give a width of 10. The height is
        // worked out the same way from top and bottom.
        rects.append(QRect(lefts[i], detectorTop, rights[i] - lefts[i] + 1,
                           detectorBottom - detectorTop + 1));
    }
    // The rectangles are filled even when they fail validation, and the return value only reports
    // the check.
    return DetectorSetting::validate(rects);
}

bool Parameters::imageWindow(QRect* window) const
{
    *window = QRect(windowLeft, windowTop, windowWidth, windowHeight);
    // The window is always written out. It counts as set only if its left and top are not 0, its
    // width is over 15 and its height is over 10.
    return windowLeft != 0 && windowTop != 0 && windowWidth > 15 && windowHeight > 10;
}

bool Parameters::sameCameraCalibration(const Parameters& other) const
{
    return exposure == other.exposure && windowTop == other.windowTop
        && windowLeft == other.windowLeft && windowHeight == other.windowHeight
        && detectorTop == other.detectorTop && detectorBottom == other.detectorBottom
        && detectorLeft0 == other.detectorLeft0 && detectorRight0 == other.detectorRight0
        && detectorLeft1 == other.detectorLeft1 && detectorRight1 == other.detectorRight1
        && detectorLeft2 == other.detectorLeft2 && detectorRight2 == other.detectorRight2;
}

bool Parameters::sameOvenCalibration(const Parameters& other) const
{
    // The ADC and factory values must match exactly.
    if (adcCal[0] != other.adcCal[0] || adcCal[1] != other.adcCal[1])
        return false;
    for (int i = 0; i < 3; ++i) {
        if (factoryOvenCal[i] != other.factoryOvenCal[i])
            return false;
        // User points may differ by less than 0.01, so 100.004 matches 100.0 but 100.02 does not.
        // Written this way, a NaN on either side counts as different.
        if (!(std::fabs(userOvenCal[i] - other.userOvenCal[i]) < 0.01f))
            return false;
    }
    return true;
}
