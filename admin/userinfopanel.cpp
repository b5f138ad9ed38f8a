/*
 * One form both edits an existing user and enters a new one, chosen by the mode given at
 * construction. showUser and copyFromUser fill it from the database, and fillUserRecord reads it
 * back into a UserRecord. applyChanges and addNewUser check that record, store it, then call
 * saveAccountSettings for the lock, temporary password and validity limit. The permission boxes
 * depend on one another through onPermissionToggle, whose connections are dropped while stored
 * permissions are shown. The signing reason boxes are rebuilt whenever Sign toggles or a user is
 * shown.
 */
#include "userinfopanel.h"
#include "ui_userinfopanel.h"

#include "adminutilities.h"
#include "commonconstants.h"
#include "crypto.h"
#include "korvalindb.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QDateTime>
#include <QGridLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPair>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// Length of each generated temporary password, for new users and the generate button alike.
constexpr int temporaryPasswordLength = 8;
// When the system configuration cannot be read.
constexpr int fallbackMinUsernameLength = 3;
// Also used when the configured validity is 0 or less.
constexpr int fallbackPasswordDays = 180;
// Reason boxes fill rows of three: the fifth reason, count 4, goes to row 1, column 1.
constexpr int reasonColumns = 3;

// Name of the property on each reason box that carries the reason's bit value.
const char reasonValueProperty[] = "value";

// Orange while locked, dark gray otherwise.
QString lockIcon(bool locked)
{
    return locked ? QStringLiteral(":/images/locked-orange.png") : QStringLiteral(":/images/locked-darkgray.png");
}

} // namespace

UserInfoPanel::UserInfoPanel(Korvalindb* db, int mode, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::UserInfoPanel)
    , db(db)
    , panelMode(mode)
{
    ui->setupUi(this);
    // Carries the stored Back Up bit from loading to saving; never edited here.
    ui->backupCheckBox->hide();
    setHeadingColor(ui->headerLabel);
    // A date editor at its minimum shows nothing and holds no date: a user
    // without a stored date never gets the date of the one shown before.
    ui->validUntilDateTimeEdit->setSpecialValueText(QStringLiteral(" "));
    ui->pwdExpiredDateEdit->setSpecialValueText(QStringLiteral(" "));

    // An existing user's name is fixed and only Apply is offered; a new user gets Add User and
    // Cancel instead.
    if (panelMode == ExistingUser) {
        ui->userNameEdit->setEnabled(false);
        ui->headerLabel->setText(QStringLiteral("User"));
        ui->addUserButton->hide();
        ui->cancelButton->hide();
        ui->usernameCheckIcon->hide();
        ui->applyButton->show();
        ui->applyButton->setDefault(true);
    } else {
        setFocusProxy(ui->userNameEdit);
        prepareNewUser();
    }

    connect(ui->applyButton, &QPushButton::clicked, this, &UserInfoPanel::applyChanges);
    connect(ui->addUserButton, &QPushButton::clicked, this, &UserInfoPanel::addNewUser);
    connect(ui->cancelButton, &QPushButton::clicked, this, &UserInfoPanel::newUserCancelled);
    // Checking "valid always" disables the date editor, and unchecking enables it.
    connect(ui->validAlwaysCheckBox, &QCheckBox::toggled, ui->validUntilDateTimeEdit, &QWidget::setDisabled);
    connect(ui->userNameEdit, &QLineEdit::editingFinished, this, &UserInfoPanel::checkUserName);
    connect(ui->lockedCheckBox, &QCheckBox::toggled, this,
            [this](bool locked) { ui->lockedCheckBox->setIcon(QIcon(lockIcon(locked))); });
    connectPermissionToggles();
}

UserInfoPanel::~UserInfoPanel()
{
    delete ui;
}

QList<QCheckBox*> UserInfoPanel::permissionBoxes() const
{
    return { ui->operateCheckBox, ui->signCheckBox,     ui->calibrateCheckBox, ui->backupCheckBox,
             ui->viewDataCheckBox, ui->viewAuditCheckBox, ui->adminCheckBox };
}

QList<QCheckBox*> UserInfoPanel::signingReasonBoxes() const
{
    return ui->signingPermissionsGroupBox->findChildren<QCheckBox*>();
}

void UserInfoPanel::connectPermissionToggles()
{
    // UniqueConnection lets this run again after each disconnect without connecting a box twice.
    for (QCheckBox* box : permissionBoxes())
        connect(box, &QCheckBox::toggled, this, &UserInfoPanel::onPermissionToggle, Qt::UniqueConnection);
}

void UserInfoPanel::disconnectPermissionToggles()
{
    for (QCheckBox* box : permissionBoxes())
        disconnect(box, &QCheckBox::toggled, this, &UserInfoPanel::onPermissionToggle);
}

void UserInfoPanel::checkUserName()
{
    ui->usernameCheckIcon->setEnabled(true);
    // Lowercases the name and drops every character other than a to z, digits and "_": "J.Smith 2"
    // becomes "jsmith2".
    static const QRegularExpression notAllowed(QStringLiteral("[^a-z\\d_]"));
    const QString name = ui->userNameEdit->text().toLower().remove(notAllowed);
    ui->userNameEdit->setText(name);

    SystemCfgRecord config;
    // The minimum length comes from the system configuration, or 3 when it cannot be read.
    const int minLength = db->getSystemCfg(config) ? config.minUsernameLen : fallbackMinUsernameLength;
    // Only the icon reflects the result: a name of at least the minimum length that no user has
    // (an id of 0 or less) gets the green tick. Nothing is blocked here.
    const bool acceptable = !name.isEmpty() && name.length() >= minLength && db->getUserId(name) <= 0;
    ui->usernameCheckIcon->setPixmap(
        QPixmap(acceptable ? QStringLiteral(":/images/checked-green.png") : QStringLiteral(":/images/x-red.png")));
}

// Three pairs are kept consistent: Calibrate needs Operate, Sign needs View Data, and Admin needs
// View Audit. Unchecking a prerequisite unchecks its dependent, and checking a dependent checks
// its prerequisite. For example, checking Calibrate checks Operate, whose own toggle then changes
// nothing.
void UserInfoPanel::onPermissionToggle(bool checked)
{
    QObject* box = sender();
    if (box == ui->operateCheckBox) {
        if (!checked)
            ui->calibrateCheckBox->setChecked(false);
    } else if (box == ui->calibrateCheckBox) {
        if (checked)
            ui->operateCheckBox->setChecked(true);
    } else if (box == ui->viewDataCheckBox) {
        if (!checked)
            ui->signCheckBox->setChecked(false);
    } else if (box == ui->signCheckBox) {
        if (checked)
            ui->viewDataCheckBox->setChecked(true);
        // Toggling Sign either way rebuilds the reason boxes with none ticked, so reasons ticked
        // before are lost.
        loadSigningReasons(0);
    } else if (box == ui->viewAuditCheckBox) {
        if (!checked)
            ui->adminCheckBox->setChecked(false);
    } else if (box == ui->adminCheckBox) {
        if (checked)
            ui->viewAuditCheckBox->setChecked(true);
    }
}

void UserInfoPanel::loadSigningReasons(int signingPermissions)
{
    QGroupBox* group = ui->signingPermissionsGroupBox;
    const bool sign = ui->signCheckBox->isChecked();
    group->setVisible(sign);
    // The boxes are built whether or not the panel is on screen: a user shown
    // while the page is hidden must not keep another user's boxes, which the
    // next Apply would save.
    if (!sign)
        return;

    // The old layout and its boxes are deleted first, because a widget accepts a new layout only
    // when it has none.
    if (QLayout* old = group->layout()) {
        while (QLayoutItem* item = old->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                widget->hide();
                delete widget;
            }
            delete item;
        }
        delete old;
    }

    QList<SigningReasonRecord*> reasons;
    // A failed read adds no boxes, so the group ends up hidden.
    const bool read = db->getSigningReasons(reasons);
    auto* grid = new QGridLayout;
    int count = 0;
    for (const SigningReasonRecord* reason : qAsConst(reasons)) {
        // Only active reasons are offered.
        if (!read || reason->active <= 0)
            continue;
        auto* box = new QCheckBox(reason->name, group);
        box->setObjectName(QStringLiteral("signingReason_") + reason->name);
        box->setProperty(reasonValueProperty, reason->iValue);
        // The box is ticked when the user's bits include the reason's bit: with permissions 5, a
        // reason of value 4 is ticked and one of value 2 is not. A value of 0 or less ticks none.
        box->setChecked(signingPermissions > 0 && (signingPermissions & reason->iValue) != 0);
        grid->addWidget(box, count / reasonColumns, count % reasonColumns);
        ++count;
    }
    // The records are freed once each box has copied its name and value.
    qDeleteAll(reasons);
    // With no active reasons the group stays hidden even while Sign is checked; the unused grid is
    // deleted because it was never installed.
    if (count == 0) {
        delete grid;
        group->hide();
        return;
    }
    group->setLayout(grid);
}

// Each masked bit converts to a bool: permissions with the Sign bit set check Sign.
void UserInfoPanel::setPermissions(int permissions)
{
    ui->viewDataCheckBox->setChecked(permissions & PermViewData);
    ui->operateCheckBox->setChecked(permissions & PermOperate);
    ui->signCheckBox->setChecked(permissions & PermSign);
    ui->calibrateCheckBox->setChecked(permissions & PermCalibrate);
    ui->viewAuditCheckBox->setChecked(permissions & PermViewAudit);
    ui->adminCheckBox->setChecked(permissions & PermManageUsers);
    ui->backupCheckBox->setChecked(permissions & PermBackUp);
}

void UserInfoPanel::showAccountState(const UserRecord& user)
{
    // The lock comes from the record; the validity limit needs a separate server query, and a null
    // result means always valid.
    ui->lockedCheckBox->setChecked(user.locked > 0);

    const QDateTime validUntil = db->userValidUntil(user.loginName);
    if (validUntil.isNull()) {
        ui->validAlwaysCheckBox->setChecked(true);
        ui->validUntilDateTimeEdit->setEnabled(false);
    } else {
        ui->validAlwaysCheckBox->setChecked(false);
        ui->validUntilDateTimeEdit->setEnabled(true);
        ui->validUntilDateTimeEdit->setDateTime(validUntil);
    }
}

void UserInfoPanel::showUser(const QString& loginName)
{
    // Cleared before the read, so a failed read leaves a blank form and no earlier user's values.
    clearForm();
    UserRecord user;
    if (!db->getUser(loginName, user)) {
        // A failed read with no error text shows no message, only the blank form.
        if (!db->lastError().isEmpty())
            showError(db->lastError());
        return;
    }
    ui->userNameEdit->setText(user.loginName);
    ui->firstNameEdit->setText(user.firstName);
    ui->lastNameEdit->setText(user.lastName);
    ui->middleNameEdit->setText(user.middleName);
    ui->employeeIdEdit->setText(user.employeeId);
    ui->emailEdit->setText(user.email);
    ui->jobTitleEdit->setText(user.jobTitle);
    ui->notesEdit->setPlainText(user.notes);

    // Administrators can neither lock themselves out nor take away their own
    // right to manage users.
    const bool ownAccount = loginName == db->currentLoginName();
    showAccountState(user);
    ui->lockedCheckBox->setEnabled(!ownAccount);

    // With the toggles disconnected, a stored combination is shown as stored, and the reason boxes
    // get the stored bits instead of being rebuilt with none ticked by the Sign toggle.
    disconnectPermissionToggles();
    setPermissions(user.permissions);
    ui->adminCheckBox->setEnabled(!ownAccount);
    ui->viewAuditCheckBox->setEnabled(!ownAccount);
    loadSigningReasons(user.signingPermissions);
    connectPermissionToggles();

    // An invalid stored date leaves the editor blank. Keeping what the editor then shows lets
    // fillUserRecord tell an untouched field from an edited one.
    ui->pwdExpiredDateEdit->setDate(user.passwordExpiredDate);
    storedPasswordExpiry = user.passwordExpiredDate;
    storedPasswordExpiryShown = shownPasswordExpiry();
}

void UserInfoPanel::copyFromUser(const QString& loginName)
{
    UserRecord user;
    if (!db->getUser(loginName, user)) {
        if (!db->lastError().isEmpty())
            showError(db->lastError());
        return;
    }
    // "jsmith" becomes "jsmithcopy", which also passes the name filter.
    ui->userNameEdit->setText(user.loginName + QStringLiteral("copy"));
    ui->firstNameEdit->setText(user.firstName);
    ui->lastNameEdit->setText(user.lastName);
    ui->middleNameEdit->setText(user.middleName);
    ui->employeeIdEdit->setText(user.employeeId);
    ui->emailEdit->setText(user.email);
    ui->jobTitleEdit->setText(user.jobTitle);
    ui->notesEdit->setPlainText(user.notes);

    // The form is not cleared first, so the new-user password expiry and temporary password stay
    // as prepareNewUser set them.
    showAccountState(user);
    disconnectPermissionToggles();
    setPermissions(user.permissions);
    loadSigningReasons(user.signingPermissions);
    connectPermissionToggles();
}

void UserInfoPanel::prepareNewUser()
{
    SystemCfgRecord config;
    // With a configured validity of 90 days the password expires 90 days from today; with an
    // unreadable or non-positive setting it expires after 180.
    const int days = db->getSystemCfg(config) && config.pwdExpiredAfter > 0 ? config.pwdExpiredAfter
                                                                             : fallbackPasswordDays;
    ui->userNameEdit->setEnabled(true);
    ui->headerLabel->setText(QStringLiteral("New User"));
    // The green tick is shown disabled until checkUserName has looked at a name.
    ui->usernameCheckIcon->setPixmap(QPixmap(QStringLiteral(":/images/checked-green.png")));
    ui->usernameCheckIcon->show();
    ui->usernameCheckIcon->setEnabled(false);
    ui->userNameEdit->setFocus();

    ui->validAlwaysCheckBox->setChecked(true);
    // A limit one year ahead is prepared but stays disabled while "valid always" is checked.
    ui->validUntilDateTimeEdit->setDateTime(QDateTime::currentDateTime().addMonths(12));
    ui->validUntilDateTimeEdit->setEnabled(false);
    ui->pwdExpiredDateEdit->setDate(QDate::currentDate().addDays(days));
    ui->resetPwdCheckBox->setChecked(true);
    // Reset is checked with a fresh password, so addNewUser does not warn that the user could not
    // sign in.
    ui->tempPwdEdit->setText(Crypto::generateRandomString(temporaryPasswordLength));

    ui->applyButton->hide();
    ui->addUserButton->show();
    ui->cancelButton->show();
    ui->applyButton->setDefault(false);
    ui->cancelButton->setDefault(true);
}

void UserInfoPanel::clearForm()
{
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        // The date editors' own line edits are cleared by their editors.
        if (!qobject_cast<QAbstractSpinBox*>(edit->parent()))
            edit->clear();
    }
    // The toggles are still connected here, so the dependency rules run. Unchecking Sign also
    // hides and empties nothing more than it would otherwise, leaving the reason group hidden.
    for (QCheckBox* box : findChildren<QCheckBox*>())
        box->setChecked(false);
    ui->notesEdit->clear();
    // Setting the minimum shows the blank special text, which validUntil and shownPasswordExpiry
    // read as no date.
    ui->validUntilDateTimeEdit->setDateTime(ui->validUntilDateTimeEdit->minimumDateTime());
    ui->pwdExpiredDateEdit->setDateTime(ui->pwdExpiredDateEdit->minimumDateTime());
    storedPasswordExpiry = QDate();
    storedPasswordExpiryShown = QDate();
}

QDateTime UserInfoPanel::validUntil() const
{
    const QDateTime shown = ui->validUntilDateTimeEdit->dateTime();
    // The minimum stands for "no date" and returns a null value.
    return shown == ui->validUntilDateTimeEdit->minimumDateTime() ? QDateTime() : shown;
}

QDate UserInfoPanel::shownPasswordExpiry() const
{
    const bool blank = ui->pwdExpiredDateEdit->dateTime() == ui->pwdExpiredDateEdit->minimumDateTime();
    return blank ? QDate() : ui->pwdExpiredDateEdit->date();
}

void UserInfoPanel::fillUserRecord(UserRecord& record) const
{
    record.loginName = ui->userNameEdit->text();
    record.firstName = ui->firstNameEdit->text();
    record.lastName = ui->lastNameEdit->text();
    record.middleName = ui->middleNameEdit->text();
    record.employeeId = ui->employeeIdEdit->text();
    record.email = ui->emailEdit->text();
    record.jobTitle = ui->jobTitleEdit->text();
    record.notes = ui->notesEdit->toPlainText();
    const QDate shownExpiry = shownPasswordExpiry();
    // An untouched editor returns the stored date exactly, even one the editor could not show. An
    // edited one returns what is shown.
    record.passwordExpiredDate = shownExpiry == storedPasswordExpiryShown ? storedPasswordExpiry : shownExpiry;
    // A reset is asked for only with the box checked and a password present.
    record.tempPassword = ui->resetPwdCheckBox->isChecked() && !ui->tempPwdEdit->text().isEmpty() ? 1 : 0;

    const QList<QPair<QCheckBox*, int>> bits{
        { ui->viewDataCheckBox, PermViewData },   { ui->operateCheckBox, PermOperate },
        { ui->signCheckBox, PermSign },           { ui->calibrateCheckBox, PermCalibrate },
        { ui->viewAuditCheckBox, PermViewAudit }, { ui->adminCheckBox, PermManageUsers },
        { ui->backupCheckBox, PermBackUp }
    };
    // Rebuilt from the boxes, so the hidden Back Up box carries its stored bit back.
    record.permissions = 0;
    for (const auto& bit : bits) {
        if (bit.first->isChecked())
            record.permissions |= bit.second;
    }
    // Without Sign the stored reason bits are left as they are.
    if (ui->signCheckBox->isChecked()) {
        // Reason bits are rebuilt from the ticked boxes: ticking the reasons of values 1 and 4
        // gives 5.
        record.signingPermissions = 0;
        for (const QCheckBox* box : signingReasonBoxes()) {
            if (box->isChecked())
                record.signingPermissions |= box->property(reasonValueProperty).toInt();
        }
    }
}

void UserInfoPanel::showError(const QString& text)
{
    QMessageBox::critical(this, CommonConstants::errorTitle(), text);
}

// Continue/Cancel or Yes/No, with the declining button as the default either way, so pressing
// Enter aborts.
bool UserInfoPanel::confirm(const QString& title, const QString& text, bool continueCancel)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, this);
    if (continueCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.button(QMessageBox::Ok)->setText(tr("Continue"));
        box.button(QMessageBox::Cancel)->setText(tr("Cancel"));
        box.setDefaultButton(QMessageBox::Cancel);
        return box.exec() == QMessageBox::Ok;
    }
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool UserInfoPanel::saveAccountSettings(const UserRecord& record)
{
    // The lock comes first: an account meant to be locked stays locked when
    // a later step fails.
    const bool lockSet = ui->lockedCheckBox->isChecked() ? db->lockUser(record.loginName)
                                                         : db->unlockUser(record.loginName);
    if (!lockSet) {
        showError(db->lastError());
        return false;
    }
    // Only a record with tempPassword 1 resets; applyChanges turns 0 into -1, so an edit without
    // the box skips this step.
    if (record.tempPassword == 1 && !db->resetPassword(record.loginName, ui->tempPwdEdit->text())) {
        showError(db->lastError());
        return false;
    }
    QDateTime limit;
    if (!ui->validAlwaysCheckBox->isChecked()) {
        // When the box is checked the limit stays null, which the server call below takes as no
        // limit.
        limit = validUntil();
        if (!limit.isValid()) {
            showError(tr("Account-valid-until date/time is invalid"));
            return false;
        }
    }
    // Always called, so unchecking the box clears a stored limit.
    if (!db->setUserValidUntil(record.loginName, limit)) {
        showError(db->lastError());
        return false;
    }
    return true;
}

void UserInfoPanel::addNewUser()
{
    // The name is normalised here too: Add User may be pressed while the
    // field still holds what was typed.
    checkUserName();
    UserRecord record;
    fillUserRecord(record);
    SystemCfgRecord config;
    if (!db->getSystemCfg(config)) {
        showError(db->lastError());
        return;
    }

    // Each failing check replaces the message before it.
    QString message;
    // Each failing check overwrites the one before, so name problems show first: an empty name
    // with a missing first name reports "Invalid username".
    if (!ui->validAlwaysCheckBox->isChecked() && !validUntil().isValid())
        message = tr("Account-valid-until value is invalid");
    if (!record.email.isEmpty() && !isValidEmail(record.email))
        message = tr("Invalid email address");
    if (record.firstName.isEmpty() || record.lastName.isEmpty())
        message = tr("User's name is missing");
    if (record.loginName.length() < config.minUsernameLen)
        message = tr("Username must be at least %1 characters long").arg(config.minUsernameLen);
    // An id of 1 or more means the name is already taken.
    if (record.loginName.isEmpty() || db->getUserId(record.loginName) >= 1)
        message = tr("Invalid username");
    if (!message.isEmpty()) {
        showError(message);
        return;
    }

    // Each confirmation defaults to No; declining any of them stops before anything is stored.
    if (record.permissions == 0
        && !confirm(tr("No Granted Permissions"),
                    tr("No permissions are granted to the user. Do you want to continue?"), false))
        return;
    if ((record.permissions & PermSign) && record.signingPermissions <= 0
        && !confirm(tr("No Permitted Signing"),
                    tr("The user is not granted any signing reasons. Do you want to continue?"), false))
        return;
    if (record.tempPassword == 0
        && !confirm(QStringLiteral("User Not Reset Password"),
                    tr("New user wouldn't be able to log in if not reset with a temporary password. Do you "
                       "want to continue?"),
                    false))
        return;

    // The user is stored before the account settings. A settings failure after this leaves the
    // user added but gives no success message and no newUserAdded.
    if (!db->addUser(record)) {
        showError(db->lastError());
        return;
    }
    if (!saveAccountSettings(record))
        return;
    QMessageBox::information(this, CommonConstants::successTitle(), tr("New user is successfully added"));
    emit newUserAdded(record.loginName);
}

void UserInfoPanel::applyChanges()
{
    UserRecord record;
    fillUserRecord(record);
    // Only the user's own password change ends a temporary password: without
    // a reset the flag is left as the server holds it.
    if (record.tempPassword == 0)
        record.tempPassword = -1;

    // Later failing checks overwrite earlier ones: an empty first name wins over a bad email.
    QString message;
    // A user stored without a date keeps having none; a stored one is not
    // blanked.
    if (!record.passwordExpiredDate.isValid() && storedPasswordExpiry.isValid())
        message = tr("Invalid password expired date");
    if (!ui->validAlwaysCheckBox->isChecked() && !validUntil().isValid())
        message = tr("Account-valid-until value is invalid");
    if (!record.email.isEmpty() && !isValidEmail(record.email))
        message = tr("Invalid email address");
    if (record.firstName.isEmpty() || record.lastName.isEmpty())
        message = tr("User's name is empty");
    if (!message.isEmpty()) {
        showError(message);
        return;
    }

    if (record.permissions == 0
        && !confirm(tr("No Granted Permissions"),
                    tr("The user is not granted any permissions. Do you want to continue?"), true))
        return;
    if ((record.permissions & PermSign) && record.signingPermissions <= 0
        && !confirm(tr("No Permitted Signing"),
                    tr("The user is not granted any signing steps. Do you want to continue?"), true))
        return;

    // The update runs first; a failure in the account settings afterwards leaves the updated
    // fields stored without userUpdated.
    if (!db->updateUser(record)) {
        showError(db->lastError());
        return;
    }
    if (!saveAccountSettings(record))
        return;
    QMessageBox::information(this, CommonConstants::successTitle(), tr("User data is successfully updated"));
    emit userUpdated(record.loginName);
}

void UserInfoPanel::on_expirePwdButton_clicked()
{
    // Yesterday's date makes the password count as expired, as the user list's icon shows. Nothing
    // is stored until Apply or Add User.
    ui->pwdExpiredDateEdit->setDate(QDate::currentDate().addDays(-1));
}

void UserInfoPanel::on_generatePwdButton_clicked()
{
    // A fresh password, used only while the reset box is checked.
    ui->tempPwdEdit->setText(Crypto::generateRandomString(temporaryPasswordLength));
}
