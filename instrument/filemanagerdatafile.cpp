// The data-file side of FileManager: the temporary file written frame by
// frame while a run records, and the readers of current and legacy files.

#include "filemanager.h"

#include "datamanager.h"
#include "kalvetor.h"
#include "settingkeys.h"
#include "settings.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

// "VKD_KALVETOR_DATA_FILE\r\n", 0x00, 15 blanks, 0x00.
const QByteArray CurrentHeader = QByteArray("VKD_KALVETOR_DATA_FILE\r\n") + '\0'
                                 + QByteArray(15, ' ') + '\0';
const QByteArray LegacyHeaders[] = { "Vaskerundorlemquistabylon Kalvetor File\r\n",
                                     "Vaskerundorlemquistabylon Kalvetlor File\n" };
const int HeaderSize = 41;
const qint32 FormatVersion = 4;
const qint32 RecordMarker = 0x12345678;
const qint32 LegacyTrailerMark = 254;
// Five floats ahead of the pixel array's length word.
const int FrameValuesSize = 20;
const int FrameHeadSize = FrameValuesSize + 4;
// The samples are read in chunks of about this size.
const qint64 SampleReadSize = 256 * 1024;
// The layout words follow the header; the report id and the nine results
// end 24 bytes (the digest and the marker) before the first frame.
const int LayoutOffset = HeaderSize;
const int ReportIdBeforeData = 64;
const int LegacySampleSize = 20;
const int LegacyFrameHeadSize = 8;
// Each part of a temporary file name is cut to this many characters.
const int MaxNamePartLength = 64;

void setCurrentFormat(QDataStream& stream)
{
    stream.setVersion(QDataStream::Qt_4_6);   // stream version 12
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.setFloatingPointPrecision(QDataStream::SinglePrecision);
}

void setLegacyFormat(QDataStream& stream)
{
    stream.setVersion(QDataStream::Qt_4_6);
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::SinglePrecision);
}

float littleEndianFloat(const char* bytes)
{
    const quint32 bits = qFromLittleEndian<quint32>(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The bytes of one frame record of the run's camera window; -1 when the
// window cannot be a real one.
qint64 frameRecordSize(const Parameters& p)
{
    if (p.windowWidth < 0 || p.windowHeight < 0)
        return -1;
    return FrameHeadSize + qint64(p.windowWidth) * p.windowHeight;
}

// The elapsed time of a sample; a run that crosses midnight goes on counting.
double elapsedSince(double first, double t)
{
    const double elapsed = t - first;
    return elapsed < 0.0 ? elapsed + 86400.0 : elapsed;
}

// One part of a temporary file name: the instrument's text with everything
// but letters, digits, "-", "_" and "." made "_", no leading dot, bounded.
QString fileNamePart(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.isEmpty())
        return QStringLiteral("NA");
    text.truncate(MaxNamePartLength);
    for (QChar& c : text) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_')
            && c != QLatin1Char('.'))
            c = QLatin1Char('_');
    }
    if (text.startsWith(QLatin1Char('.')))
        text[0] = QLatin1Char('_');
    return text;
}

// A short text of the legacy settings: a length byte and that many bytes.
QByteArray readShortText(QDataStream& stream)
{
    quint8 length = 0;
    stream >> length;
    QByteArray text(length, '\0');
    if (stream.readRawData(text.data(), length) != length)
        stream.setStatus(QDataStream::ReadPastEnd);
    return text;
}

} // namespace

FileManager::~FileManager()
{
    closeFile();
}

QString FileManager::makeTempFileName(const QDateTime& now) const
{
    const Parameters& p = dataManager->parameters;
    const QString names = fileNamePart(p.chemical) + QLatin1Char('-') + fileNamePart(p.batch);
    // The data folder as the settings name it now: they are loaded after the
    // file manager is made, and the options dialog may change them.
    const QDir saveDirectory(Settings::value(QLatin1String(SettingKeys::DataSaveDirectory)).toString());
    return saveDirectory.filePath(QStringLiteral("%1-%2.%3")
                                      .arg(names, now.toString(QStringLiteral("yyMMdd-hhmmss")),
                                           QStringLiteral("tmp")));
}

void FileManager::closeFile()
{
    fileMode = NoFile;
    delete stream;
    stream = nullptr;
    if (file)
        file->close();
    delete file;
    file = nullptr;
}

void FileManager::openTempFile()
{
    tempFileName = makeTempFileName();
    QDir().mkpath(QFileInfo(tempFileName).absolutePath());
    closeFile();
    writeFailed = false;
    dataOffset = 0;
    recordCount = 0;
    recordSize = 0;

    // Unbuffered: each frame is in the file (or reported) as it arrives.
    file = new QFile(tempFileName);
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered)) {
        qCritical().noquote() << "Cannot create the temporary file" << tempFileName
                              << file->errorString();
        closeFile();
        if (dataManager->device)
            emit dataManager->device->error(MsgCode::TempFileNotCreated, tempFileName);
        return;
    }
    stream = new QDataStream(file);
    setCurrentFormat(*stream);
    fileMode = CurrentFile;

    // The layout words, the report id, the results and the digest are
    // placeholders until the run is finished.
    stream->writeRawData(CurrentHeader.constData(), HeaderSize);
    *stream << FormatVersion << qint32(0) << qint32(0) << qint32(0);
    *stream << dataManager->parameters;
    *stream << QByteArray(Parameters::DigestSize, '\0') << RecordMarker;
    if (stream->status() != QDataStream::Ok) {
        reportWriteFailure();
        return;
    }
    dataOffset = file->pos();
}

void FileManager::writeData()
{
    if (fileMode != CurrentFile || !file || !file->isWritable() || writeFailed)
        return;
    const DataManager& data = *dataManager;
    if (data.timeOfDaySeries.isEmpty() || data.detectorSeries.size() < 3)
        return;
    // Every record must have the first one's size, or the rest of the file
    // could no longer be found.
    if (recordCount > 0 && data.lastPixels.size() != recordSize - FrameHeadSize) {
        qWarning().noquote() << "Frame not written: it has" << data.lastPixels.size()
                             << "pixels, the run's frames have" << recordSize - FrameHeadSize;
        return;
    }

    // One write per frame: the five values, the pixel count and the pixels.
    const int pixelCount = data.lastPixels.size();
    frameRecord.resize(FrameHeadSize + pixelCount);
    char* out = frameRecord.data();
    const double values[5] = { data.timeOfDaySeries.last(), data.temperatureSeries.last(),
                               data.detectorSeries[0].last(), data.detectorSeries[1].last(),
                               data.detectorSeries[2].last() };
    for (double value : values) {
        const float single = float(value);
        quint32 bits;
        std::memcpy(&bits, &single, sizeof bits);
        qToLittleEndian(bits, out);
        out += 4;
    }
    qToLittleEndian(quint32(pixelCount), out);
    std::memcpy(out + 4, data.lastPixels.constData(), size_t(pixelCount));

    // Written at its own place, whatever was read from the file meanwhile.
    const qint64 position = dataOffset + recordCount * recordSize;
    if ((file->pos() != position && !file->seek(position))
        || file->write(frameRecord) != frameRecord.size()) {
        reportWriteFailure();
        return;
    }
    if (recordCount == 0)
        recordSize = frameRecord.size();
    ++recordCount;
}

bool FileManager::finishTempFile()
{
    if (fileMode != CurrentFile || !file || !file->isWritable())
        return false;
    if (dataOffset <= 0)   // the header itself was never written
        return false;

    const Parameters& p = dataManager->parameters;
    bool written = file->seek(LayoutOffset);
    *stream << FormatVersion << qint32(dataOffset) << qint32(recordSize) << qint32(recordCount);
    written = written && file->seek(dataOffset - ReportIdBeforeData);
    *stream << p.reportId;
    for (float result : p.results)
        *stream << result;
    *stream << p.digest();
    written = written && file->seek(file->size());
    if (!written || stream->status() != QDataStream::Ok)
        reportWriteFailure();
    return !writeFailed;
}

void FileManager::reportWriteFailure()
{
    if (writeFailed)
        return;
    writeFailed = true;
    const QString reason = file->error() != QFileDevice::NoError ? file->errorString()
                                                                  : tr("the data was written only in part");
    const QString detail = tr("Failed to write the temporary file %1: %2")
                               .arg(QDir::toNativeSeparators(tempFileName), reason);
    qCritical().noquote() << detail;
    if (dataManager->device)
        emit dataManager->device->error(MsgCode::TempFileNotCreated, detail);
}

MsgCode FileManager::readHeader(const QString& name)
{
    closeFile();
    file = new QFile(name);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        closeFile();
        return MsgCode::FileOpenFailed;
    }
    stream = new QDataStream(file);
    setCurrentFormat(*stream);

    QByteArray header(HeaderSize, '\0');
    if (stream->readRawData(header.data(), HeaderSize) != HeaderSize)
        return MsgCode::BadHeader;
    // Only the text up to its terminating zero is compared; the bytes after
    // it may differ.
    const int end = header.indexOf('\0');
    if (end < 0 || header.left(end) != CurrentHeader.left(CurrentHeader.indexOf('\0')))
        return MsgCode::BadHeader;
    dataManager->parameters.header = header;

    qint32 version = 0, offset = 0, size = 0, count = 0;
    *stream >> version >> offset >> size >> count;
    if (stream->status() != QDataStream::Ok)
        return MsgCode::CorruptFile;
    formatVersion = version;
    dataOffset = offset;
    recordSize = size;
    recordCount = count;
    fileMode = CurrentFile;
    return MsgCode::Success;
}

MsgCode FileManager::readRecord()
{
    if (fileMode != CurrentFile || !stream)
        return MsgCode::UnknownExtension;
    Parameters record = dataManager->parameters;
    *stream >> record;
    record.updateDateTime();

    QByteArray storedDigest;
    qint32 storedLegacyDigest = 0;
    if (formatVersion > 3)
        *stream >> storedDigest;
    else
        *stream >> storedLegacyDigest;
    qint32 marker = 0;
    *stream >> marker;
    if (stream->status() != QDataStream::Ok || marker != RecordMarker)
        return MsgCode::CorruptFile;

    dataManager->parameters = record;
    if (formatVersion > 3)
        digest = storedDigest;
    else
        legacyDigest = storedLegacyDigest;
    return MsgCode::Success;
}

MsgCode FileManager::readSamples()
{
    if (fileMode != CurrentFile || !file)
        return MsgCode::UnknownExtension;
    // The layout may come straight from the header: records smaller than a
    // frame of the run's window would be read past their end.
    const qint64 minimumSize = frameRecordSize(dataManager->parameters);
    if (minimumSize < 0 || recordSize < minimumSize || dataOffset < 0)
        return MsgCode::CorruptFile;
    const qint64 fileSize = file->size();
    const qint64 count = fileSize > dataOffset ? (fileSize - dataOffset) / recordSize : 0;

    DataManager& data = *dataManager;
    data.clearSeries();
    data.lastWidth = data.parameters.windowWidth;
    data.lastHeight = data.parameters.windowHeight;
    data.timeOfDaySeries.reserve(int(count));
    data.elapsedSeries.reserve(int(count));
    data.temperatureSeries.reserve(int(count));
    for (QVector<double>& series : data.detectorSeries)
        series.reserve(int(count));

    // Only the first bytes of each record are needed. Small records are read
    // in order, several at a time; large ones each from its start.
    const qint64 perRead = qMax<qint64>(1, SampleReadSize / recordSize);
    const bool inOrder = perRead > 1;
    if (!file->seek(dataOffset))
        return MsgCode::CorruptFile;
    QByteArray chunk;
    for (qint64 first = 0; first < count; first += perRead) {
        const qint64 records = qMin(perRead, count - first);
        const qint64 bytes = inOrder ? records * recordSize : FrameValuesSize;
        chunk.resize(int(bytes));
        if ((!inOrder && !file->seek(dataOffset + first * recordSize))
            || file->read(chunk.data(), bytes) != bytes)
            return MsgCode::CorruptFile;
        for (qint64 k = 0; k < records; ++k) {
            const char* head = chunk.constData() + k * recordSize;
            const double t = littleEndianFloat(head);
            data.timeOfDaySeries.append(t);
            data.elapsedSeries.append(elapsedSince(data.timeOfDaySeries.first(), t));
            data.temperatureSeries.append(littleEndianFloat(head + 4));
            for (int area = 0; area < 3; ++area)
                data.detectorSeries[area].append(littleEndianFloat(head + 8 + 4 * area));
        }
    }
    recordCount = count;
    return MsgCode::Success;
}

MsgCode FileManager::readFrame(int index)
{
    ImageStruct& frame = currentBuffer == &frameBuffers[0] ? frameBuffers[1] : frameBuffers[0];
    MsgCode code;
    switch (fileMode) {
    case CurrentFile:
        code = readCurrentFrame(index, frame);
        break;
    case LegacyFile:
        code = readLegacyFrame(index, frame);
        break;
    default:
        return MsgCode::UnknownExtension;
    }
    if (code == MsgCode::Success)
        currentBuffer = &frame;
    return code;
}

MsgCode FileManager::readCurrentFrame(int index, ImageStruct& frame)
{
    if (!file || !file->isOpen())
        return MsgCode::FileOpenFailed;
    if (index < 0)
        return MsgCode::FrameIndexBeyondFile;
    const Parameters& p = dataManager->parameters;
    const qint64 frameSize = frameRecordSize(p);
    // Frame 0 of a file being opened is read with the stored record size,
    // which may be a placeholder; any other frame needs records that hold it.
    if (frameSize < 0 || dataOffset < 0 || (index > 0 && recordSize < frameSize))
        return MsgCode::CorruptFile;
    const qint64 start = dataOffset + qint64(index) * recordSize;
    const qint64 fileSize = file->size();
    if (start + recordSize > fileSize)
        return MsgCode::FrameIndexBeyondFile;

    if (start + frameSize > fileSize || !file->seek(start))
        return MsgCode::CorruptFile;
    float t = 0.0f, temperature = 0.0f, detector[3] = { 0.0f, 0.0f, 0.0f };
    quint32 pixelCount = 0;
    *stream >> t >> temperature >> detector[0] >> detector[1] >> detector[2] >> pixelCount;
    // The time of day becomes whole milliseconds; beyond that field's range
    // (or not a number) the frame is not a frame of this run.
    const double milliseconds = double(t) * 1000.0;
    if (stream->status() != QDataStream::Ok || qint64(pixelCount) != frameSize - FrameHeadSize
        || !(qAbs(milliseconds) <= double(std::numeric_limits<qint32>::max())))
        return MsgCode::CorruptFile;
    frame.pixels.resize(int(pixelCount));
    if (stream->readRawData(frame.pixels.data(), int(pixelCount)) != int(pixelCount))
        return MsgCode::CorruptFile;

    frame.timeOfDay = qint32(qRound64(milliseconds));
    frame.temperature = temperature;
    frame.width = p.windowWidth;
    frame.height = p.windowHeight;
    frame.rgb.clear();
    for (int area = 0; area < 3; ++area)
        detectorValues[area] = detector[area];
    return MsgCode::Success;
}

MsgCode FileManager::readLegacyFrame(int index, ImageStruct& frame)
{
    if (!file || !file->isOpen())
        return MsgCode::FileOpenFailed;
    if (index < 0)
        return MsgCode::FrameIndexBeyondFile;
    const qint64 start = dataOffset + qint64(index) * recordSize;
    if (start + recordSize > file->size())
        return MsgCode::FrameIndexBeyondFile;
    if (!file->seek(start))
        return MsgCode::CorruptFile;

    qint32 width = 0, height = 0;
    *stream >> width >> height;
    if (stream->status() != QDataStream::Ok || width != legacyFrameWidth
        || height != legacyFrameHeight)
        return MsgCode::CorruptFile;
    const int count = width * height;   // bounded by the frame size (trailer check)
    QByteArray columns(count, '\0');
    if (stream->readRawData(columns.data(), count) != count)
        return MsgCode::CorruptFile;

    // Stored column by column; the frame holds rows.
    frame.pixels.resize(count);
    char* rows = frame.pixels.data();
    const char* source = columns.constData();
    for (int c = 0; c < width; ++c)
        for (int j = 0; j < height; ++j)
            rows[c + j * width] = *source++;
    frame.width = width;
    frame.height = height;
    frame.rgb.clear();
    if (index < dataManager->temperatureSeries.size())
        frame.temperature = dataManager->temperatureSeries.at(index);
    return MsgCode::Success;
}

MsgCode FileManager::readCurrentFile(const QString& name)
{
    MsgCode code = readHeader(name);
    if (code == MsgCode::Success)
        code = readRecord();
    if (code != MsgCode::Success)
        return code;
    // The layout comes from the file itself: the first frame ends where the
    // second begins. The stored words may be placeholders.
    dataOffset = file->pos();
    code = readFrame(0);
    if (code != MsgCode::Success)
        return code;
    recordSize = file->pos() - dataOffset;
    return readSamples();
}

MsgCode FileManager::readLegacyHeader(const QString& name)
{
    closeFile();
    // Nothing of an earlier file's layout serves this one's frames.
    dataOffset = recordSize = recordCount = 0;
    legacyFrameWidth = legacyFrameHeight = 0;
    file = new QFile(name);
    // A file that cannot be opened reads as empty and fails the comparison.
    file->open(QIODevice::ReadOnly);
    stream = new QDataStream(file);
    setLegacyFormat(*stream);

    QByteArray header(HeaderSize, '\0');
    if (stream->readRawData(header.data(), HeaderSize) != HeaderSize
        || (header != LegacyHeaders[0] && header != LegacyHeaders[1]))
        return MsgCode::BadHeader;
    dataManager->parameters.header = header;
    fileMode = LegacyFile;
    return MsgCode::Success;
}

MsgCode FileManager::readLegacySettings()
{
    if (fileMode != LegacyFile || !stream)
        return MsgCode::UnknownExtension;
    // Fields the old layout does not carry start from their defaults.
    Parameters p;
    p.header = dataManager->parameters.header;
    QDataStream& in = *stream;

    in >> p.settingsEnd >> p.serialNumber;
    p.firmwareDateTime = readShortText(in);
    p.date = readShortText(in);
    p.time = readShortText(in);
    p.updateDateTime();
    p.chemical = readShortText(in);
    p.batch = readShortText(in);
    in >> p.initialTemperature >> p.finalTemperature >> p.rampRate
       >> p.onsetThreshold >> p.singleThreshold >> p.clearThreshold
       >> p.exposure >> p.windowTop >> p.windowLeft >> p.windowHeight >> p.windowWidth
       >> p.detectorTop >> p.detectorBottom
       >> p.detectorLeft0 >> p.detectorRight0 >> p.detectorLeft1 >> p.detectorRight1
       >> p.detectorLeft2 >> p.detectorRight2
       >> p.ovenTimeout >> p.correctionFactor
       >> p.correctionType >> p.beep >> p.autoDetect >> p.displayType >> p.averaging
       >> p.autoPrint >> p.adcCal[0] >> p.adcCal[1];
    for (float& v : p.userOvenCal)
        in >> v;
    for (qint32& v : p.factoryOvenCal)
        in >> v;
    in >> p.firmwareRevision;
    for (float& v : p.results)
        in >> v;
    in >> p.settingsVersion;
    if (p.settingsVersion >= 1100) {
        in >> p.reportId;
        p.systemName = readShortText(in);
        in >> p.ovenCalDate >> p.detectorCalDate;
    }
    if (in.status() != QDataStream::Ok || file->pos() != p.settingsEnd)
        return MsgCode::CorruptFile;
    dataManager->parameters = p;
    return MsgCode::Success;
}

MsgCode FileManager::readLegacySamples()
{
    if (fileMode != LegacyFile || !stream)
        return MsgCode::UnknownExtension;
    QDataStream& in = *stream;
    qint32 count = 0;
    in >> count >> legacySampleWord;
    if (in.status() != QDataStream::Ok || count < 0
        || qint64(count) * LegacySampleSize > file->size() - file->pos())
        return MsgCode::CorruptFile;

    DataManager& data = *dataManager;
    data.clearSeries();
    for (qint32 i = 0; i < count; ++i) {
        quint32 ms = 0;
        float temperature = 0.0f, detector[3] = { 0.0f, 0.0f, 0.0f };
        in >> ms >> temperature >> detector[0] >> detector[1] >> detector[2];
        const double t = ms / 1000.0;
        data.timeOfDaySeries.append(t);
        data.elapsedSeries.append(elapsedSince(data.timeOfDaySeries.first(), t));
        data.temperatureSeries.append(temperature);
        for (int area = 0; area < 3; ++area)
            data.detectorSeries[area].append(detector[area]);
    }

    qint32 mark = 0, width = 0, height = 0, frameSize = 0;
    in >> mark >> width >> height >> frameSize;
    // The frame size must hold a frame of the stated width and height.
    if (in.status() != QDataStream::Ok || mark != LegacyTrailerMark || width <= 0 || height <= 0
        || qint64(width) * height + LegacyFrameHeadSize > frameSize)
        return MsgCode::CorruptFile;
    legacyFrameWidth = width;
    legacyFrameHeight = height;
    recordCount = count;
    recordSize = frameSize;
    dataOffset = file->pos();
    return MsgCode::Success;
}

MsgCode FileManager::readLegacyFile(const QString& name)
{
    MsgCode code = readLegacyHeader(name);
    if (code == MsgCode::Success)
        code = readLegacySettings();
    if (code == MsgCode::Success)
        code = readLegacySamples();
    return code;
}
