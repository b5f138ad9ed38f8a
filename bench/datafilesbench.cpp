// A one-hour run (7 200 frames of 160 x 96, one every half second) written
// frame by frame through the data-file writer, then opened again with every
// sample and one random frame read, each against a plain sequential write or
// read of a file of the same size in the same round. A run can only write a
// frame when it comes, so the plain write that the writer is held to writes
// one frame-sized block at a time; the plain write in 64 KiB blocks is shown
// beside it. Every write starts on a fresh file (the old one is removed
// outside the timer) and none is flushed to disk, and the writer and the
// plain write take turns going first. The page cache keeps a file in pieces
// as large as the writes that made it, which alone changes how fast it reads
// again: the plain read therefore reads the run's own file. Prints the
// medians of the rounds and of the ratios within each round; the writer
// should stay within 1.5 of the plain write, opening and reading within 2 of
// the plain read.

#include "benchsupport.h"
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
#include <QVector>

#include <algorithm>
#include <cstdio>

namespace {

const int FrameCount = 7200;
const int Width = 160;
const int Height = 96;
const int Rounds = roundsToRun(7);
const int PlainBlock = 64 * 1024;

// The figures of all rounds, one entry per round.
struct Timings
{
    QVector<double> writer;
    QVector<double> plainFrameWrite;
    QVector<double> plainBlockWrite;
    QVector<double> reader;
    QVector<double> plainRead;
};

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    const int n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

QVector<double> ratios(const QVector<double>& a, const QVector<double>& b)
{
    QVector<double> out;
    for (int i = 0; i < a.size() && i < b.size(); ++i)
        out << a[i] / b[i];
    return out;
}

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

// A fresh file written in blocks of the given size, nothing else.
double plainWrite(const QString& path, qint64 size, int blockSize)
{
    const QByteArray block(blockSize, 'x');
    QFile::remove(path);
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

    Timings t;
    qint64 fileSize = 0;
    int samples = 0;
    auto removeRuns = [&runDir] {
        for (const QString& name : QDir(runDir).entryList(QDir::Files))
            QFile::remove(QDir(runDir).filePath(name));
    };
    // The plain write needs the run's size: one round that is not counted.
    removeRuns();
    writeRun(data, files, pixels);
    fileSize = QFileInfo(onlyTempFile(runDir)).size();
    for (int round = 0; round < Rounds; ++round) {
        const bool writerFirst = round % 2 == 0;
        if (!writerFirst)
            t.plainFrameWrite << plainWrite(plainPath, fileSize, 24 + Width * Height);
        removeRuns();
        t.writer << writeRun(data, files, pixels);
        const QString path = onlyTempFile(runDir);
        if (writerFirst)
            t.plainFrameWrite << plainWrite(plainPath, fileSize, 24 + Width * Height);
        t.plainBlockWrite << plainWrite(plainPath, fileSize, PlainBlock);
        if (writerFirst) {
            t.reader << readRun(files, data, path, &samples);
            t.plainRead << plainRead(path);
        } else {
            t.plainRead << plainRead(path);
            t.reader << readRun(files, data, path, &samples);
        }
    }

    const double mb = fileSize / 1e6;
    const double writer = median(t.writer);
    const double plainFrameWrite = median(t.plainFrameWrite);
    const double plainBlockWrite = median(t.plainBlockWrite);
    const double reader = median(t.reader);
    const double read = median(t.plainRead);
    std::printf("One-hour run: %d frames of %dx%d, file %.1f MB (medians of %d rounds)\n",
                FrameCount, Width, Height, mb, Rounds);
    std::printf("  write frame by frame       %8.1f ms  %7.0f MB/s\n", writer, mb / writer * 1e3);
    std::printf("  plain write, frame blocks  %8.1f ms  %7.0f MB/s\n", plainFrameWrite,
                mb / plainFrameWrite * 1e3);
    std::printf("  plain write, 64 KiB blocks %8.1f ms  %7.0f MB/s\n", plainBlockWrite,
                mb / plainBlockWrite * 1e3);
    std::printf("  open, %d samples, 1 frame %8.1f ms\n", samples, reader);
    std::printf("  plain read of that file    %8.1f ms  %7.0f MB/s\n", read, mb / read * 1e3);
    std::printf("  ratio write / plain write  %8.2f  (median of the rounds' ratios; goal <= 1.5;"
                " %.2f against 64 KiB blocks)\n",
                median(ratios(t.writer, t.plainFrameWrite)), median(ratios(t.writer, t.plainBlockWrite)));
    std::printf("  ratio read / plain read    %8.2f  (median of the rounds' ratios; goal <= 2)\n",
                median(ratios(t.reader, t.plainRead)));
    return samples == FrameCount ? 0 : 1;
}
