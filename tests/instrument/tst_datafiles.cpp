// The measurement data files: the temporary file written through the real
// writer against an independent model of the layout (datafilemodel.py), and
// the readers of current and legacy files on model-made fixtures, sound and
// damaged.
#include "datafilefixtures.h"
#include "datamanager.h"
#include "filemanager.h"
#include "kalvetor.h"
#include "settingkeys.h"
#include "settings.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

using namespace DataFileFixtures;

// Cuts and patches of a fixture. A cut keeps `frames` whole frame records
// and `extra` bytes more (negative: fewer) behind the data offset; a patch
// offset below 0 counts back from the data offset.
QByteArray damaged(QByteArray bytes, qint64 dataOffset, qint64 recordSize, int frames, int extra,
                   int patchOffset, const QByteArray& patch)
{
    // The patch is applied before the cut and keeps the length, replacing patch.size() bytes. So a
    // patch placed past the cut point is cut away with the rest. With the bad-marker row, offset
    // -4 and four zero bytes overwrite the last four bytes before the data offset.
    if (!patch.isEmpty())
        bytes.replace(patchOffset < 0 ? dataOffset + patchOffset : patchOffset, patch.size(), patch);
    // A negative `frames` means no cut. For example, frames 2 and extra 7 keep dataOffset + 2 *
    // recordSize + 7 bytes, which is the end of a frame torn mid-record. Frames 0 and extra -100
    // end the file 100 bytes short of the data offset.
    if (frames >= 0)
        bytes.truncate(int(dataOffset + frames * recordSize + extra));
    return bytes;
}

// Returns the index of the first byte that differs. When one array is a prefix of the other, or
// both are equal, it returns the shorter length. It is only used to word the failure message in
// writerMatchesModel.
int firstDifference(const QByteArray& a, const QByteArray& b)
{
    for (int i = 0; i < qMin(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return i;
    return qMin(a.size(), b.size());
}

} // namespace

// Qt test case for reading and writing data files. initTestCase moves the settings store and
// starts the model once for the whole run. init and cleanup give each test a fresh save folder and
// a fresh device, DataManager and FileManager.
class TestDataFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void writerMatchesModel();
    void writeFailureReportedOnce();
    void writtenFileReadsBack();
    // Each _data slot fills the table of rows that QtTest runs through the test slot of the same
    // name, one QFETCH set per row.
    void currentFileCases_data();
    void currentFileCases();
    void offsetsBeyondTwoGigabytes();
    void legacyFileCases_data();
    void legacyFileCases();
    void legacyFramesAreTransposed();
    void tempFileName_data();
    void tempFileName();
    void hostileNameStaysInSaveFolder();

private:
    // Adds one sample to the series as the data manager does for a frame.
    void appendSample(const Frame& f);
    // Returns the full path of the only *.tmp file in the save folder. It returns an empty string
    // when there is none or more than one.
    QString onlyTempFile() const;

    // Holds the redirected QSettings store for the whole run. saveDir, in contrast, is replaced
    // for every test.
    QTemporaryDir storeDir;
    // Started in initTestCase and stopped in cleanupTestCase, so every test shares one model
    // process.
    DataFileModel fileModel;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<QTemporaryDir> saveDir;
    // Chain of ownership by pointer: files is built on data, and data on device. cleanup therefore
    // resets them in the reverse order.
    std::unique_ptr<Kalvetor> device;
    std::unique_ptr<DataManager> data;
    std::unique_ptr<FileManager> files;
};

void TestDataFiles::initTestCase()
{
    QVERIFY(storeDir.isValid());
    // Both formats and both scopes point into storeDir. Any QSettings made from here on reads and
    // writes there rather than in the user's real store. Settings is created only after these
    // paths are set.
    for (auto format : { QSettings::NativeFormat, QSettings::IniFormat }) {
        QSettings::setPath(format, QSettings::UserScope, storeDir.path() + QStringLiteral("/user"));
        QSettings::setPath(format, QSettings::SystemScope, storeDir.path() + QStringLiteral("/system"));
    }
    settings = std::make_unique<Settings>();

    // Every later test builds its fixtures through this model, so the run stops here if it cannot
    // start.
    QVERIFY2(fileModel.start(), "python3 is needed for the file model");
}

void TestDataFiles::cleanupTestCase()
{
    fileModel.stop();
}

void TestDataFiles::init()
{
    saveDir = std::make_unique<QTemporaryDir>();
    QVERIFY(saveDir->isValid());
    // The save folder must be stored before the FileManager below is built from it, because
    // openTempFile and makeTempFileName are checked against this folder.
    QVERIFY(Settings::setValue(QLatin1String(SettingKeys::DataSaveDirectory), saveDir->path()));
    device = std::make_unique<Kalvetor>(nullptr);
    data = std::make_unique<DataManager>(device.get());
    files = std::make_unique<FileManager>(data.get());
}

void TestDataFiles::cleanup()
{
    // Reverse of creation order: the objects that use the save folder go before the folder itself
    // is removed.
    files.reset();
    data.reset();
    device.reset();
    saveDir.reset();
}

void TestDataFiles::appendSample(const Frame& f)
{
    data->timeOfDaySeries.append(f.t);
    // Elapsed time is appended as 0.0 whatever f.t is. Only the pixels of the latest frame are
    // kept, not a series of them.
    data->elapsedSeries.append(0.0);
    data->temperatureSeries.append(f.temperature);
    for (int area = 0; area < 3; ++area)
        data->detectorSeries[area].append(f.detectors[area]);
    data->lastPixels = f.pixels;
}

QString TestDataFiles::onlyTempFile() const
{
    // Only plain files matching *.tmp count; subfolders are never listed.
    const QStringList names = QDir(saveDir->path()).entryList({ QStringLiteral("*.tmp") }, QDir::Files);
    return names.size() == 1 ? QDir(saveDir->path()).filePath(names.first()) : QString();
}

// Three frames through the real writer, with a frame of another size between
// them, then the results arrive and the file is finished: byte for byte the
// model's file, and its digest the model's own MD5 of the record.
void TestDataFiles::writerMatchesModel()
{
    // The file is opened with report id 0 and every result at -200. The expected file is built
    // from atEnd, so finishing must store the final results and report id in place of these.
    Parameters atStart = smallRecord();
    atStart.reportId = 0;
    for (float& r : atStart.results)
        r = -200.0f;
    data->parameters = atStart;

    files->openTempFile();
    const QString path = onlyTempFile();
    QVERIFY(!path.isEmpty());

    const QVector<Frame> frames = threeFrames();
    appendSample(frames[0]);
    files->writeData();
    // The pixel count is Width * Height + 2, so this frame has another size. The writer has to
    // skip it with a "Frame not written" warning, and the expected spec holds only the three good
    // frames.
    appendSample({ 0.0, 81.4, { 0.1, 0.1, 0.1 }, pixelsFrom(9, Width * Height + 2) });
    // QTest::ignoreMessage also makes the test fail if the warning never comes, so this line
    // checks that the skip is reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Frame not written")));
    files->writeData();
    appendSample(frames[1]);
    files->writeData();
    appendSample(frames[2]);
    files->writeData();

    Parameters atEnd = atStart;
    atEnd.reportId = 5120;
    const float results[9] = { 81.1f, 81.2f, 81.3f, 83.4f, -200.0f, 83.6f, 82.7f, 82.8f, 82.9f };
    // The same values go into the manager's parameters, which the writer uses, and into atEnd,
    // which the model uses. Result 4 stays at -200.
    for (int i = 0; i < 9; ++i)
        atEnd.results[i] = data->parameters.results[i] = results[i];
    data->parameters.reportId = atEnd.reportId;
    QVERIFY(files->finishTempFile());
    files->closeFile();

    // The spec uses the end parameters and the three good frames only.
    const ModelFile expected = fileModel.make(currentSpec(atEnd, frames));
    QVERIFY2(!expected.bytes.isEmpty(), "python3 model failed");
    const QByteArray written = readFile(path);
    QVERIFY2(written == expected.bytes,
             qPrintable(QStringLiteral("sizes %1 / %2, first difference at %3")
                            .arg(written.size()).arg(expected.bytes.size())
                            .arg(firstDifference(written, expected.bytes))));
    // The digest is the 16 bytes ending 4 bytes before the data offset. Those last 4 bytes are the
    // ones the bad-marker row zeroes.
    QCOMPARE(written.mid(int(expected.dataOffset) - 20, 16), expected.digest);
    QCOMPARE(expected.digest, atEnd.digest());
}

// A full disk in a long run: one error 201 naming the write failure, no
// finished file, and what was written completely still reads.
void TestDataFiles::writeFailureReportedOnce()
{
    // Counts every error signal the device raises during the run.
    QSignalSpy errors(device.get(), &Kalvetor::error);
    data->parameters = smallRecord();
    files->openTempFile();
    const QString path = onlyTempFile();
    QVERIFY(!path.isEmpty());
    // Size after opening, that is, what the file holds before any frame record.
    const qint64 start = QFileInfo(path).size();

    rlimit old {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that writing past the file size limit makes the write fail with an
    // error. The default action of that signal would end the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    // The limit is start + 1.5 records. The first frame fits whole, the second only half, and the
    // third not at all.
    limit.rlim_cur = rlim_t(start + FrameRecordSize + FrameRecordSize / 2);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Failed to write")));
    for (const Frame& f : threeFrames()) {
        appendSample(f);
        files->writeData();
    }
    data->parameters.results[0] = 81.5f;
    const bool finished = files->finishTempFile();
    // Limit and handler are restored before any check. A failing QVERIFY returns at once and would
    // otherwise leave them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!finished);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<MsgCode>(), MsgCode::TempFileNotCreated);
    // The message must name the temp file that failed.
    QVERIFY(errors.at(0).at(1).toString().contains(QFileInfo(path).fileName()));
    files->closeFile();

    // Only the first, complete frame is read back as a sample. The half-written second record does
    // not count.
    QCOMPARE(files->readCurrentFile(path), MsgCode::Success);
    QCOMPARE(data->timeOfDaySeries.size(), 1);
    QCOMPARE(data->parameters.results[0], 81.5f);
}

void TestDataFiles::writtenFileReadsBack()
{
    Parameters p = smallRecord();
    const QVector<Frame> frames = threeFrames();
    const QString path = saveDir->filePath(QStringLiteral("run.klv"));
    // The fixture is the model's file, written straight to disk, so this test checks the reader
    // alone.
    QVERIFY(writeFile(path, fileModel.make(currentSpec(p, frames)).bytes));

    QCOMPARE(files->readCurrentFile(path), MsgCode::Success);
    QCOMPARE(data->parameters.digest(), p.digest());
    // The header text read back is 41 bytes long.
    QCOMPARE(data->parameters.header.size(), 41);
    QCOMPARE(data->parameters.acquisitionTime, p.acquisitionTime);
    QCOMPARE(data->lastWidth, Width);
    QCOMPARE(data->lastHeight, Height);
    QCOMPARE(data->timeOfDaySeries, (QVector<double>{ 86399.5, 0.5, 1.5 }));
    // Elapsed time runs across midnight. From 86399.5 to 0.5 the step is 0.5 + 86400 - 86399.5 =
    // 1.0.
    QCOMPARE(data->elapsedSeries, (QVector<double>{ 0.0, 1.0, 2.0 }));
    QCOMPARE(data->temperatureSeries, (QVector<double>{ 81.25, 81.5, 81.75 }));
    QCOMPARE(data->detectorSeries[2], (QVector<double>{ 0.125, 0.0625, 0.5 }));

    QCOMPARE(files->readFrame(2), MsgCode::Success);
    const ImageStruct* frame = files->currentImage();
    QCOMPARE(frame->pixels, frames[2].pixels);
    QCOMPARE(frame->width, Width);
    QCOMPARE(frame->height, Height);
    // The frame's time reads as 1500, against 1.5 in the series, a factor of 1000.
    QCOMPARE(frame->timeOfDay, 1500);
    QCOMPARE(frame->temperature, 81.75);
    QCOMPARE(files->detectorValue(1), 0.875);
    // readFrame fills pixels only and builds no colour image.
    QVERIFY(frame->rgb.isEmpty());

    // Index 3 is one past the last frame and -1 is below the first. Both give the same code.
    QCOMPARE(files->readFrame(3), MsgCode::FrameIndexBeyondFile);
    QCOMPARE(files->readFrame(-1), MsgCode::FrameIndexBeyondFile);
    QCOMPARE(files->currentImage(), frame);   // a failed read keeps the frame shown

    // Two buffers alternate: the frame before stays valid.
    QCOMPARE(files->readFrame(0), MsgCode::Success);
    // Reading frame 0 lands in the other buffer, so the pointer kept from frame 2 still shows
    // frame 2's pixels.
    QVERIFY(files->currentImage() != frame);
    QCOMPARE(frame->pixels, frames[2].pixels);

    // The current reader reports a missing file as FileOpenFailed. The legacy reader reports
    // BadHeader instead (see legacyFramesAreTransposed).
    QCOMPARE(files->readCurrentFile(saveDir->filePath(QStringLiteral("missing.klv"))),
             MsgCode::FileOpenFailed);
}

void TestDataFiles::currentFileCases_data()
{
    QTest::addColumn<QJsonObject>("request");       // overrides of the model's input
    QTest::addColumn<int>("frameCount");
    QTest::addColumn<int>("cutFrames");          // -1: no cut
    QTest::addColumn<int>("cutExtra");
    QTest::addColumn<int>("patchOffset");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("frame");              // then read this frame
    QTest::addColumn<int>("frameCode");

    // An empty request leaves the model's input as it is. `zero` makes the model store its layout
    // fields as 0.
    const QJsonObject none;
    const QJsonObject zero{ { "layout", "zero" } };
    const int ok = int(MsgCode::Success);
    const int corrupt = int(MsgCode::CorruptFile);
    const int beyond = int(MsgCode::FrameIndexBeyondFile);
    // 34 characters that start with "00". The "not terminated" row uses 34 'a' characters,
    // differing only in lacking those two leading zeros.
    const QString otherTail = QStringLiteral("00") + QString(32, QLatin1Char('a'));

    QTest::newRow("header tail differs")
        << QJsonObject{ { "headerTail", otherTail } } << 3 << -1 << 0 << 0 << QByteArray()
        << ok << 3 << 2 << ok;
    // The patch writes "X" at byte 3 of the header text, which must be refused as BadHeader.
    QTest::newRow("header text differs")
        << none << 3 << -1 << 0 << 3 << QByteArray("X") << int(MsgCode::BadHeader) << 0 << 0 << 0;
    QTest::newRow("header text not terminated")
        << QJsonObject{ { "headerTail", QString(34, QLatin1Char('a')) } } << 3 << -1 << 0 << 0
        << QByteArray() << int(MsgCode::BadHeader) << 0 << 0 << 0;
    QTest::newRow("stored layout all 0")
        << zero << 3 << -1 << 0 << 0 << QByteArray() << ok << 3 << 2 << ok;
    // The zero layout cut at two frames plus 7 bytes keeps two samples. Frame 2 is then beyond the
    // file.
    QTest::newRow("left by a crash mid-frame")
        << zero << 3 << 2 << 7 << 0 << QByteArray() << ok << 2 << 2 << beyond;
    // Four frames, cut after three plus 10 bytes: the partial fourth record is dropped, leaving 3
    // samples.
    QTest::newRow("three frames and 10 bytes")
        << none << 4 << 3 << 10 << 0 << QByteArray() << ok << 3 << 3 << beyond;
    // The file ends exactly at the data offset. With a stored size above 0, readCurrentFile itself
    // returns FrameIndexBeyondFile. With stored size 0 in the next row, the same file is
    // CorruptFile.
    QTest::newRow("ends after the marker, stored size above 0")
        << none << 3 << 0 << 0 << 0 << QByteArray() << beyond << 0 << 0 << 0;
    QTest::newRow("ends after the marker, stored size 0")
        << zero << 3 << 0 << 0 << 0 << QByteArray() << corrupt << 0 << 0 << 0;
    // The cut falls 100 bytes before the data offset, inside the records in front of the frames.
    QTest::newRow("truncated record")
        << none << 3 << 0 << -100 << 0 << QByteArray() << corrupt << 0 << 0 << 0;
    QTest::newRow("bad marker")
        << none << 3 << -1 << 0 << -4 << QByteArray(4, '\0') << corrupt << 0 << 0 << 0;
    // One frame of 40 pixels replaces the three default frames, and the row expects it to be
    // refused as not width x height.
    QTest::newRow("pixel count is not width x height")
        << QJsonObject{ { "frames", framesJson({ { 1.0, 2.0, { 0, 0, 0 }, pixelsFrom(1, 40) } }) } }
        << 1 << -1 << 0 << 0 << QByteArray() << corrupt << 0 << 0 << 0;
    // Even in this layout, the digest of the parameters read back must match p's at the end of
    // currentFileCases.
    QTest::newRow("version 3 digest layout")
        << QJsonObject{ { "version", 3 }, { "legacyDigest", 77 } } << 3 << -1 << 0 << 0
        << QByteArray() << ok << 3 << 1 << ok;
}

void TestDataFiles::currentFileCases()
{
    QFETCH(QJsonObject, request);
    QFETCH(int, frameCount);
    QFETCH(int, cutFrames);
    QFETCH(int, cutExtra);
    QFETCH(int, patchOffset);
    QFETCH(QByteArray, patch);
    QFETCH(int, expected);
    QFETCH(int, samples);
    QFETCH(int, frame);
    QFETCH(int, frameCode);

    const Parameters p = smallRecord();
    QVector<Frame> frames = threeFrames();
    // Pads past the three stock frames with distinct pixels, using index + 1 as the seed. Only the
    // four-frame row needs this.
    while (frames.size() < frameCount)
        frames.append({ 2.5, 82.0, { 0.5, 0.5, 0.5 }, pixelsFrom(frames.size() + 1) });
    const ModelFile fixture = fileModel.make(merged(currentSpec(p, frames), request));
    QVERIFY2(!fixture.bytes.isEmpty(), "python3 model failed");
    const QString path = saveDir->filePath(QStringLiteral("case.klv"));
    // Cuts count in FrameRecordSize, so every frame in these fixtures must have the record size of
    // a Width x Height frame.
    QVERIFY(writeFile(path, damaged(fixture.bytes, fixture.dataOffset, FrameRecordSize, cutFrames,
                                    cutExtra, patchOffset, patch)));

    QCOMPARE(int(files->readCurrentFile(path)), expected);
    // When the file is refused, nothing else is checked.
    if (expected != int(MsgCode::Success))
        return;
    QCOMPARE(data->timeOfDaySeries.size(), samples);
    // Files that are damaged but still accepted must still yield the same parameters.
    QCOMPARE(data->parameters.digest(), p.digest());
    QCOMPARE(int(files->readFrame(frame)), frameCode);
}

// 640 x 480 frames pass 2 GB after about 7 000 of them: a sparse file whose
// frame 7000 lies beyond that reads it.
void TestDataFiles::offsetsBeyondTwoGigabytes()
{
    Parameters p = smallRecord();
    p.windowWidth = 640;
    p.windowHeight = 480;
    const int pixels = 640 * 480;
    const QVector<Frame> frames{ { 100.0, 50.0, { 0.5, 0.5, 0.5 }, pixelsFrom(1, pixels) },
                                 { 3600.0, 90.0, { 0.25, 0.75, 1.0 }, pixelsFrom(2, pixels) } };
    const ModelFile fixture = fileModel.make(currentSpec(p, frames));
    QVERIFY2(!fixture.bytes.isEmpty(), "python3 model failed");
    // Each record is 24 + 307200 = 307224 bytes. Frame 7000 starts at dataOffset + 2 150 568 000,
    // which is past 2^31 = 2 147 483 648.
    const qint64 size = 24 + pixels;
    const qint64 last = 7000;
    QVERIFY(fixture.dataOffset + last * size > qint64(1) << 31);

    const QString path = saveDir->filePath(QStringLiteral("large.klv"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Writes the header, the parameters and the first record only.
    QCOMPARE(out.write(fixture.bytes.left(int(fixture.dataOffset + size))),
             fixture.dataOffset + size);
    // Seeking past the end and writing extends the file. Frames 1 to 6999 read as zero bytes,
    // which the reader must accept as records.
    QVERIFY(out.seek(fixture.dataOffset + last * size));
    // `mid` here is exactly the fixture's second record, placed as frame 7000.
    QCOMPARE(out.write(fixture.bytes.mid(int(fixture.dataOffset + size))), size);
    out.close();

    QCOMPARE(files->readCurrentFile(path), MsgCode::Success);
    // 7001 samples: the first frame, the 6999 zero records and the last frame.
    QCOMPARE(data->timeOfDaySeries.size(), int(last + 1));
    QCOMPARE(data->timeOfDaySeries.last(), 3600.0);
    QCOMPARE(files->readFrame(int(last)), MsgCode::Success);
    QCOMPARE(files->currentImage()->pixels, frames[1].pixels);
    QCOMPARE(files->currentImage()->temperature, 90.0);
    // One past frame 7000 is beyond the file.
    QCOMPARE(files->readFrame(int(last + 1)), MsgCode::FrameIndexBeyondFile);
    files->closeFile();
    QFile::remove(path);
}

void TestDataFiles::legacyFileCases_data()
{
    QTest::addColumn<int>("settingsVersion");
    QTest::addColumn<QJsonObject>("request");
    QTest::addColumn<int>("cutBytes");           // bytes cut off the end
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("frameCode");

    const QJsonObject none;
    const int ok = int(MsgCode::Success);
    const int corrupt = int(MsgCode::CorruptFile);
    // In these trailers a tight frame has a size of 8 + width x height. The row with one byte less
    // is refused, while five bytes more are read as padding.
    const QJsonObject trailer{ { "mark", 254 }, { "width", LegacyWidth }, { "height", LegacyHeight } };
    QJsonObject badMark = trailer;
    badMark.insert("mark", 253);
    QJsonObject smallFrames = trailer;
    smallFrames.insert("frameSize", 8 + LegacyWidth * LegacyHeight - 1);
    QJsonObject paddedFrames = trailer;
    paddedFrames.insert("frameSize", 8 + LegacyWidth * LegacyHeight + 5);

    // The version decides whether the report id, system name and calibration dates are read.
    // legacyFileCases expects them from 1100 up and zeros below.
    QTest::newRow("1099: no system name or calibration dates") << 1099 << none << 0 << ok << 1 << ok;
    QTest::newRow("1100: system name and calibration dates") << 1100 << none << 0 << ok << 1 << ok;
    QTest::newRow("the other header text") << 2000 << QJsonObject{ { "headerVariant", 1 } } << 0
                                           << ok << 0 << ok;
    QTest::newRow("padded frames") << 2000 << QJsonObject{ { "trailer", paddedFrames } } << 0
                                   << ok << 1 << ok;
    QTest::newRow("frame beyond the file") << 2000 << none << 0 << ok << 2
                                           << int(MsgCode::FrameIndexBeyondFile);
    // With one byte cut off, the file still opens, but the last frame is no longer whole and is
    // refused.
    QTest::newRow("last frame cut short") << 2000 << none << 1 << ok << 1
                                          << int(MsgCode::FrameIndexBeyondFile);
    QTest::newRow("bad trailer") << 2000 << QJsonObject{ { "trailer", badMark } } << 0 << corrupt
                                 << 0 << 0;
    QTest::newRow("settings end mismatch") << 2000 << QJsonObject{ { "settingsEndDelta", 1 } } << 0
                                           << corrupt << 0 << 0;
    QTest::newRow("more samples than the file holds") << 2000
                                                      << QJsonObject{ { "sampleCount", 1000 } } << 0
                                                      << corrupt << 0 << 0;
    QTest::newRow("negative sample count") << 2000 << QJsonObject{ { "sampleCount", -1 } } << 0
                                           << corrupt << 0 << 0;
    QTest::newRow("frame size below width x height") << 2000
                                                     << QJsonObject{ { "trailer", smallFrames } }
                                                     << 0 << corrupt << 0 << 0;
    // The frame's own width and height differ from the trailer's. The file opens and only reading
    // that frame is refused.
    QTest::newRow("frame of another width") << 2000
                                            << QJsonObject{ { "frames", QJsonArray{ QJsonObject{
                                                   { "width", LegacyWidth - 1 },
                                                   { "height", LegacyHeight + 1 },
                                                   { "pixels", QString(2 * LegacyWidth * LegacyHeight,
                                                                       QLatin1Char('0')) } } } } }
                                            << 0 << ok << 0 << corrupt;
    // No frames and no samples, then 40 bytes cut off, so the file ends inside the settings.
    QTest::newRow("cut inside the settings") << 2000 << QJsonObject{ { "frames", QJsonArray() },
                                                                     { "samples", QJsonArray() } }
                                             << 40 << corrupt << 0 << 0;
}

void TestDataFiles::legacyFileCases()
{
    QFETCH(int, settingsVersion);
    QFETCH(QJsonObject, request);
    QFETCH(int, cutBytes);
    QFETCH(int, expected);
    QFETCH(int, frame);
    QFETCH(int, frameCode);

    ModelFile fixture = fileModel.make(merged(legacySpec(settingsVersion, 2), request));
    QVERIFY2(!fixture.bytes.isEmpty(), "python3 model failed");
    // A cut of 0 leaves the fixture whole.
    fixture.bytes.chop(cutBytes);
    const QString path = saveDir->filePath(QStringLiteral("old.kl2"));
    QVERIFY(writeFile(path, fixture.bytes));

    data->parameters.extraText = QStringLiteral("from the file before");
    QCOMPARE(int(files->readLegacyFile(path)), expected);
    if (expected != int(MsgCode::Success))
        return;

    const Parameters p = smallRecord();
    const Parameters& read = data->parameters;
    QCOMPARE(read.settingsVersion, settingsVersion);
    QCOMPARE(read.chemical, p.chemical);
    QCOMPARE(read.batch, p.batch);
    QCOMPARE(read.serialNumber, p.serialNumber);
    QCOMPARE(read.firmwareDateTime, p.firmwareDateTime);
    QCOMPARE(read.acquisitionTime, p.acquisitionTime);
    QCOMPARE(read.rampRate, p.rampRate);
    QCOMPARE(read.detectorRight2, p.detectorRight2);
    QCOMPARE(read.autoPrint, p.autoPrint);
    QCOMPARE(read.userOvenCal[2], p.userOvenCal[2]);
    QCOMPARE(read.factoryOvenCal[1], p.factoryOvenCal[1]);
    QCOMPARE(read.results[8], p.results[8]);
    QVERIFY(read.notes.isEmpty());
    QVERIFY(read.extraText.isEmpty());
    // Fields stored only by settings version 1100 and later. Older files must leave them at zero
    // or empty.
    const bool tail = settingsVersion >= 1100;
    QCOMPARE(read.reportId, tail ? p.reportId : 0);
    QCOMPARE(read.systemName, tail ? p.systemName : QByteArray());
    QCOMPARE(read.ovenCalDate, tail ? p.ovenCalDate : 0);
    QCOMPARE(read.detectorCalDate, tail ? p.detectorCalDate : 0);

    // Three samples across midnight: 86399 to 0 counts as 0 + 86400 - 86399 = 1 s of elapsed time.
    // Frames exist only at indices 0 and 1.
    QCOMPARE(data->timeOfDaySeries, (QVector<double>{ 86398.0, 86399.0, 0.0 }));
    QCOMPARE(data->elapsedSeries, (QVector<double>{ 0.0, 1.0, 2.0 }));
    QCOMPARE(data->temperatureSeries, (QVector<double>{ 60.5, 61.5, 62.5 }));
    QCOMPARE(data->detectorSeries[0], (QVector<double>{ 0.0, 0.25, 0.5 }));
    QCOMPARE(int(files->readFrame(frame)), frameCode);
}

// Stored column by column, shown row by row; the last frame ends exactly at
// the end of the file and reads.
void TestDataFiles::legacyFramesAreTransposed()
{
    const ModelFile fixture = fileModel.make(legacySpec(1100, 2));
    const QString path = saveDir->filePath(QStringLiteral("old.kl2"));
    QVERIFY(writeFile(path, fixture.bytes));
    QCOMPARE(files->readLegacyFile(path), MsgCode::Success);

    // The last frame is read first, so each read cannot rely on the one before.
    for (int i : { 1, 0 }) {
        QCOMPARE(files->readFrame(i), MsgCode::Success);
        const ImageStruct* frame = files->currentImage();
        QCOMPARE(frame->width, LegacyWidth);
        QCOMPARE(frame->height, LegacyHeight);
        // The stored frame is column by column, yet it must match pixelsFrom(i) taken row by row.
        // The reader therefore has to transpose.
        QCOMPARE(frame->pixels, pixelsFrom(i, LegacyWidth * LegacyHeight));
        QCOMPARE(frame->temperature, 60.5 + i);
    }
    // A missing legacy file is reported as BadHeader, not FileOpenFailed.
    QCOMPARE(files->readLegacyFile(saveDir->filePath(QStringLiteral("missing.kl2"))),
             MsgCode::BadHeader);
    // After that failed open, readFrame no longer reads the earlier file and reports
    // UnknownExtension.
    QCOMPARE(files->readFrame(0), MsgCode::UnknownExtension);
}

void TestDataFiles::tempFileName_data()
{
    QTest::addColumn<QByteArray>("chemical");
    QTest::addColumn<QByteArray>("batch");
    QTest::addColumn<QString>("expected");

    // An empty or null chemical or batch becomes "NA". The stamp gives two digits each of year,
    // month, day, hour, minute and second of the time passed in.
    QTest::newRow("empty chemical") << QByteArray() << QByteArray("B7")
                                    << "NA-B7-261208-090503.tmp";
    QTest::newRow("both empty") << QByteArray("") << QByteArray() << "NA-NA-261208-090503.tmp";
    QTest::newRow("plain names") << QByteArray("Vanillin") << QByteArray("B-0042_a.1")
                                 << "Vanillin-B-0042_a.1-261208-090503.tmp";
    // Each '/' and '\' becomes '_', and then a leading dot becomes '_'. Traced: "../../etc/x"
    // becomes ".._.._etc_x" and then "_._.._etc_x", keeping the inner dots.
    QTest::newRow("path separators and dots") << QByteArray("../../etc/x") << QByteArray("a\\b")
                                              << "_._.._etc_x-a_b-261208-090503.tmp";
    // The colon, ?, *, the double quote, <, >, | and the space each become '_'.
    QTest::newRow("characters some systems refuse") << QByteArray("a:b?c*d\"e<f>g|h")
                                                    << QByteArray("x y")
                                                    << "a_b_c_d_e_f_g_h-x_y-261208-090503.tmp";
    QTest::newRow("leading dot") << QByteArray(".hidden") << QByteArray(".b")
                                 << "_hidden-_b-261208-090503.tmp";
    // The UTF-8 bytes of a letter outside ASCII pass through as that letter rather than being
    // replaced.
    QTest::newRow("letters of other scripts") << QByteArray("\xc3\x84thanol") << QByteArray("B7")
                                              << QString::fromUtf8("\xc3\x84thanol-B7-261208-090503.tmp");
    // A chemical of 300 characters is cut to its first 64.
    QTest::newRow("long names are cut") << QByteArray(300, 'A') << QByteArray("B7")
                                        << QString(64, QLatin1Char('A')) + "-B7-261208-090503.tmp";
}

void TestDataFiles::tempFileName()
{
    QFETCH(QByteArray, chemical);
    QFETCH(QByteArray, batch);
    QFETCH(QString, expected);

    data->parameters.chemical = chemical;
    data->parameters.batch = batch;
    const QString name = files->makeTempFileName(QDateTime(QDate(2026, 12, 8), QTime(9, 5, 3)));
    const QFileInfo info(name);
    QCOMPARE(info.fileName(), expected);
    // The name is a path whose folder is the save folder itself.
    QCOMPARE(info.absolutePath(), QDir(saveDir->path()).absolutePath());
}

void TestDataFiles::hostileNameStaysInSaveFolder()
{
    const QString inner = saveDir->filePath(QStringLiteral("inner"));
    QVERIFY(QDir().mkpath(inner));
    // The folder is changed after init built `files`. The manager below is built afterwards and
    // works in `inner`.
    QVERIFY(Settings::setValue(QLatin1String(SettingKeys::DataSaveDirectory), inner));
    FileManager manager(data.get());
    data->parameters.chemical = "../../escape";
    data->parameters.batch = "/..";
    manager.openTempFile();
    manager.closeFile();
    // Exactly one file is created inside `inner`. None appears in the folder above, whose listing
    // of files leaves out `inner` itself.
    QCOMPARE(QDir(inner).entryList(QDir::Files).size(), 1);
    QCOMPARE(QDir(saveDir->path()).entryList(QDir::Files).size(), 0);
}

// Builds the application object and runs every private slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDataFiles)
#include "tst_datafiles.moc"
