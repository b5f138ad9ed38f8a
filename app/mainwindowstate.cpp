// The main window's state display: what each state enables, shows and says,
// within the rights of the signed-in user, and the window title.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "commonconstants.h"
#include "controlsframe.h"
#include "filemanager.h"
#include "helpmapper.h"
#include "imagelabel.h"
#include "kalvetor.h"
#include "korvalindb.h"
#include "messageproxy.h"
#include "moviecontrol.h"
#include "serialconnection.h"
#include "settingkeys.h"
#include "settings.h"
#include "statustexts.h"
#include "statusview.h"
#include "thermometer.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTimer>

// Each case switches only the controls that its state governs and leaves the rest as earlier
// states left them, so the order of calls matters: onUserSignedOut shows Disconnected before
// LoggedOut, and Connecting follows Disconnected. StandAlone, Initialize and unknown states return
// before the status bar and title are touched.
void MainWindow::showState(MpaState state)
{
    // Read afresh on each call: showStandAlone changes flags between its calls here, and each call
    // must see the rights as they are by then.
    const bool operate = flags & OperateFlag;
    QString title;
    QString message;
    switch (state) {
    // Save stays off because the file is already stored. The title names the file, e.g. "Viewing
    // saved measurement - run12" for "C:/data/run12.dat".
    case MpaState::ViewingSavedData:
        showViewingBlock(false);
        message = tr("Viewing saved measurement");
        title = message + QStringLiteral(" - ") + viewedFileBaseName();
        break;
    case MpaState::ViewingNewData:
        showViewingBlock(true);
        title = message = tr("Viewing last measurement");
        break;
    // Everything tied to a run, the plots and the exports is switched off; only Open stays usable,
    // and Connect stays usable for users who may operate or calibrate.
    case MpaState::Disconnected:
        setRunActions(false, false, false, false);
        ui->stateLabel->setText(StatusTexts::text(m_device->shownState()));
        movieControl->hide();
        ui->plotTabWidget->setEnabled(false);
        ui->controlTabWidget->setEnabled(false);
        ui->actionNew->setEnabled(false);
        ui->newButton->setEnabled(false);
        ui->controlTabWidget->setCurrentWidget(statusView);
        setOpenEnabled(true);
        for (QAction* action : { ui->actionSave, ui->actionPlotInText, ui->actionReportInPDF,
                                 ui->actionPrint, ui->actionDisconnect, ui->actionShowDetectorLines })
            action->setEnabled(false);
        setCurrentImageEnabled(false);
        // Either right is enough: flags holding only CalibrateFlag give a non-zero mask, so
        // Connect is enabled.
        ui->actionConnect->setEnabled(flags & (OperateFlag | CalibrateFlag));
        ui->menuMethod->menuAction()->setEnabled(false);
        ui->menuCalibration->menuAction()->setEnabled(false);
        ui->plotTabWidget->setCurrentIndex(0);
        thermometer->setEnabled(false);
        setImageMenuEnabled(false);
        title = message = tr("Disconnected");
        break;
    // The method menu opens to either right, and showPermissionMenus also opens the calibration
    // menu, but only to users who may calibrate.
    case MpaState::Connecting:
        ui->actionConnect->setEnabled(false);
        ui->actionDisconnect->setEnabled(true);
        showResetBlock();
        ui->actionPrint->setEnabled(false);
        ui->menuOperate->menuAction()->setEnabled(true);
        ui->menuMethod->menuAction()->setEnabled(flags & (OperateFlag | CalibrateFlag));
        ui->actionShowDetectorLines->setEnabled(true);
        for (QAction* action : { ui->actionTemperatureVsMelting, ui->actionTimeVsTemperature, ui->actionReport })
            action->setEnabled(false);
        showPermissionMenus(true);
        movieControl->hide();
        ui->plotTabWidget->setCurrentIndex(0);
        ui->plotTabWidget->setEnabled(false);
        ui->controlTabWidget->setEnabled(true);
        setImageMenuEnabled(true);
        thermometer->setEnabled(true);
        // The thermometer's range comes from the instrument's stored start and final values; a
        // value that cannot be parsed gives 0.
        thermometer->setLowTemperature(m_device->link()->storedValue(QStringLiteral("INIT")).toDouble());
        thermometer->setHighTemperature(m_device->link()->storedValue(QStringLiteral("FINT")).toDouble());
        title = message = tr("Connecting...");
        break;
    // Only operators may heat or start; there is nothing yet to halt or switch off.
    case MpaState::OvenOff:
        setRunActions(operate, operate, false, false);
        title = message = tr("Oven off");
        break;
    case MpaState::HeatingUp:
        // A start asked for while heating is carried out at the start temperature.
        setRunActions(false, operate && m_device->requestedState() != MpaState::Melting, false, true);
        title = tr("Heating up");
        message = tr("Heating up to the start temperature");
        break;
    case MpaState::Ready:
        setRunActions(false, operate, false, true);
        title = tr("Ready to start");
        message = tr("Ready to start a new measurement");
        break;
    // While melting only Halt is offered; opening, saving and the method and calibration menus are
    // off, so the measurement on screen cannot be replaced during the run.
    case MpaState::Melting:
        setRunActions(false, false, true, false);
        setOpenEnabled(false);
        ui->actionSave->setEnabled(false);
        ui->menuMethod->menuAction()->setEnabled(false);
        ui->menuCalibration->menuAction()->setEnabled(false);
        title = tr("Melting");
        message = tr("Melting measurement started.");
        break;
    case MpaState::CoolingDown:
        setRunActions(false, false, false, false);
        // This switches off the method and calibration menus only where the user's rights could
        // have switched them on.
        showPermissionMenus(false);
        title = tr("Cooling down");
        message = tr("Cooling down to the start temperature");
        break;
    case MpaState::LoggedOut:
        showLoggedOut();
        title = message = tr("Not logged in");
        break;
    // The host shown is the stored server address, falling back to the database's default host, or
    // empty when there is no database.
    case MpaState::LoggedIn:
        showLoggedIn();
        title = message = tr("Logged in to ")
                          + Settings::storedValue(QLatin1String(SettingKeys::ServerIpAddress),
                                                  db ? db->defaultHost() : QString())
                                .toString();
        break;
    // No message or title here: showStandAlone shows LoggedOut, LoggedIn and Disconnected in turn,
    // and each of those sets them.
    case MpaState::StandAlone:
        showStandAlone();
        return;
    case MpaState::Initialize:
        showInitialize();
        return;
    default:
        return;
    }
    // Only the cases that break out of the switch get here, and each of them has set both texts.
    ui->statusBar->showMessage(message);
    updateWindowTitle(title);
}

// newData decides Save: a new measurement can be saved, a saved one already is. Instrument control
// is off while data is viewed.
void MainWindow::showViewingBlock(bool newData)
{
    ui->actionNew->setEnabled(true);
    ui->newButton->setEnabled(true);
    setOpenEnabled(true);
    ui->actionSave->setEnabled(newData);
    for (QAction* action : { ui->actionPlotInText, ui->actionReportInPDF, ui->actionPrint,
                             ui->actionShowDetectorLines })
        action->setEnabled(true);
    setCurrentImageEnabled(true);
    ui->actionConnect->setEnabled(false);
    ui->actionDisconnect->setEnabled(false);
    for (QMenu* menu : { ui->menuOperate, ui->menuMethod, ui->menuCalibration })
        menu->menuAction()->setEnabled(false);
    movieControl->show();
    ui->plotTabWidget->setEnabled(true);
    ui->controlTabWidget->setEnabled(true);
    ui->controlTabWidget->setCurrentWidget(controlsPanel);
    thermometer->setEnabled(true);
    setImageMenuEnabled(true);
}

// Shared by Connecting and both sign-in states: nothing can be started, saved or exported until a
// measurement exists again.
void MainWindow::showResetBlock()
{
    ui->actionNew->setEnabled(false);
    ui->newButton->setEnabled(false);
    ui->controlTabWidget->setCurrentWidget(statusView);
    for (QAction* action : { ui->actionSave, ui->actionPlotInText, ui->actionReportInPDF })
        action->setEnabled(false);
    setCurrentImageEnabled(false);
}

// The permission is kept in currentImageAllowed. The action needs it and the image label's export
// as well, e.g. allowed but no frame yet leaves the action off.
void MainWindow::setCurrentImageEnabled(bool allowed)
{
    // As the image label's own export: nothing to export before a frame.
    currentImageAllowed = allowed;
    ui->actionCurrentImage->setEnabled(allowed && imageLabel->exportAction()->isEnabled());
}

// Operate toggles only the method menu; Calibrate toggles both menus; with neither flag nothing
// changes.
void MainWindow::showPermissionMenus(bool on)
{
    if (flags & OperateFlag)
        ui->menuMethod->menuAction()->setEnabled(on);
    if (flags & CalibrateFlag) {
        ui->menuMethod->menuAction()->setEnabled(on);
        ui->menuCalibration->menuAction()->setEnabled(on);
    }
}

// Qt keeps a filter that is installed again only once, so enabling twice still leaves a single
// filter.
void MainWindow::setImageMenuEnabled(bool enabled)
{
    // The image label's menu is its own event filter.
    if (enabled)
        imageLabel->installEventFilter(imageLabel);
    else
        imageLabel->removeEventFilter(imageLabel);
}

// The four arguments map to Heat, Start, Halt and Oven off, in that order.
void MainWindow::setRunActions(bool heat, bool start, bool halt, bool ovenOff)
{
    ui->actionHeat->setEnabled(heat);
    ui->actionStart->setEnabled(start);
    ui->actionHalt->setEnabled(halt);
    ui->actionOvenOff->setEnabled(ovenOff);
}

void MainWindow::showLoggedOut()
{
    ui->userLabel->setText(QStringLiteral("Not logged in"));
    // The rights are cleared, so any later state that checks flags sees none until they are set
    // again, as showStandAlone does after this.
    flags = 0;
    showResetBlock();
    for (QAction* action : { ui->actionExportSetup, ui->actionPrint, ui->actionBrowseData,
                             ui->actionBrowseAuditLogs, ui->actionChangePassword, ui->actionUserInfo,
                             ui->actionLockScreen, ui->actionConnect, ui->actionDisconnect,
                             ui->actionShowDetectorLines })
        action->setEnabled(false);
    // Signed out, the open button works only outside database mode.
    ui->openButton->setEnabled(!databaseMode);
    ui->actionAddKL2FilesToDb->setVisible(false);
    showSignInControls(logInText, QStringLiteral(":/images/login-darkgray.png"));
    setRunActions(false, false, false, false);
    for (QMenu* menu : { ui->menuOperate, ui->menuMethod, ui->menuCalibration })
        menu->menuAction()->setEnabled(false);
    movieControl->hide();
    ui->plotTabWidget->setCurrentIndex(0);
    ui->plotTabWidget->setEnabled(false);
    ui->controlTabWidget->setEnabled(false);
    thermometer->setEnabled(false);
}

// The rights read here are the flags that onUserSignedIn sets before it shows this state.
void MainWindow::showLoggedIn()
{
    showResetBlock();
    ui->actionExportSetup->setEnabled(true);
    ui->actionPrint->setEnabled(false);
    ui->actionBrowseAuditLogs->setEnabled(flags & ViewAuditLogsFlag);
    // The browser loads only for users who may view data, and the open
    // button opens the browser in database mode.
    ui->actionBrowseData->setEnabled(flags & ViewDataFlag);
    ui->openButton->setVisible(true);
    // In database mode the button needs the view-data right, e.g. a user who may only operate gets
    // it disabled.
    ui->openButton->setEnabled(!databaseMode || (flags & ViewDataFlag));
    showSignInControls(logOutText, QStringLiteral(":/images/logout-darkgray.png"));
    for (QAction* action : { ui->actionChangePassword, ui->actionUserInfo, ui->actionLockScreen })
        action->setEnabled(true);
    ui->menuOperate->menuAction()->setEnabled(true);
    ui->actionConnect->setEnabled(flags & (OperateFlag | CalibrateFlag));
    ui->actionDisconnect->setEnabled(false);
    setRunActions(false, false, false, false);
    movieControl->hide();
    ui->plotTabWidget->setEnabled(false);
    ui->controlTabWidget->setEnabled(false);
    thermometer->setEnabled(false);
}

// The menu action and the button are kept in step, and signInOrOut compares their text with
// logInText, so the text decides whether a click signs in or out.
void MainWindow::showSignInControls(const QString& text, const QString& iconPath)
{
    const QIcon icon(iconPath);
    ui->actionSignIn->setText(text);
    ui->actionSignIn->setToolTip(text);
    ui->actionSignIn->setStatusTip(text);
    ui->actionSignIn->setIcon(icon);
    ui->signInOutButton->setText(text);
    ui->signInOutButton->setToolTip(text);
    ui->signInOutButton->setStatusTip(text);
    ui->signInOutButton->setIcon(icon);
}

void MainWindow::showStandAlone()
{
    for (QAction* action : { ui->actionSignIn, ui->actionLockScreen, ui->actionChangePassword,
                             ui->actionUserInfo, ui->actionBrowseData, ui->actionBrowseAuditLogs,
                             ui->actionAddKL2FilesToDb, ui->menuUser->menuAction(), ui->actionExportSetup })
        action->setVisible(false);
    ui->userDisplayContainer->setVisible(false);
    // The order matters: showLoggedOut clears the flags, so AllFlags is set only after both
    // sign-in states have been shown.
    showState(MpaState::LoggedOut);
    showState(MpaState::LoggedIn);
    // This is set before Disconnected, which enables Connect from the flags.
    flags = AllFlags;
    showState(MpaState::Disconnected);
    // A file named on the command line is shown instead: a new measurement
    // would leave it at once for the connection dialog.
    if (fileName.simplified().isEmpty())
        QTimer::singleShot(0, this, &MainWindow::newMeasurement);
    // These restore the file actions that showInitialize hid.
    for (QAction* action : { ui->actionOpen, ui->actionSave, ui->actionReportInPDF, ui->actionLoadSetup,
                             ui->actionPrint })
        action->setVisible(true);
    ui->openButton->setText(tr("Open\n Measurement"));
    ui->openButton->setVisible(true);
}

// The file actions and the open button stay hidden until StandAlone shows them again.
void MainWindow::showInitialize()
{
    for (QAction* action : { ui->actionOpen, ui->actionSave, ui->actionReportInPDF, ui->actionLoadSetup,
                             ui->actionPrint })
        action->setVisible(false);
    ui->openButton->setVisible(false);
}

void MainWindow::setOpenEnabled(bool enabled)
{
    ui->actionOpen->setEnabled(enabled);
    ui->openButton->setEnabled(enabled);
}

// The file manager's current file is preferred, with fileName as fallback; completeBaseName drops
// only the last suffix.
QString MainWindow::viewedFileBaseName() const
{
    const QString shown = m_fileManager->currentFileName();
    return QFileInfo(shown.isEmpty() ? fileName : shown).completeBaseName();
}

// Worked example: NAME "KV-1 " and SNUM "42" give "(KV-1, S/N 42) ", so the title reads "Ready to
// start (KV-1, S/N 42) - <maker> <product>"; with no link, the instrument part is empty.
void MainWindow::updateWindowTitle(const QString& text)
{
    QString instrument;
    const MessageProxy* const link = m_device->link();
    if (link->isReady()) {
        instrument = QString::fromLatin1(link->storedValue(QStringLiteral("NAME"))).trimmed();
        const int serial = link->storedValue(QStringLiteral("SNUM")).trimmed().toInt();
        // A serial that is zero or cannot be parsed (toInt gives 0) is left out.
        if (serial > 0) {
            if (!instrument.isEmpty())
                instrument += QStringLiteral(", ");
            instrument += QStringLiteral("S/N %1").arg(serial);
        }
        if (!instrument.isEmpty())
            instrument = QStringLiteral("(%1) ").arg(instrument);
    }
    setWindowTitle(QStringLiteral("%1 %2- %3 %4")
                       .arg(text, instrument, QString::fromLatin1(CommonConstants::MakerName),
                            QString::fromLatin1(CommonConstants::ProductName)));
}

// This is called after sign-in when no instrument is linked; the modal connection dialog opens
// only if the link is still not ready and the user has a right to connect.
void MainWindow::newInstrument()
{
    // The connect action is on for either right.
    if (m_device->link()->isReady() || !(flags & (OperateFlag | CalibrateFlag)))
        return;
    SerialConnection dialog(m_device->link(), this);
    HelpMapper::installHelpFilter(&dialog, HelpMapper::HelpId::ConnectionDialog);
    dialog.exec();
}
