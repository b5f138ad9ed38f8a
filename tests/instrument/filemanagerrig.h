#ifndef FILEMANAGERRIG_H
#define FILEMANAGERRIG_H

#include "modalhelper.h"
#include "settingstestsupport.h"
#include "datamanager.h"
#include "filemanager.h"
#include "kalvetor.h"
#include "settingkeys.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>

// A run of frames 4 x 2 pixels at 40.0, 40.5, ... degrees, recorded by
// sending the data manager's signals the way a real run does; its start 40 and
// stop 50 degrees. Results per kind (onset, clear, single) as the run record
// holds them.
inline void recordRun(DataManager& data, int frames, const QString& chemical = QStringLiteral("Vanillin"),
                      const QString& batch = QStringLiteral("B7"))
{
    Parameters& p = data.parameters;
    p.chemical = chemical.toUtf8();
    p.batch = batch.toUtf8();
    p.initialTemperature = 40.0f;
    p.finalTemperature = 50.0f;
    p.windowWidth = 4;
    p.windowHeight = 2;
    for (float& r : p.results)
        r = -200.0f;
    data.clearSeries();
    emit data.dataAcquisitionStarted();
    for (int i = 0; i < frames; ++i) {
        const double t = 36000.0 + i * 0.5;
        data.timeOfDaySeries << t;
        data.elapsedSeries << t - 36000.0;
        data.temperatureSeries << 40.0 + i * 0.5;
        for (int area = 0; area < 3; ++area)
            data.detectorSeries[area] << 0.1 * (area + 1) + i * 0.01;
        data.lastPixels = QByteArray(8, char(10 * i + 1));
        emit data.newDataAvailable();
    }
}

inline void finishRun(DataManager& data, const float (&results)[9])
{
    std::copy(std::begin(results), std::end(results), data.parameters.results);
    data.mapResultsToFrames();
    emit data.resultsAvailable();
}

// A file manager on a data manager on a device, saving into a folder of its
// own, with the settings of the chosen mode. Runs are recorded by sending the
// data manager's signals the way a real run does.
struct FileManagerRig
{
    std::unique_ptr<Settings> settings;
    Kalvetor& device;
    DataManager data{&device};
    QWidget window;
    std::unique_ptr<FileManager> files;

    FileManagerRig(Kalvetor& device, const QString& saveDirectory, bool database, bool autoSave = false,
                   bool autoSaveRT = false)
        : device(device)
    {
        setDatabaseMode(database);
        settings = std::make_unique<Settings>();
        Settings::setValue(SettingKeys::DataSaveDirectory, saveDirectory);
        Settings::setValue(SettingKeys::AutomaticSave, autoSave);
        Settings::setValue(SettingKeys::AutomaticSaveRT, autoSaveRT);
        files = std::make_unique<FileManager>(&data, &window);
    }

    ~FileManagerRig() { files.reset(); }

    void record(int frames, const QString& chemical = QStringLiteral("Vanillin"),
                const QString& batch = QStringLiteral("B7"))
    {
        recordRun(data, frames, chemical, batch);
    }

    void finish(const float (&results)[9]) { finishRun(data, results); }

    void abort() { emit data.dataAcquisitionAborted(); }
};

// The file names in a folder, sorted.
inline QStringList filesIn(const QString& directory)
{
    return QDir(directory).entryList(QDir::Files, QDir::Name);
}

#endif // FILEMANAGERRIG_H
