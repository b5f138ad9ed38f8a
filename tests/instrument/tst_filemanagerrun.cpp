// The file manager with a real instrument link: a saved file's settings
// loaded into the simulator, and one whole run from connecting on the
// simulator's pseudo-terminal to the saved file that reopens.
#include "filemanagerrig.h"
#include "messageproxy.h"
#include "readylink.h"
#include "serialconnection.h"
#include "serialsearch.h"
#include "simlink.h"
#include "simulator.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

// Lets ImageStruct pointers ride in a QVariant, so a QSignalSpy can record imageDataAvailable and
// the test can take the frame back out with value<ImageStruct*>().
Q_DECLARE_METATYPE(ImageStruct*)

class TestFileManagerRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadSettingFile();
    void runEndToEnd();

private:
    // A member rather than a local, so the store handed over in initTestCase lasts as long as the
    // test object and serves both tests.
    QTemporaryDir store;
};

void TestFileManagerRun::initTestCase()
{
    qRegisterMetaType<ImageStruct*>();
    redirectUserStore(store);
}

void TestFileManagerRun::loadSettingFile()
{
    QTemporaryDir folder;
    Simulator sim;
    Kalvetor device;
    FileManagerRig rig(device, folder.path(), false, true);
    QSignalSpy saved(rig.files.get(), &FileManager::fileSaved);
    Parameters& p = rig.data.parameters;
    p.notes = QStringLiteral("dried overnight");
    p.rampRate = 2.0f;
    p.onsetThreshold = 11;
    p.singleThreshold = 44;
    p.clearThreshold = 88;
    rig.record(2, "Vanillin", "B7");
    p.initialTemperature = 60.0f;   // written with the results at the close
    const float results[9] = { -200.0f, -200.0f, -200.0f, -200.0f, -200.0f, -200.0f, -200.0f, -200.0f, -200.0f };
    rig.finish(results);
    // The first argument of the first fileSaved emission is the saved path; value() yields an
    // empty string when nothing was saved, which the extension check below then rejects.
    const QString klv = saved.value(0).value(0).toString();
    QVERIFY(klv.endsWith(".klv"));

    QVERIFY(ReadyLink::connectReady(sim, *device.link()));
    // Clearing the parameters first means every value that reaches the simulator can only have
    // come from the file.
    rig.data.parameters = Parameters();
    QCOMPARE(rig.files->loadSettingFile(klv), MsgCode::Success);
    const QByteArrayList lines = ReadyLink::received(sim, *device.link());
    // contains() only asks that each expected command is somewhere among the received lines, so
    // their order and any further lines go unchecked; the chemical arrives upper-cased and the
    // thresholds as onset OPTP 11, single SPTP 44, clear CPTP 88.
    for (const char* expected : { "CHEM VANILLIN", "BTCH B7", "FINT 50", "FRRA 2", "OPTP 11", "SPTP 44", "CPTP 88" })
        QVERIFY2(lines.contains(expected), lines.join(" | ").constData());
    // Besides being received, the single threshold must have been stored by the simulator.
    QCOMPARE(sim.value("SPTP"), QByteArray("44"));
    QVERIFY(sim.violations().isEmpty());
    // Drops what was observed so far, so the next read holds only lines sent after the refused
    // load.
    sim.clearObservations();

    // A temporary file is never a source of settings.
    const QString tmp = folder.filePath("copy.tmp");
    QVERIFY(QFile::copy(klv, tmp));
    QCOMPARE(rig.files->loadSettingFile(tmp), MsgCode::UnknownExtension);
    // Only query lines may appear after the refusal, so the temporary file wrote no setting.
    for (const QByteArray& line : ReadyLink::received(sim, *device.link()))
        QVERIFY2(line.endsWith('?'), line.constData());   // only the device's polls
}

void TestFileManagerRun::runEndToEnd()
{
    QTemporaryDir folder;
    Simulator sim;
    sim.setTimeScale(200);
    sim.setValue("CHEM", "VANILLIN");
    sim.setValue("BTCH", "B7");
    // Start 40, stop 50 and rate 2 set the melt that the checks below expect: onsets above 40 and
    // frames running from below 44 to above 46.
    sim.setValue("INIT", "40");
    sim.setValue("FINT", "50");
    sim.setValue("FRRA", "2");
    const QString pty = sim.startPty();
    QVERIFY(!pty.isEmpty());
    // Adds the pseudo-terminal to the ports the serial search looks at; the variable is removed
    // again once the dialog has connected.
    qputenv(SerialSearch::ExtraPortsVariable, QFile::encodeName(pty));

    Kalvetor device;
    device.setIntervalsForTesting(40, 5);
    FileManagerRig rig(device, folder.path(), false, true);
    QSignalSpy saved(rig.files.get(), &FileManager::fileSaved);
    QSignalSpy failures(&device, &Kalvetor::error);

    // Connect the way the user does: pick the instrument the search found.
    {
        // The dialog lives in its own block, so it is gone before the test waits for the oven
        // state.
        SerialConnection dialog(device.link());
        dialog.show();
        auto* table = dialog.findChild<QTableWidget*>("tableWidget");
        const auto rowOfPty = [&] {
            for (int row = 0; row < table->rowCount(); ++row) {
                if (table->item(row, 0) && table->item(row, 0)->text() == pty)
                    return row;
            }
            return -1;
        };
        // The search fills the table asynchronously, so the test polls up to 10 seconds for a row
        // whose first cell names the pty.
        QTRY_VERIFY_WITH_TIMEOUT(rowOfPty() >= 0, 10000);
        table->selectRow(rowOfPty());
        QTest::mouseClick(dialog.findChild<QPushButton*>("connectButton"), Qt::LeftButton);
    }
    qunsetenv(SerialSearch::ExtraPortsVariable);
    QTRY_VERIFY_WITH_TIMEOUT(device.state() == MpaState::OvenOff, 10000);

    // Asking for the melting state starts the run; the test then waits up to 60 seconds for the
    // single fileSaved that ends it.
    device.requestState(MpaState::Melting);
    QTRY_VERIFY_WITH_TIMEOUT(saved.count() == 1, 60000);
    QCOMPARE(device.state(), MpaState::ViewingSavedData);
    // On failure the message shows the text carried as the second argument of the first error
    // signal.
    QVERIFY2(failures.isEmpty(), qPrintable(failures.value(0).value(1).toString()));

    // Exactly one saved run, nothing temporary left.
    const QStringList files = filesIn(folder.path());
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().startsWith("VANILLIN-B7-") && files.first().endsWith(".klv"), qPrintable(files.first()));
    const QString klv = folder.filePath(files.first());
    QCOMPARE(saved.at(0).at(0).toString(), klv);

    // Reopened, it holds the instrument's results and every frame.
    const QList<SimMeltResult> melts = sim.meltResults();
    QCOMPARE(melts.size(), 1);
    const SimMeltResult melt = melts.first();
    // Parameters and series are cleared so that everything compared below must come from reopening
    // the file.
    rig.data.parameters = Parameters();
    rig.data.clearSeries();
    QCOMPARE(rig.files->openDataFile(klv), MsgCode::Success);
    const Parameters& p = rig.data.parameters;
    QCOMPARE(p.reportId, melt.reportId);
    for (int i = 0; i < 3; ++i) {
        // Saved results are the simulator's raw values divided by 4096, so a raw 204800 would read
        // back as 50.0.
        QCOMPARE(p.results[Parameters::OnsetResults + i], float(melt.onset[i] / 4096.0));
        QCOMPARE(p.results[Parameters::ClearResults + i], float(melt.clear[i] / 4096.0));
        QCOMPARE(p.results[Parameters::SingleResults + i], float(melt.single[i] / 4096.0));
        QVERIFY(p.results[Parameters::OnsetResults + i] > 40.0f);
    }
    const int frames = rig.data.temperatureSeries.size();
    QVERIFY2(frames > 10, qPrintable(QString::number(frames)));
    // The frames follow the melt from 40 to 50 degrees.
    QVERIFY(rig.data.temperatureSeries.first() < 44.0 && rig.data.temperatureSeries.last() > 46.0);
    QSignalSpy shown(rig.files.get(), &FileManager::imageDataAvailable);
    // First, middle and last frame; each request must emit imageDataAvailable exactly once.
    for (int index : { 0, frames / 2, frames - 1 })
        rig.files->onImageDataRequested(index);
    QCOMPARE(shown.count(), 3);
    const ImageStruct* last = shown.last().at(0).value<ImageStruct*>();
    // One byte per pixel, so a frame of width w and height h holds w × h bytes.
    QCOMPARE(last->pixels.size(), last->width * last->height);
    QVERIFY(last->width > 0);
    QVERIFY(sim.violations().isEmpty());
}

QTEST_MAIN(TestFileManagerRun)
#include "tst_filemanagerrun.moc"
