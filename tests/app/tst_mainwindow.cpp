// The main window without an instrument: its form and object names, the
// saved geometry, the command-line file, the start-up log, and what the
// state display enables, shows and says per state and user rights.
#include "eventwait.h"
#include "windowtestsupport.h"
#include "imagelabel.h"
#include "kalvetor.h"
#include "messagehandler.h"
#include "settingkeys.h"
#include "utilities.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Object names that formAndLog requires as children of the window; it looks them up as QObject, so
// actions, menus and widgets all count, spelled as they stand.
const QStringList BindingNames = {
    // actions
    "actionConnect", "actionTerminal", "actionExit", "actionNew", "actionOpen", "actionSave",
    "actionReportInPDF", "actionLoadSetup", "actionDisconnect", "actionHeat", "actionStart", "actionHalt",
    "actionOvenOff", "actionShowDetectorLines", "actionSystemName", "actionSetupSample", "actionSetupOven",
    "actionThresholds", "actionOptions", "actionAutoAlign", "actionExposure", "actionImgeOffset",
    "actionDetectorOffset", "actionIndex", "actionVKDHome", "actionAboutKorvalin",
    "actionCalibrateThermometer", "actionNewWindow", "actionSignIn", "actionUserInfo", "actionBrowseData",
    "actionBrowseAuditLogs", "actionToolbar", "actionLockScreen", "actionChangePassword",
    "actionAddKL2FilesToDb", "actionCurrentImage", "actionPlotInText", "actionPrint", "actionViewLogs",
    "actionExportSetup", "actionTemperatureVsMelting", "actionTimeVsTemperature", "actionReport",
    // menus
    "menuMeasurement", "menuExport", "menuUser", "menuOperate", "menuMethod", "menuView", "menuCalibration",
    "menuCamera", "menuManual_align", "menuOven", "menuAbout",
    // widgets
    "centralWidget", "controlSplitter", "plotSplitter", "thermometerSplitter", "thermometerFrame", "imageFrame",
    "stateLabel", "plotTabWidget", "controlContainer", "userDisplayContainer", "userLabel", "signInOutButton",
    "controlTabWidget", "newButton", "openButton", "menuBar", "mainToolBar", "statusBar",
};

// One check of the state table: "name on|off|shown|hidden" or "name text:..."
// for an action, a menu or a widget of the window.
QString failedCheck(const QWidget* window, const QString& check)
{
    // With no blank, indexOf gives -1, left(-1) and mid(0) both give the whole string, so want
    // equals the name, no branch matches, have stays empty and the check is reported as failed.
    const int blank = check.indexOf(QLatin1Char(' '));
    const QString name = check.left(blank);
    const QString want = check.mid(blank + 1);
    // An action is looked up first; a widget of the same name is only used when no action has it.
    QAction* action = actionNamed(window, name);
    QWidget* widget = action ? nullptr : window->findChild<QWidget*>(name);
    if (!action && !widget)
        return name + QStringLiteral(" does not exist");
    // Stays empty for an unknown want, which then never equals it.
    QString have;
    // Actions report isVisible, widgets !isHidden, so a widget counts as shown even before the
    // window is; text comes from the "text" property, so a widget without one reads as "text:".
    if (want == QLatin1String("on") || want == QLatin1String("off"))
        have = (action ? action->isEnabled() : widget->isEnabled()) ? QStringLiteral("on") : QStringLiteral("off");
    else if (want == QLatin1String("shown") || want == QLatin1String("hidden"))
        have = (action ? action->isVisible() : !widget->isHidden()) ? QStringLiteral("shown") : QStringLiteral("hidden");
    else if (want.startsWith(QLatin1String("text:")))
        have = QStringLiteral("text:") + (action ? action->text() : widget->property("text").toString());
    // Empty means the check passed; otherwise e.g. "actionStart on is off" for a check wanting on
    // on a disabled action.
    return have == want ? QString() : QStringLiteral("%1 is %2").arg(check, have);
}

// Empty parts are dropped, so "" gives an empty list; spaces are kept because each word is a whole
// "name state" check.
QStringList words(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

// Builds the real main window with no instrument attached and checks it from outside through
// object names and a few testing hooks.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void formAndLog_data();
    void formAndLog();
    void geometry();
    void fileArgument_data();
    void fileArgument();
    void stateDisplay_data();
    void stateDisplay();
    void connectionNeedsARight();
    void currentImageNeedsAFrame();
    void exportSetup();

private:
    // Holds the user store, the log's tmp folder, the export profiles and the data file; removed
    // when the test object goes.
    QTemporaryDir work;
    // A saved measurement written once in initTestCase; fileArgument opens it.
    QString dataFile;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(work.isValid());
    // Settings go into the temporary folder, not the user's own.
    redirectUserStore(work);
    // The log goes where the test looks.
    qputenv("TMPDIR", QFile::encodeName(work.filePath(QStringLiteral("tmp"))));
    // Created here so the log file can be written into it from the first window on.
    QDir().mkpath(work.filePath(QStringLiteral("tmp")));
    // Export profiles too, not into the home folder.
    qputenv("ProgramData", QFile::encodeName(work.filePath(QStringLiteral("programdata"))));
    // An empty path means the data file could not be written, and every later use would fail.
    dataFile = writeDataFile(work.filePath(QStringLiteral("data")));
    QVERIFY(!dataFile.isEmpty());
}

void TestMainWindow::init()
{
    // Each test function starts with nothing stored, which geometry relies on for its default
    // size.
    userStore()->clear();
    // Saving and opening stay inside the temporary folder.
    userStore()->setValue(QLatin1String(SettingKeys::DataSaveDirectory), work.filePath(QStringLiteral("data")));
    // The instrument's calibration reminder has no instrument here.
    userStore()->setValue(QLatin1String(SettingKeys::NotifyExpiredTempCal), false);
}

void TestMainWindow::cleanup()
{
    // The next function starts stand-alone unless it sets the mode itself.
    setDatabaseMode(false);
}

void TestMainWindow::formAndLog_data()
{
    // The start-up line names the edition, Std stand-alone and Pro in database mode.
    QTest::addColumn<bool>("database");
    QTest::addColumn<QString>("appLine");
    QTest::newRow("stand-alone") << false << "App: Korvalin 2.2.7 Std";
    // No database server is started, so the window comes up without signing in.
    QTest::newRow("database, no server") << true << "App: Korvalin 2.2.7 Pro";
}

// Checks the object names, the mode the window took, the start-up log and which first dialog
// opened.
void TestMainWindow::formAndLog()
{
    QFETCH(bool, database);
    QFETCH(QString, appLine);
    ModalHelper modals;
    // Set before makeWindow; the window's databaseMode, compared below, follows it.
    setDatabaseMode(database);
    // Stand-alone the connection dialog for a new measurement, in database
    // mode the sign-in.
    modals.rejectNext();

    // The program's own log handler, for the window's start-up lines.
    const QtMessageHandler testHandler = qInstallMessageHandler(messageHandler);
    // Only the window's construction goes through the program's handler; the test's handler is
    // back right after, so later messages stay out of the log file.
    auto window = makeWindow();
    qInstallMessageHandler(testHandler);

    for (const QString& name : BindingNames)
        QVERIFY2(window->findChild<QObject*>(name), qPrintable(name));
    QCOMPARE(window->databaseMode, database);

    // The log file the program's handler opened under the TMPDIR set in initTestCase.
    QFile log(logFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The app line is followed by an empty line in the entry, not just a line end.
    QVERIFY2(text.contains(appLine + QStringLiteral("\n\n")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral(" - Locale: ")));
    QVERIFY(text.contains(QStringLiteral(" - OS: ")));

    // The first dialog comes after construction, from the event loop, so the rejected answer is
    // used only once the wait ends.
    QVERIFY(QTest::qWaitFor([&] { return modals.pendingAnswers() == 0; }, 5000));
    // Exactly one dialog was shown, and its class depends on the mode.
    QCOMPARE(modals.dialogClasses(), QStringList{ database ? "SigninExDialog" : "SerialConnection" });
}

void TestMainWindow::geometry()
{
    ModalHelper modals;
    // The geometry the window had when closed, which the store must then hold.
    QRect closed;
    {
        // Nothing stored: 100, 100, 700 x 800, as far as the screen allows.
        auto window = makeStandAloneWindow(modals);
        // The default rectangle; keepRectOnScreen moves it the same way the window would, and only
        // the top-left is compared because the size may be cut by the screen.
        QRect expected(100, 100, 700, 800);
        keepRectOnScreen(window.get(), expected);
        QCOMPARE(window->geometry().topLeft(), expected.topLeft());
        closed = window->geometry();
        // Closing stores the window rectangle and the plot splitter as two sizes.
        QVERIFY(window->close());
    }
    QCOMPARE(userStore()->value(QStringLiteral("Geometry/MainWindow")).toRect(), closed);
    // Two sizes in the stored list, one per side of the plot splitter.
    QCOMPARE(intListFromByteArray(userStore()->value(QStringLiteral("Geometry/Plot")).toByteArray()).size(), 2);

    // Far off the screen: pulled back onto it. A two-size list is applied; a
    // list of one size leaves the splitter as it is without one.
    userStore()->setValue(QStringLiteral("Geometry/MainWindow"), QRect(5000, 4000, 780, 560));
    // A lopsided 700 to 100 split, so the check below can tell it from an even one.
    userStore()->setValue(QStringLiteral("Geometry/Control"), intListToByteArray({ 700, 100 }));
    // Without a stored plot list the plot splitter keeps its own sizes, which the test takes as
    // the reference.
    userStore()->remove(QStringLiteral("Geometry/Plot"));
    // Each call builds a fresh window; an empty list when it is not exposed or not pulled onto the
    // screen makes the size checks fail instead of passing by chance.
    const auto splitterSizes = [&](const char* name) {
        auto window = makeStandAloneWindow(modals);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return QList<int>();
        // The window at 5000, 4000 must land with its top-left in the screen's usable area.
        const QRect screen = window->screen()->availableGeometry();
        if (!screen.contains(window->geometry().topLeft()))
            return QList<int>();
        // Destroyed without closing: nothing is stored.
        return window->findChild<QSplitter*>(QLatin1String(name))->sizes();
    };
    // Read from a window built with the stored 700, 100 list.
    const QList<int> control = splitterSizes("controlSplitter");
    QCOMPARE(control.size(), 2);
    // Alone, the stretch factors would split it evenly.
    QVERIFY2(control.at(0) > control.at(1) + 40, qPrintable(QStringLiteral("%1 %2").arg(control.at(0)).arg(control.at(1))));
    // The reference sizes, with no stored list.
    const QList<int> plot = splitterSizes("plotSplitter");
    QCOMPARE(plot.size(), 2);
    // A one-size list, which must not be applied.
    userStore()->setValue(QStringLiteral("Geometry/Plot"), intListToByteArray({ 5 }));
    // Equal to the reference: the single size changed nothing.
    QCOMPARE(splitterSizes("plotSplitter"), plot);
}

void TestMainWindow::fileArgument_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("argument");
    // The argument is the data file's path, filled in by the test function.
    QTest::newRow("data file") << true << QString();
    // A blank argument counts as no file.
    QTest::newRow("blank") << false << QStringLiteral("  ");
    // An empty argument also counts as no file.
    QTest::newRow("empty, as from New Window") << false << QString();
}

void TestMainWindow::fileArgument()
{
    QFETCH(bool, withFile);
    QFETCH(QString, argument);
    setDatabaseMode(false);
    ModalHelper modals;
    // No file, so the connection dialog comes and is turned down.
    if (!withFile)
        modals.rejectNext();
    // The list stands for the command-line arguments the window receives.
    auto window = makeWindow({ withFile ? dataFile : argument });
    // The file, or the connection dialog, comes once control is back in the event loop.
    QVERIFY(handleQueuedEvents());

    if (withFile) {
        // Shown, and no connection dialog over it.
        QCOMPARE(window->device()->state(), MpaState::ViewingSavedData);
        // completeBaseName drops only the last suffix: "a.b.c" gives "a.b".
        QCOMPARE(window->windowTitle(), QStringLiteral("Viewing saved measurement - %1 - VKD Korvalin")
                                            .arg(QFileInfo(dataFile).completeBaseName()));
        QCOMPARE(modals.dialogClasses(), QStringList());
    } else {
        // No file was taken from the blank or empty argument.
        QCOMPARE(window->fileManager()->currentFileName(), QString());
        QCOMPARE(window->device()->state(), MpaState::Disconnected);
        QCOMPARE(modals.dialogClasses(), QStringList{ "SerialConnection" });
    }
}

void TestMainWindow::stateDisplay_data()
{
    QTest::addColumn<bool>("database");
    // -1 leaves the user flags as they are; any other value is set as raw bits.
    QTest::addColumn<int>("flags");
    // Comma-separated MpaState values, shown in order; empty shows none beyond the state the
    // window starts in.
    QTest::addColumn<QString>("steps");
    // When true, a change of state is requested before the steps are shown.
    QTest::addColumn<bool>("startPending");
    QTest::addColumn<QStringList>("checks");
    // An empty status or title is not checked.
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("title");

    // Marks rows whose user flags are left as they were.
    const int keep = -1;
    // Only shortens the table rows below.
    const auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
    // Before any state is shown: the display of a new stand-alone window.
    row("stand-alone start") << false << keep << "" << false
        << words("actionConnect on,actionDisconnect off,actionOpen shown,actionOpen on,openButton shown,"
                 "openButton on,actionSignIn hidden,menuUser hidden,userDisplayContainer hidden,"
                 "actionExportSetup hidden,actionBrowseData hidden,actionBrowseAuditLogs hidden,"
                 "actionAddKL2FilesToDb hidden,actionLockScreen hidden,actionNew off,newButton off,actionHeat off,"
                 "actionStart off,actionHalt off,actionOvenOff off,menuOperate on,menuMethod off,"
                 "menuCalibration off,actionSave shown,actionSave off,actionPrint shown,actionPrint off,"
                 "actionLoadSetup shown,plotTabWidget off,controlTabWidget off")
           + QStringList{ "openButton text:Open\n Measurement", "stateLabel text:Disconnected" }
        << "Disconnected" << "Disconnected - VKD Korvalin";
    row("connecting") << false << keep << "4" << false
        << words("actionConnect off,actionDisconnect on,menuOperate on,menuMethod on,menuCalibration on,"
                 "actionShowDetectorLines on,controlTabWidget on,plotTabWidget off,actionNew off,actionPrint off")
        << "Connecting..." << "Connecting... - VKD Korvalin";
    row("oven off") << false << keep << "4,5" << false
        << words("actionHeat on,actionStart on,actionHalt off,actionOvenOff off") << "Oven off"
        << "Oven off - VKD Korvalin";
    row("heating up") << false << keep << "4,6" << false
        << words("actionHeat off,actionStart on,actionHalt off,actionOvenOff on")
        << "Heating up to the start temperature" << "Heating up - VKD Korvalin";
    // Same steps as the row above, but with a request pending; only the start action is checked.
    row("heating up, start pending") << false << keep << "4,6" << true << words("actionStart off") << "" << "";
    row("ready") << false << keep << "4,7" << false
        << words("actionHeat off,actionStart on,actionHalt off,actionOvenOff on")
        << "Ready to start a new measurement" << "Ready to start - VKD Korvalin";
    row("melting") << false << keep << "4,7,9" << false
        << words("actionHeat off,actionStart off,actionHalt on,actionOvenOff off,actionOpen off,openButton off,"
                 "actionSave off,menuMethod off,menuCalibration off")
        << "Melting measurement started." << "Melting - VKD Korvalin";
    row("cooling down") << false << keep << "4,7,9,10" << false
        << words("actionHeat off,actionStart off,actionHalt off,actionOvenOff off,menuMethod off,"
                 "menuCalibration off")
        << "Cooling down to the start temperature" << "Cooling down - VKD Korvalin";
    // Viewing data closes the instrument menus and opens the file and report actions.
    row("viewing new data") << false << keep << "2" << false
        << words("actionNew on,newButton on,actionOpen on,actionSave on,actionCurrentImage off,actionPrint on,"
                 "actionReportInPDF on,actionPlotInText on,actionConnect off,actionDisconnect off,menuOperate off,"
                 "menuMethod off,menuCalibration off,actionShowDetectorLines on,plotTabWidget on,"
                 "controlTabWidget on")
        << "Viewing last measurement" << "Viewing last measurement - VKD Korvalin";
    row("viewing saved data") << false << keep << "1" << false << words("actionSave off,actionNew on")
        << "Viewing saved measurement" << "";

    // Database mode before sign-in: file actions hidden and rights-bound actions off.
    row("database start") << true << keep << "" << false
        << words("actionSignIn shown,userDisplayContainer shown,openButton hidden,openButton off,actionOpen hidden,"
                 "actionSave hidden,actionLoadSetup hidden,actionAddKL2FilesToDb hidden,actionConnect off,"
                 "menuOperate off,menuMethod off,menuCalibration off,actionBrowseData off,"
                 "actionBrowseAuditLogs off,actionExportSetup off,actionChangePassword off,actionUserInfo off,"
                 "actionLockScreen off,actionHeat off,controlTabWidget off")
           + QStringList{ "actionSignIn text:Log In", "signInOutButton text:Log In", "userLabel text:Not logged in" }
        << "Not logged in" << "Not logged in - VKD Korvalin";
    // The status and title name the server address set at the start of stateDisplay.
    row("view data only") << true << 0x09 << "16" << false
        << words("actionBrowseData on,actionBrowseAuditLogs off,actionConnect off,openButton shown,openButton on,"
                 "actionChangePassword on,actionUserInfo on,actionLockScreen on,actionExportSetup on,"
                 "menuOperate on,actionPrint off")
           + QStringList{ "actionSignIn text:Log Out", "signInOutButton text:Log Out" }
        << "Logged in to 10.9.8.7" << "Logged in to 10.9.8.7 - VKD Korvalin";
    // With these bits the data browser and the open button stay off.
    row("sign only: no browser") << true << 0x11 << "16" << false
        << words("actionBrowseData off,openButton shown,openButton off") << "" << "";
    row("audit logs only") << true << 0x81 << "16" << false
        << words("actionBrowseAuditLogs on,actionBrowseData off,actionConnect off") << "" << "";
    row("operate and calibrate, connecting") << true << 0x25 << "16,3,4" << false
        << words("menuMethod on,menuCalibration on,menuOperate on,actionDisconnect on") << "" << "";
    row("view data only, connecting") << true << 0x09 << "16,3,4" << false
        << words("menuMethod off,menuCalibration off,menuOperate on") << "" << "";
    row("calibrate only, disconnected") << true << 0x05 << "16,3" << false << words("actionConnect on") << ""
        << "";
    row("calibrate only, connecting") << true << 0x05 << "16,3,4" << false
        << words("menuMethod on,menuCalibration on") << "" << "";
    row("operate only, connecting") << true << 0x21 << "16,3,4" << false
        << words("menuMethod on,menuCalibration off") << "" << "";
    row("no operate, oven off") << true << 0x0d << "16,3,4,5" << false << words("actionHeat off,actionStart off")
        << "" << "";
    row("no operate, ready") << true << 0x0d << "16,3,4,7" << false
        << words("actionStart off,actionOvenOff on,actionHeat off") << "" << "";
    // Steps that go on to a later state end with the two menus closed again.
    row("cooling down closes the menus") << true << 0x25 << "16,3,4,7,9,10" << false
        << words("menuMethod off,menuCalibration off") << "" << "";
}

void TestMainWindow::stateDisplay()
{
    QFETCH(bool, database);
    QFETCH(int, flags);
    QFETCH(QString, steps);
    QFETCH(bool, startPending);
    QFETCH(QStringList, checks);
    QFETCH(QString, status);
    QFETCH(QString, title);

    // Set in each row, because init clears the store.
    userStore()->setValue(QLatin1String(SettingKeys::ServerIpAddress), QStringLiteral("10.9.8.7"));
    ModalHelper modals;
    std::unique_ptr<MainWindow> window;
    if (database) {
        setDatabaseMode(true);
        // Built with database mode on; the stand-alone window below comes from a helper that takes
        // the modals.
        window = makeWindow();
    } else {
        window = makeStandAloneWindow(modals);
    }
    // A static setter, applied after construction so the window's start-up values do not replace
    // it.
    if (flags >= 0)
        MainWindow::setUserFlagsForTesting(flags);
    // Requested before the steps, so the steps are shown with the request still pending.
    if (startPending)
        window->device()->requestState(MpaState::Melting);
    // Each state is shown in turn, so a later state is shown after the earlier ones, as with
    // "4,7,9,10".
    for (const QString& step : steps.split(QLatin1Char(','), Qt::SkipEmptyParts))
        window->showState(MpaState(step.toInt()));

    // Every failing check is collected and reported together instead of stopping at the first.
    QStringList failures;
    for (const QString& check : checks) {
        const QString failure = failedCheck(window.get(), check);
        if (!failure.isEmpty())
            failures << failure;
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    if (!status.isEmpty())
        QCOMPARE(window->statusBar()->currentMessage(), status);
    if (!title.isEmpty())
        QCOMPARE(window->windowTitle(), title);
}

// A new instrument opens the connection dialog only for a user with the right to operate or
// calibrate.
void TestMainWindow::connectionNeedsARight()
{
    ModalHelper modals;
    auto window = makeDatabaseWindow(modals);
    for (int flags : { MainWindow::SignedInFlag | MainWindow::ViewDataFlag | MainWindow::SignFlag,
                       MainWindow::SignedInFlag | MainWindow::CalibrateFlag,
                       MainWindow::SignedInFlag | MainWindow::OperateFlag }) {
        // Emptied each round, so dialogClasses lists only this round's dialogs.
        modals.clear();
        // The first set has neither right, so no dialog is expected for it.
        const bool may = flags & (MainWindow::OperateFlag | MainWindow::CalibrateFlag);
        // An answer is queued only when a dialog should come, so none is left over.
        if (may)
            modals.rejectNext();
        MainWindow::setUserFlagsForTesting(flags);
        window->newInstrument();
        QCOMPARE(modals.dialogClasses(), may ? QStringList{ "SerialConnection" } : QStringList());
    }
}

void TestMainWindow::currentImageNeedsAFrame()
{
    ModalHelper modals;
    auto window = makeStandAloneWindow(modals);
    // The trailing underscore is needed because export is a C++ keyword.
    QAction* export_ = actionNamed(window.get(), QStringLiteral("actionCurrentImage"));
    window->showState(MpaState::ViewingNewData);
    QVERIFY(!export_->isEnabled());

    // The first frame, while viewing, opens it; a state without it closes
    // it again, frame or not.
    window->findChild<ImageLabel*>()->setImage(QImage(16, 12, QImage::Format_Grayscale8));
    // Setting a frame while viewing new data enables the export.
    QVERIFY(export_->isEnabled());
    window->showState(MpaState::Disconnected);
    // Disconnected turns it off although the label still holds the 16 by 12 frame.
    QVERIFY(!export_->isEnabled());
    window->showState(MpaState::ViewingSavedData);
    // Enabled again on viewing saved data, with that same frame still present.
    QVERIFY(export_->isEnabled());
}

void TestMainWindow::exportSetup()
{
    ModalHelper modals;
    auto window = makeStandAloneWindow(modals);
    // A guarded pointer that turns null once the dialog is deleted.
    QPointer<QDialog> shown;
    // Runs on the next dialog shown: it checks the parent is the main window, then rejects it so
    // the modal run ends.
    modals.onNext([&](QDialog* dialog) {
        shown = dialog;
        QCOMPARE(dialog->parentWidget(), window.get());
        dialog->reject();
    });
    actionNamed(window.get(), QStringLiteral("actionExportSetup"))->trigger();
    // The dialog shown last was the export settings dialog.
    QCOMPARE(modals.dialogClasses().last(), QStringLiteral("ExportSettingsDialog"));
    // Run modally and gone afterwards.
    QVERIFY(shown.isNull());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
