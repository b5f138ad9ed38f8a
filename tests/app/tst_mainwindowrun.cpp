// The main window with the simulated instrument: the run commands on the
// wire and the rights they need, the title, disconnecting and closing during
// a run in both modes, the results of a stopped run awaited over a
// reconnect, the link's error boxes, the calibration reminder, files,
// detector lines, the terminal tab and live frames, and a melt at the
// instrument's own line rate.
#include "windowtestsupport.h"
#include "camera.h"
#include "datamanager.h"
#include "eventwait.h"
#include "filemanager.h"
#include "imagelabel.h"
#include "kalvetor.h"
#include "korvalindb.h"
#include "meltplot.h"
#include "messageproxy.h"
#include "readylink.h"
#include "settingkeys.h"
#include "simulator.h"
#include "statustexts.h"
#include "temperatureplot.h"
#include "thermometer.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <qwt_plot_curve.h>

namespace {

const int PollMs = 200;

// Melts from 41 to 51 degrees at 0.5 per minute: 20 simulated minutes, 12
// seconds here, long enough to act while it melts.
void prepareInstrument(Simulator& sim)
{
    sim.setTimeScale(100);
    sim.setValue("INIT", "41");
    sim.setValue("FINT", "51");
    sim.setValue("FRRA", "0.5");
    sim.setTemperature(41.0);
    // No reminder of an expired oven calibration (5 s after connecting, in
    // database mode) comes between the boxes, however long a test takes.
    sim.setValue("$OCE", QByteArray::number(Korvalindb::fromQDate(QDate::currentDate().addYears(1))));
}

bool received(Simulator& sim, const QByteArray& command, int timeoutMs = 10000)
{
    return QTest::qWaitFor([&] { return sim.receivedCommands().contains(command); }, timeoutMs);
}

bool reaches(MainWindow& window, MpaState state, int timeoutMs = 15000)
{
    return QTest::qWaitFor([&] { return window.device()->state() == state; }, timeoutMs);
}

} // namespace

class TestMainWindowRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void runCommandsAndTitle();
    void disconnectAndCloseWhileMelting();
    void closeWhileMeltingInDatabaseMode();
    void resultsAwaitedOverReconnect();
    void connectedDuringMelting();
    void linkErrors();
    void expiredCalibration();
    void filesAndDetectorLines();
    void terminalTabAndLiveFrames();
    void meltAtSerialLineRate();
    void stateBoxAtSerialLineRate();

private:
    // A window connected to the simulator, its poll fast, the instrument's
    // oven off.
    std::unique_ptr<MainWindow> connectedWindow(bool database);

    QTemporaryDir work;
    QString dataFolder;
    QString dataFile;
    std::unique_ptr<Simulator> sim;
    std::unique_ptr<ModalHelper> modals;
};

void TestMainWindowRun::initTestCase()
{
    QVERIFY(work.isValid());
    redirectUserStore(work);
    dataFolder = work.filePath(QStringLiteral("data"));
    dataFile = writeDataFile(work.filePath(QStringLiteral("saved")));
    QVERIFY(!dataFile.isEmpty());
}

void TestMainWindowRun::init()
{
    userStore()->clear();
    userStore()->setValue(QLatin1String(SettingKeys::DataSaveDirectory), dataFolder);
    userStore()->setValue(QLatin1String(SettingKeys::NotifyExpiredTempCal), false);
    QDir(dataFolder).removeRecursively();
    sim = std::make_unique<Simulator>();
    prepareInstrument(*sim);
    modals = std::make_unique<ModalHelper>();
}

void TestMainWindowRun::cleanup()
{
    modals.reset();
    sim.reset();
    setDatabaseMode(false);
}

std::unique_ptr<MainWindow> TestMainWindowRun::connectedWindow(bool database)
{
    std::unique_ptr<MainWindow> window;
    if (database) {
        window = makeDatabaseWindow(*modals);
    } else {
        window = makeStandAloneWindow(*modals);
    }
    window->device()->setIntervalsForTesting(PollMs, 5);
    if (!ReadyLink::connectReady(*sim, *window->device()->link()) || !reaches(*window, MpaState::OvenOff)
        || !QTest::qWaitFor([&] { return window->windowTitle().startsWith(QLatin1String("Oven off")); }, 5000))
        return nullptr;
    return window;
}

void TestMainWindowRun::runCommandsAndTitle()
{
    auto window = connectedWindow(false);
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Oven off (KALVETOR-SIM, S/N 123456) - VKD Korvalin"));

    // A saved run's settings go to the instrument.
    modals->chooseNextFile(dataFile);
    actionNamed(window.get(), QStringLiteral("actionLoadSetup"))->trigger();
    QVERIFY(received(*sim, "CHEM VANILLIN"));
    QVERIFY(received(*sim, "BTCH B7"));

    // Heat and Start need the right to operate, even when triggered.
    MainWindow::setUserFlagsForTesting(MainWindow::SignedInFlag | MainWindow::CalibrateFlag);
    actionNamed(window.get(), QStringLiteral("actionHeat"))->trigger();
    actionNamed(window.get(), QStringLiteral("actionStart"))->trigger();
    QCOMPARE(window->device()->requestedState(), Kalvetor::NoRequest);

    MainWindow::setUserFlagsForTesting(MainWindow::AllFlags);
    actionNamed(window.get(), QStringLiteral("actionHeat"))->trigger();
    QVERIFY(received(*sim, "MPST1"));
    QVERIFY(reaches(*window, MpaState::Ready));
    actionNamed(window.get(), QStringLiteral("actionStart"))->trigger();
    QVERIFY(received(*sim, "MPST3"));
    QVERIFY(reaches(*window, MpaState::Melting));
    QCOMPARE(window->windowTitle(), QStringLiteral("Melting (KALVETOR-SIM, S/N 123456) - VKD Korvalin"));
    actionNamed(window.get(), QStringLiteral("actionHalt"))->trigger();
    QVERIFY(received(*sim, "MPST5"));
    QVERIFY(QTest::qWaitFor([&] { return window->device()->state() == MpaState::ViewingSavedData; }, 15000));
    // The automatically saved run is shown.
    QCOMPARE(window->windowTitle(), QStringLiteral("Viewing saved measurement - %1 (KALVETOR-SIM, S/N 123456) - VKD Korvalin")
                                        .arg(QFileInfo(window->fileManager()->currentFileName()).completeBaseName()));
    QVERIFY(window->fileManager()->currentFileName().endsWith(QLatin1String(".klv")));

    // Back to the live instrument, which cools down to its start temperature.
    actionNamed(window.get(), QStringLiteral("actionNew"))->trigger();
    QVERIFY(QTest::qWaitFor([&] { return window->device()->state() >= MpaState::OvenOff; }, 10000));
    actionNamed(window.get(), QStringLiteral("actionOvenOff"))->trigger();
    QVERIFY(received(*sim, "MPST6"));
}

void TestMainWindowRun::disconnectAndCloseWhileMelting()
{
    auto window = connectedWindow(false);
    QVERIFY(window);
    window->show();
    window->device()->requestState(MpaState::Melting);
    QVERIFY(reaches(*window, MpaState::Melting));

    // Disconnect warns and keeps the link.
    actionNamed(window.get(), QStringLiteral("actionDisconnect"))->trigger();
    QVERIFY(modals->waitForBoxes(0));
    QCOMPARE(modals->lastBox().title, QStringLiteral("Disconnect"));
    QCOMPARE(modals->lastBox().text, QStringLiteral("Halt the measurement before disconnecting."));
    QVERIFY(window->device()->link()->isReady());

    // Cancel keeps the window; stand-alone "Exit" discards the run without a halt.
    modals->answerNext(QMessageBox::Cancel);
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    QCOMPARE(modals->lastBox().title, QStringLiteral("Exit"));
    QCOMPARE(modals->lastBox().text, QStringLiteral("A measurement is still in progress. Do you want to discard "
                                                    "the measurement and exit the program?"));
    sim->clearObservations();
    modals->answerNext(QMessageBox::Ok);
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    // Whatever the close sent has reached the simulator before the link's answer.
    QVERIFY(SimLink::drain(*window->device()->link()));
    QVERIFY(!sim->receivedCommands().contains("MPST5"));
    QCOMPARE(sim->runState(), int(MpaState::Melting) - MpstStateOffset);
}

void TestMainWindowRun::closeWhileMeltingInDatabaseMode()
{
    auto window = connectedWindow(true);
    QVERIFY(window);
    window->show();
    window->device()->requestState(MpaState::Melting);
    QVERIFY(reaches(*window, MpaState::Melting));
    QVERIFY(QTest::qWaitFor([&] { return window->dataManager()->temperatureSeries.size() > 3; }, 5000));

    // A second close while the first waits for the run is ignored.
    bool secondAccepted = true;
    bool visibleMeanwhile = false;
    modals->onNext([&](QDialog* question) {
        ModalHelper::press(question, QMessageBox::Ok);
        QTimer::singleShot(0, window.get(), [&] {
            window->close();
            QCloseEvent second;
            QApplication::sendEvent(window.get(), &second);
            secondAccepted = second.isAccepted();
            visibleMeanwhile = window->isVisible();
        });
    });
    QVERIFY(window->close());
    QCOMPARE(modals->boxes().first().text, QStringLiteral("A measurement is still in progress. Do you want to stop "
                                                          "the run and exit the program?"));
    QVERIFY(!secondAccepted);
    QVERIFY(visibleMeanwhile);
    QCOMPARE(modals->titles().count(QStringLiteral("Exit")), 1);

    // Halted, and closed once the run was handed over. Without a database
    // connection it was not stored: its file is kept under its save name.
    QVERIFY(sim->receivedCommands().contains("MPST5"));
    QCOMPARE(window->device()->state(), MpaState::ViewingSavedData);
    QCOMPARE(modals->lastBox().title, QStringLiteral("Error"));
    QVERIFY(QDir(dataFolder).entryList({ QStringLiteral("*.tmp") }, QDir::Files).isEmpty());
    const QStringList runs = QDir(dataFolder).entryList({ QStringLiteral("*.klv") }, QDir::Files);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(QDir(dataFolder).filePath(runs.first()), window->fileManager()->currentFileName());
    QVERIFY(modals->lastBox().text.endsWith(QDir::toNativeSeparators(window->fileManager()->currentFileName())
                                            + QLatin1Char('.')));
}

// A stopped run keeps its file open until its results are in: meanwhile
// Open and Disconnect refuse and say why, and a reconnect leaves the run as
// it is and asks again for the results that the lost link never brought.
// The run is then saved once, with them.
void TestMainWindowRun::resultsAwaitedOverReconnect()
{
    userStore()->setValue(QLatin1String(SettingKeys::AutomaticSave), true);
    // The capillaries melt early, so that the halted run has results.
    for (int capillary = 0; capillary < 3; ++capillary)
        sim->setMeltRange(capillary, 41.3 + 0.1 * capillary, 41.8 + 0.1 * capillary);
    auto window = connectedWindow(false);
    QVERIFY(window);
    MessageProxy* link = window->device()->link();
    window->device()->requestState(MpaState::Melting);
    QVERIFY(reaches(*window, MpaState::Melting));
    QVERIFY(QTest::qWaitFor([&] { return sim->temperature() > 42.5; }, 10000));

    // The single points do not come at the end of the run, nor in the full
    // status of the next connection: three queries each.
    link->setIntervalsForTesting(300, Communication::HeartBeatMs, ReadyLink::ShortSendPumpMs);
    sim->dropReply("ASPT", 6);
    actionNamed(window.get(), QStringLiteral("actionHalt"))->trigger();
    const auto singlesAsked = [this] {
        const QByteArrayList lines = sim->receivedCommands();
        return int(std::count_if(lines.begin(), lines.end(),
                                 [](const QByteArray& line) { return line.startsWith("ASPT?"); }));
    };
    // The link writes its next line once the third query's reply is given up.
    QVERIFY(QTest::qWaitFor([&] {
        const QByteArrayList lines = sim->receivedCommands();
        return singlesAsked() == 3 && !lines.last().startsWith("ASPT?");
    }, 10000));
    QVERIFY(handleQueuedEvents());
    QVERIFY(window->dataManager()->isAwaitingResults());
    const QString recording = window->fileManager()->tempFilePath();
    QVERIFY(window->fileManager()->isRecording());

    modals->clear();
    actionNamed(window.get(), QStringLiteral("actionOpen"))->trigger();
    actionNamed(window.get(), QStringLiteral("actionDisconnect"))->trigger();
    QCOMPARE(modals->titles(), (QStringList{ "Warning", "Warning" }));
    for (const ModalHelper::Box& box : modals->boxes())
        QCOMPARE(box.text, FileManager::resultsAwaitedText());
    QCOMPARE(modals->dialogClasses(), (QStringList{ "QMessageBox", "QMessageBox" }));
    QVERIFY(link->isReady());

    link->disconnectFromInstrument();
    QSignalSpy fullStatus(window->dataManager(), &DataManager::fullStatusAvailable);
    QVERIFY(SimLink::connectSerial(*sim, *link));
    QVERIFY(fullStatus.wait(15000));
    QCOMPARE(singlesAsked(), 6);
    QVERIFY(window->dataManager()->isAwaitingResults());
    QVERIFY(QFileInfo::exists(recording));
    QVERIFY(window->dataManager()->temperatureSeries.size() > 3);

    QVERIFY(QTest::qWaitFor([&] { return window->device()->state() == MpaState::ViewingSavedData; }, 15000));
    QVERIFY(!QFileInfo::exists(recording));
    const QStringList saved = QDir(dataFolder).entryList(QDir::Files);
    QCOMPARE(saved, QStringList{ QFileInfo(recording).completeBaseName() + QStringLiteral(".klv") });
    // The saved run is shown: its results are the instrument's.
    const SimMeltResult melt = sim->meltResults().last();
    const Parameters& run = window->dataManager()->parameters;
    for (int capillary = 0; capillary < 3; ++capillary) {
        QCOMPARE(qRound(run.results[Parameters::OnsetResults + capillary] * 100), qRound(melt.onset[capillary] / 40.96));
        QCOMPARE(qRound(run.results[Parameters::SingleResults + capillary] * 100),
                 qRound(melt.single[capillary] / 40.96));
        QVERIFY(run.results[Parameters::SingleResults + capillary] > 41.0f);
    }
}

void TestMainWindowRun::connectedDuringMelting()
{
    sim->setRunState(int(MpaState::Melting) - MpstStateOffset);
    auto window = makeDatabaseWindow(*modals);
    modals->answerNext(QMessageBox::Yes);
    window->device()->setIntervalsForTesting(PollMs, 5);
    QVERIFY(ReadyLink::connectReady(*sim, *window->device()->link()));
    QVERIFY(modals->waitForBoxes(0, 10000));
    QCOMPARE(modals->lastBox().title, QStringLiteral("Halt now?"));
    QVERIFY(received(*sim, "MPST5"));
}

void TestMainWindowRun::linkErrors()
{
    auto window = connectedWindow(false);
    QVERIFY(window);
    MessageProxy* link = window->device()->link();

    // A command the link refuses is shown with its code.
    link->sendCommand("ZZZZ?");
    QVERIFY(modals->waitForBoxes(0));
    QCOMPARE(modals->lastBox().title, QStringLiteral("Error"));
    QVERIFY2(modals->lastBox().text.startsWith(QStringLiteral("109 : ")), qPrintable(modals->lastBox().text));

    // An instrument that stops answering drops the link with its own box.
    link->setIntervalsForTesting(40, Communication::HeartBeatMs, 0);
    sim->setSilent(true);
    QVERIFY(modals->waitForBoxes(1, 15000));
    QCOMPARE(modals->lastBox().title, QStringLiteral("Communication Error"));
    QVERIFY2(modals->lastBox().text.startsWith(QStringLiteral(" Error 110  ")), qPrintable(modals->lastBox().text));
    QVERIFY(!link->isReady());
}

void TestMainWindowRun::expiredCalibration()
{
    userStore()->setValue(QLatin1String(SettingKeys::NotifyExpiredTempCal), true);
    sim->setValue("$OCE", QByteArray::number(Korvalindb::fromQDate(QDate::currentDate())));
    auto window = connectedWindow(false);
    QVERIFY(window);
    // Ticked and accepted: the reminder stays away from then on.
    modals->onNext([](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (box && box->checkBox())
            box->checkBox()->setChecked(true);
        ModalHelper::press(dialog, QMessageBox::Ok);
    });
    QVERIFY(modals->waitForBoxes(0, 10000));
    QCOMPARE(modals->lastBox().title, QStringLiteral("Calibration Expires"));
    QCOMPARE(modals->lastBox().text, QStringLiteral("The temperature calibration has expired."));
    QCOMPARE(Settings::value(QLatin1String(SettingKeys::NotifyExpiredTempCal)).toBool(), false);

    QVERIFY(QMetaObject::invokeMethod(window.get(), "notifyExpiredCal"));
    QVERIFY(handleQueuedEvents());
    QCOMPARE(modals->boxes().size(), 1);
}

void TestMainWindowRun::filesAndDetectorLines()
{
    auto window = makeStandAloneWindow(*modals);
    // No entry logged by this process yet.
    actionNamed(window.get(), QStringLiteral("actionViewLogs"))->trigger();
    QVERIFY(modals->waitForBoxes(0));
    QCOMPARE(modals->lastBox().text, QStringLiteral("No log file is found."));
    modals->rejectNext();
    actionNamed(window.get(), QStringLiteral("actionOptions"))->trigger();
    QCOMPARE(modals->dialogClasses().last(), QStringLiteral("SettingDialog"));
    modals->rejectNext();
    actionNamed(window.get(), QStringLiteral("actionAboutKorvalin"))->trigger();
    QCOMPARE(modals->dialogClasses().last(), QStringLiteral("AboutDialog"));
    modals->clear();

    const QString bad = work.filePath(QStringLiteral("bad.klv"));
    QFile junk(bad);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(200, 'x'));
    junk.close();
    modals->chooseNextFile(bad);
    window->openFile();
    QVERIFY(modals->waitForBoxes(0));
    QCOMPARE(modals->lastBox().title, QStringLiteral("Error"));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+ : Korvalin data file opening error$"))
                 .match(modals->lastBox().text)
                 .hasMatch(),
             qPrintable(modals->lastBox().text));
    QCOMPARE(window->device()->state(), MpaState::Disconnected);

    auto* thermometer = window->findChild<Thermometer*>();
    thermometer->setLowTemperature(100.0);
    thermometer->setHighTemperature(200.0);
    modals->chooseNextFile(dataFile);
    window->openFile();
    QCOMPARE(window->device()->state(), MpaState::ViewingSavedData);
    QCOMPARE(window->fileManager()->currentFileName(), dataFile);
    // The thermometer's scale is the file's oven programme.
    QCOMPARE(thermometer->lowTemperature(), 40.0);
    QCOMPARE(thermometer->highTemperature(), 50.0);

    // A click in either plot moves the replay, which shows that frame.
    emit window->findChild<MeltPlot*>()->scanSelected(3);
    QCOMPARE(window->fileManager()->currentFrameIndex(), 3);
    emit window->findChild<TemperaturePlot*>()->scanSelected(7);
    QCOMPARE(window->fileManager()->currentFrameIndex(), 7);

    // The shown frame is drawn again at once, with the lines and without.
    QAction* lines = actionNamed(window.get(), QStringLiteral("actionShowDetectorLines"));
    QSignalSpy frames(window->fileManager(), &FileManager::imageDataAvailable);
    lines->trigger();
    QCOMPARE(lines->text(), QStringLiteral("Hide Detector Lines"));
    QCOMPARE(frames.size(), 1);
    lines->trigger();
    QCOMPARE(lines->text(), QStringLiteral("Show Detector Lines"));
    QCOMPARE(frames.size(), 2);
}

void TestMainWindowRun::terminalTabAndLiveFrames()
{
    auto window = connectedWindow(false);
    QVERIFY(window);
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("controlTabWidget"));
    QAction* terminal = actionNamed(window.get(), QStringLiteral("actionTerminal"));
    terminal->setChecked(true);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(2), QStringLiteral("Terminal"));
    QCOMPARE(tabs->currentIndex(), 2);
    terminal->setChecked(false);
    QCOMPARE(tabs->count(), 2);

    // The instrument's frames reach the image and the thermometer, on the
    // scale of the instrument's oven programme; the state label shows its state.
    auto* image = window->findChild<ImageLabel*>();
    auto* thermometer = window->findChild<Thermometer*>();
    auto* stateLabel = window->findChild<QLabel*>(QStringLiteral("stateLabel"));
    double frameTemperature = -1.0;
    connect(window->device()->camera(), &Camera::newImageAvailable, this,
            [&](ImageStruct* frame) { frameTemperature = frame->temperature; });
    QVERIFY(QTest::qWaitFor([&] { return image->isImageShown() && frameTemperature > 0.0; }, 5000));
    QCOMPARE(thermometer->lowTemperature(), 41.0);
    QCOMPARE(thermometer->highTemperature(), 51.0);
    QCOMPARE(thermometer->temperature(), frameTemperature);
    QCOMPARE(stateLabel->text(), StatusTexts::text(MpaState::OvenOff));

    // Disconnected: the logo, the thermometer back to its defaults.
    actionNamed(window.get(), QStringLiteral("actionDisconnect"))->trigger();
    QVERIFY(!image->isImageShown());
    QCOMPARE(thermometer->temperature(), 0.0);
    QCOMPARE(thermometer->highTemperature(), Thermometer::DefaultHigh);
    QCOMPARE(stateLabel->text(), StatusTexts::text(MpaState::Disconnected));
}

// At the serial line's rate a camera frame takes longer than the poll, whose
// queue fills and who records Disconnected silently: the state box shows
// the instrument's state throughout, and the melt plot keeps its curves
// while the run's results are awaited.
void TestMainWindowRun::meltAtSerialLineRate()
{
    // A 64 x 40 picture: about 0.9 s a frame, a dozen frames in the melt.
    sim->setValue("$CRV", 12, QByteArray::number(sim->value("$CRV", 10).toInt() + 9));
    sim->setValue("$CRV", 13, QByteArray::number(sim->value("$CRV", 11).toInt() + 15));
    sim->setLineRate(Communication::SerialLineBytesPerSecond);
    auto window = connectedWindow(false);
    QVERIFY(window);
    window->show();
    Kalvetor* device = window->device();
    DataManager* data = window->dataManager();
    auto* stateLabel = window->findChild<QLabel*>(QStringLiteral("stateLabel"));
    const QList<QwtPlotItem*> curves = window->findChild<MeltPlot*>()->itemList(QwtPlotItem::Rtti_PlotCurve);
    QCOMPARE(curves.size(), 3);
    const auto shortestCurve = [&curves] {
        size_t shortest = std::numeric_limits<size_t>::max();
        for (QwtPlotItem* curve : curves)
            shortest = std::min(shortest, static_cast<QwtPlotCurve*>(curve)->dataSize());
        return shortest;
    };

    bool silentlyDisconnected = false;
    QStringList labelsWhileConnected;
    size_t framesAtRunEnd = 0;
    size_t leastDrawnWhileAwaited = std::numeric_limits<size_t>::max();
    const auto watch = [&] {
        if (!device->link()->isReady())
            return;
        silentlyDisconnected = silentlyDisconnected || device->state() == MpaState::Disconnected;
        if (!labelsWhileConnected.contains(stateLabel->text()))
            labelsWhileConnected << stateLabel->text();
        if (data->isAwaitingResults())
            leastDrawnWhileAwaited = std::min(leastDrawnWhileAwaited, shortestCurve());
    };
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, watch);
    watcher.start(10);
    // After the window's own slots: the label as each frame left it.
    connect(device->camera(), &Camera::newImageAvailable, this, watch);
    connect(data, &DataManager::dataAcquisitionFinished, this, [&] { framesAtRunEnd = shortestCurve(); });
    QSignalSpy results(data, &DataManager::resultsAvailable);

    device->requestState(MpaState::Melting);
    QVERIFY(results.wait(60000));
    watch();
    QVERIFY(QTest::qWaitFor([&] { return device->state() == MpaState::ViewingSavedData; }, 15000));

    QVERIFY2(silentlyDisconnected, "the poll never found the queue full");
    QVERIFY2(!labelsWhileConnected.contains(StatusTexts::text(MpaState::Disconnected)),
             qPrintable(labelsWhileConnected.join(QStringLiteral(", "))));
    QVERIFY(labelsWhileConnected.contains(StatusTexts::text(MpaState::Melting)));
    QVERIFY2(framesAtRunEnd >= 5, qPrintable(QString::number(framesAtRunEnd)));
    QCOMPARE(leastDrawnWhileAwaited, framesAtRunEnd);
    QCOMPARE(shortestCurve(), size_t(data->temperatureSeries.size()));
}

// While the link is up the state box shows the instrument's state as the
// device holds it, from the moment the link is ready (Connecting until the
// first state reply) and through every change, also those that the state
// display passes over, before any camera frame could tell it.
void TestMainWindowRun::stateBoxAtSerialLineRate()
{
    sim->setTimeScale(1);
    sim->setLineRate(Communication::SerialLineBytesPerSecond);
    auto window = makeStandAloneWindow(*modals);
    window->device()->setIntervalsForTesting(PollMs, 5);
    Kalvetor* device = window->device();
    MessageProxy* link = device->link();
    auto* stateLabel = window->findChild<QLabel*>(QStringLiteral("stateLabel"));
    QCOMPARE(stateLabel->text(), StatusTexts::text(MpaState::Disconnected));

    // After the window's own slots and the device's, whatever may change the
    // box (a state reply is taken whole before the link's next listener).
    QStringList shown;
    QStringList mismatches;
    int frames = 0;
    int framesAtFirstState = -1;
    const auto look = [&] {
        if (!link->isReady())
            return;
        if (shown.isEmpty() || shown.last() != stateLabel->text())
            shown << stateLabel->text();
        if (framesAtFirstState < 0 && stateLabel->text() != StatusTexts::text(MpaState::Connecting))
            framesAtFirstState = frames;
        if (stateLabel->text() != StatusTexts::text(device->shownState()))
            mismatches << stateLabel->text();
    };
    connect(link, &Communication::connected, this, look);
    connect(link, &Communication::replyAvailable, this, look);
    connect(device, &Kalvetor::shownStateChanged, this, look);
    connect(device->camera(), &Camera::newImageAvailable, this, [&] { ++frames; look(); });
    const auto boxShows = [&](MpaState state) {
        return QTest::qWaitFor([&] { return stateLabel->text() == StatusTexts::text(state); }, 30000);
    };
    // Connecting first, never Disconnected; the instrument's state in the
    // full status read and then at each poll.
    const auto connectedRight = [&] {
        return shown.value(0) == StatusTexts::text(MpaState::Connecting)
            && !shown.contains(StatusTexts::text(MpaState::Disconnected));
    };

    QVERIFY(ReadyLink::connectReady(*sim, *link));
    QVERIFY(boxShows(MpaState::OvenOff));
    // The first state reply comes ahead of the first picture it asked for.
    QCOMPARE(framesAtFirstState, 0);
    QVERIFY2(connectedRight(), qPrintable(shown.join(QStringLiteral(", "))));

    // Stabilizing and Busy are no states of the display; the box shows them.
    sim->setRunState(3);
    QVERIFY(boxShows(MpaState::Stabilizing));
    sim->setRunState(8);
    QVERIFY(boxShows(MpaState::Busy));
    sim->setRunState(0);
    QVERIFY(boxShows(MpaState::OvenOff));

    // Each connection starts afresh.
    actionNamed(window.get(), QStringLiteral("actionDisconnect"))->trigger();
    QVERIFY(!link->isReady());
    QCOMPARE(stateLabel->text(), StatusTexts::text(MpaState::Disconnected));
    frames = 0;
    framesAtFirstState = -1;
    shown.clear();
    QVERIFY(ReadyLink::connectReady(*sim, *link));
    QVERIFY(boxShows(MpaState::OvenOff));
    QCOMPARE(framesAtFirstState, 0);
    QVERIFY2(connectedRight(), qPrintable(shown.join(QStringLiteral(", "))));
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(QStringLiteral(", "))));
}

QTEST_MAIN(TestMainWindowRun)
#include "tst_mainwindowrun.moc"
