/*
 * Builds the main window: the database object, a sidebar and pages in a horizontal layout, the
 * tray icon and its menu, and a one-second inactivity timer, and then schedules the sign-in. Only
 * the users page is made at once; the system, audit and maintenance pages are made on their first
 * click, added to the pages list, and shown one at a time by showPage. The tray's Exit and the
 * sidebar's exit both go through closeEvent, where signOut asks before ending maintenance work.
 * Going to the background records the other visible windows, so that showWindow can bring them
 * back and lock the screen.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "aboutdialog.h"
#include "adminconstants.h"
#include "adminhelp.h"
#include "audittrailpanel.h"
#include "commonconstants.h"
#include "helpmapper.h"
#include "maintenancepanel.h"
#include "messagehandler.h"
#include "postgresqldb.h"
#include "screenlockdialog.h"
#include "settingkeys.h"
#include "sidebar.h"
#include "systempanel.h"
#include "userspanel.h"
#include "utilities.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QMenu>
#include <QSettings>
#include <QTimer>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , inactivityTimer(new QTimer(this))
{
    inactivityTimer->setObjectName(QStringLiteral("inactivityTimer"));
    // One tick per second; checkIdleTime counts idle seconds from these ticks.
    inactivityTimer->setInterval(1000);

    // The main program's settings store: the tool keeps its own keys there
    // under "Admin/".
    QCoreApplication::setOrganizationName(QString::fromLatin1(SettingKeys::OrganizationName));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(SettingKeys::OrganizationDomain));
    QCoreApplication::setApplicationName(QString::fromLatin1(SettingKeys::ApplicationName));

    ui->setupUi(this);
    setWindowTitle(appDisplayName());
    ui->mainToolBar->hide();

    createTray();

    // Owned by the window and deleted in its destructor; every page gets this same pointer.
    db = new PostgreSQLdb(QString::fromLatin1(AdminConstants::ApplicationName));
    // Made after the application names above are set, because a default-built QSettings reads them
    // to find its store.
    const QSettings settings;
    db->setDateFormat(settings.value(QLatin1String(SettingKeys::DateFormatShort)).toString(),
                      settings.value(QLatin1String(SettingKeys::DateFormatLong)).toString());
    db->setTimeFormat(settings.value(QLatin1String(SettingKeys::TimeFormatShort)).toString(),
                      settings.value(QLatin1String(SettingKeys::TimeFormatLong)).toString());

    helpMapper = new HelpMapper(this, qApp, AdminHelp::collection());

    centralLayout = new QHBoxLayout(ui->centralWidget);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    // Pages are made without a parent; adding them to the layout makes them children of the
    // central widget.
    sidebar = new Sidebar(db, nullptr);
    // Until a page shows, the column keeps to the left.
    centralLayout->addWidget(sidebar, 0, Qt::AlignLeft);
    usersPanel = new UsersPanel(db, nullptr);
    addPage(usersPanel);

    inactivityTimer->start();
    restoreGeometry();
    HelpMapper::registerWidget(usersPanel, AdminHelp::HelpId::UserPanel);
    // Connects after the sidebar, the users page and the tray icon exist, because each of them is
    // a sender there.
    makeConnections();

    trayIcon->show();
    // Sign-in runs 100 ms later from the event loop, after the constructor has returned.
    QTimer::singleShot(100, this, &MainWindow::signin);
    logStartUp();
}

MainWindow::~MainWindow()
{
    delete ui;
    delete db;
}

MainWindow* MainWindow::instance()
{
    // Cached in a QPointer: once the window is destroyed the pointer becomes null and the next
    // call searches again; if no top-level widget is a MainWindow, the result is null.
    static QPointer<MainWindow> window;
    if (!window) {
        const QList<QWidget*> widgets = QApplication::topLevelWidgets();
        for (QWidget* widget : widgets) {
            if (widget->inherits("MainWindow")) {
                window = static_cast<MainWindow*>(widget);
                break;
            }
        }
    }
    return window;
}

void MainWindow::createTray()
{
    openAction = new QAction(tr("&Open %1").arg(appDisplayName()), this);
    QFont bold = openAction->font();
    bold.setBold(true);
    openAction->setFont(bold);
    backgroundAction = new QAction(tr("Run In &Background"), this);
    lockScreenAction = new QAction(tr("&Lock Screen"), this);
    exitAction = new QAction(tr("&Exit"), this);
    viewLogsAction = new QAction(tr("&View Logs"), this);
    aboutAction = new QAction(tr("&About"), this);
    connect(openAction, &QAction::triggered, this, &MainWindow::showWindow);
    connect(backgroundAction, &QAction::triggered, this, &MainWindow::runAppInBackground);
    connect(lockScreenAction, &QAction::triggered, this, &MainWindow::onTrayLockScreen);
    connect(exitAction, &QAction::triggered, this, &MainWindow::onTrayExit);
    connect(viewLogsAction, &QAction::triggered, this, &MainWindow::openLogFile);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::onTrayAbout);

    trayMenu = new QMenu(this);
    trayMenu->addAction(openAction);
    trayMenu->addAction(backgroundAction);
    trayMenu->addAction(lockScreenAction);
    trayMenu->addSeparator();
    trayMenu->addAction(exitAction);
    trayMenu->addSeparator();
    trayMenu->addAction(viewLogsAction);
    trayMenu->addAction(aboutAction);
    // Background and Lock Screen are enabled each time the menu opens, and only while a login name
    // is set.
    connect(trayMenu, &QMenu::aboutToShow, this, [this] {
        const bool signedIn = !db->currentLoginName().isEmpty();
        backgroundAction->setEnabled(signedIn);
        lockScreenAction->setEnabled(signedIn);
    });

    trayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/images/admin-logo.png")), this);
    trayIcon->setToolTip(appDisplayName());
    trayIcon->setContextMenu(trayMenu);
}

void MainWindow::restoreGeometry()
{
    const QVariant stored = QSettings().value(QLatin1String(AdminConstants::GeometryMainWindow));
    // With no stored geometry, the window keeps the size its form gives it.
    if (!stored.isValid())
        return;
    QRect rect = stored.toRect();
    keepRectOnScreen(this, rect);
    setGeometry(rect);
}

void MainWindow::makeConnections()
{
    connect(sidebar, &Sidebar::helpClicked, this, &HelpMapper::showContextHelp);
    connect(this, &MainWindow::signedIn, this, &MainWindow::onSignedIn);
    connect(this, &MainWindow::signedOut, this, &MainWindow::onSignedOut);
    connect(sidebar, &Sidebar::signInClicked, this, &MainWindow::signin);
    // With an empty comment, confirmMaintenanceStop labels its button Logout, since only "Exit
    // application" gives Exit.
    connect(sidebar, &Sidebar::signOutClicked, this, [this] { signOut(QString()); });
    connect(sidebar, &Sidebar::usersClicked, this, &MainWindow::activateUsersPanel);
    connect(sidebar, &Sidebar::systemClicked, this, &MainWindow::activateSystemPanel);
    connect(sidebar, &Sidebar::auditClicked, this, &MainWindow::activateAuditPanel);
    connect(sidebar, &Sidebar::maintenanceClicked, this, &MainWindow::activateMaintenancePanel);
    connect(sidebar, &Sidebar::lockScreenRequested, this, &MainWindow::manualLockScreen);
    connect(sidebar, &Sidebar::runAppInBgRequested, this, &MainWindow::runAppInBackground);
    connect(sidebar, &Sidebar::changePwdRequested, this, &MainWindow::changePassword);
    // Exit from the sidebar goes through closeEvent and gets the same sign-out guard as the tray's
    // Exit.
    connect(sidebar, &Sidebar::exitRequested, this, &MainWindow::close);
    connect(inactivityTimer, &QTimer::timeout, this, &MainWindow::checkIdleTime);
    connect(trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::onTrayIconActivated);
}

void MainWindow::logStartUp()
{
    logPlatform();
    qInfo().noquote() << "App:" << AdminConstants::ApplicationName << CommonConstants::ProductVersion;
}

void MainWindow::addPage(QWidget* page)
{
    // The pages list is what showPage hides from.
    centralLayout->addWidget(page);
    pages.append(page);
}

void MainWindow::showPage(QWidget* page)
{
    for (QWidget* other : qAsConst(pages)) {
        if (other != page)
            other->hide();
    }
    page->show();
    page->setFocus(Qt::OtherFocusReason);
}

void MainWindow::activateUsersPanel()
{
    showPage(usersPanel);
    usersPanel->checkConnection();
}

void MainWindow::activateSystemPanel()
{
    if (!systemPanel) {
        systemPanel = new SystemPanel(db, nullptr);
        addPage(systemPanel);
        // A page made after sign-in is brought up to the current connection state here, because
        // updatePagesConnectionState reaches only the pages that already exist.
        systemPanel->updateConnectionState();
        // Timeout changes made later on the system page go straight to the idle limit.
        connect(systemPanel, &SystemPanel::inactivityTimeoutAvail, this, &MainWindow::updateInactivityTimeout);
    }
    showPage(systemPanel);
    systemPanel->checkConnection();
}

void MainWindow::activateAuditPanel()
{
    if (!auditPanel) {
        auditPanel = new AuditTrailPanel(db, nullptr, DataProxyModel::ManagementToolFormats);
        addPage(auditPanel);
        HelpMapper::registerWidget(auditPanel, AdminHelp::HelpId::AuditPanel);
    }
    showPage(auditPanel);
    auditPanel->checkConnection();
}

void MainWindow::updatePagesConnectionState()
{
    usersPanel->updateConnectionState();
    if (systemPanel)
        systemPanel->updateConnectionState();
    if (auditPanel)
        auditPanel->updateConnectionState();
}

void MainWindow::activateMaintenancePanel()
{
    if (!maintenancePanel) {
        maintenancePanel = new MaintenancePanel(db, nullptr);
        addPage(maintenancePanel);
        // From here on, the busy guard in signOut and onTrayExit asks this page; until it exists,
        // isMaintenanceBusy is false.
        setMaintenanceJobs(maintenancePanel);
        // The sidebar connections are made on the event loop's next pass, not at once.
        QTimer::singleShot(0, this, [this] {
            connect(maintenancePanel, &MaintenancePanel::backupStarted, sidebar, &Sidebar::disableNavigation);
            // Navigation comes back only for someone signed in.
            connect(maintenancePanel, &MaintenancePanel::backupEnded, sidebar, [this] {
                if (!db->currentLoginName().isEmpty())
                    sidebar->enableNavigation();
            });
            connect(maintenancePanel, &MaintenancePanel::restoreStarted, sidebar, [this] {
                sidebar->disableNavigation();
                sidebar->disableSignInOut();
            });
            // After a restore, only sign-in and sign-out are enabled again here.
            connect(maintenancePanel, &MaintenancePanel::restoreEnded, sidebar, &Sidebar::enableSignInOut);
        });
    }
    showPage(maintenancePanel);
    maintenancePanel->checkConnection();
}

void MainWindow::showWindow()
{
    // If the window is already shown, it is only brought to the front, with no lock.
    if (isVisible()) {
        if (!isActiveWindow()) {
            activateWindow();
            raise();
        }
        return;
    }
    show();
    // Only what went to the background with the window comes back with it,
    // not every hidden menu or dialog of the process.
    for (const QPointer<QWidget>& widget : qAsConst(hiddenWithWindow)) {
        if (widget)
            widget->show();
    }
    // Cleared so that widgets hidden later on their own are not shown again by a later call.
    hiddenWithWindow.clear();
    // Coming back from the tray always asks for the password while someone is signed in.
    lockScreen(tr("Application screen is locked."));
}

void MainWindow::runAppInBackground()
{
    if (!isVisible())
        return;
    const QList<QWidget*> widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        // Every other visible top-level widget is hidden, dialogs included; only non-popup,
        // non-tooltip ones are listed for showWindow.
        if (widget == this || !widget->isVisible())
            continue;
        widget->hide();
        // A menu or tool tip is not brought back.
        if (widget->windowType() != Qt::Popup && widget->windowType() != Qt::ToolTip)
            hiddenWithWindow.append(widget);
    }
    hide();
}

void MainWindow::onTrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Single and double clicks open the window; other activations, such as the context-menu
    // request, are ignored.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        showWindow();
}

void MainWindow::onTrayLockScreen()
{
    // A hidden window is not locked from the tray; showWindow locks it when it comes back.
    if (isVisible())
        lockScreen(tr("Application screen is locked."));
}

void MainWindow::onTrayExit()
{
    // The busy question needs a visible window; back from the background
    // it comes locked.
    const bool busy = isMaintenanceBusy();
    // With work running, a hidden window is shown, and locked if someone is signed in, so the
    // question below has a window to appear over.
    if (busy)
        showWindow();
    // While locked, Exit only brings the locked window up as long as work
    // runs: a passer-by ends no running job without the password. With
    // nothing running, Exit ends the tool as it does unlocked.
    if (busy && lockDialog) {
        // Busy and locked: Exit goes no further than bringing the window up.
        showWindow();
        return;
    }
    // Reached when nothing runs, or when work runs and the window is unlocked; the sign-out guard
    // in closeEvent then asks before anything stops.
    close();
}

void MainWindow::openLogFile()
{
    showLogFile(this);
}

void MainWindow::onTrayAbout()
{
    AboutDialog dialog(appDisplayName(), QLatin1String(CommonConstants::ProductVersion), true, this);
    // The year in the notice is the last four characters of AboutDialog::buildDate().
    dialog.setNoticeText(tr("Copyright \u00A9 %1 %2. All rights reserved. For the administrators of the "
                            "laboratory's Korvalin workstations.")
                             .arg(AboutDialog::buildDate().right(4), QLatin1String(SettingKeys::OrganizationName)));
    dialog.exec();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The comment "Exit application" makes the guard label its button Exit; Cancel or Run In
    // Background leave the window open.
    if (!signOut(QObject::tr("Exit application"))) {
        event->ignore();
        return;
    }
    db->disconnect();
    // Saved under the same key that restoreGeometry reads at the next start.
    QSettings().setValue(QLatin1String(AdminConstants::GeometryMainWindow), geometry());
    // Accepted first; the quit is then queued, so the close event finishes before the loop ends.
    event->accept();
    // The tool does not end when its last window closes: this is its way out.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}
