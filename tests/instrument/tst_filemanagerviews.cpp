// Viewing saved runs and turning them into report content: opening files and
// their codes, frames on request and as pictures, the report data with its
// switches, pictures and removed results, and the saved and printed reports.
#include "filemanagerrig.h"
#include "meltplot.h"
#include "reportdata.h"
#include "simulator.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Needed so the spies on imageDataAvailable can hold the frame pointer and hand it back through
// value<ImageStruct*>().
Q_DECLARE_METATYPE(ImageStruct*)

namespace {

// Onset 41..43, clear 47..49, single 44..46 (per kind, left to right).
const float SomeResults[9] = { 41.0f, 42.0f, 43.0f, 47.0f, 48.0f, 49.0f, 44.0f, 45.0f, 46.0f };

// Bytes that are not a PNG, an empty array included, leave a null image whose size is 0 × 0; the
// tests use that size to mean no picture.
QImage pictureOf(const QByteArray& png)
{
    QImage image;
    image.loadFromData(png, "PNG");
    return image;
}

} // namespace

class TestFileManagerViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openDataFile_data();
    void openDataFile();
    void openingAFile();
    void framesOnRequest();
    void framePictures();
    void reportDataSwitches_data();
    void reportDataSwitches();
    void reportDataOmitsOutOfRange();
    void saveReport_data();
    void saveReport();
    void printReport();

private:
    // Watches modal dialogs and message boxes: the tests read the boxes it saw and script the next
    // dialog through onNext.
    ModalHelper modals;
    // A saved run of five frames; its name.
    QString savedRun();

    QTemporaryDir store;
    // Recreated for each test in init, so every test starts from an empty folder and a fresh
    // device and rig.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<Kalvetor> device;
    std::unique_ptr<FileManagerRig> rig;
};

void TestFileManagerViews::initTestCase()
{
    qRegisterMetaType<ImageStruct*>();
    redirectUserStore(store);
    // The C locale makes numbers format with a dot, as the expected texts such as "55.5 C" and
    // "2.000" assume.
    QLocale::setDefault(QLocale::c());
}

void TestFileManagerViews::init()
{
    folder = std::make_unique<QTemporaryDir>();
    device = std::make_unique<Kalvetor>();
    // The rig is built on the device by reference and saves its runs into the folder.
    rig = std::make_unique<FileManagerRig>(*device, folder->path(), false, true);
    // The report's plot pictures come from the main program's melt plot.
    rig->files->setCurveImageRenderer(&MeltPlot::curveImage);
}

void TestFileManagerViews::cleanup()
{
    // The rig goes before the device it refers to; the folder is kept until the next init replaces
    // it.
    rig.reset();
    device.reset();
}

QString TestFileManagerViews::savedRun()
{
    // The spy must exist before record and finish so the save is caught; an empty string comes
    // back if no file was saved.
    QSignalSpy saved(rig->files.get(), &FileManager::fileSaved);
    rig->record(5);
    rig->finish(SomeResults);
    return saved.value(0).value(0).toString();
}

void TestFileManagerViews::openDataFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::newRow("empty name") << QString() << 204;
    QTest::newRow("missing") << "missing.klv" << 200;
    QTest::newRow("unknown extension") << "notes.txt" << 202;
    QTest::newRow("not a data file") << "garbage.klv" << 203;
}

void TestFileManagerViews::openDataFile()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    // Both files are written for every row, each as 100 bytes of 'x', so "missing.klv" is the only
    // name with no file behind it.
    for (const char* file : { "notes.txt", "garbage.klv" }) {
        QFile f(folder->filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, 'x'));
    }
    // An empty name is passed on as it is rather than joined to the folder.
    const QString path = name.isEmpty() ? name : folder->filePath(name);
    QCOMPARE(int(rig->files->openDataFile(path)), code);
    // Both entry points must give the same code for the same bad path.
    QCOMPARE(int(rig->files->loadSettingFile(path)), code);
}

void TestFileManagerViews::openingAFile()
{
    const QString klv = savedRun();
    QVERIFY(klv.endsWith(".klv"));
    // The saved run and its temporary twin open alike; a "tmp" becomes the
    // temporary file again, and only its settings cannot be loaded.
    const QString tmp = folder->filePath("copy.tmp");
    QVERIFY(QFile::copy(klv, tmp));
    // Cleared so the series and parameters checked in the loop can only come from the opened file.
    rig->data.clearSeries();
    rig->data.parameters = Parameters();
    for (const QString& name : { klv, tmp }) {
        QSignalSpy full(rig->files.get(), &FileManager::fullStatusAvailable);
        QSignalSpy loaded(&rig->data, &DataManager::fileDataAvailable);
        QSignalSpy frames(rig->files.get(), &FileManager::imageDataAvailable);
        QCOMPARE(rig->files->openDataFile(name), MsgCode::Success);
        QCOMPARE(full.count(), 1);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(frames.count(), 1);
        const ImageStruct* frame = frames.at(0).at(0).value<ImageStruct*>();
        // The first frame sent after opening is frame 0; across these tests the pixel values fit
        // 10 × frame + 1 (frame 0 gives 1, frame 3 gives 31, frame 4 gives 41), eight of them for
        // a 4 × 2 frame.
        QCOMPARE(frame->pixels, QByteArray(8, char(1)));
        QCOMPARE(device->state(), MpaState::ViewingSavedData);
        QCOMPARE(rig->data.temperatureSeries.size(), 5);
        QCOMPARE(rig->data.parameters.chemical, QByteArray("Vanillin"));
        // Results map to their frames: onset left 41.0 is frame 2 (40, 40.5, 41 ...).
        QCOMPARE(rig->data.parameters.resultFrames[0], 2);
    }
    // The tmp copy was opened last, so the manager now holds a temporary file whose autosave name
    // swaps its extension for ".klv".
    QVERIFY(rig->files->hasTempFile());
    QCOMPARE(rig->files->autoSaveName(), folder->filePath("copy.klv"));
    QCOMPARE(rig->files->loadSettingFile(tmp), MsgCode::UnknownExtension);
}

void TestFileManagerViews::framesOnRequest()
{
    QCOMPARE(rig->files->openDataFile(savedRun()), MsgCode::Success);
    QSignalSpy frames(rig->files.get(), &FileManager::imageDataAvailable);
    rig->files->onImageDataRequested(3);
    rig->files->onImageDataRequested(-1);   // the current frame again
    rig->files->onImageDataRequested(-2);   // not a request
    rig->files->onImageDataRequested(9);    // beyond the run
    // Only the request for frame 3 and the repeat of the current frame emit; -2 and 9 emit
    // nothing.
    QCOMPARE(frames.count(), 2);
    for (const QList<QVariant>& f : frames)
        QCOMPARE(f.at(0).value<ImageStruct*>()->pixels, QByteArray(8, char(31)));
    // The two buffers alternate, so the frame shown before stays valid.
    QVERIFY(frames.at(0).at(0).value<ImageStruct*>() != frames.at(1).at(0).value<ImageStruct*>());
}

void TestFileManagerViews::framePictures()
{
    QCOMPARE(rig->files->openDataFile(savedRun()), MsgCode::Success);
    QByteArray png;
    // Index 4 is the last of the five frames; its bottom-right pixel carries the value 41.
    QVERIFY(rig->files->imageData(4, &png, "PNG"));
    const QImage image = pictureOf(png);
    QCOMPARE(image.size(), QSize(4, 2));
    QCOMPARE(image.pixel(3, 1), qRgb(41, 41, 41));

    QByteArray none;
    // Index 5 is one past the five frames, so the read fails, logs code 208 and leaves the output
    // array empty.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Failed to read image at index 5 . Error 208$"));
    QVERIFY(!rig->files->imageData(5, &none, "PNG"));
    QVERIFY(none.isEmpty());
}

void TestFileManagerViews::reportDataSwitches_data()
{
    QTest::addColumn<bool>("average");
    QTest::addColumn<bool>("plots");
    QTest::addColumn<bool>("images");
    QTest::newRow("all off") << false << false << false;
    QTest::newRow("plots and average") << true << true << false;
    QTest::newRow("camera images") << false << false << true;
}

void TestFileManagerViews::reportDataSwitches()
{
    QFETCH(bool, average);
    QFETCH(bool, plots);
    QFETCH(bool, images);
    // The switches are stored before the file is opened; fillReportData reads them when it fills
    // the data.
    Settings::setValue(SettingKeys::ShowMeltingPointAverage, average);
    Settings::setValue(SettingKeys::ShowMeltPlots, plots);
    Settings::setValue(SettingKeys::ShowCameraImages, images);
    QCOMPARE(rig->files->openDataFile(savedRun()), MsgCode::Success);

    ReportData data;
    rig->files->fillReportData(&data);
    const bool switches[8] = { data.withCompany, data.withCountry, data.withLogo, data.withPrintedBy,
                               data.withPrintedTime, data.withAverage, data.withMeltPlots,
                               data.withCameraImages };
    // Company, country, logo and printed-by are expected off in every row and the printed time on,
    // while the last three follow the row's settings.
    const bool expected[8] = { false, false, false, false, true, average, plots, images };
    for (int i = 0; i < 8; ++i)
        QCOMPARE(switches[i], expected[i]);
    QCOMPARE(data.chemical, QString("Vanillin"));
    // Per capillary onset, single, clear.
    QCOMPARE(data.results[0], 41.0f);
    QCOMPARE(data.results[1], 44.0f);
    QCOMPARE(data.results[2], 47.0f);
    QVERIFY(!data.curveSeries);

    for (const QByteArray& plot : data.plotImages)
        QCOMPARE(pictureOf(plot).size(), plots ? QSize(640, 480) : QSize(0, 0));
    // Each result's own frame: left onset 41.0 is frame 2, left clear 47.0 the last.
    for (const QByteArray& frame : data.resultImages)
        QCOMPARE(pictureOf(frame).size(), images ? QSize(4, 2) : QSize(0, 0));
    if (images) {
        // Index 0 is the left onset 41.0 at frame 2, pixel 21; index 2 is the left clear 47.0,
        // taken from the last frame 4, pixel 41.
        QCOMPARE(pictureOf(data.resultImages[0]).pixel(0, 0), qRgb(21, 21, 21));
        QCOMPARE(pictureOf(data.resultImages[2]).pixel(0, 0), qRgb(41, 41, 41));
    }
}

void TestFileManagerViews::reportDataOmitsOutOfRange()
{
    QCOMPARE(rig->files->openDataFile(savedRun()), MsgCode::Success);
    // SingleResults + 1 is the centre capillary's single result; the message below names it as the
    // failed value.
    rig->data.parameters.results[Parameters::SingleResults + 1] = 55.5f;   // centre single
    rig->data.parameters.serialNumber = 1234;

    const QString message = "Some measurements failed integrity check: center Single 55.5 C. "
                            "Their values were omitted in the report.";
    // The file summary and the failed-check text are logged as one warning, which the pattern must
    // match from start to end.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Obtained report data from file\\. Chemical: Vanillin, Batch: B7, "
                                            "Acquired time: .*, Device S/N: 1234\\. "
                                            + QRegularExpression::escape(message) + "$"));
    ReportData data;
    QElapsedTimer sinceFill;
    sinceFill.start();
    rig->files->fillReportData(&data);
    // The failed value is replaced by -200 in the report while the same capillary's onset of 42.0
    // is kept.
    QCOMPARE(data.results[ReportData::resultIndex(1, ReportData::Single)], -200.0f);
    QCOMPARE(data.results[ReportData::resultIndex(1, ReportData::Onset)], 42.0f);

    // The box comes a second later, without blocking. Filling draws the
    // report's pictures, which a slow (sanitizer) build may take most of that
    // second over: "not yet" holds only while the second has not passed.
    const int before = modals.boxes().size();
    // Waits until 500 ms have passed since the fill began; if filling took longer than that, it
    // does not wait at all.
    QTest::qWait(qMax<int>(0, 500 - int(sinceFill.elapsed())));
    // The "no box yet" check is made only while under a second has passed, since after that the
    // box may rightly be up.
    if (sinceFill.elapsed() < 1000)
        QCOMPARE(modals.boxes().size(), before);
    // Then the box must appear within the helper's wait.
    QVERIFY(modals.waitForBoxes(before));
    QCOMPARE(modals.lastBox().title, QString("Data Error"));
    QCOMPARE(modals.lastBox().text, message);
    QCOMPARE(modals.lastBox().icon, QMessageBox::Warning);
}

void TestFileManagerViews::saveReport_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("filter");
    QTest::newRow("pdf") << 0 << "KalvetorReport-" << "PDF (*.pdf)";
    QTest::newRow("text plot") << 1 << "KalvetorPlot-" << "TEXT (*.txt)";
}

void TestFileManagerViews::saveReport()
{
    QFETCH(int, kind);
    QFETCH(QString, prefix);
    QFETCH(QString, filter);
    // With plots and camera images off, the report carries no pictures, as reportDataSwitches
    // shows for these settings.
    Settings::setValue(SettingKeys::ShowMeltPlots, false);
    Settings::setValue(SettingKeys::ShowCameraImages, false);
    QCOMPARE(rig->files->openDataFile(savedRun()), MsgCode::Success);

    const QString name = folder->filePath(kind == 0 ? "report.pdf" : "plot.txt");
    QString offered;
    QStringList boxTexts;
    // The first modal must be the save dialog; inside its handler the next handler is armed before
    // chooseFile, so the message box that follows the save is caught and closed with its OK
    // button.
    modals.onNext([&](QDialog* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Save File As"));
        QCOMPARE(dialog->nameFilters().join(';'), filter);
        // The name offered before the test chooses its own is kept, to check its prefix and folder
        // below.
        offered = dialog->selectedFiles().value(0);
        modals.onNext([&](QDialog* next) {
            auto* box = qobject_cast<QMessageBox*>(next);
            QVERIFY(box);
            boxTexts << box->windowTitle() << box->text();
            for (QAbstractButton* button : box->buttons())
                boxTexts << button->text();
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == "OK")
                    button->click();
            }
        });
        ModalHelper::chooseFile(dialog, name);
    });
    // Returns only after both scripted modals have been handled.
    rig->files->saveReport(kind);

    QVERIFY2(QFileInfo(offered).fileName().startsWith(prefix), qPrintable(offered));
    // The offered name sits in the folder the rig was built on.
    QCOMPARE(QFileInfo(offered).absolutePath(), QFileInfo(folder->path()).absoluteFilePath());
    QVERIFY(QFileInfo(name).size() > 0);
    // The first two texts collected are the box's title and its message, which shows the path with
    // native separators.
    QCOMPARE(boxTexts.mid(0, 2), (QStringList{ "Information", "The data has been successfully saved to\n"
                                                                  + QDir::toNativeSeparators(name) }));
    QVERIFY(boxTexts.contains("OK") && boxTexts.contains("Open"));
    if (kind == 1) {
        QFile text(name);
        QVERIFY(text.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString content = QString::fromUtf8(text.readAll());
        QVERIFY(content.startsWith("MELTING POINT PLOT\n"));
        QVERIFY(content.contains("Time(s)\t\tTemp(C)"));
        // A data row of 2 seconds and 42 degrees, written with three decimals and separated by
        // double tabs.
        QVERIFY(content.contains("\n2.000\t\t42.000\t\t"));
    } else {
        QFile pdf(name);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");
    }
}

void TestFileManagerViews::printReport()
{
    Settings::setValue(SettingKeys::ShowMeltPlots, false);
    Settings::setValue(SettingKeys::ShowCameraImages, false);
    QCOMPARE(rig->files->openDataFile(savedRun()), MsgCode::Success);
    // Shown so the error box can be looked up among the window's children below.
    rig->window.show();

    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder->filePath("printed.pdf"));
    rig->files->printReport(&printer);
    QVERIFY(QFileInfo(folder->filePath("printed.pdf")).size() > 0);
    // A successful print leaves no message box behind.
    QVERIFY(!rig->window.findChild<QMessageBox*>());

    // A printer that cannot start: the failure is shown, without blocking.
    printer.setOutputFileName(folder->filePath("missing/printed.pdf"));
    QTest::ignoreMessage(QtCriticalMsg, "Failed to print report");
    rig->files->printReport(&printer);
    // The box is found right after printReport returns, so it was not run as a blocking modal; the
    // test closes it itself.
    auto* box = rig->window.findChild<QMessageBox*>();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QString("Error"));
    QCOMPARE(box->text(), QString("Failed to print the report"));
    box->close();
}

QTEST_MAIN(TestFileManagerViews)
#include "tst_filemanagerviews.moc"
