/*
 * Signs a user in to the database server. It fills the host and port from the per-user store,
 * checks the form, connects, signs in, renews the password when the library asks for it, and signs
 * out again any user who lacks the required permission. Only a full success accepts the dialog,
 * which then stores the host and port. The folded state of the server group is stored whenever the
 * dialog finishes.
 */
#include "signinexdialog.h"
#include "ui_signinexdialog.h"

#include "commonconstants.h"
#include "enumutil.h"
#include "korvalindb.h"
#include "passwordchangedialog.h"
#include "settingkeys.h"
#include "utilities.h"

#include <QDebug>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>

namespace {

// The fold button's state, carried as its text (the button shows its icon only).
const QString Expanded = QStringLiteral("expanded");
// These texts are compared with the button's text, which setServerFolded keeps in step with the
// icon.
const QString Collapsed = QStringLiteral("collapsed");
const QString FoldedIcon = QStringLiteral(":/images/sort-right-black.png");
const QString UnfoldedIcon = QStringLiteral(":/images/sort-down-black.png");

// The library's answer to a password that must be renewed, and the sign-out
// reason of a user without the required permission.
const QString PasswordChangeRequired = QStringLiteral("passwordChangeRequired");
const QString InsufficientPermission = QStringLiteral("Insufficient permission");

} // namespace

SigninExDialog::SigninExDialog(Korvalindb* db, QWidget* parent, int requiredPermissions)
    : QDialog(parent)
    , ui(new Ui::SigninExDialog)
    , db(db)
    , requiredPermissions(requiredPermissions)
    , settings(new QSettings(this))
{
    ui->setupUi(this);

    // An empty stored host or a port below 1 falls back to the library's defaults; -1 stands for a
    // missing port.
    const QString storedHost = settings->value(QLatin1String(SettingKeys::ServerIpAddress)).toString();
    ui->hostEdit->setText(storedHost.isEmpty() ? db->defaultHost() : storedHost);
    const int storedPort = settings->value(QLatin1String(SettingKeys::ServerPortNumber), -1).toInt();
    ui->portEdit->setText(QString::number(storedPort < 1 ? db->defaultPort() : storedPort));
    setServerFolded(settings->value(QLatin1String(SettingKeys::HideServerOnSignIn), false).toBool());
}

SigninExDialog::~SigninExDialog()
{
    delete ui;
}

// The text is set along with the icon because the click handler and the finished handler read it
// back as state.
void SigninExDialog::setServerFolded(bool folded)
{
    ui->expandCollapseButton->setIcon(QIcon(folded ? FoldedIcon : UnfoldedIcon));
    ui->expandCollapseButton->setText(folded ? Collapsed : Expanded);
    ui->serverGroup->setVisible(!folded);
    adjustSize();
}

void SigninExDialog::on_expandCollapseButton_clicked()
{
    // Clicking while expanded folds the group; any other text unfolds it.
    setServerFolded(ui->expandCollapseButton->text() == Expanded);
}

void SigninExDialog::on_usernameEdit_editingFinished()
{
    // Logins are lower-case letters, digits and underscores.
    static const QRegularExpression disallowed(QStringLiteral("[^a-z\\d_]"));
    // Example: "John.Doe-2" becomes "john.doe-2" after toLower and then "johndoe2".
    ui->usernameEdit->setText(ui->usernameEdit->text().toLower().remove(disallowed));
}

void SigninExDialog::on_okButton_clicked()
{
    const QString userName = ui->usernameEdit->text();
    const QString password = ui->pwdEdit->text();
    const QString host = ui->hostEdit->text();
    // Text that is not a number converts to 0 and is refused below.
    const int port = ui->portEdit->text().toInt();

    // The form is checked before any connection attempt, so bad input never reaches the server.
    if (!isValidIpAddress(host) || port <= 0) {
        QMessageBox::critical(this, CommonConstants::errorTitle(), tr("Invalid IP address or Port #"));
        return;
    }
    if (userName.isEmpty() || password.isEmpty()) {
        QMessageBox::critical(this, CommonConstants::errorTitle(), tr("Invalid username or password"));
        return;
    }
    if (!db->connect(host, port)) {
        QMessageBox::critical(this, CommonConstants::errorTitle(),
                              tr("Unable to connect to the database server.\n"
                                 "    Is the server running? \n"
                                 "    Are the server IP address and the port number correct? \n"
                                 "    Are the network firewall settings properly set? \n\n")
                                  + db->lastError());
        return;
    }

    QString error;
    bool signedIn = db->signin(userName, password, QString());
    if (!signedIn) {
        if (db->lastError() == PasswordChangeRequired) {
            signedIn = renewPasswordAndSignIn(userName, password, error);
            // Cancelling the renewal dialog leaves error empty, and the sign-in dialog stays open
            // without a message.
            if (!signedIn && error.isEmpty())
                return;
        } else {
            error = db->lastError();
        }
    }
    if (signedIn) {
        // A sign-in that succeeds still fails here when the permission check returns a reason.
        error = permissionRefusal(userName);
        if (error.isEmpty()) {
            accept();
            return;
        }
    }
    // Every failure after the connection is both logged and shown, and the dialog stays open for
    // another try.
    qCritical().noquote() << "Sign-in error:" << error;
    QMessageBox::critical(this, CommonConstants::errorTitle(), error);
}

bool SigninExDialog::renewPasswordAndSignIn(const QString& userName, const QString& password,
                                            QString& error)
{
    // Parented to this dialog but deleted right after exec.
    auto* change = new PasswordChangeDialog(db, userName, password,
                                            tr("Your account requires changing the password"), this);
    bool signedIn = false;
    if (change->exec() == QDialog::Accepted) {
        // The second sign-in uses the new password from the change dialog; its failure is reported
        // through error.
        signedIn = db->signin(userName, change->newPassword(), tr("Log in after renewing password"));
        if (!signedIn)
            error = db->lastError();
    }
    delete change;
    return signedIn;
}

QString SigninExDialog::permissionRefusal(const QString& userName)
{
    // Zero means no permission is needed; otherwise any shared bit suffices, e.g. required 0b0110
    // and granted 0b0100 pass.
    if (requiredPermissions == 0 || (db->getPermissions(userName) & requiredPermissions))
        return QString();
    // Nobody stays signed in without the right to use the program.
    db->signout(InsufficientPermission);
    // The required mask is cast to PermissionType to name it in the message.
    return tr("User '%1' doesn't have '%2' permission")
        .arg(userName, EnumUtil::text(static_cast<PermissionType>(requiredPermissions)));
}

void SigninExDialog::on_SigninExDialog_accepted()
{
    // Runs only on accept, that is after a full sign-in, so a failed attempt keeps the last
    // working server.
    settings->setValue(QLatin1String(SettingKeys::ServerIpAddress), ui->hostEdit->text());
    settings->setValue(QLatin1String(SettingKeys::ServerPortNumber), ui->portEdit->text().toInt());
}

// Runs on both accept and reject, so the folded state is kept either way.
void SigninExDialog::on_SigninExDialog_finished(int result)
{
    Q_UNUSED(result)
    settings->setValue(QLatin1String(SettingKeys::HideServerOnSignIn),
                       ui->expandCollapseButton->text() == Collapsed);
}

void SigninExDialog::on_cancelButton_clicked()
{
    reject();
}
