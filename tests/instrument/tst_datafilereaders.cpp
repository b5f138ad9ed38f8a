// Damaged data files through every reader entry point, in the file manager's
// order and out of it: a valid current and a valid legacy file from the
// layout model, cut at every length and with every number and length word
// set to 0, 1, -1, a huge value (and NaN and infinities in floats). Each
// reader answers a code of the file table or what the layout defines for the
// file; none reads past what it was given, hangs, or allocates beyond what
// the file can hold (capped here; the sanitizer build caps its allocator).
#include "datafilefixtures.h"
#include "datamanager.h"
#include "filemanager.h"
#include "kalvetor.h"
#include "settingkeys.h"
#include "settingstestsupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sys/resource.h>

namespace {

using namespace DataFileFixtures;

constexpr int AnyCode = -1;

// The codes a reader may answer.
const QVector<int> ReaderCodes = { int(MsgCode::Success), int(MsgCode::FileOpenFailed),
                                   int(MsgCode::UnknownExtension), int(MsgCode::BadHeader),
                                   int(MsgCode::CorruptFile), int(MsgCode::FrameIndexBeyondFile) };

// The file with the number at the place set to value, in the file's order.
QByteArray patched(QByteArray bytes, const ModelPlace& place, double value, bool bigEndian)
{
    char* at = bytes.data() + place.offset;
    auto put = [&](auto number) {
        using T = decltype(number);
        if (bigEndian)
            qToBigEndian<T>(number, at);
        else
            qToLittleEndian<T>(number, at);
    };
    if (place.kind == QLatin1String("float")) {
        const float single = float(value);
        quint32 bits;
        std::memcpy(&bits, &single, sizeof bits);
        put(bits);
    } else if (place.kind == QLatin1String("i16")) {
        put(qint16(value));
    } else if (place.kind == QLatin1String("i8") || place.kind == QLatin1String("u8")) {
        *at = char(qint64(value));
    } else {
        put(quint32(qint64(value)));
    }
    return bytes;
}

// 0, 1, -1 and the largest value of the place's kind; for floats NaN, both
// infinities and a huge finite value.
QVector<QPair<QString, double>> damagingValues(const QString& kind)
{
    if (kind == QLatin1String("float"))
        return { { "nan", std::nan("") }, { "inf", HUGE_VAL }, { "-inf", -HUGE_VAL },
                 { "3e38", 3e38 } };
    double huge = std::numeric_limits<qint32>::max();
    if (kind == QLatin1String("i16"))
        huge = std::numeric_limits<qint16>::max();
    else if (kind == QLatin1String("i8"))
        huge = std::numeric_limits<qint8>::max();
    else if (kind == QLatin1String("u8"))
        huge = std::numeric_limits<quint8>::max();
    return { { "0", 0.0 }, { "1", 1.0 }, { "-1", -1.0 }, { "huge", huge } };
}

// Caps the address space, so that a reader allocating what a stored size
// claims fails loudly. The sanitizer build maps shadow memory beyond any such
// cap and limits its allocator instead (tests/instrument/CMakeLists.txt).
class AllocationCap
{
public:
    void apply()
    {
#ifndef __SANITIZE_ADDRESS__
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly) || getrlimit(RLIMIT_AS, &saved) != 0)
            return;
        const QByteArray text = status.readAll();
        const int at = text.indexOf("VmSize:");
        const rlim_t used = rlim_t(text.mid(at + 7, text.indexOf('\n', at) - at - 7)
                                       .trimmed().split(' ').first().toLongLong()) * 1024;
        rlimit cap = saved;
        cap.rlim_cur = qMin<rlim_t>(saved.rlim_cur, used + (rlim_t(512) << 20));
        applied = setrlimit(RLIMIT_AS, &cap) == 0;
#endif
    }
    void lift()
    {
        if (applied)
            setrlimit(RLIMIT_AS, &saved);
        applied = false;
    }

private:
    rlimit saved {};
    bool applied = false;
};

} // namespace

class TestDataFileReaders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void damagedFiles_data();
    void damagedFiles();

private:
    // Each reader's answer is one of the table's codes; a successful one
    // holds no more than the file can.
    void checkCode(MsgCode code, const char* reader);
    void checkHeld(qint64 fileSize);
    void readEveryWay(const QString& path, bool legacy);

    QTemporaryDir storeDir;
    DataFileModel fileModel;
    ModelFile current;
    ModelFile legacy;
    AllocationCap cap;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<QTemporaryDir> saveDir;
    std::unique_ptr<Kalvetor> device;
    std::unique_ptr<DataManager> data;
    std::unique_ptr<FileManager> files;
};

void TestDataFileReaders::initTestCase()
{
    QVERIFY(storeDir.isValid());
    redirectUserStore(storeDir);
    settings = std::make_unique<Settings>();
    QVERIFY2(fileModel.start(), "python3 is needed for the file model");
    current = fileModel.make(currentSpec(smallRecord(), threeFrames()));
    legacy = fileModel.make(legacySpec(1100, 2));
    fileModel.stop();
    QVERIFY2(!current.bytes.isEmpty() && !legacy.bytes.isEmpty(), "python3 model failed");
    QVERIFY(current.places.size() > 50 && legacy.places.size() > 50);
    cap.apply();
}

void TestDataFileReaders::cleanupTestCase()
{
    cap.lift();
}

void TestDataFileReaders::init()
{
    saveDir = std::make_unique<QTemporaryDir>();
    QVERIFY(saveDir->isValid());
    QVERIFY(Settings::setValue(QLatin1String(SettingKeys::DataSaveDirectory), saveDir->path()));
    device = std::make_unique<Kalvetor>(nullptr);
    data = std::make_unique<DataManager>(device.get());
    files = std::make_unique<FileManager>(data.get());
}

void TestDataFileReaders::cleanup()
{
    files.reset();
    data.reset();
    device.reset();
    saveDir.reset();
}

void TestDataFileReaders::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("legacy");
    // What the file manager's order gives (readCurrentFile or readLegacyFile),
    // or AnyCode; with success, the samples and the code of frames 0 to 3.
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QVector<int>>("frameCodes");

    const int ok = int(MsgCode::Success);
    const int beyond = int(MsgCode::FrameIndexBeyondFile);
    const int corrupt = int(MsgCode::CorruptFile);

    // Cut at every length. Current: D is the first frame, S a record's size.
    const qint64 d = current.dataOffset;
    const qint64 s = FrameRecordSize;
    for (int length = 0; length < current.bytes.size(); ++length) {
        int expected = length < 41 ? int(MsgCode::BadHeader) : length < d ? corrupt
                                                             : length < d + s ? beyond : ok;
        const int samples = expected == ok ? int((length - d) / s) : 0;
        QVector<int> frames;
        for (int i = 0; expected == ok && i < 4; ++i)
            frames << (d + (i + 1) * s <= length ? ok : beyond);
        QTest::addRow("current cut at %d", length)
            << current.bytes.left(length) << false << expected << samples << frames;
    }
    // Legacy: three samples, then the trailer, then two frames of F bytes.
    const qint64 legacyFrameSize = 8 + LegacyWidth * LegacyHeight;
    const qint64 framesStart = legacy.dataOffset;
    for (int length = 0; length < legacy.bytes.size(); ++length) {
        const int expected = length < 41 ? int(MsgCode::BadHeader) : length < framesStart ? corrupt : ok;
        QVector<int> frames;
        for (int i = 0; expected == ok && i < 4; ++i)
            frames << (framesStart + (i + 1) * legacyFrameSize <= length ? ok : beyond);
        QTest::addRow("legacy cut at %d", length)
            << legacy.bytes.left(length) << true << expected << (expected == ok ? 3 : 0) << frames;
    }

    // Every number and length word set to each damaging value.
    for (const bool isLegacy : { false, true }) {
        const ModelFile& file = isLegacy ? legacy : current;
        for (const ModelPlace& place : file.places) {
            for (const auto& value : damagingValues(place.kind)) {
                const QByteArray bytes = patched(file.bytes, place, value.second, isLegacy);
                int expected = AnyCode;
                int samples = 0;
                QVector<int> frames;
                // What the layout defines: the stored layout words only bound
                // the first frame's read; a frame time that is no time of day
                // in milliseconds makes that frame (and, for frame 0, the
                // file) unreadable.
                if (!isLegacy && (place.name == QLatin1String("dataOffset")
                                  || place.name == QLatin1String("recordCount")
                                  || place.name == QLatin1String("recordSize"))) {
                    const bool bounded = place.name == QLatin1String("recordSize")
                                         && value.first == QLatin1String("huge");
                    expected = bounded ? beyond : ok;
                    samples = 3;
                    frames = { ok, ok, ok, beyond };
                } else if (place.name.endsWith(QLatin1String(".t"))) {
                    const int frame = place.name.mid(5, 1).toInt();
                    expected = frame == 0 ? corrupt : ok;
                    samples = 3;
                    frames = { ok, ok, ok, beyond };
                    frames[frame] = corrupt;
                }
                QTest::addRow("%s %s = %s", isLegacy ? "legacy" : "current", qPrintable(place.name),
                              qPrintable(value.first))
                    << bytes << isLegacy << expected << (expected == ok ? samples : 0) << frames;
            }
        }
    }
}

void TestDataFileReaders::checkCode(MsgCode code, const char* reader)
{
    QVERIFY2(ReaderCodes.contains(int(code)),
             qPrintable(QStringLiteral("%1 answered %2").arg(QLatin1String(reader)).arg(int(code))));
}

void TestDataFileReaders::checkHeld(qint64 fileSize)
{
    const Parameters& p = data->parameters;
    const qint64 texts = p.firmwareDateTime.size() + p.date.size() + p.time.size() + p.chemical.size()
                         + p.batch.size() + p.systemName.size() + p.extraBytes.size()
                         + 2 * (p.extraText.size() + p.notes.size());
    QVERIFY(texts <= fileSize);
    // Every sample comes from at least 20 bytes of the file.
    const int samples = data->timeOfDaySeries.size();
    QVERIFY(qint64(samples) * 20 <= fileSize);
    QCOMPARE(data->elapsedSeries.size(), samples);
    QCOMPARE(data->temperatureSeries.size(), samples);
    for (const QVector<double>& series : data->detectorSeries)
        QCOMPARE(series.size(), samples);
    const ImageStruct* frame = files->currentImage();
    QVERIFY(frame->pixels.size() <= fileSize);
}

void TestDataFileReaders::readEveryWay(const QString& path, bool legacy)
{
    const qint64 size = QFileInfo(path).size();
    const int frames[] = { 0, 1, 2, 3, std::numeric_limits<int>::max() };

    // The readers one by one, each called whatever the one before answered,
    // then again out of order.
    if (legacy) {
        checkCode(files->readLegacyHeader(path), "readLegacyHeader");
        checkCode(files->readLegacySettings(), "readLegacySettings");
        checkCode(files->readLegacySamples(), "readLegacySamples");
    } else {
        checkCode(files->readHeader(path), "readHeader");
        checkCode(files->readRecord(), "readRecord");
        checkCode(files->readSamples(), "readSamples");
    }
    for (int index : frames)
        checkCode(files->readFrame(index), "readFrame");
    checkHeld(size);
    if (legacy) {
        checkCode(files->readLegacyHeader(path), "readLegacyHeader");
        checkCode(files->readLegacySamples(), "readLegacySamples");
        checkCode(files->readFrame(1), "readFrame");
        checkCode(files->readLegacySettings(), "readLegacySettings");
    } else {
        checkCode(files->readHeader(path), "readHeader");
        checkCode(files->readSamples(), "readSamples");
        checkCode(files->readFrame(1), "readFrame");
        checkCode(files->readRecord(), "readRecord");
        checkCode(files->readSamples(), "readSamples");
    }
    checkCode(files->readFrame(0), "readFrame");
    checkHeld(size);
    files->closeFile();

    // As the program opens a file to view it, and to load its settings.
    checkCode(files->openDataFile(path), "openDataFile");
    checkHeld(size);
    checkCode(files->loadSettingFile(path), "loadSettingFile");
    files->closeFile();
}

void TestDataFileReaders::damagedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, legacy);
    QFETCH(int, expected);
    QFETCH(int, samples);
    QFETCH(QVector<int>, frameCodes);

    const QString path = saveDir->filePath(legacy ? QStringLiteral("case.kl2") : QStringLiteral("case.klv"));
    QVERIFY(writeFile(path, bytes));

    readEveryWay(path, legacy);
    if (QTest::currentTestFailed())
        return;

    // The file manager's order, against what the layout defines.
    const MsgCode code = legacy ? files->readLegacyFile(path) : files->readCurrentFile(path);
    checkCode(code, legacy ? "readLegacyFile" : "readCurrentFile");
    if (expected == AnyCode) {
        for (int i = 0; code == MsgCode::Success && i < 4; ++i)
            checkCode(files->readFrame(i), "readFrame");
        checkHeld(bytes.size());
        return;
    }
    QCOMPARE(int(code), expected);
    if (code != MsgCode::Success)
        return;
    QCOMPARE(data->timeOfDaySeries.size(), samples);
    for (int i = 0; i < frameCodes.size(); ++i)
        QCOMPARE(int(files->readFrame(i)), frameCodes[i]);
    checkHeld(bytes.size());
}

QTEST_MAIN(TestDataFileReaders)
#include "tst_datafilereaders.moc"
