#ifndef FILEMANAGER_H
#define FILEMANAGER_H

#include "imagestruct.h"
#include "msgcode.h"
#include "resultstatus.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QDataStream;
class QFile;
class QPrinter;
class QWidget;
QT_END_NAMESPACE

class DataManager;
struct ReportData;

// The application's measurement file: the temporary data file written while
// a run records, and the current-format ("klv", "tmp") and legacy ("kl2")
// files read back for viewing. Every operation reports a MsgCode. After a
// run it saves the file, keeps it for the user or hands it on to the
// database; it also serves frames as pictures and builds report content.
class FileManager : public QObject
{
    Q_OBJECT

public:
    enum FileMode { NoFile = 0, LegacyFile = 1, CurrentFile = 2 };

    // Draws the melt curve of one capillary (0 left, 1 centre, 2 right) of a
    // run as a PNG picture of the given size.
    using CurveImageRenderer =
        std::function<QByteArray(DataManager* data, int capillary, int width, int height)>;

    explicit FileManager(DataManager* dataManager, QWidget* parent = nullptr);
    ~FileManager() override;

    // Set by the program that draws plots; without a renderer reports carry
    // no plot pictures.
    void setCurveImageRenderer(const CurveImageRenderer& renderer);

    bool hasTempFile();
    // A run's temporary file is open for writing: from the start of the
    // acquisition until its results are written (or the run was aborted).
    // Meanwhile the file is never renamed, discarded or resolved.
    bool isRecording() const;
    // Why a command that would take the run's file waits: the run has
    // stopped, its results are still coming.
    static QString resultsAwaitedText();
    // The temporary file of a run started at now, inside the save directory.
    QString makeTempFileName(const QDateTime& now = QDateTime::currentDateTime()) const;
    void closeFile();
    // Writes the layout, report id, results and digest into the temporary
    // file; false when the file could not be written completely.
    bool finishTempFile();

    // Current format, in this order: header, run record, then (with the
    // layout known) samples; frames on demand.
    MsgCode readHeader(const QString& name);
    MsgCode readRecord();
    MsgCode readSamples();
    MsgCode readFrame(int index);
    // Legacy format, in this order.
    MsgCode readLegacyHeader(const QString& name);
    MsgCode readLegacySettings();
    MsgCode readLegacySamples();
    // A whole file of either format into the data manager, ready for frames.
    MsgCode readCurrentFile(const QString& name);
    MsgCode readLegacyFile(const QString& name);

    // The temporary file's name with the extension "klv"; empty without one.
    QString autoSaveName();
    bool discardTempFile();
    // Gives the temporary file its final name. A file of that name is moved
    // aside first and removed only once the rename has worked.
    bool renameTempFile(const QString& name);
    // At sign-out and at a new full status: a run that the database stored is
    // discarded, any other is kept under its automatic save name.
    void resolveTempFile();
    // The main window's confirmation that the database stored the run handed
    // on with resultAvailable; until then the run's file is kept.
    void confirmResultStored(const QString& fileName);

    bool saveMeasurement();
    // Before open, new or quit; false when the user cancels or a run records.
    bool maybeSaveMeasurement();
    MsgCode openDataFile(const QString& name);
    // Only the settings of a saved file, pushed to the instrument.
    MsgCode loadSettingFile(const QString& name);
    // Frame index as a picture in the given format (e.g. "PNG").
    bool imageData(int index, QByteArray* out, const char* format);
    void fillReportData(ReportData* data);
    void printReport(QPrinter* printer);
    // kind 0: the PDF report; any other kind: the text plot.
    void saveReport(int kind);

    // The data file shown (empty when none), the frame shown of it, and the
    // temporary file of the latest run (empty when none).
    QString currentFileName() const { return openFileName; }
    int currentFrameIndex() const { return currentFrame; }
    QString tempFilePath() const { return tempFileName; }
    // The frame read last and its detector values.
    ImageStruct* currentImage() const { return currentBuffer; }
    double detectorValue(int area) const { return detectorValues[area]; }

public slots:
    void openTempFile();
    void writeData();
    void closeTempFile(ResultStatus status);
    void onResultsAvailable();
    void onDataAcquisitionAborted();
    // -1: the current frame again.
    void onImageDataRequested(int index);

signals:
    void fileSaved(const QString& fileName);
    void fullStatusAvailable();
    void imageDataAvailable(ImageStruct* buffer);
    void resultAvailable(const QString& fileName, ResultStatus status);

private:
    static constexpr int DataErrorDelayMs = 1000;
    static constexpr int ReportImageWidth = 640;
    static constexpr int ReportImageHeight = 480;

    void reportWriteFailure();
    // Saves, keeps or hands on the file of the run just finished.
    void afterRun(ResultStatus status);
    void setViewingState(bool newData);
    void restartPolling();
    // Warns and answers true while a run records or its results are awaited.
    bool refuseWhileRecording();
    // True, with a line in the log, while the run's file is being recorded.
    bool refuseToTouchRecording(const char* what);
    MsgCode readCurrentFrame(int index, ImageStruct& frame);
    MsgCode readLegacyFrame(int index, ImageStruct& frame);

    DataManager* const dataManager;
    QWidget* const parentWidget;
    CurveImageRenderer curveImageRenderer;
    QString tempFileName;
    QString openFileName;
    FileMode fileMode = NoFile;
    QFile* file = nullptr;
    QDataStream* stream = nullptr;
    qint32 legacyDigest = 0;
    QByteArray digest;
    // Positions are 64-bit: a long run of large frames passes 2 GB.
    qint64 dataOffset = 0;
    qint64 recordCount = 0;
    qint64 recordSize = 0;
    qint32 legacySampleWord = 0;
    qint32 legacyFrameWidth = 0;
    qint32 legacyFrameHeight = 0;
    ImageStruct frameBuffers[2];
    ImageStruct* currentBuffer = &frameBuffers[0];
    double detectorValues[3] = { 0.0, 0.0, 0.0 };
    int formatVersion = 4;
    int currentFrame = 0;
    bool writeFailed = false;
    QString storedTempFile;     // the temporary file the database has stored
    QByteArray frameRecord;     // reused for every frame written
};

#endif // FILEMANAGER_H
