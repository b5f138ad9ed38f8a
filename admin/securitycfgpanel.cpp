/*
 * Edits the security policy in the system configuration: the minimum user-name length, the
 * password strength level, the days until a password expires, the login attempts and the
 * inactivity timeout. The strength box shows translated texts while the record stores integer
 * levels, so pwdStrengthTexts maps each level to its text and strengthLevel maps a text back. The
 * constructor fills the box and applies the defaults before anything is loaded. load then
 * overrides only the fields the record holds as positive, and both load and a successful save emit
 * inactivityTimeoutAvail with the timeout in effect.
 */
#include "securitycfgpanel.h"
#include "ui_securitycfgpanel.h"

#include "adminutilities.h"
#include "commonconstants.h"
#include "korvalindb.h"

#include <QMessageBox>

namespace {

// Defaults that clear puts in the boxes; save writes them only if they are still shown when Apply
// is pressed.
constexpr int defaultMinUsernameLength = 3;
constexpr int defaultPasswordDays = 180;
constexpr int defaultMaxLoginAttempts = 3;

} // namespace

SecurityCfgPanel::SecurityCfgPanel(Korvalindb* db, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::SecurityCfgPanel)
    , db(db)
{
    ui->setupUi(this);
    setHeadingColor(ui->headerLabel);
    pwdStrengthTexts.insert(PwdWeak, tr("Weak"));
    pwdStrengthTexts.insert(PwdMedium, tr("Medium"));
    pwdStrengthTexts.insert(PwdStrong, tr("Strong"));
    ui->pwdStrengthBox->addItems(pwdStrengthTexts.values());
    // clear selects index 0 before the first description is set, so the tooltip starts with the
    // rule of the first listed level.
    clear();
    // Called by hand because items added and indexes set before the connect below emit
    // currentTextChanged to no handler.
    changePwdStrengthDescription(ui->pwdStrengthBox->currentText());

    connect(ui->applyButton, &QPushButton::clicked, this, &SecurityCfgPanel::save);
    connect(ui->pwdStrengthBox, &QComboBox::currentTextChanged, this,
            &SecurityCfgPanel::changePwdStrengthDescription);
}

SecurityCfgPanel::~SecurityCfgPanel()
{
    delete ui;
}

int SecurityCfgPanel::strengthLevel(const QString& text) const
{
    for (auto it = pwdStrengthTexts.cbegin(); it != pwdStrengthTexts.cend(); ++it) {
        if (it.value() == text)
            return it.key();
    }
    // 0 is no level: an unknown text gives an empty tooltip and would be saved as level 0.
    return 0;
}

void SecurityCfgPanel::changePwdStrengthDescription(const QString& pwdStrengthText)
{
    QString rule;
    switch (strengthLevel(pwdStrengthText)) {
    case PwdWeak:
        rule = tr("Minimum 8 characters long");
        break;
    case PwdMedium:
        rule = tr("Minimum 8 characters long, and must contain:\n- Uppercase letters,\n- Lowercase letters,\n"
                  "- Numbers");
        break;
    case PwdStrong:
        rule = tr("Minimum 8 characters long, and must contain:\n- Uppercase letters,\n- Lowercase letters,\n"
                  "- Numbers,\n- Symbols: ~!@#$%^&*.,;_?");
        break;
    default:
        break;
    }
    // With no matching level the rule is empty, which also clears the previous tooltip.
    ui->pwdStrengthInfo->setToolTip(rule);
}

void SecurityCfgPanel::clear()
{
    ui->minUsernameLenBox->setValue(defaultMinUsernameLength);
    // Index 0 is whatever text comes first in the box, whichever level it maps to.
    ui->pwdStrengthBox->setCurrentIndex(0);
    ui->pwdExpiredBox->setValue(defaultPasswordDays);
    ui->maxLoginAttemptBox->setValue(defaultMaxLoginAttempts);
    ui->inactivityTimeoutBox->setValue(SystemCfgRecord::DefaultInactivityTimeout);
}

void SecurityCfgPanel::load()
{
    SystemCfgRecord config;
    if (!db->getSystemCfg(config))
        return;
    // Zero or negative stored values count as unset and leave the box as it is, for instance at
    // the default put there by clear.
    if (config.minUsernameLen > 0)
        ui->minUsernameLenBox->setValue(config.minUsernameLen);
    if (config.pwdStrength > 0) {
        // A level without a text leaves the choice as it is.
        const int index = ui->pwdStrengthBox->findText(pwdStrengthTexts.value(config.pwdStrength));
        if (index >= 0)
            ui->pwdStrengthBox->setCurrentIndex(index);
    }
    if (config.pwdExpiredAfter > 0)
        ui->pwdExpiredBox->setValue(config.pwdExpiredAfter);
    if (config.maxLoginAttempt > 0)
        ui->maxLoginAttemptBox->setValue(config.maxLoginAttempt);
    if (config.inactivityTimeout > 0) {
        ui->inactivityTimeoutBox->setValue(config.inactivityTimeout);
        // On load only a positive timeout is announced; save announces whatever it wrote.
        emit inactivityTimeoutAvail(config.inactivityTimeout);
    }
}

void SecurityCfgPanel::save()
{
    SystemCfgRecord config;
    config.minUsernameLen = ui->minUsernameLenBox->value();
    config.pwdExpiredAfter = ui->pwdExpiredBox->value();
    config.maxLoginAttempt = ui->maxLoginAttemptBox->value();
    config.inactivityTimeout = ui->inactivityTimeoutBox->value();
    // The record stores the level number, not the translated text shown in the box.
    config.pwdStrength = strengthLevel(ui->pwdStrengthBox->currentText());
    // On failure nothing is emitted, so listeners keep the timeout they had.
    if (!db->updateSystemCfg(config)) {
        QMessageBox::critical(this, CommonConstants::errorTitle(), db->lastError());
        return;
    }
    QMessageBox::information(this, CommonConstants::successTitle(), tr("Security policy is successfully updated"));
    // Announced only after the write succeeded.
    emit inactivityTimeoutAvail(config.inactivityTimeout);
}
