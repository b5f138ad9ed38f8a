/*
 * Fills one Parameters value with distinct, edge-case contents and maps it to a JSON object keyed
 * by field name. That object is what the Python models' reading of the same record is compared
 * against. sampleRecord sets the values and fieldsOf converts them. Through the two helpers, a
 * null byte array or string becomes JSON null while an empty one stays an empty value, so the two
 * cases can be told apart on the other side.
 */
#ifndef RUNRECORDFIELDS_H
#define RUNRECORDFIELDS_H

// A run record with every streamed field set, and its fields as the Python
// models of the stream form and the data files take them.
#include "parameters.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace RunRecordFields {

// Every streamed field distinct, negative 16-bit values, a null byte array,
// an empty text and non-Latin-1 notes.
inline Parameters sampleRecord()
{
    Parameters p;
    p.header = QByteArray(41, 'h');
    p.settingsEnd = 777;
    p.serialNumber = 40817;
    p.firmwareDateTime = "Mar 04 2026 11:02:33";
    p.date = "08Dec26";
    p.time = "14:05";
    // Called only once date and time hold the sample's strings.
    p.updateDateTime();
    p.chemical = "Vanillin";
    p.batch = "B-0042";
    p.initialTemperature = 75.5f;
    p.finalTemperature = 90.25f;
    p.rampRate = 1.3f;
    p.onsetThreshold = 10;
    p.singleThreshold = 40;
    p.clearThreshold = 90;
    p.exposure = 300;
    p.windowTop = 112;
    p.windowLeft = 76;
    p.windowHeight = 96;
    p.windowWidth = 512;
    p.detectorTop = 20;
    p.detectorBottom = 70;
    // Negative left edge beside positive right edges, so a signedness slip in any of the six
    // detector fields changes the output.
    p.detectorLeft0 = -3;
    p.detectorRight0 = 120;
    p.detectorLeft1 = 200;
    p.detectorRight1 = 310;
    p.detectorLeft2 = 390;
    p.detectorRight2 = 500;
    p.ovenTimeout = 3600000;
    p.correctionFactor = 0.998f;
    p.correctionType = 1;
    p.beep = -1;
    p.autoDetect = 1;
    p.displayType = 2;
    p.averaging = 3;
    p.autoPrint = 0;
    p.adcCal[0] = -1234;
    p.adcCal[1] = 56789;
    p.userOvenCal[0] = 0.25f;
    p.userOvenCal[1] = -0.125f;
    p.userOvenCal[2] = 1.7f;
    p.factoryOvenCal[0] = 1001;
    p.factoryOvenCal[1] = -1002;
    p.factoryOvenCal[2] = 1003;
    p.firmwareRevision = 217;
    // The loop also gives resultFrames the values 100 to 108. fieldsOf does not emit resultFrames,
    // header or settingsEnd, so those three never reach the JSON.
    const float results[9] = { 81.1f, 81.2f, 81.3f, 83.4f, 83.5f, 83.6f, 82.7f, 82.8f, 82.9f };
    for (int i = 0; i < 9; ++i) {
        p.results[i] = results[i];
        p.resultFrames[i] = 100 + i;
    }
    // Uses the program's own current settings version, so the record reads as the present layout.
    p.settingsVersion = Parameters::InstrumentSettingsVersion;
    p.reportId = 5120;
    p.systemName = "KV-Lab 3";
    p.ovenCalDate = 739900;
    p.detectorCalDate = 739850;
    // A null array, unlike the empty-but-not-null extraText below. hexOrNull turns this one into
    // JSON null, and textOrNull turns extraText into "".
    p.extraBytes = QByteArray();
    p.extraText = QStringLiteral("");
    p.notes = QStringLiteral("Ölsäure, 5 µl \u2713 dried 2 h");
    return p;
}

// Null gives JSON null; anything else gives lowercase hex of each byte, e.g. "B-0042" becomes
// "422d30303432". An empty non-null array gives "".
inline QJsonValue hexOrNull(const QByteArray& bytes)
{
    return bytes.isNull() ? QJsonValue() : QJsonValue(QString::fromLatin1(bytes.toHex()));
}

inline QJsonValue textOrNull(const QString& text)
{
    return text.isNull() ? QJsonValue() : QJsonValue(text);
}

// Floats are widened to double, so the JSON carries the exact single-precision value: rampRate
// 1.3f appears as 1.2999999523162842, not 1.3.
inline QJsonObject fieldsOf(const Parameters& p)
{
    QJsonArray results;
    for (float v : p.results)
        results.append(double(v));
    // Key order here is free, since QJsonObject keeps its keys sorted.
    return QJsonObject{
        { "settingsVersion", p.settingsVersion }, { "extraText", textOrNull(p.extraText) },
        { "serialNumber", p.serialNumber }, { "systemName", hexOrNull(p.systemName) },
        { "date", hexOrNull(p.date) }, { "time", hexOrNull(p.time) },
        { "chemical", hexOrNull(p.chemical) }, { "batch", hexOrNull(p.batch) },
        { "initialTemperature", double(p.initialTemperature) },
        { "finalTemperature", double(p.finalTemperature) }, { "rampRate", double(p.rampRate) },
        { "onsetThreshold", p.onsetThreshold }, { "singleThreshold", p.singleThreshold },
        { "clearThreshold", p.clearThreshold }, { "ovenTimeout", p.ovenTimeout },
        { "correctionFactor", double(p.correctionFactor) },
        { "correctionType", p.correctionType }, { "beep", p.beep },
        { "autoDetect", p.autoDetect }, { "displayType", p.displayType },
        { "averaging", p.averaging }, { "autoPrint", p.autoPrint },
        { "exposure", p.exposure }, { "windowTop", p.windowTop },
        { "windowLeft", p.windowLeft }, { "windowHeight", p.windowHeight },
        { "windowWidth", p.windowWidth }, { "detectorTop", p.detectorTop },
        { "detectorBottom", p.detectorBottom }, { "detectorLeft0", p.detectorLeft0 },
        { "detectorRight0", p.detectorRight0 }, { "detectorLeft1", p.detectorLeft1 },
        { "detectorRight1", p.detectorRight1 }, { "detectorLeft2", p.detectorLeft2 },
        { "detectorRight2", p.detectorRight2 }, { "detectorCalDate", p.detectorCalDate },
        { "adcCal", QJsonArray{ p.adcCal[0], p.adcCal[1] } },
        { "userOvenCal", QJsonArray{ double(p.userOvenCal[0]), double(p.userOvenCal[1]),
                                     double(p.userOvenCal[2]) } },
        { "factoryOvenCal", QJsonArray{ p.factoryOvenCal[0], p.factoryOvenCal[1],
                                        p.factoryOvenCal[2] } },
        { "ovenCalDate", p.ovenCalDate }, { "firmwareDateTime", hexOrNull(p.firmwareDateTime) },
        { "firmwareRevision", p.firmwareRevision }, { "extraBytes", hexOrNull(p.extraBytes) },
        { "notes", textOrNull(p.notes) }, { "reportId", p.reportId }, { "results", results },
    };
}

} // namespace RunRecordFields

#endif // RUNRECORDFIELDS_H
