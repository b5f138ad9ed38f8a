// The main window's session in database mode: signing in and out (also
// when the server closed the connection), the signed-in user's rights and
// name, the user information, the password change, the screen lock after
// inactivity, and loading a measurement that the database handed out.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "alert.h"
#include "datamanager.h"
#include "filemanager.h"
#include "helpmapper.h"
#include "kalvetor.h"
#include "keptsignoutaudit.h"
#include "korvalindb.h"
#include "lockedoutdialog.h"
#include "messageproxy.h"
#include "passwordchangedialog.h"
#include "signinexdialog.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace {

// The one screen-lock dialog that may be open, shared by every way to lock.
QPointer<LockedOutDialog> openLockDialog;

const int InactivityTickMs = 1000;
// How often a lost connection's sign-out looks whether the run has ended.
const int RunEndPollMs = 100;

// Each permission of the signed-in user and the window's flag for it.
const QList<QPair<int, int>> PermissionFlags = {
    { PermViewAudit, MainWindow::ViewAuditLogsFlag }, { PermManageUsers, MainWindow::ManageUsersFlag },
    { PermOperate, MainWindow::OperateFlag },         { PermCalibrate, MainWindow::CalibrateFlag },
    { PermSign, MainWindow::SignFlag },               { PermViewData, MainWindow::ViewDataFlag },
};

} // namespace

void MainWindow::setUpSession()
{
    inactivityTimer = new QTimer(this);
    inactivityTimer->setObjectName(QStringLiteral("inactivityTimer"));
    inactivityTimer->setInterval(InactivityTickMs);
    connect(inactivityTimer, &QTimer::timeout, this, &MainWindow::checkIdleTime);
    inactivityCount = 0;
    inactivityLimit = SystemCfgRecord::inactivityLimitSeconds(SystemCfgRecord::DefaultInactivityTimeout);
    if (!databaseMode)
        return;

    connect(ui->actionSignIn, &QAction::triggered, this,
            [this] { signInOrOut(ui->actionSignIn->text()); });
    connect(ui->actionUserInfo, &QAction::triggered, this, &MainWindow::displayUserInfo);
    connect(ui->actionChangePassword, &QAction::triggered, this, &MainWindow::changePassword);
    connect(ui->actionLockScreen, &QAction::triggered, this, &MainWindow::manualLockScreen);
    connect(this, &MainWindow::userSignedIn, this, &MainWindow::onUserSignedIn);
    connect(this, &MainWindow::userSignedOut, this, &MainWindow::onUserSignedOut);
    // The library notes the loss inside the call that failed, which may be
    // delivering a signal: the window acts once that call is over.
    db->setConnectionLostListener(
        [this] { QMetaObject::invokeMethod(this, [this] { onConnectionLost(); }, Qt::QueuedConnection); });
    QTimer::singleShot(100, this, &MainWindow::signIn);
}

void MainWindow::on_signInOutButton_clicked()
{
    signInOrOut(ui->signInOutButton->text());
}

void MainWindow::signInOrOut(const QString& controlText)
{
    if (controlText == logInText)
        signIn();
    else
        signOut(QString());
}

void MainWindow::signIn()
{
    if (!db)
        return;
    SigninExDialog dialog(db, this, 0);
    HelpMapper::installHelpFilter(&dialog, HelpMapper::HelpId::AuthorizationDialog);
    if (dialog.exec() == QDialog::Accepted)
        emit userSignedIn(db->currentLoginName());
}

void MainWindow::signOut(const QString& reason)
{
    if (!db)
        return;
    const bool exiting = reason == QLatin1String(ExitApplication);
    const RunActivity activity = runActivity();
    if (!exiting && activity == RunActivity::Melting) {
        QMessageBox::warning(this, tr("Melting in Progress"),
                             tr("Measurement must be stopped before logout."));
        return;
    }
    if (db->currentLoginName().isEmpty())
        return;
    // A stopped run is stored in this user's name once its results are in;
    // closing has waited for them already.
    if (!exiting && activity == RunActivity::CollectingResults
        && (!awaitRunHandOver() || db->currentLoginName().isEmpty()))
        return;
    if (!exiting && connectionLossPending) {
        finishConnectionLoss();
        return;
    }
    m_fileManager->resolveTempFile();
    addPendingAuditComments();
    const QString login = db->currentLoginName();
    const QDateTime signedOut = QDateTime::currentDateTime();
    db->signout(reason);
    // A row that could not be stored now (the server closed the
    // connections) is kept for the next sign-in.
    if (!db->signoutRecorded())
        KeptSignOutAudit(db).keep(login, reason, signedOut);
    emit userSignedOut(reason);
}

void MainWindow::onUserSignedIn(const QString& loginName)
{
    // Sign-out rows kept for this server are stored first, oldest first.
    KeptSignOutAudit(db).storeKept();
    flags = SignedInFlag;
    for (const auto& permission : PermissionFlags) {
        if (db->currentPermissions() & permission.first)
            flags |= permission.second;
    }
    showState(MpaState::LoggedIn);

    QString name = db->getFirstName(db->currentLoginName());
    if (name.isEmpty())
        name = loginName;
    // The name is the user's own text, shown as text.
    ui->userLabel->setText(tr("Logged in as")
                           + QStringLiteral("<br><strong><font color=\"#6495ed\" size=\"6\">%1</font></strong>")
                                 .arg(name.toHtmlEscaped()));

    int schemaVersion = 0;
    int timeoutMinutes = SystemCfgRecord::DefaultInactivityTimeout;   // when unreadable
    SystemCfgRecord config;
    if (db->getSystemCfg(config)) {
        schemaVersion = config.schemaRevision;
        timeoutMinutes = config.inactivityTimeout;
    }
    qInfo().noquote() << "Database schema version:" << schemaVersion;
    inactivityLimit = SystemCfgRecord::inactivityLimitSeconds(timeoutMinutes);
    inactivityCount = 0;
    inactivityTimer->start();

    if (!m_device->link()->isReady() && (flags & OperateFlag))
        newInstrument();
}

void MainWindow::onUserSignedOut(const QString& reason)
{
    flags = 0;
    const bool exiting = reason == QLatin1String(ExitApplication);
    disconnectInstrument(exiting);
    showState(MpaState::Disconnected);
    showState(MpaState::LoggedOut);
    // After a closed connection the sign-in waits for its box.
    if (!exiting && reason != QLatin1String(ConnectionClosed))
        QTimer::singleShot(0, this, &MainWindow::signIn);
    inactivityTimer->stop();
    // What the user had open goes with the user; the sign-in stays.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->inherits("QDialog") && !window->inherits("MainWindow")
            && !window->inherits("SigninExDialog"))
            window->close();
    }
}

void MainWindow::onConnectionLost()
{
    if (connectionLossPending || db->currentLoginName().isEmpty())
        return;
    connectionLossPending = true;
    // Until the run has ended the window must not read as signed in as before.
    ui->userLabel->setText(QStringLiteral("<strong><font color=\"#c00000\">%1</font></strong>")
                               .arg(tr("Database connection closed").toHtmlEscaped()));
    finishConnectionLoss();
}

void MainWindow::finishConnectionLoss()
{
    if (!connectionLossPending)
        return;
    if (runActivity() != RunActivity::None) {
        QTimer::singleShot(RunEndPollMs, this, &MainWindow::finishConnectionLoss);
        return;
    }
    connectionLossPending = false;
    // The exit signs out and tells nobody; the store's own box named a kept file.
    if (closing) {
        lostRunFile.clear();
        return;
    }
    QString text = Korvalindb::connectionLostText();
    if (!lostRunFile.isEmpty())
        text += QStringLiteral("\n\n") + keptRunText(lostRunFile);
    lostRunFile.clear();
    // Only the exit signs out meanwhile, and it tells nobody.
    if (db->currentLoginName().isEmpty())
        return;
    qWarning().noquote() << "Signing out: the database connection was closed.";
    signOut(QLatin1String(ConnectionClosed));
    // Opened after the sign-out, which closes the dialogs that were open.
    QMessageBox* box = Alert::create(this, tr("Database Connection Closed"), text);
    box->setIcon(QMessageBox::Critical);
    connect(box, &QDialog::finished, this, &MainWindow::signIn);
    box->open();
}

void MainWindow::displayUserInfo()
{
    const QString login = db->currentLoginName();
    if (login.isEmpty())
        return;
    const QList<QPair<int, const char*>> abilities = {
        { PermViewData, QT_TRANSLATE_NOOP("QObject", "view data from database") },
        { PermOperate, QT_TRANSLATE_NOOP("QObject", "operate an instrument") },
        { PermSign, QT_TRANSLATE_NOOP("QObject", "sign off on measurements") },
        { PermCalibrate, QT_TRANSLATE_NOOP("QObject", "calibrate an instrument") },
        { PermViewAudit, QT_TRANSLATE_NOOP("QObject", "view audit logs") },
        { PermManageUsers, QT_TRANSLATE_NOOP("QObject", "manage users") },
    };
    const int permissions = db->currentPermissions();
    QString text = tr("User") + QStringLiteral(" '%1' \n").arg(login);
    for (const auto& ability : abilities) {
        const QString can = (permissions & ability.first) ? QObject::tr("CAN") : QObject::tr("CANNOT");
        text += QStringLiteral("%1 %2,\n").arg(can + QLatin1Char('\t'), QObject::tr(ability.second));
    }
    text.chop(2);
    text += QLatin1Char('.');
    QMessageBox::information(this, tr("User Information"), text);
}

void MainWindow::changePassword()
{
    const QString login = db->currentLoginName();
    if (login.isEmpty())
        return;
    PasswordChangeDialog dialog(db, login, QString(), tr("Please enter your old and new password"), this);
    if (dialog.exec() == QDialog::Accepted)
        Alert::information(this, tr("Password Update"), tr("Your password is successfully updated"));
}

void MainWindow::manualLockScreen()
{
    lockScreen(tr("Application screen is locked."));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::KeyPress)
        inactivityCount = 0;
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::checkIdleTime()
{
    ++inactivityCount;
    if (inactivityCount <= inactivityLimit)
        return;
    lockScreen(tr("Application screen is locked due to inactivity."));
}

void MainWindow::lockScreen(const QString& message)
{
    if (!db || db->currentLoginName().isEmpty() || openLockDialog)
        return;
    emit UILocked();
    auto* dialog = new LockedOutDialog(message, db->currentLoginName(), db->currentPassword(), this);
    openLockDialog = dialog;
    // The count goes on meanwhile; unlocking itself restarts it.
    if (dialog->exec() == QDialog::Accepted)
        emit UIUnlocked();
    delete dialog;
    openLockDialog = nullptr;
}

bool MainWindow::mayLoadDataFromDb(const QString& fileName)
{
    if (runActivity() == RunActivity::Melting) {
        QMessageBox::warning(this, tr("Melting in Progress"),
                             tr("Wait until the current measurement is finished.\nOr Browse Data with New window."));
        return false;
    }
    if (refuseWhileCollectingResults())
        return false;
    if (fileName == m_fileManager->currentFileName()) {
        Alert::information(this, tr("Open"), tr("Measurement data is already open."));
        return false;
    }
    return m_fileManager->maybeSaveMeasurement();
}

void MainWindow::loadDataFromDb(const QString& fileName)
{
    if (!mayLoadDataFromDb(fileName))
        return;
    const MsgCode code = m_fileManager->openDataFile(fileName);
    if (code != MsgCode::Success) {
        qCritical().noquote() << tr("Failed to load measurement data from Server") << "- Error code:"
                              << int(code);
        showErrorMessage(code, tr("Failed to load measurement data from Server"));
        return;
    }
    this->fileName = fileName;
    Alert::information(this, tr("Open"), tr("Measurement data is successfully loaded from Server."));
    m_device->setViewingState(false);
}
