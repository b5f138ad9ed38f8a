// The user editor on the test server, signed in as an administrator: adding
// through the form (roles, temporary password, lock, validity limit, the
// login name's rule), copying a user, the validation messages and the
// questions, the permission pairs, the own account, the signing reasons of a
// panel never shown, and a reset without a temporary password.
#include "admintestsupport.h"
#include "picturesupport.h"
#include "userinfopanel.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace AdminTest;
using namespace AccountTest;

namespace {

// Login the test signs in with. It also serves as a login that is already taken, and as the
// editor's own account.
const char Manager[] = "ueadmin";
const char ManagerPassword[] = "Editor-pw-1";

// Loads a resource picture as an image, so icon pixmaps can be compared with QCOMPARE.
QImage imageOf(const QString& path)
{
    return QPixmap(path).toImage();
}

} // namespace

// Unlike the system panel test, each test builds its own UserInfoPanel on the stack. Only the
// signed-in connection and the modal recorder are shared.
class TestUserInfoPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void addThroughForm_data();
    void addThroughForm();
    void userNameLeft();
    void copyOfUser();
    void validation_data();
    void validation();
    void questions_data();
    void questions();
    void permissionPairs_data();
    void permissionPairs();
    void storedPairsShownAsStored();
    void ownAccount();
    void signingReasonsOfHiddenPanel();
    void resetWithoutTemporaryPassword();
    void storedPasswordExpiry_data();
    void storedPasswordExpiry();

private:
    template <typename T>
    T* field(UserInfoPanel& panel, const char* name)
    {
        // Short form of childNamed for a panel held by reference.
        return childNamed<T>(&panel, name);
    }
    void fillNames(UserInfoPanel& panel, const QString& login, const QString& first, const QString& last);
    // Creates the user unless it exists, with a password of no interest.
    bool ensureUser(const QString& login, int permissions)
    {
        QString error;
        // getUserId above 0 means the user exists; otherwise createUser returning an id above 0
        // means it was just made. Permissions apply only on creation, so an existing user keeps
        // the ones it already had.
        if (db->getUserId(login) > 0
            || PgTestServer::createUser(login, QStringLiteral("Any-pw-1"), permissions, &error) > 0)
            return true;
        // Logs createUser's error text before the caller's QVERIFY fails.
        qWarning().noquote() << error;
        return false;
    }
    int minUsernameLength() const
    {
        // Newest minimum login length, used to fill %1 in the expected short-login message.
        return superValue(QStringLiteral("SELECT minUsernameLen FROM SystemConfig ORDER BY systemCfgId DESC LIMIT 1"))
            .toInt();
    }

    std::unique_ptr<PostgreSQLdb> db;
    ModalHelper modals;
};

void TestUserInfoPanel::initTestCase()
{
    const QString error = prepare(QLatin1String(Manager), QLatin1String(ManagerPassword));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    db = signedInDatabase(QLatin1String(Manager), QLatin1String(ManagerPassword));
    QVERIFY(db);
}

void TestUserInfoPanel::init()
{
    // Clears the recorded boxes so each test sees only its own.
    modals.clear();
}

void TestUserInfoPanel::cleanupTestCase()
{
    if (db)
        finish(*db);
}

void TestUserInfoPanel::fillNames(UserInfoPanel& panel, const QString& login, const QString& first,
                                  const QString& last)
{
    field<QLineEdit>(panel, "userNameEdit")->setText(login);
    field<QLineEdit>(panel, "firstNameEdit")->setText(first);
    field<QLineEdit>(panel, "lastNameEdit")->setText(last);
}

void TestUserInfoPanel::addThroughForm_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("locked");
    // Add User pressed while the field still holds what was typed.
    QTest::newRow("open") << "J.Smith-2" << "jsmith2" << false;
    QTest::newRow("locked") << "UE Locked" << "uelocked" << true;
}

void TestUserInfoPanel::addThroughForm()
{
    QFETCH(QString, typed);
    QFETCH(QString, login);
    QFETCH(bool, locked);

    UserInfoPanel panel(db.get(), UserInfoPanel::NewUser);
    fillNames(panel, typed, QStringLiteral("John"), QStringLiteral("Smith"));
    field<QLineEdit>(panel, "emailEdit")->setText(QStringLiteral("john.smith@example.com"));
    field<QCheckBox>(panel, "calibrateCheckBox")->setChecked(true);
    // Only calibrate and admin are checked. The four roles expected below also include operate and
    // view audit, which these two bring in.
    field<QCheckBox>(panel, "adminCheckBox")->setChecked(true);
    field<QCheckBox>(panel, "lockedCheckBox")->setChecked(locked);
    field<QCheckBox>(panel, "validAlwaysCheckBox")->setChecked(false);
    // A year ahead at 18:30; userValidUntil must return exactly this date and time.
    const QDateTime until(QDate::currentDate().addYears(1), QTime(18, 30));
    field<QDateTimeEdit>(panel, "validUntilDateTimeEdit")->setDateTime(until);
    // A new-user form already holds an 8-character temporary password. It is read before Add User
    // so it can be tried afterwards.
    const QString temporary = field<QLineEdit>(panel, "tempPwdEdit")->text();
    QCOMPARE(temporary.length(), 8);
    if (!locked) {
        panel.show();
        savePicture(&panel, QStringLiteral("admin-user-new"));
    }

    QSignalSpy added(&panel, &UserInfoPanel::newUserAdded);
    field<QPushButton>(panel, "addUserButton")->click();
    QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Success") });
    QCOMPARE(modals.lastBox().text, QStringLiteral("New user is successfully added"));
    QCOMPARE(added.count(), 1);
    // The signal carries the stored login, not the text that was typed.
    QCOMPARE(added.at(0).at(0).toString(), login);

    QCOMPARE(memberships(login), (QStringList{ QStringLiteral("adminrole"), QStringLiteral("calibraterole"),
                                               QStringLiteral("operaterole"), QStringLiteral("viewauditrole") }));
    // The temporary password opens a session only if the user is not locked.
    QCOMPARE(canOpen(login, temporary), !locked);
    QCOMPARE(superValue(QStringLiteral("SELECT locked FROM Users WHERE loginName = ?"), { login }).toInt(),
             locked ? 1 : 0);
    QCOMPARE(db->userValidUntil(login), until);
    QCOMPARE(superValue(QStringLiteral("SELECT email FROM Users WHERE loginName = ?"), { login }).toString(),
             QStringLiteral("john.smith@example.com"));
}

void TestUserInfoPanel::userNameLeft()
{
    UserInfoPanel panel(db.get(), UserInfoPanel::NewUser);
    QLineEdit* name = field<QLineEdit>(panel, "userNameEdit");
    QLabel* icon = field<QLabel>(panel, "usernameCheckIcon");
    // The check icon stays disabled until a name has been checked.
    QVERIFY(!icon->isEnabled());

    // Sets the text and emits editingFinished by hand, as leaving the field would. It returns the
    // icon's picture for comparison.
    const auto leave = [&](const QString& text) {
        name->setText(text);
        emit name->editingFinished();
        return icon->pixmap(Qt::ReturnByValue).toImage();
    };
    QCOMPARE(leave(QStringLiteral("K.Jones-7")), imageOf(QStringLiteral(":/images/checked-green.png")));
    // K.Jones-7 is rewritten in the field as kjones7.
    QCOMPARE(name->text(), QStringLiteral("kjones7"));
    QVERIFY(icon->isEnabled());
    // Taken, too short, or nothing left of it.
    QCOMPARE(leave(QLatin1String(Manager)), imageOf(QStringLiteral(":/images/x-red.png")));
    QCOMPARE(leave(QStringLiteral("ab")), imageOf(QStringLiteral(":/images/x-red.png")));
    QCOMPARE(leave(QStringLiteral("--")), imageOf(QStringLiteral(":/images/x-red.png")));
    // Nothing of "--" survives the rewrite, so the field is left empty.
    QCOMPARE(name->text(), QString());
}

void TestUserInfoPanel::copyOfUser()
{
    QString error;
    QVERIFY2(PgTestServer::createUser(QStringLiteral("jsmith"), QStringLiteral("Smith-pw-1"),
                                      PermViewData | PermBackUp, &error) > 0,
             qPrintable(error));
    // A job title and a far expiry are given to the source, so the copy can show which fields it
    // takes and which it doesn't.
    QVERIFY(superExec(QStringLiteral("UPDATE Users SET jobTitle = 'Chemist', passwordExpiredDate = DATE "
                                     "'2030-01-01' WHERE loginName = 'jsmith'")));
    // Expiry period from the newest configuration. The copy's expiry must be today plus this many
    // days, not the source's stored date.
    const int days = superValue(QStringLiteral("SELECT pwdExpiredAfter FROM SystemConfig ORDER BY systemCfgId "
                                               "DESC LIMIT 1"))
                         .toInt();

    UserInfoPanel panel(db.get(), UserInfoPanel::NewUser);
    // First temporary password, kept to show that preparing the form again makes a new one.
    const QString first = field<QLineEdit>(panel, "tempPwdEdit")->text();
    panel.clearForm();
    panel.prepareNewUser();
    panel.copyFromUser(QStringLiteral("jsmith"));
    // The copy's login is the source's login with copy appended.
    QCOMPARE(field<QLineEdit>(panel, "userNameEdit")->text(), QStringLiteral("jsmithcopy"));
    QCOMPARE(field<QLineEdit>(panel, "jobTitleEdit")->text(), QStringLiteral("Chemist"));
    const QString temporary = field<QLineEdit>(panel, "tempPwdEdit")->text();
    QCOMPARE(temporary.length(), 8);
    QVERIFY(temporary != first);
    QVERIFY(field<QCheckBox>(panel, "resetPwdCheckBox")->isChecked());
    QCOMPARE(field<QDateEdit>(panel, "pwdExpiredDateEdit")->date(), QDate::currentDate().addDays(days));

    field<QPushButton>(panel, "addUserButton")->click();
    QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Success") });
    // The permissions are copied as stored: view data and back up.
    QCOMPARE(superValue(QStringLiteral("SELECT permissions FROM Users WHERE loginName = 'jsmithcopy'")).toInt(),
             PermViewData | PermBackUp);
    QVERIFY(memberships(QStringLiteral("jsmithcopy")).contains(QStringLiteral("backuprole")));
    QVERIFY(canOpen(QStringLiteral("jsmithcopy"), temporary));
}

void TestUserInfoPanel::validation_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");
    const int add = UserInfoPanel::NewUser;
    const int apply = UserInfoPanel::ExistingUser;
    const QString name = QStringLiteral("uevalid");
    // The form is otherwise complete, so the e-mail check alone refuses a@b.
    QTest::newRow("add: e-mail") << add << name << "A" << "B" << "a@b" << "Invalid email address";
    QTest::newRow("add: first name") << add << name << "" << "B" << "" << "User's name is missing";
    // Both the e-mail and the last name are wrong, yet only the missing-name message shows.
    QTest::newRow("add: e-mail and last name") << add << name << "A" << "" << "x" << "User's name is missing";
    // Only the later check's message shows.
    QTest::newRow("add: short login and first name") << add << "ab" << "" << "B" << ""
                                                     << "Username must be at least %1 characters long";
    // The manager's login exists already, so adding it is refused.
    QTest::newRow("add: taken") << add << Manager << "A" << "B" << "" << "Invalid username";
    QTest::newRow("add: empty login") << add << "" << "A" << "B" << "" << "Invalid username";
    // In apply mode the same name check reads "is empty", where add mode reads "is missing".
    QTest::newRow("apply: e-mail") << apply << "uevalidated" << "A" << "B" << "a@@b.com" << "Invalid email address";
    QTest::newRow("apply: last name") << apply << "uevalidated" << "A" << "" << "bad" << "User's name is empty";
}

void TestUserInfoPanel::validation()
{
    QFETCH(int, mode);
    QFETCH(QString, login);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, email);
    QFETCH(QString, message);
    if (mode == UserInfoPanel::ExistingUser)
        QVERIFY(ensureUser(login, PermViewData));
    // E-mail stored before the attempt. A refused save must leave it unchanged.
    const QString storedEmail =
        superValue(QStringLiteral("SELECT coalesce(email, '') FROM Users WHERE loginName = ?"), { login }).toString();

    UserInfoPanel panel(db.get(), mode);
    if (mode == UserInfoPanel::ExistingUser)
        panel.showUser(login);
    fillNames(panel, login, first, last);
    field<QLineEdit>(panel, "emailEdit")->setText(email);
    // View data is checked, so the no-permissions question cannot appear alongside the error.
    field<QCheckBox>(panel, "viewDataCheckBox")->setChecked(true);
    QSignalSpy saved(&panel, mode == UserInfoPanel::NewUser ? &UserInfoPanel::newUserAdded
                                                            : &UserInfoPanel::userUpdated);
    field<QPushButton>(panel, mode == UserInfoPanel::NewUser ? "addUserButton" : "applyButton")->click();

    // Exactly one box appears: the error, with no question after it.
    QCOMPARE(modals.boxes().size(), 1);
    QCOMPARE(modals.lastBox().title, QStringLiteral("Error"));
    QCOMPARE(modals.lastBox().icon, QMessageBox::Critical);
    // arg fills %1 with the minimum length; messages without %1 pass through unchanged.
    QCOMPARE(modals.lastBox().text, message.arg(minUsernameLength()));
    QCOMPARE(saved.count(), 0);
    // The manager's row exists already, so only other logins are checked for not having been
    // created.
    if (mode == UserInfoPanel::NewUser && login != QLatin1String(Manager))
        QCOMPARE(db->getUserId(login), -1);
    QCOMPARE(superValue(QStringLiteral("SELECT coalesce(email, '') FROM Users WHERE loginName = ?"), { login })
                 .toString(),
             storedEmail);
}

void TestUserInfoPanel::questions_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("resetPassword");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const int add = UserInfoPanel::NewUser;
    const int apply = UserInfoPanel::ExistingUser;
    // A new user with no permission checked is asked about before saving.
    QTest::newRow("add: no permissions") << add << 0 << true << "No Granted Permissions"
                                         << "No permissions are granted to the user. Do you want to continue?";
    // Sign without any signing reason raises its own question.
    QTest::newRow("add: no signing reasons")
        << add << int(PermViewData | PermSign) << true << "No Permitted Signing"
        << "The user is not granted any signing reasons. Do you want to continue?";
    // With the reset box off, a new user is warned about having no temporary password.
    QTest::newRow("add: no temporary password")
        << add << int(PermViewData) << false << "User Not Reset Password"
        << "New user wouldn't be able to log in if not reset with a temporary password. Do you want to continue?";
    // In apply mode the wording differs from add mode, here and for signing, where it reads
    // "signing steps".
    QTest::newRow("apply: no permissions") << apply << 0 << false << "No Granted Permissions"
                                           << "The user is not granted any permissions. Do you want to continue?";
    QTest::newRow("apply: no signing reasons")
        << apply << int(PermViewData | PermSign) << false << "No Permitted Signing"
        << "The user is not granted any signing steps. Do you want to continue?";
}

void TestUserInfoPanel::questions()
{
    QFETCH(int, mode);
    QFETCH(int, permissions);
    QFETCH(bool, resetPassword);
    QFETCH(QString, title);
    QFETCH(QString, text);
    const QString login = QStringLiteral("uequestion");
    if (mode == UserInfoPanel::ExistingUser)
        QVERIFY(ensureUser(login, PermViewData));

    UserInfoPanel panel(db.get(), mode);
    if (mode == UserInfoPanel::ExistingUser)
        panel.showUser(login);
    fillNames(panel, login, QStringLiteral("Changed"), QStringLiteral("Name"));
    // Toggles are disconnected while the boxes are set, so the pair rules tested in
    // permissionPairs cannot add or remove boxes and the form holds exactly the given bits.
    panel.disconnectPermissionToggles();
    field<QCheckBox>(panel, "viewDataCheckBox")->setChecked(permissions & PermViewData);
    field<QCheckBox>(panel, "signCheckBox")->setChecked(permissions & PermSign);
    panel.connectPermissionToggles();
    field<QCheckBox>(panel, "resetPwdCheckBox")->setChecked(resetPassword);

    // No box answered: a question closes with its cautious button.
    field<QPushButton>(panel, mode == UserInfoPanel::NewUser ? "addUserButton" : "applyButton")->click();
    QCOMPARE(modals.titles(), QStringList{ title });
    QCOMPARE(modals.lastBox().text, text);
    QCOMPARE(modals.lastBox().icon, QMessageBox::Warning);
    // Because the question was declined, nothing is written: there is no new user, and the stored
    // first name is not replaced by Changed.
    if (mode == UserInfoPanel::NewUser)
        QCOMPARE(db->getUserId(login), -1);
    else
        QCOMPARE(superValue(QStringLiteral("SELECT firstName FROM Users WHERE loginName = ?"), { login }).toString(),
                 QStringLiteral("Test"));
}

void TestUserInfoPanel::permissionPairs_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("after");
    // Unchecking Operate also clears Calibrate, and checking Calibrate brings in Operate. View
    // Data pairs with Sign and View Audit with Manage Users in the same way.
    QTest::newRow("Operate off") << int(PermOperate | PermCalibrate) << "operateCheckBox" << false << 0;
    QTest::newRow("Operate on") << 0 << "operateCheckBox" << true << int(PermOperate);
    QTest::newRow("Calibrate on") << 0 << "calibrateCheckBox" << true << int(PermOperate | PermCalibrate);
    QTest::newRow("Calibrate off") << int(PermOperate | PermCalibrate) << "calibrateCheckBox" << false
                                   << int(PermOperate);
    QTest::newRow("View Data off") << int(PermViewData | PermSign) << "viewDataCheckBox" << false << 0;
    QTest::newRow("Sign on") << 0 << "signCheckBox" << true << int(PermViewData | PermSign);
    QTest::newRow("Sign off") << int(PermViewData | PermSign) << "signCheckBox" << false << int(PermViewData);
    QTest::newRow("View Audit off") << int(PermViewAudit | PermManageUsers) << "viewAuditCheckBox" << false << 0;
    QTest::newRow("Manage Users on") << 0 << "adminCheckBox" << true << int(PermViewAudit | PermManageUsers);
    QTest::newRow("Manage Users off") << int(PermViewAudit | PermManageUsers) << "adminCheckBox" << false
                                      << int(PermViewAudit);
}

void TestUserInfoPanel::permissionPairs()
{
    QFETCH(int, before);
    QFETCH(QString, box);
    QFETCH(bool, checked);
    QFETCH(int, after);

    // Nobody signed in: the rules need no server.
    PostgreSQLdb offline(QStringLiteral("Korvalin-Admin"));
    UserInfoPanel panel(&offline, UserInfoPanel::ExistingUser);
    // Maps each box to its permission bit so that before can be laid out box by box.
    const QList<QPair<const char*, int>> bits{ { "viewDataCheckBox", PermViewData },
                                               { "operateCheckBox", PermOperate },
                                               { "signCheckBox", PermSign },
                                               { "calibrateCheckBox", PermCalibrate },
                                               { "viewAuditCheckBox", PermViewAudit },
                                               { "adminCheckBox", PermManageUsers } };
    // Disconnected while before is laid out, so the starting boxes match before exactly.
    panel.disconnectPermissionToggles();
    for (const auto& bit : bits)
        field<QCheckBox>(panel, bit.first)->setChecked(before & bit.second);
    panel.connectPermissionToggles();

    // Only this one change goes through the reconnected toggles.
    childNamed<QCheckBox>(&panel, qPrintable(box))->setChecked(checked);
    UserRecord record;
    // fillUserRecord reads the boxes into the record's permissions.
    panel.fillUserRecord(record);
    QCOMPARE(record.permissions, after);
}

void TestUserInfoPanel::storedPairsShownAsStored()
{
    // Calibrate stored without Operate, a pair the toggles would not produce, must be shown and
    // read back as stored rather than completed with Operate.
    QVERIFY(ensureUser(QStringLiteral("uecalonly"), PermCalibrate));
    UserInfoPanel panel(db.get(), UserInfoPanel::ExistingUser);
    panel.showUser(QStringLiteral("uecalonly"));
    QVERIFY(field<QCheckBox>(panel, "calibrateCheckBox")->isChecked());
    QVERIFY(!field<QCheckBox>(panel, "operateCheckBox")->isChecked());
    UserRecord record;
    panel.fillUserRecord(record);
    QCOMPARE(record.permissions, int(PermCalibrate));
}

void TestUserInfoPanel::ownAccount()
{
    QVERIFY(ensureUser(QStringLiteral("ueother"), PermViewData));
    UserInfoPanel panel(db.get(), UserInfoPanel::ExistingUser);
    const auto enabled = [&] {
        return QList<bool>{ field<QCheckBox>(panel, "lockedCheckBox")->isEnabled(),
                            field<QCheckBox>(panel, "adminCheckBox")->isEnabled(),
                            field<QCheckBox>(panel, "viewAuditCheckBox")->isEnabled(),
                            field<QCheckBox>(panel, "operateCheckBox")->isEnabled(),
                            field<QLineEdit>(panel, "firstNameEdit")->isEnabled() };
    };
    panel.showUser(QLatin1String(Manager));
    // On the signed-in manager's own account, lock, manage users and view audit are disabled,
    // while operate and first name stay editable.
    QCOMPARE(enabled(), (QList<bool>{ false, false, false, true, true }));
    QVERIFY(field<QCheckBox>(panel, "adminCheckBox")->isChecked());
    panel.show();
    savePicture(&panel, QStringLiteral("admin-user-own-account"));
    panel.showUser(QStringLiteral("ueother"));
    // On another account every listed control is enabled, but the login name cannot be edited for
    // an existing user.
    QCOMPARE(enabled(), (QList<bool>{ true, true, true, true, true }));
    QVERIFY(!field<QLineEdit>(panel, "userNameEdit")->isEnabled());
}

void TestUserInfoPanel::signingReasonsOfHiddenPanel()
{
    // The two reasons are given no value here; their values are read back from the table after
    // updateSigningReasons.
    QList<SigningReasonRecord*> reasons;
    for (const char* name : { "ue_review", "ue_release" }) {
        auto* reason = new SigningReasonRecord;
        reason->name = QLatin1String(name);
        reason->active = 1;
        reason->iOrder = 0;
        reasons << reason;
    }
    const bool stored = db->updateSigningReasons(reasons);
    // The records are deleted right after the call. Its result is kept in stored, so the check can
    // come after the clean-up.
    qDeleteAll(reasons);
    QVERIFY2(stored, qPrintable(db->lastError()));
    // The escaped LIKE picks only names starting with ue_. Their summed values are given to both
    // users as signingPermissions.
    const int bits = superValue(QStringLiteral("SELECT sum(iValue) FROM SigningReasons WHERE name LIKE 'ue\\_%'"))
                         .toInt();
    QVERIFY(bits > 0);

    QString error;
    // One user has Sign and the other doesn't. Both get the same bits, and Apply must keep them in
    // both cases.
    for (const auto& user : { qMakePair(QStringLiteral("uesigner"), int(PermViewData | PermSign)),
                              qMakePair(QStringLiteral("uenosign"), int(PermViewData)) }) {
        QVERIFY2(PgTestServer::createUser(user.first, QStringLiteral("Signer-pw-1"), user.second, &error) > 0,
                 qPrintable(error));
        QVERIFY(superExec(QStringLiteral("UPDATE Users SET signingPermissions = ? WHERE loginName = ?"),
                          { bits, user.first }));
    }

    // Never shown: the boxes are built all the same, and Apply keeps the bits.
    UserInfoPanel panel(db.get(), UserInfoPanel::ExistingUser);
    for (const QString& login : { QStringLiteral("uesigner"), QStringLiteral("uenosign") }) {
        modals.clear();
        panel.showUser(login);
        QVERIFY(!panel.isVisible());
        field<QPushButton>(panel, "applyButton")->click();
        QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Success") });
        QCOMPARE(modals.lastBox().text, QStringLiteral("User data is successfully updated"));
        QCOMPARE(superValue(QStringLiteral("SELECT signingPermissions FROM Users WHERE loginName = ?"), { login })
                     .toInt(),
                 bits);
    }
    panel.showUser(QStringLiteral("uesigner"));
    auto* review = field<QCheckBox>(panel, "signingReason_ue_review");
    QVERIFY(review->isChecked());
    // Each reason box carries its reason's bit in a value property, which must be among the stored
    // bits.
    QVERIFY(review->property("value").toInt() & bits);
    panel.show();
    savePicture(&panel, QStringLiteral("admin-user-signing-reasons"));
}

void TestUserInfoPanel::resetWithoutTemporaryPassword()
{
    QString error;
    QVERIFY2(PgTestServer::createUser(QStringLiteral("uereset"), QStringLiteral("Reset-pw-1"), PermViewData, &error)
                 > 0,
             qPrintable(error));
    UserInfoPanel panel(db.get(), UserInfoPanel::ExistingUser);
    panel.showUser(QStringLiteral("uereset"));
    field<QCheckBox>(panel, "resetPwdCheckBox")->setChecked(true);
    // Reset is checked but the temporary password field is left empty.
    field<QLineEdit>(panel, "tempPwdEdit")->clear();
    field<QPushButton>(panel, "applyButton")->click();
    QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Success") });
    // The old password still opens a session and tempPassword stays 0: no reset took place.
    QVERIFY(canOpen(QStringLiteral("uereset"), QStringLiteral("Reset-pw-1")));
    QCOMPARE(superValue(QStringLiteral("SELECT tempPassword FROM Users WHERE loginName = 'uereset'")).toInt(), 0);

    // With one, the old password no longer opens and the new one does.
    field<QPushButton>(panel, "generatePwdButton")->click();
    const QString temporary = field<QLineEdit>(panel, "tempPwdEdit")->text();
    field<QPushButton>(panel, "applyButton")->click();
    QVERIFY(!canOpen(QStringLiteral("uereset"), QStringLiteral("Reset-pw-1")));
    QVERIFY(canOpen(QStringLiteral("uereset"), temporary));
}

void TestUserInfoPanel::storedPasswordExpiry_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QDate>("stored");
    QTest::addColumn<QDate>("shown");
    // No stored date: the editor's text must be empty.
    QTest::newRow("none") << "uenodate" << QDate() << QDate();
    // A stored 9999-12-31 lies past what the editor shows, so it shows 7999-12-31 instead, yet
    // Apply must store 9999-12-31 again.
    QTest::newRow("past the editor's latest") << "uefardate" << QDate(9999, 12, 31) << QDate(7999, 12, 31);
}

// Saved back as stored, not replaced by what the editor can show; a date
// chosen is saved.
void TestUserInfoPanel::storedPasswordExpiry()
{
    QFETCH(QString, login);
    QFETCH(QDate, stored);
    QFETCH(QDate, shown);
    // uedated is shown first, so a date left over from it would appear on the next user.
    QVERIFY(ensureUser(QStringLiteral("uedated"), PermViewData));
    QVERIFY(ensureUser(login, PermViewData));
    QVERIFY(superExec(QStringLiteral("UPDATE Users SET passwordExpiredDate = ? WHERE loginName = ?"),
                      { stored, login }));
    const auto storedDate = [&] {
        return superValue(QStringLiteral("SELECT passwordExpiredDate FROM Users WHERE loginName = ?"), { login });
    };

    // Not the date of the user shown before.
    UserInfoPanel panel(db.get(), UserInfoPanel::ExistingUser);
    panel.showUser(QStringLiteral("uedated"));
    panel.showUser(login);
    auto* expires = field<QDateEdit>(panel, "pwdExpiredDateEdit");
    // An empty expiry is checked through the editor's line edit text rather than through date().
    QCOMPARE(expires->findChild<QLineEdit*>()->text().trimmed().isEmpty(), !shown.isValid());
    if (shown.isValid())
        QCOMPARE(expires->date(), shown);
    if (!stored.isValid()) {
        panel.show();
        savePicture(&panel, QStringLiteral("admin-user-no-password-expiry"));
    }
    // A change elsewhere gives Apply something to write while the expiry must stay as stored.
    field<QLineEdit>(panel, "jobTitleEdit")->setText(QStringLiteral("Analyst"));
    field<QPushButton>(panel, "applyButton")->click();
    QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Success") });
    QCOMPARE(storedDate().toDate(), stored);
    QCOMPARE(superValue(QStringLiteral("SELECT jobTitle FROM Users WHERE loginName = ?"), { login }).toString(),
             QStringLiteral("Analyst"));

    // Expire Password is saved as yesterday's date, whatever was stored before.
    field<QPushButton>(panel, "expirePwdButton")->click();
    field<QPushButton>(panel, "applyButton")->click();
    QCOMPARE(modals.titles().last(), QStringLiteral("Success"));
    QCOMPARE(storedDate().toDate(), QDate::currentDate().addDays(-1));
}

QTEST_MAIN(TestUserInfoPanel)
#include "tst_userinfopanel.moc"
