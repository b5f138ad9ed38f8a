// A one-hour run (7 200 frames of 160 x 96, one every half second) written
// frame by frame through the data-file writer, then opened again with every
// sample and one random frame read, each against a plain sequential write or
// read of a file of the same size in the same run. A run can only write a
// frame when it comes, so the plain write that the writer is held to writes
// one frame-sized block at a time; the plain write in 64 KiB blocks is shown
// beside it. The page cache keeps a file in pieces as large as the writes
// that made it, which alone changes how fast it reads again: the plain read
// therefore reads the run's own file. Prints the figures and the ratios; the writer should stay within
// 1.5 of the plain write, opening and reading within 2 of the plain read.

#include "datamanager.h"
#include "filemanager.h"
#include "settingkeys.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

const int FrameCount = 7200;
const int Width = 160;
const int Height = 96;
const int Rounds = 5;
const int PlainBlock = 64 * 1024;

struct Timing
{
    double writer = 1e300;
    double plainFrameWrite = 1e300;
    double plainBlockWrite = 1e300;
    double reader = 1e300;
    double plainRead = 1e300;
};

QString onlyTempFile(const QString& dir)
{
    const QStringList names = QDir(dir).entryList({ QStringLiteral("*.tmp") }, QDir::Files);
    return names.size() == 1 ? QDir(dir).filePath(names.first()) : QString();
}

double writeRun(DataManager& data, FileManager& files, const QByteArray& pixels)
{
    data.clearSeries();
    QElapsedTimer timer;
    timer.start();
    files.openTempFile();
    for (int i = 0; i < FrameCount; ++i) {
        data.timeOfDaySeries.append(36000.0 + i * 0.5);
        data.elapsedSeries.append(i * 0.5);
        data.temperatureSeries.append(40.0 + i * 0.005);
        for (QVector<double>& series : data.detectorSeries)
            series.append(0.5);
        data.lastPixels = pixels;
        files.writeData();
    }
    files.finishTempFile();
    files.closeFile();
    return timer.nsecsElapsed() / 1e6;
}

// The file written in blocks of the given size, nothing else.
double plainWrite(const QString& path, qint64 size, int blockSize)
{
    const QByteArray block(blockSize, 'x');
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return -1.0;
    for (qint64 left = size; left > 0; left -= blockSize)
        file.write(block.constData(), qMin<qint64>(left, blockSize));
    file.close();
    return timer.nsecsElapsed() / 1e6;
}

double readRun(FileManager& files, const DataManager& data, const QString& path, int* samples)
{
    QElapsedTimer timer;
    timer.start();
    if (files.readCurrentFile(path) != MsgCode::Success)
        return -1.0;
    if (files.readFrame(QRandomGenerator::global()->bounded(FrameCount)) != MsgCode::Success)
        return -1.0;
    const double ms = timer.nsecsElapsed() / 1e6;
    files.closeFile();
    *samples = data.timeOfDaySeries.size();
    return ms;
}

double plainRead(const QString& path)
{
    QByteArray block(PlainBlock, '\0');
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1.0;
    while (file.read(block.data(), PlainBlock) > 0) {
    }
    file.close();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    for (auto format : { QSettings::NativeFormat, QSettings::IniFormat })
        QSettings::setPath(format, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
    Settings settings;
    const QString runDir = dir.filePath(QStringLiteral("runs"));
    QDir().mkpath(runDir);
    Settings::setValue(QLatin1String(SettingKeys::DataSaveDirectory), runDir);

    DataManager data(nullptr);
    data.parameters.windowWidth = Width;
    data.parameters.windowHeight = Height;
    data.parameters.chemical = "Benchmark";
    FileManager files(&data);
    QByteArray pixels(Width * Height, '\0');
    for (int i = 0; i < pixels.size(); ++i)
        pixels[i] = char(i * 7);
    const QString plainPath = dir.filePath(QStringLiteral("plain.bin"));

    Timing best;
    qint64 fileSize = 0;
    int samples = 0;
    for (int round = 0; round < Rounds; ++round) {
        for (const QString& name : QDir(runDir).entryList(QDir::Files))
            QFile::remove(QDir(runDir).filePath(name));
        best.writer = std::min(best.writer, writeRun(data, files, pixels));
        const QString path = onlyTempFile(runDir);
        fileSize = QFileInfo(path).size();
        best.plainFrameWrite = std::min(best.plainFrameWrite,
                                        plainWrite(plainPath, fileSize, 24 + Width * Height));
        best.plainBlockWrite = std::min(best.plainBlockWrite, plainWrite(plainPath, fileSize, PlainBlock));
        best.reader = std::min(best.reader, readRun(files, data, path, &samples));
        best.plainRead = std::min(best.plainRead, plainRead(path));
    }

    const double mb = fileSize / 1e6;
    std::printf("One-hour run: %d frames of %dx%d, file %.1f MB (best of %d rounds)\n",
                FrameCount, Width, Height, mb, Rounds);
    std::printf("  write frame by frame       %8.1f ms  %7.0f MB/s\n", best.writer, mb / best.writer * 1e3);
    std::printf("  plain write, frame blocks  %8.1f ms  %7.0f MB/s\n", best.plainFrameWrite,
                mb / best.plainFrameWrite * 1e3);
    std::printf("  plain write, 64 KiB blocks %8.1f ms  %7.0f MB/s\n", best.plainBlockWrite,
                mb / best.plainBlockWrite * 1e3);
    std::printf("  open, %d samples, 1 frame %8.1f ms\n", samples, best.reader);
    std::printf("  plain read of that file    %8.1f ms  %7.0f MB/s\n", best.plainRead,
                mb / best.plainRead * 1e3);
    std::printf("  ratio write / plain write  %8.2f  (goal <= 1.5; %.2f against 64 KiB blocks)\n",
                best.writer / best.plainFrameWrite, best.writer / best.plainBlockWrite);
    std::printf("  ratio read / plain read    %8.2f  (goal <= 2)\n", best.reader / best.plainRead);
    return samples == FrameCount ? 0 : 1;
}
