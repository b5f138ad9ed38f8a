/*
 * Checks a new password locally, then has the database change it. The constructor fills in the
 * user and any given old password, shows the configured strength rule, and schedules a connection
 * probe for when the dialog's event loop starts. The confirmation field shows a green or red mark
 * after it is edited; a change to either new-password field clears the mark. OK rereads the
 * configuration and runs the local checks in a fixed order. Only when they all pass does it ask
 * the database, and on failure the dialog stays open with the error.
 */
#include "passwordchangedialog.h"
#include "ui_passwordchangedialog.h"

#include "commonconstants.h"
#include "korvalindb.h"

#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

namespace {

const int MinimumLength = 8;

// A level outside 1 to 3 (0 in a configuration never set) is taken as the
// weakest: otherwise no password could pass and a user whose password must be
// renewed could never sign in again.
int effectiveLevel(int level)
{
    // Only the medium and strong levels keep their value; 0 or any other number is checked as
    // weak.
    return (level == PwdMedium || level == PwdStrong) ? level : PwdWeak;
}

QString ruleText(int level)
{
    switch (effectiveLevel(level)) {
    case PwdMedium:
        return PasswordChangeDialog::tr("Minimum 8 characters long, and \n- Uppercase letters,\n"
                                        "- Lowercase letters,\n- Numbers");
    case PwdStrong:
        return PasswordChangeDialog::tr("Minimum 8 characters long, and \n- Uppercase letters,\n"
                                        "- Lowercase letters,\n- Numbers,\n"
                                        "- Symbols: ~!@#$%^&*.,;_?");
    default:
        return PasswordChangeDialog::tr("Minimum 8 characters long");
    }
}

bool meetsStrength(const QString& password, int level)
{
    static const QRegularExpression lower(QStringLiteral("[a-z]+"));
    static const QRegularExpression upper(QStringLiteral("[A-Z]+"));
    static const QRegularExpression digit(QStringLiteral("\\d+"));
    static const QRegularExpression symbol(QStringLiteral("[~!@#\\$%\\^&\\*\\.,;_\\?]+"));

    const int effective = effectiveLevel(level);
    // Length counts at every level; letters and digits are required from medium up, and a symbol
    // only at strong. For example, "Abcdefg1" passes medium but fails strong for lack of a symbol,
    // and "abcdefgh" passes only weak.
    if (password.length() < MinimumLength)
        return false;
    if (effective >= PwdMedium
        && !(password.contains(lower) && password.contains(upper) && password.contains(digit)))
        return false;
    return effective < PwdStrong || password.contains(symbol);
}

bool hasOnlyAllowedCharacters(const QString& password)
{
    // A single character outside the listed set fails the whole password, for example the space in
    // "Abc def1!".
    static const QRegularExpression disallowed(QStringLiteral("[^a-zA-Z\\d~!@#\\$%\\^&\\*\\.,;_\\?]+"));
    return !password.contains(disallowed);
}

} // namespace

PasswordChangeDialog::PasswordChangeDialog(Korvalindb* db, const QString& loginName,
                                           const QString& oldPassword, const QString& message,
                                           QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::PasswordChangeDialog)
    , db(db)
{
    ui->setupUi(this);
    ui->message->setText(message);
    ui->message->setVisible(!message.isEmpty());
    ui->confirmedLabel->clear();
    ui->usernameEdit->setText(loginName);
    if (!oldPassword.isEmpty()) {
        ui->oldPwdEdit->setText(oldPassword);
        ui->oldPwdEdit->setEnabled(false);
    }

    SystemCfgRecord config;
    // The hint is replaced only when the configuration can be read and its level is positive;
    // otherwise the form's own text stays.
    if (db->getSystemCfg(config) && config.pwdStrength > 0)
        ui->pwdStrengthDescription->setText(ruleText(config.pwdStrength));

    // Once the dialog runs: a connection that is gone ends it at once.
    QTimer::singleShot(0, this, &PasswordChangeDialog::probeConnection);

    connect(ui->newPwdEdit, &QLineEdit::textChanged, this, &PasswordChangeDialog::on_newPwdEdited);
    connect(ui->confirmPwdEdit, &QLineEdit::textChanged, this,
            &PasswordChangeDialog::on_newPwdEdited);
}

PasswordChangeDialog::~PasswordChangeDialog()
{
    delete ui;
}

QString PasswordChangeDialog::newPassword() const
{
    return ui->newPwdEdit->text();
}

void PasswordChangeDialog::probeConnection()
{
    if (db->isAlive())
        return;
    QMessageBox::critical(this, CommonConstants::errorTitle(), db->lastError());
    reject();
}

void PasswordChangeDialog::on_confirmPwdEdit_editingFinished()
{
    const QString confirmation = ui->confirmPwdEdit->text();
    // Compared only when the user leaves the field; typing in either password field clears the
    // mark through on_newPwdEdited.
    ui->confirmedLabel->setPixmap(QPixmap(confirmation == ui->newPwdEdit->text()
                                              ? QStringLiteral(":/images/checked-green.png")
                                              : QStringLiteral(":/images/x-red.png")));
    // An empty confirmation shows no mark, even against a non-empty new password.
    if (confirmation.isEmpty())
        ui->confirmedLabel->clear();
}

void PasswordChangeDialog::on_newPwdEdited(const QString& text)
{
    Q_UNUSED(text)
    ui->confirmedLabel->clear();
}

void PasswordChangeDialog::on_okButton_clicked()
{
    const QString oldPassword = ui->oldPwdEdit->text();
    const QString password = ui->newPwdEdit->text();
    const QString confirmation = ui->confirmPwdEdit->text();
    SystemCfgRecord config;
    // Read again on each OK, so the check uses the level in force now, not the one shown at
    // construction.
    if (!db->getSystemCfg(config)) {
        QMessageBox::critical(this, CommonConstants::errorTitle(), db->lastError());
        return;
    }

    // Each failing check replaces the text of those before it, so the user is
    // told the most basic fault first.
    QString error;
    if (!meetsStrength(password, config.pwdStrength))
        error = tr("Password strength is not met.");
    if (!hasOnlyAllowedCharacters(password))
        error = tr("Only following characters are allowed in the password:\n- Uppercase letters\n"
                   "- Lowercase letters\n- Numbers\n- Symbols: ~!@#$%^&*.,;_?");
    if (confirmation != password)
        error = tr("Passwords are not matched. Please confirm it.");
    if (password.isEmpty())
        error = tr("New password is empty");
    // Checked last so that it wins: with no old password and mismatched new ones, the user sees
    // "Old password is empty."
    if (oldPassword.isEmpty())
        error = tr("Old password is empty.");
    if (!error.isEmpty()) {
        QMessageBox::critical(this, CommonConstants::errorTitle(), error);
        return;
    }

    // The user name is taken from the field, which the constructor filled with the login name.
    if (db->changePassword(ui->usernameEdit->text(), oldPassword, password)) {
        accept();
        return;
    }
    // A refused change keeps the dialog open so the user can try again.
    QMessageBox::critical(this, tr("Password Change Error"), db->lastError());
}

void PasswordChangeDialog::on_cancelButton_clicked()
{
    reject();
}
