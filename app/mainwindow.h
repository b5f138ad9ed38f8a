#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "hostcontext.h"
#include "imagestruct.h"
#include "mpastate.h"
#include "msgcode.h"
#include "resultstatus.h"

#include <QByteArray>
#include <QDateTime>
#include <QIcon>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

class ControlsFrame;
class DataManager;
class FileManager;
class HelpMapper;
class ImageLabel;
class Kalvetor;
class Korvalindb;
class MeltPlot;
class MovieControl;
struct Parameters;
class SettingDelegate;
class SettingModel;
class Settings;
class StatusManager;
class StatusView;
class TemperaturePlot;
class TerminalWidget;
class Thermometer;

namespace Ui {
class MainWindow;
}

// The main program's one window and the owner of its long-lived objects: the
// device with its link, the measurement data and files, the views. It shows
// the instrument's state and the user's rights, and runs the file, run and
// instrument commands. The instrument code reaches its mode and clock through
// HostContext.
//
// Its source is split by concern: construction and views (mainwindow.cpp),
// the commands (mainwindowcommands.cpp), the state display
// (mainwindowstate.cpp), in database mode the signed-in user's session with
// the screen lock (mainwindowsession.cpp), the audit trail
// (mainwindowaudit.cpp), the runs and calibrations stored in the database
// (mainwindowstore.cpp), the instrument settings dialogs with the
// calibration from a record (mainwindowcalibration.cpp), and the export
// set-up (mainwindowexport.cpp).
class MainWindow : public QMainWindow, public HostContext
{
    Q_OBJECT

public:
    // What a signed-in user may do; stand-alone holds every flag.
    enum UserFlag {
        SignedInFlag = 0x01,
        CalibrateFlag = 0x04,
        ViewDataFlag = 0x08,
        SignFlag = 0x10,
        OperateFlag = 0x20,
        ManageUsersFlag = 0x40,
        ViewAuditLogsFlag = 0x80,
        AllFlags = 0xffff
    };

    // In database mode the window uses the given database object, when there
    // is one, in place of a new PostgreSQLdb; either way it owns it.
    MainWindow(int argc, char** argv, QWidget* parent = nullptr, Korvalindb* database = nullptr);
    ~MainWindow() override;

    // The application's main window, found once among the top-level widgets
    // and remembered until it is destroyed; null when there is none.
    static MainWindow* instance();

    // The database server's clock in database mode, else (or when the server
    // cannot be asked) the computer's.
    QDateTime currentDateTime();

    // Set at construction from the "Database/UseDatabase" switch.
    bool databaseMode = false;

    bool isDatabaseMode() const override { return databaseMode; }
    QDateTime hostDateTime() override { return currentDateTime(); }

    void showState(MpaState state);
    void updateWindowTitle(const QString& text);
    void setOpenEnabled(bool enabled);
    void showErrorMessage(MsgCode code, const QString& detail);

    bool areDetectorLinesShown() const { return detectorLinesShown; }

    // A run in progress, from its start until its file is handed over
    // (saved, kept or stored): melting or recording, then collecting the
    // results of the stopped run, during which the file stays open. What
    // would take or leave the file waits for the hand-over or refuses.
    enum class RunActivity { None, Melting, CollectingResults };
    RunActivity runActivity() const;

    // Sets the instrument's camera or oven calibration back to a stored
    // record's; false, with nothing sent, when the record's values cannot be
    // written. The camera's steps take 7 s, the oven's re-read comes at 2 s.
    bool calibrateCameraFromParameters(Parameters& p);
    bool calibrateOvenFromParameters(Parameters& p);

    Kalvetor* device() const { return m_device; }
    DataManager* dataManager() const { return m_dataManager; }
    FileManager* fileManager() const { return m_fileManager; }

    static int userFlags() { return flags; }
    // Until users sign in, tests set the rights that the state display and
    // the commands follow.
    static void setUserFlagsForTesting(int userFlags) { flags = userFlags; }

    // The sign-out reasons of closing the window and of a log-out from the
    // screen lock.
    static constexpr char ExitApplication[] = "Exit application";
    static constexpr char UnlockedByOthers[] = "Unlocked by others";
    // The reason of the sign-out after the server closed the connection.
    static constexpr char ConnectionClosed[] = "Database connection closed";
    // Refused while melting, unless the reason is the exit's; nothing
    // happens with nobody signed in. After the server closed the connection
    // any sign-out but the exit's is that loss's (see onConnectionLost).
    void signOut(const QString& reason);
    void lockScreen(const QString& message);
    // The checks before a measurement from the database replaces the shown
    // one: no run recording, not the file already shown, the current
    // measurement saved or given up. False, after telling the user, when it
    // may not be loaded. The data browser asks before it writes the file.
    bool mayLoadDataFromDb(const QString& fileName);

    // A new calibration record from the instrument's values, with the
    // comment added to its audit row a little later; false when nothing was
    // stored.
    bool registerCalibration(const QString& comments);
    // Compares the instrument with its newest stored calibration: registers
    // an unknown instrument, reverts a changed calibration or disconnects,
    // asking the user (modally) where the choice is theirs; a failed look-up
    // changes nothing. True when the instrument may be used now (always in
    // stand-alone mode). Never called while the link delivers a signal.
    bool syncInstrumentCalibration(const Parameters& instrument);
    // Comments by the internal role on the record's creation row.
    void addDocumentAuditComment(int docId, const QString& comment);
    void addCalibrationAuditComment(int calibrationId, const QString& comment);

signals:
    void UILocked();
    void UIUnlocked();
    void userSignedIn(QString loginName);
    void userSignedOut(QString reason);

public slots:
    void signIn();
    // Once a second while a user is signed in: locks the screen past the
    // inactivity limit.
    void checkIdleTime();
    void loadDataFromDb(const QString& fileName);
    void newMeasurement();
    void openFile();
    void loadConfig();
    void showDetectorLines();
    void newInstrument();
    void disconnectInstrument(bool bQuit);
    // Opens a new data browser for a user who may view data.
    void browseData();
    // Opens a new audit trail window for a user who may view audit logs.
    void browseAuditLogs();
    void setupSampleDialog();
    void setupOvenDialog();
    void setupThresholdDialog();
    void exposureDialog();
    void imageSettingDialog();
    void detectorSettingDialog();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Installed on the application: key presses and mouse moves restart the
    // inactivity count.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void openFileFromArgument();
    void print();
    void startNewApp();
    void openLogFile();
    void onMpaStateChanged(MpaState state);
    void onConnectedDuringMelting();
    void doneButtonHandler(int r);
    void notifyExpiredCal();
    void aboutDialog();
    void onNewImageAvailable(ImageStruct* imagePacket);
    void onFileDataAvailable();
    void onQueryValueChanged(const QByteArray& cmd, int index, const QByteArray& reply);
    void toggleTerminal(bool checked);
    void onUserSignedIn(const QString& loginName);
    void onUserSignedOut(const QString& reason);
    void displayUserInfo();
    void changePassword();
    void manualLockScreen();
    void on_signInOutButton_clicked();
    void systemNameDialog();
    void autoAlignDialog();
    void ovenCalDialog();
    void openExportSetup();
    void saveDataToDb(const QString& fileName, ResultStatus resultStatus);
    void syncAndValidate();

private:
    void buildViews();
    void registerHelp();
    void onReplayIndexChanged();
    void setImageMenuEnabled(bool enabled);
    void restoreGeometry();
    void saveGeometry();
    void makeConnections();
    void connectRecordWindows();
    void makeDialogConnections();
    void logStartUp();
    // The inactivity timer, and in database mode the session's connections
    // and the first sign-in.
    void setUpSession();
    void signInOrOut(const QString& controlText);
    // Posted when the database reports its connection lost. Once a run in
    // progress has ended and its store has been tried, the user is signed
    // out and told in one box, which names a run file kept for want of the
    // database; the sign-in comes back when the box is closed.
    void onConnectionLost();
    void finishConnectionLoss();
    // False, after the error box, when the database cannot be reached; a
    // lost connection has a box of its own.
    bool databaseAlive();

    void requestRunState(MpaState state, int neededFlags);
    // Through the start check: the run is requested only when it passes.
    void startRun();
    void openOptions();
    // Opens a data file for viewing; false (after the error box) when it fails.
    bool openDataFile(const QString& name, const QString& failureText);
    QString askForDataFile(const QString& title);
    // True, after saying why, while a stopped run's results are collected.
    bool refuseWhileCollectingResults();
    // Waits, events going on, until the run's file is handed over (at most
    // the results time-out and a margin) and the boxes that the hand-over
    // opened are closed; false when the window was destroyed meanwhile.
    bool awaitRunHandOver();
    // Runs the event loop while busy() holds, at most boundMs (-1: no
    // bound); false when the window was destroyed meanwhile.
    bool waitWhile(const std::function<bool()>& busy, int boundMs);
    void onLinkError(MsgCode code, const QString& detail);

    void showViewingBlock(bool newData);
    void showResetBlock();
    void showPermissionMenus(bool on);
    void setRunActions(bool heat, bool start, bool halt, bool ovenOff);
    // What the state allows; the action also needs a frame to export.
    void setCurrentImageEnabled(bool allowed);
    void showLoggedOut();
    void showLoggedIn();
    void showSignInControls(const QString& text, const QString& iconPath);
    void showStandAlone();
    void showInitialize();
    QString viewedFileBaseName() const;

    // A comment waiting for its delay or for the server's audit row.
    struct PendingAuditComment
    {
        bool document = true;   // else a calibration
        int recordId = -1;
        QString text;
        bool started = false;
        int attempts = 0;
    };
    void showDatabaseError(const QString& text);
    // After a failure to store the run: its file is kept under its automatic
    // save name and shown from there, and the box names it.
    void keepUnstoredRun(const QString& error);
    static QString keptRunText(const QString& path);
    int addPendingComment(bool document, int recordId, const QString& text);
    void scheduleAuditComment(bool document, int recordId, const QString& text, int delayMs);
    void startAuditComment(int key);
    // False, after the warning, when the internal role may not comment: the
    // comment is dropped.
    bool auditCommentAllowed(int key);
    // Later attempts run from timers, or at once when not retryLater.
    void lookUpAuditRow(int key, bool retryLater);
    void addPendingAuditComments();

    static int flags;

    const QString logInText;
    const QString logOutText;
    Ui::MainWindow* ui;
    Korvalindb* db = nullptr;
    Settings* settings = nullptr;
    SettingModel* settingModel = nullptr;
    SettingDelegate* settingDelegate = nullptr;
    Kalvetor* m_device = nullptr;
    DataManager* m_dataManager = nullptr;
    StatusManager* statusManager = nullptr;
    StatusView* statusView = nullptr;
    FileManager* m_fileManager = nullptr;
    HelpMapper* helpMapper = nullptr;
    QIcon connectedIcon;
    QIcon disconnectedIcon;
    QString fileName;
    MovieControl* movieControl = nullptr;
    MeltPlot* meltPlot = nullptr;
    TemperaturePlot* temperaturePlot = nullptr;
    Thermometer* thermometer = nullptr;
    ImageLabel* imageLabel = nullptr;
    ControlsFrame* controlsPanel = nullptr;
    QPointer<TerminalWidget> terminal;
    bool detectorLinesShown = false;
    bool currentImageAllowed = false;
    QTimer* inactivityTimer = nullptr;
    int inactivityCount = 0;
    int inactivityLimit = 0;    // seconds

    // Closing during a run: set from the question on, so that further closes
    // wait for the first.
    bool closing = false;

    QMap<int, PendingAuditComment> pendingComments;
    int lastCommentKey = 0;
    bool calibrationQuestionOpen = false;

    // The server closed the connection and the user is not yet signed out;
    // the file kept of a run that could not be stored meanwhile.
    bool connectionLossPending = false;
    QString lostRunFile;
};

#endif // MAINWINDOW_H
