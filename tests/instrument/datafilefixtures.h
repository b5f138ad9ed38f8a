/*
 * Builds JSON requests that describe a small run record and its frames, and hands them to
 * datafilemodel.py, which answers with the bytes of a measurement data file. smallRecord,
 * threeFrames and pixelsFrom give the inputs, currentSpec and legacySpec wrap them with a kind and
 * the record's fields, and merged lets a test replace keys. DataFileModel keeps one python3
 * process: call start once, then each make writes one request line and reads one answer line, then
 * call stop. writeFile and readFile move the bytes to and from disk.
 */
#ifndef DATAFILEFIXTURES_H
#define DATAFILEFIXTURES_H

// Measurement data files made by the independent layout model
// (datafilemodel.py) from a small run record and a few frames.
#include "parameters.h"
#include "runrecordfields.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QVector>

namespace DataFileFixtures {

using namespace RunRecordFields;

// The run record's camera window: 8 x 6 pixels per frame.
constexpr int Width = 8;
constexpr int Height = 6;
// 48 pixel bytes plus 24, so one frame record is 72 bytes.
constexpr int FrameRecordSize = 24 + Width * Height;

// One sample: time of day in seconds, temperature, three detector values and the frame's pixel
// bytes.
struct Frame
{
    double t;
    double temperature;
    double detectors[3];
    QByteArray pixels;
};

// One number or length word of a model-made file.
struct ModelPlace
{
    QString name;
    qint64 offset = 0;
    QString kind;   // "i32", "u32", "i16", "i8", "u8", "float" or "length"
};

// A model answer: file bytes, a digest, where the data starts and the places the model reports;
// everything is empty or zero when make failed.
struct ModelFile
{
    QByteArray bytes;
    QByteArray digest;
    qint64 dataOffset = 0;
    QVector<ModelPlace> places;
};

inline Parameters smallRecord()
{
    // The window is shrunk to 8 x 6, so 48-byte frames fit the record.
    Parameters p = sampleRecord();
    p.windowWidth = Width;
    p.windowHeight = Height;
    return p;
}

inline QByteArray pixelsFrom(int seed, int count = Width * Height)
{
    // Byte i is (seed*37 + i*11) & 0xFF, so seed 1 gives 37, 48, 59 and seed 2 starts at 74, which
    // keeps each seed's frame distinct.
    QByteArray pixels(count, '\0');
    for (int i = 0; i < count; ++i)
        pixels[i] = char((seed * 37 + i * 11) & 0xFF);
    return pixels;
}

// Three frames that cross midnight, with values that single precision keeps.
inline QVector<Frame> threeFrames()
{
    // 86399.5 s is half a second before the day's 86400 s end, and the next frame is at 0.5 s.
    return { { 86399.5, 81.25, { 0.5, 0.25, 0.125 }, pixelsFrom(1) },
             { 0.5, 81.5, { 0.75, 0.375, 0.0625 }, pixelsFrom(2) },
             { 1.5, 81.75, { 1.0, 0.875, 0.5 }, pixelsFrom(3) } };
}

// Pixels go as a hex string, while t, temperature and detectors go as JSON numbers.
inline QJsonArray framesJson(const QVector<Frame>& frames)
{
    QJsonArray out;
    for (const Frame& f : frames)
        out.append(QJsonObject{ { "t", f.t }, { "temperature", f.temperature },
                                { "detectors", QJsonArray{ f.detectors[0], f.detectors[1],
                                                           f.detectors[2] } },
                                { "pixels", QString::fromLatin1(f.pixels.toHex()) } });
    return out;
}

inline QJsonObject merged(QJsonObject base, const QJsonObject& overrides)
{
    // base is taken by value, so the caller's object is untouched and each override key replaces
    // the one of the same name.
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

inline QJsonObject currentSpec(const Parameters& p, const QVector<Frame>& frames)
{
    return QJsonObject{ { "kind", "current" }, { "fields", fieldsOf(p) },
                        { "frames", framesJson(frames) } };
}

// Legacy frames: a small 4 x 3 picture each.
constexpr int LegacyWidth = 4;
constexpr int LegacyHeight = 3;

inline QJsonObject legacySpec(int settingsVersion, int frameCount)
{
    Parameters p = smallRecord();
    p.settingsVersion = settingsVersion;
    QJsonArray samples, frames;
    for (int i = 0; i < 3; ++i)
        samples.append(QJsonObject{ { "ms", (86398000 + i * 1000) % 86400000 }, { "temperature", 60.5 + i },
                                    { "detectors", QJsonArray{ 0.25 * i, 0.5, 0.75 } } });
    for (int i = 0; i < frameCount; ++i)
        frames.append(QJsonObject{ { "width", LegacyWidth }, { "height", LegacyHeight },
                                   { "pixels", QString::fromLatin1(
                                                   pixelsFrom(i, LegacyWidth * LegacyHeight).toHex()) } });
    return QJsonObject{ { "kind", "legacy" }, { "fields", fieldsOf(p) }, { "samples", samples },
                        { "sampleWord", 99 },
                        { "trailer", QJsonObject{ { "mark", 254 }, { "width", LegacyWidth },
                                                  { "height", LegacyHeight } } },
                        { "frames", frames } };
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // True only when the file opened, was truncated and took every byte.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// datafilemodel.py, started once for a test program; it answers one line
// per fixture.
class DataFileModel
{
public:
    bool start()
    {
        // The script is looked up in the folder that KORVALIN_TEST_SOURCE_DIR names.
        python.start(QStringLiteral("python3"),
                     { QDir(qEnvironmentVariable("KORVALIN_TEST_SOURCE_DIR"))
                           .filePath(QStringLiteral("datafilemodel.py")) });
        return python.waitForStarted();
    }

    void stop()
    {
        // Closes the script's input instead of killing it, then waits up to ten seconds for it to
        // exit.
        python.closeWriteChannel();
        python.waitForFinished(10000);
    }

    // Empty bytes when the model failed.
    ModelFile make(const QJsonObject& request)
    {
        ModelFile out;
        if (python.state() != QProcess::Running)
            return out;
        // Compact JSON holds no newline, so each request is exactly one line.
        python.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        // Waits up to 60 s for each chunk until a whole answer line has arrived; on a timeout it
        // prints the script's error output and returns the empty file.
        while (!python.canReadLine()) {
            if (!python.waitForReadyRead(60000)) {
                qWarning() << python.readAllStandardError();
                return out;
            }
        }
        const QJsonObject result = QJsonDocument::fromJson(python.readLine()).object();
        // The bytes and digest arrive hex-encoded, and each place arrives as a [name, offset,
        // kind] array.
        out.bytes = QByteArray::fromHex(result.value("hex").toString().toLatin1());
        out.digest = QByteArray::fromHex(result.value("digest").toString().toLatin1());
        out.dataOffset = result.value("dataOffset").toInt();
        for (const QJsonValue& place : result.value("places").toArray()) {
            const QJsonArray p = place.toArray();
            out.places.append({ p.at(0).toString(), p.at(1).toInt(), p.at(2).toString() });
        }
        return out;
    }

private:
    QProcess python;
};

} // namespace DataFileFixtures

#endif // DATAFILEFIXTURES_H
