// The main window's construction: its objects in order, the views placed into
// the form, the saved geometry and the connections.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "camera.h"
#include "commonconstants.h"
#include "controlsframe.h"
#include "datamanager.h"
#include "filemanager.h"
#include "helpmapper.h"
#include "imagelabel.h"
#include "kalvetor.h"
#include "meltplot.h"
#include "messagehandler.h"
#include "messageproxy.h"
#include "moviecontrol.h"
#include "postgresqldb.h"
#include "runfolder.h"
#include "settingdelegate.h"
#include "settingkeys.h"
#include "settingmodel.h"
#include "settings.h"
#include "statusmanager.h"
#include "statustexts.h"
#include "statusview.h"
#include "systemnamesetting.h"
#include "temperatureplot.h"
#include "thermometer.h"
#include "utilities.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QSplitter>
#include <QTimer>
#include <QUrl>

namespace {

// Cache for instance(); the destructor clears it when this window goes.
MainWindow* foundWindow = nullptr;

const char GeometryMainWindow[] = "Geometry/MainWindow";
const char GeometryControl[] = "Geometry/Control";
const char GeometryPlot[] = "Geometry/Plot";
const char GeometryThermometer[] = "Geometry/Thermometer";
// Used when no geometry is stored: left 100, top 100, 700 wide and 800 high.
const QRect DefaultGeometry(100, 100, 700, 800);

} // namespace

// Shared by every window; it starts with no rights until sign-in code or a test sets it.
int MainWindow::flags = 0;

MainWindow::MainWindow(int argc, char** argv, QWidget* parent, Korvalindb* database)
    : QMainWindow(parent),
      logInText(tr("Log In")),
      logOutText(tr("Log Out")),
      ui(new Ui::MainWindow)
{
    // Installed before anything else is made. databaseMode stays false until it is read from the
    // settings below, so isDatabaseMode answers stand-alone during the earlier steps.
    HostContext::install(this);

    settings = new Settings(this);
    // The device comes first, as the data manager takes it; the status and file managers then take
    // the data manager.
    m_device = new Kalvetor(this);
    m_dataManager = new DataManager(m_device, this);
    statusManager = new StatusManager(m_dataManager, this);
    m_fileManager = new FileManager(m_dataManager, this);
    m_fileManager->setCurveImageRenderer(&MeltPlot::curveImage);
    helpMapper = new HelpMapper(this, qApp, HelpMapper::mainProgramCollection());

    // The form has to exist before buildViews swaps its placeholder tabs and labels.
    ui->setupUi(this);

    // The program's own path is not kept: a new window starts the program's
    // file, which stays valid where a relative first argument does not.
    if (argc >= 2) {
        // The name is decoded with the local 8-bit codec. A blank or whitespace-only name opens
        // nothing; any other name is opened from the event loop, after construction has ended.
        fileName = QString::fromLocal8Bit(argv[1]);
        if (!fileName.simplified().isEmpty())
            QTimer::singleShot(0, this, &MainWindow::openFileFromArgument);
    }

    detectorLinesShown = false;
    // Loaded before the setting model takes its root, the geometry is restored and the database
    // switch is read.
    Settings::load();

    settingModel = new SettingModel(QStringList(), this);
    settingModel->setRoot(Settings::root());
    settingDelegate = new SettingDelegate(this);

    buildViews();
    // Runs after buildViews, so stored splitter sizes override the stretch factors set there.
    restoreGeometry();

    showState(MpaState::Initialize);
    databaseMode = Settings::useDatabase();
    if (databaseMode) {
        // The window owns whichever object is used here; the destructor deletes it.
        db = database ? database : new PostgreSQLdb(QString::fromLatin1(CommonConstants::ProductName));
        db->setDateFormat(Settings::dateFormat(QLocale::ShortFormat), Settings::dateFormat(QLocale::LongFormat));
        db->setTimeFormat(Settings::timeFormat(QLocale::ShortFormat), Settings::timeFormat(QLocale::LongFormat));
        showState(MpaState::LoggedOut);
    } else {
        // In stand-alone mode a database object that was passed in is deleted, since the window
        // owns it either way.
        delete database;
        showState(MpaState::StandAlone);
    }

    // Help registration needs the views built. makeConnections branches on databaseMode, so it
    // must follow the mode switch.
    registerHelp();
    makeConnections();
    setUpSession();
    logStartUp();
}

MainWindow::~MainWindow()
{
    // Cleared here rather than when QObject goes, so that children destroyed
    // with the window no longer reach it.
    if (foundWindow == this)
        foundWindow = nullptr;
    HostContext::remove(this);
    // The stored runs opened in this session go with the window.
    RunFolder::remove();
    delete ui;
    // In stand-alone mode db is still null, and deleting it does nothing.
    delete db;
}

MainWindow* MainWindow::instance()
{
    if (foundWindow)
        return foundWindow;
    // Reached while nothing is cached. The first MainWindow among the top-level widgets is kept;
    // with none, the result is null and the next call searches again.
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (auto* window = qobject_cast<MainWindow*>(widget)) {
            foundWindow = window;
            break;
        }
    }
    return foundWindow;
}

QDateTime MainWindow::currentDateTime()
{
    if (db) {
        const QDateTime serverTime = db->currentDateTime();
        // An invalid server time falls through to the computer's clock.
        if (serverTime.isValid())
            return serverTime;
    }
    return QDateTime::currentDateTime();
}

void MainWindow::buildViews()
{
    connectedIcon = QIcon(QStringLiteral(":/images/connected"));
    disconnectedIcon = QIcon(QStringLiteral(":/images/disconnected"));

    // The designer pages are remembered before clear(), which only removes the tabs, and are then
    // deleted by hand.
    QWidget* const meltPlotTab = ui->meltPlotTab;
    QWidget* const temperaturePlotTab = ui->temperaturePlotTab;
    ui->plotTabWidget->clear();
    delete meltPlotTab;
    delete temperaturePlotTab;
    meltPlot = new MeltPlot(m_dataManager);
    // The melt plot is tab 0, which the switch on acquisition start below relies on.
    ui->plotTabWidget->addTab(meltPlot, tr("Melt Plot"));
    connect(meltPlot, &MeltPlot::scanSelected, m_fileManager, &FileManager::onImageDataRequested);
    connect(m_dataManager, &DataManager::dataAcquisitionStarted, this,
            [this] { ui->plotTabWidget->setCurrentIndex(0); });
    temperaturePlot = new TemperaturePlot(m_dataManager);
    ui->plotTabWidget->addTab(temperaturePlot, tr("Temperature Plot"));
    connect(temperaturePlot, &TemperaturePlot::scanSelected, m_fileManager, &FileManager::onImageDataRequested);

    thermometer = new Thermometer;
    ui->thermometerLayout->addWidget(thermometer, 1);
    delete ui->imageLabel;
    // Nulled so that the form no longer points at the deleted label.
    ui->imageLabel = nullptr;

    imageLabel = new ImageLabel;
    setImageMenuEnabled(true);
    ui->imageLayout->addWidget(imageLabel, 1);
    movieControl = new MovieControl(m_dataManager);
    ui->imageLayout->addWidget(movieControl);
    connect(movieControl, &MovieControl::indexChanged, m_fileManager, &FileManager::onImageDataRequested);
    // Slots run in connection order, so the file manager handles the new index before this reads
    // its current frame index.
    connect(movieControl, &MovieControl::indexChanged, this, &MainWindow::onReplayIndexChanged);
    // The replay follows a click in a plot.
    connect(meltPlot, &MeltPlot::scanSelected, movieControl, &MovieControl::setIndex);
    connect(temperaturePlot, &TemperaturePlot::scanSelected, movieControl, &MovieControl::setIndex);

    QWidget* const statusTab = ui->statusTab;
    QWidget* const controlTab = ui->controlTab;
    ui->controlTabWidget->clear();
    delete statusTab;
    delete controlTab;
    controlsPanel = new ControlsFrame(m_device);
    ui->controlTabWidget->addTab(controlsPanel, tr("Control"));
    statusView = new StatusView(statusManager);
    ui->controlTabWidget->addTab(statusView, tr("Status"));

    ui->thermometerSplitter->setStretchFactor(0, 1);
    // Stretch factors share extra space: if the plot splitter grows by 300 px, its first pane
    // takes about 200 and the second about 100.
    ui->thermometerSplitter->setStretchFactor(1, 4);
    ui->plotSplitter->setStretchFactor(0, 2);
    ui->plotSplitter->setStretchFactor(1, 1);
    ui->controlSplitter->setStretchFactor(0, 1);
    ui->controlSplitter->setStretchFactor(1, 1);
}

void MainWindow::onReplayIndexChanged()
{
    QWidget* const shown = ui->plotTabWidget->currentWidget();
    // Only the plot in the visible tab is moved to the current frame.
    if (shown == meltPlot)
        meltPlot->showImageAt(m_fileManager->currentFrameIndex());
    else if (shown == temperaturePlot)
        temperaturePlot->showImageAt(m_fileManager->currentFrameIndex());
}

void MainWindow::registerHelp()
{
    using HelpId = HelpMapper::HelpId;
    HelpMapper::registerWidget(controlsPanel, HelpId::ControlFrame);
    HelpMapper::registerWidget(movieControl, HelpId::MovieControl);
    // The tab widget and the melt plot share one help entry, so help asked on the tab bar opens
    // the melt plot's page.
    HelpMapper::registerWidget(ui->plotTabWidget, HelpId::MeltPlot);
    HelpMapper::registerWidget(meltPlot, HelpId::MeltPlot);
    HelpMapper::registerWidget(temperaturePlot, HelpId::TemperaturePlot);
    HelpMapper::registerWidget(statusView, HelpId::StatusView);
    HelpMapper::registerWidget(imageLabel, HelpId::ImageLabel);
    HelpMapper::registerWidget(thermometer, HelpId::ThermometerDisplay);
    HelpMapper::registerWidget(ui->stateLabel, HelpId::StateDisplay);
}

void MainWindow::restoreGeometry()
{
    QRect rect = Settings::storedValue(QLatin1String(GeometryMainWindow), DefaultGeometry).toRect();
    // The stored or default rectangle is adjusted by keepRectOnScreen before it is applied.
    keepRectOnScreen(this, rect);
    setGeometry(rect);

    const QList<QPair<const char*, QSplitter*>> splitters = {
        { GeometryControl, ui->controlSplitter },
        { GeometryPlot, ui->plotSplitter },
        { GeometryThermometer, ui->thermometerSplitter },
    };
    for (const auto& splitter : splitters) {
        // A key that was never stored gives an empty list, which is also skipped below.
        const QList<int> sizes = intListFromByteArray(Settings::storedValue(QLatin1String(splitter.first)).toByteArray());
        // A single size says nothing about the split: the stretch factors stay.
        if (sizes.size() > 1)
            splitter.second->setSizes(sizes);
    }
}

void MainWindow::saveGeometry()
{
    // The same keys that restoreGeometry reads, with splitter sizes turned into byte arrays.
    Settings::setStoredValue(QLatin1String(GeometryMainWindow), geometry());
    Settings::setStoredValue(QLatin1String(GeometryControl), intListToByteArray(ui->controlSplitter->sizes()));
    Settings::setStoredValue(QLatin1String(GeometryPlot), intListToByteArray(ui->plotSplitter->sizes()));
    Settings::setStoredValue(QLatin1String(GeometryThermometer),
                             intListToByteArray(ui->thermometerSplitter->sizes()));
}

void MainWindow::makeConnections()
{
    MessageProxy* const link = m_device->link();

    connect(ui->newButton, &QPushButton::clicked, this, &MainWindow::newMeasurement);
    connect(ui->actionNew, &QAction::triggered, this, &MainWindow::newMeasurement);
    connect(ui->actionOpen, &QAction::triggered, this, &MainWindow::openFile);
    connect(ui->actionLoadSetup, &QAction::triggered, this, &MainWindow::loadConfig);
    connect(ui->actionSave, &QAction::triggered, this, [this] {
        // Saving is refused while a stopped run's results are still being collected.
        if (!refuseWhileCollectingResults())
            m_fileManager->saveMeasurement();
    });
    connect(ui->actionCurrentImage, &QAction::triggered, imageLabel, &ImageLabel::saveImage);
    // The first frame makes the export possible.
    connect(imageLabel->exportAction(), &QAction::changed, this,
            [this] { setCurrentImageEnabled(currentImageAllowed); });
    // Argument 1 writes the plot as text and 0 the PDF report.
    connect(ui->actionPlotInText, &QAction::triggered, this, [this] { m_fileManager->saveReport(1); });
    connect(ui->actionReportInPDF, &QAction::triggered, this, [this] { m_fileManager->saveReport(0); });
    connect(ui->actionPrint, &QAction::triggered, this, &MainWindow::print);
    connect(ui->actionExit, &QAction::triggered, this, &MainWindow::close);
    connect(ui->actionToolbar, &QAction::toggled, ui->mainToolBar, &QToolBar::setVisible);
    connect(ui->actionNewWindow, &QAction::triggered, this, &MainWindow::startNewApp);
    connect(ui->actionConnect, &QAction::triggered, this, &MainWindow::newInstrument);
    connect(ui->actionDisconnect, &QAction::triggered, this, &MainWindow::disconnectInstrument);
    // Heating needs the operate right; halting and switching the oven off below pass no flags.
    connect(ui->actionHeat, &QAction::triggered, this,
            [this] { requestRunState(MpaState::HeatingUp, OperateFlag); });
    connect(ui->actionStart, &QAction::triggered, this, &MainWindow::startRun);
    // Stopping needs no right.
    connect(ui->actionHalt, &QAction::triggered, this, [this] { requestRunState(MpaState::CoolingDown, 0); });
    connect(ui->actionOvenOff, &QAction::triggered, this, [this] { requestRunState(MpaState::OvenOff, 0); });
    connect(m_device, &Kalvetor::stateChanged, this, &MainWindow::onMpaStateChanged);
    // The state box follows the device's shown state, also the changes that
    // the state display passes over and those between camera frames.
    connect(m_device, &Kalvetor::shownStateChanged, this,
            [this](MpaState state) { ui->stateLabel->setText(StatusTexts::text(state)); });
    connect(ui->actionAboutKorvalin, &QAction::triggered, this, &MainWindow::aboutDialog);
    connect(ui->actionShowDetectorLines, &QAction::triggered, this, &MainWindow::showDetectorLines);
    connect(ui->actionViewLogs, &QAction::triggered, this, &MainWindow::openLogFile);
    connect(ui->actionTerminal, &QAction::toggled, this, &MainWindow::toggleTerminal);
    connect(ui->actionIndex, &QAction::triggered, this, &HelpMapper::showContextHelp);
    connect(ui->actionVKDHome, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(CommonConstants::MakerHomePage))); });
    connect(ui->actionOptions, &QAction::triggered, this, &MainWindow::openOptions);
    connectRecordWindows();
    makeDialogConnections();
    connect(ui->actionExportSetup, &QAction::triggered, this, &MainWindow::openExportSetup);
    connect(m_fileManager, &FileManager::imageDataAvailable, this, &MainWindow::onNewImageAvailable);
    connect(m_dataManager, &DataManager::fileDataAvailable, this, &MainWindow::onFileDataAvailable);
    connect(m_device, &Kalvetor::error, this, &MainWindow::showErrorMessage);
    connect(link, &MessageProxy::instQueryValueChanged, this, &MainWindow::onQueryValueChanged);
    connect(m_device->camera(), &Camera::newImageAvailable, this, &MainWindow::onNewImageAvailable);
    connect(link, &Communication::connected, this, [this] { ui->actionConnect->setIcon(connectedIcon); });
    connect(link, &Communication::disconnected, this, [this] { ui->actionConnect->setIcon(disconnectedIcon); });
    connect(link, &Communication::error, this, &MainWindow::onLinkError);

    // Calibration records, the melting reconnection and the status check exist only in database
    // mode; stand-alone mode instead wires the open button.
    if (databaseMode) {
        connect(m_device->camera(), &Camera::cameraCalibrated, this, &MainWindow::registerCalibration);
        connect(m_device, &Kalvetor::ovenCalibrated, this, &MainWindow::registerCalibration);
        connect(m_device->systemNameSetting(), &SystemNameSetting::nameModified, this,
                &MainWindow::registerCalibration);
        // Both ask the user: once the link's delivery that reports them is over.
        connect(m_device, &Kalvetor::connectedDuringMelting, this, &MainWindow::onConnectedDuringMelting,
                Qt::QueuedConnection);
        connect(m_dataManager, &DataManager::fullStatusAvailable, this, &MainWindow::syncAndValidate,
                Qt::QueuedConnection);
        // At once: the run is stored before its file is handed over, for
        // which closing and signing out wait.
        connect(m_fileManager, &FileManager::resultAvailable, this, &MainWindow::saveDataToDb);
    } else {
        connect(ui->openButton, &QPushButton::clicked, this, &MainWindow::openFile);
    }

    // Each full status report schedules its own call 5000 ms later, so two reports a second apart
    // give two calls.
    connect(m_dataManager, &DataManager::fullStatusAvailable, this,
            [this] { QTimer::singleShot(5000, this, &MainWindow::notifyExpiredCal); });

}

void MainWindow::logStartUp()
{
    logPlatform();
    // The edition is logged as "Pro" in database mode and "Std" otherwise.
    qInfo().noquote() << "App:" << CommonConstants::ProductName << CommonConstants::ProductVersion
                      << (databaseMode ? "Pro" : "Std");
}
