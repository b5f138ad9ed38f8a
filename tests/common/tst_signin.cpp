// The sign-in dialog on the throw-away server, driven through its widgets:
// the road from the fields to the box or the signed-in user, the forced
// password change, the stored server and fold state, and the user names.

#include "../database/accounttestsupport.h"
#include "modalhelper.h"
#include "passwordchangedialog.h"
#include "picturesupport.h"
#include "settingkeys.h"
#include "settingstestsupport.h"
#include "signinexdialog.h"
#include "widgetlookup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace AccountTest;

namespace {

// Accounts made in initTestCase; noPasswordLogged checks that none of these passwords shows up in
// the log.
const QString managerLogin = QStringLiteral("sgn_manager");
const QString managerPassword = QStringLiteral("Sgn-Manager-Pw1");
const QString plainLogin = QStringLiteral("sgn_plain");
const QString plainPassword = QStringLiteral("Sgn-Plain-Pw2");
const QString adminLogin = QStringLiteral("sgn_admin");
const QString adminPassword = QStringLiteral("Sgn-Admin-Pw3");
// Both accounts start with temporaryPassword and are flagged to change it; renewLogin ends with
// renewedPassword, while cancelLogin keeps the temporary one.
const QString cancelLogin = QStringLiteral("sgn_cancel");
const QString renewLogin = QStringLiteral("sgn_renew");
const QString temporaryPassword = QStringLiteral("Sgn-Temporary4");
const QString renewedPassword = QStringLiteral("SgnRenewed5x");

// The start of the box text when the server cannot be reached; the database's last error follows
// it.
const QString connectHint = QStringLiteral(
    "Unable to connect to the database server.\n    Is the server running? \n"
    "    Are the server IP address and the port number correct? \n"
    "    Are the network firewall settings properly set? \n\n");
// Stands for the database object's last error in the expected texts.
const QString lastErrorMark = QStringLiteral("<lastError>");

// A port on the loopback address where nothing listens.
int deadPort()
{
    // Listening without a port lets the system pick a free one; the server closes when it goes out
    // of scope, leaving that port with no listener.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// The user must change the password at the next sign-in.
bool makeTemporary(const QString& login)
{
    // The login is passed as a bound parameter, not pasted into the SQL text.
    return superExec(QStringLiteral("UPDATE UserAccounts SET tempPassword = 1 WHERE loginName = ?"),
                     {login});
}

} // namespace

class TestSignin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void signinRoad_data();
    void signinRoad();
    void forcedChange_data();
    void forcedChange();
    void storedServer_data();
    void storedServer();
    void serverWrittenOnAcceptOnly();
    void userNameNormalised_data();
    void userNameNormalised();
    void noPasswordLogged();

private:
    void fill(QWidget* dialog, const QString& host, const QString& port, const QString& login,
              const QString& password);

    QTemporaryDir storeDir;
    PostgreSQLdb db{QStringLiteral("Korvalin")};
    // Collects the message boxes shown and hands the next modal dialog to the handler given to
    // onNext.
    ModalHelper modal;
};

void TestSignin::initTestCase()
{
    QVERIFY(storeDir.isValid());
    redirectUserStore(storeDir);
    QCoreApplication::setOrganizationName(QLatin1String(SettingKeys::OrganizationName));
    QCoreApplication::setApplicationName(QLatin1String(SettingKeys::ApplicationName));

    // prepare returns error text, empty on success; createUser returns a positive id when the
    // account was made.
    const QString error = prepare(managerLogin, managerPassword);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QString createError;
    QVERIFY2(PgTestServer::createUser(plainLogin, plainPassword, PermViewData | PermSign,
                                      &createError) > 0, qPrintable(createError));
    QVERIFY2(PgTestServer::createUser(adminLogin, adminPassword, PermManageUsers, &createError) > 0,
             qPrintable(createError));
    for (const QString& login : {cancelLogin, renewLogin}) {
        QVERIFY2(PgTestServer::createUser(login, temporaryPassword, PermOperate, &createError) > 0,
                 qPrintable(createError));
        QVERIFY(makeTemporary(login));
    }
}

// Runs after every test and data row: sign out only if someone is signed in, drop the connection,
// make sure no queued dialog answer was left unused, and empty the user store so a stored server
// or fold state does not reach the next row.
void TestSignin::cleanup()
{
    if (!db.currentLoginName().isEmpty())
        db.signout(QString());
    db.disconnect();
    modal.clear();
    QCOMPARE(modal.pendingAnswers(), 0);
    userStore()->clear();
}

void TestSignin::cleanupTestCase()
{
    finish(db);
}

void TestSignin::fill(QWidget* dialog, const QString& host, const QString& port,
                      const QString& login, const QString& password)
{
    childNamed<QLineEdit>(dialog, "hostEdit")->setText(host);
    childNamed<QLineEdit>(dialog, "portEdit")->setText(port);
    childNamed<QLineEdit>(dialog, "usernameEdit")->setText(login);
    childNamed<QLineEdit>(dialog, "pwdEdit")->setText(password);
}

void TestSignin::signinRoad_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    // required is the permission mask the dialog demands; an empty box means no message box is
    // expected, and audit lists the login audit entries this row should add.
    QTest::addColumn<int>("required");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("signedIn");
    QTest::addColumn<QStringList>("audit");

    const QString host = PgTestServer::host();
    const QString port = QString::number(PgTestServer::port());
    const QString badAddress = QStringLiteral("Invalid IP address or Port #");
    const QString badUser = QStringLiteral("Invalid username or password");

    // The address is tested before the user name and password.
    QTest::newRow("address out of range") << "300.1.1.1" << port << "" << "" << 0 << badAddress
                                          << "" << QStringList();
    QTest::newRow("empty address") << "" << port << plainLogin << plainPassword << 0 << badAddress
                                   << "" << QStringList();
    QTest::newRow("port 0") << host << "0" << plainLogin << plainPassword << 0 << badAddress << ""
                            << QStringList();
    QTest::newRow("port -1") << host << "-1" << plainLogin << plainPassword << 0 << badAddress
                             << "" << QStringList();
    QTest::newRow("port no number") << host << "54x" << plainLogin << plainPassword << 0
                                    << badAddress << "" << QStringList();
    QTest::newRow("empty user") << host << port << "" << plainPassword << 0 << badUser << ""
                                << QStringList();
    QTest::newRow("empty password") << host << port << plainLogin << "" << 0 << badUser << ""
                                    << QStringList();
    // Nothing answers on this port, so the box is the connection hint followed by the last error,
    // and no audit entry is written.
    QTest::newRow("nothing listens") << host << QString::number(deadPort()) << plainLogin
                                     << plainPassword << 0 << connectHint + lastErrorMark << ""
                                     << QStringList();
    // The server answered and refused, so the box holds only its error and the audit records the
    // failed log-in.
    QTest::newRow("wrong password") << host << port << plainLogin << "Not-the-password1" << 0
                                    << lastErrorMark << ""
                                    << QStringList{"Log-in sgn_plain failed"};
    QTest::newRow("signed in") << host << port << plainLogin << plainPassword << 0 << "" << plainLogin
                               << QStringList{"Log-in sgn_plain ok"};
    // The plain account, made with view and sign permissions, signs in and is then signed out
    // again for lacking the required permission; both steps are audited.
    QTest::newRow("mask 32 refused") << host << port << plainLogin << plainPassword << 32
                                     << "User 'sgn_plain' doesn't have 'Manage Users' permission"
                                     << ""
                                     << QStringList{"Log-in sgn_plain ok",
                                                    "Log-out sgn_plain ok Insufficient permission"};
    // The admin account, made with PermManageUsers, passes the same mask.
    QTest::newRow("mask 32 manager") << host << port << adminLogin << adminPassword << 32 << ""
                                     << adminLogin << QStringList{"Log-in sgn_admin ok"};
}

void TestSignin::signinRoad()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(int, required);
    QFETCH(QString, box);
    QFETCH(QString, signedIn);
    QFETCH(QStringList, audit);

    // Audit and log positions taken before the attempt, so only this row's entries are compared.
    const int auditBefore = lastLoginAuditId();
    const int logBefore = logLines().size();
    SigninExDialog dialog(&db, nullptr, required);
    dialog.show();
    fill(&dialog, host, port, login, password);
    childNamed<QPushButton>(&dialog, "okButton")->click();

    // The last error is known only after the click, so the expected text is completed here.
    const QString expectedBox = QString(box).replace(lastErrorMark, db.lastError());
    // No box means the dialog accepted and closed; a box means it stays open for another try.
    if (expectedBox.isEmpty()) {
        QCOMPARE(modal.boxes().size(), 0);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
    } else {
        QCOMPARE(modal.boxes().size(), 1);
        QCOMPARE(modal.lastBox().title, QStringLiteral("Error"));
        QCOMPARE(modal.lastBox().icon, QMessageBox::Critical);
        QCOMPARE(modal.lastBox().text, expectedBox);
        QVERIFY(dialog.isVisible());
    }
    QCOMPARE(db.currentLoginName(), signedIn);
    QCOMPARE(loginAuditSince(auditBefore), audit);
    // Refusals after the server answered are logged with their text.
    if (!audit.isEmpty() && !expectedBox.isEmpty())
        QVERIFY(logLines().mid(logBefore).contains(QStringLiteral("Sign-in error: ") + expectedBox));
}

void TestSignin::forcedChange_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("change");
    QTest::addColumn<QString>("signedIn");
    QTest::addColumn<QStringList>("audit");

    QTest::newRow("changed") << renewLogin << true << renewLogin
                             << QStringList{"Log-in sgn_renew ok Log in after renewing password"};
    // Cancelling the change leaves no one signed in and writes no audit entry.
    QTest::newRow("cancelled") << cancelLogin << false << "" << QStringList();
}

// A temporary password leads through the change dialog, with the old password
// locked, straight to a second sign-in with the new one.
void TestSignin::forcedChange()
{
    QFETCH(QString, login);
    QFETCH(bool, change);
    QFETCH(QString, signedIn);
    QFETCH(QStringList, audit);

    const int auditBefore = lastLoginAuditId();
    SigninExDialog dialog(&db, nullptr, 0);
    dialog.show();
    fill(&dialog, PgTestServer::host(), QString::number(PgTestServer::port()), login,
         temporaryPassword);

    QString shownUser, shownOld, shownMessage;
    bool oldLocked = false;
    // The handler runs when the change dialog opens modally during the click below; it records
    // what the dialog shows and then cancels it or sets and confirms the new password.
    modal.onNext([&](QDialog* changeDialog) {
        QVERIFY(qobject_cast<PasswordChangeDialog*>(changeDialog));
        shownUser = childNamed<QLineEdit>(changeDialog, "usernameEdit")->text();
        auto* old = childNamed<QLineEdit>(changeDialog, "oldPwdEdit");
        shownOld = old->text();
        oldLocked = !old->isEnabled();
        shownMessage = childNamed<QLabel>(changeDialog, "message")->text();
        if (!change) {
            childNamed<QPushButton>(changeDialog, "cancelButton")->click();
            return;
        }
        childNamed<QLineEdit>(changeDialog, "newPwdEdit")->setText(renewedPassword);
        childNamed<QLineEdit>(changeDialog, "confirmPwdEdit")->setText(renewedPassword);
        childNamed<QPushButton>(changeDialog, "okButton")->click();
    });
    // The whole path, the change dialog included, completes inside this click.
    childNamed<QPushButton>(&dialog, "okButton")->click();

    QCOMPARE(shownUser, login);
    QCOMPARE(shownOld, temporaryPassword);
    QVERIFY(oldLocked);
    QCOMPARE(shownMessage, QStringLiteral("Your account requires changing the password"));
    QCOMPARE(modal.boxes().size(), 0);
    // After a change the sign-in dialog closes accepted; after a cancel it stays visible with
    // result Rejected.
    QCOMPARE(dialog.isVisible(), !change);
    QCOMPARE(dialog.result(), int(change ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(db.currentLoginName(), signedIn);
    QCOMPARE(loginAuditSince(auditBefore), audit);
    // No change dialog remains as a child afterwards.
    QVERIFY(dialog.findChildren<PasswordChangeDialog*>().isEmpty());
}

void TestSignin::storedServer_data()
{
    QTest::addColumn<QVariant>("storedHost");
    QTest::addColumn<QVariant>("storedPort");
    QTest::addColumn<QVariant>("hidden");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("folded");

    QTest::newRow("nothing stored") << QVariant() << QVariant() << QVariant() << "127.0.0.1"
                                    << "5432" << false;
    QTest::newRow("port 0") << QVariant("10.1.2.3") << QVariant(0) << QVariant(false) << "10.1.2.3"
                            << "5432" << false;
    QTest::newRow("stored port, folded") << QVariant("192.168.10.20") << QVariant(6543)
                                         << QVariant(true) << "192.168.10.20" << "6543" << true;
}

// What the store holds fills the form; the fold state is written whenever the
// dialog ends.
void TestSignin::storedServer()
{
    QFETCH(QVariant, storedHost);
    QFETCH(QVariant, storedPort);
    QFETCH(QVariant, hidden);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(bool, folded);

    {
        auto store = userStore();
        if (storedHost.isValid())
            store->setValue(QLatin1String(SettingKeys::ServerIpAddress), storedHost);
        if (storedPort.isValid())
            store->setValue(QLatin1String(SettingKeys::ServerPortNumber), storedPort);
        if (hidden.isValid())
            store->setValue(QLatin1String(SettingKeys::HideServerOnSignIn), hidden);
    }
    SigninExDialog dialog(&db, nullptr, 0);
    dialog.show();
    QCOMPARE(childNamed<QLineEdit>(&dialog, "hostEdit")->text(), host);
    QCOMPARE(childNamed<QLineEdit>(&dialog, "portEdit")->text(), port);
    auto* fold = childNamed<QToolButton>(&dialog, "expandCollapseButton");
    auto* group = childNamed<QWidget>(&dialog, "serverGroup");
    QCOMPARE(group->isVisible(), !folded);
    // The button's text names the current state: collapsed when the server group is hidden.
    QCOMPARE(fold->text(), folded ? QStringLiteral("collapsed") : QStringLiteral("expanded"));
    savePicture(&dialog, QStringLiteral("signin-%1").arg(folded ? "folded" : "unfolded"));

    // One click flips both the group's visibility and the button text.
    fold->click();
    QCOMPARE(group->isVisible(), folded);
    QCOMPARE(fold->text(), folded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    childNamed<QPushButton>(&dialog, "cancelButton")->click();
    QVERIFY(!dialog.isVisible());
    // Cancelling still writes the fold state, which after the click is the opposite of how the
    // dialog opened.
    QCOMPARE(userStore()->value(QLatin1String(SettingKeys::HideServerOnSignIn)).toBool(), !folded);
}

void TestSignin::serverWrittenOnAcceptOnly()
{
    const QString host = PgTestServer::host();
    const QString port = QString::number(PgTestServer::port());
    {
        // A refused attempt followed by Cancel; the scope destroys this dialog before the store is
        // checked.
        SigninExDialog refused(&db, nullptr, 0);
        refused.show();
        fill(&refused, host, port, plainLogin, QStringLiteral("Not-the-password1"));
        childNamed<QPushButton>(&refused, "okButton")->click();
        childNamed<QPushButton>(&refused, "cancelButton")->click();
    }
    QVERIFY(!userStore()->contains(QLatin1String(SettingKeys::ServerIpAddress)));
    QVERIFY(!userStore()->contains(QLatin1String(SettingKeys::ServerPortNumber)));

    // Only an accepted sign-in stores the host and port.
    SigninExDialog dialog(&db, nullptr, 0);
    dialog.show();
    fill(&dialog, host, port, plainLogin, plainPassword);
    childNamed<QPushButton>(&dialog, "okButton")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(userStore()->value(QLatin1String(SettingKeys::ServerIpAddress)).toString(), host);
    QCOMPARE(userStore()->value(QLatin1String(SettingKeys::ServerPortNumber)).toInt(),
             PgTestServer::port());
}

void TestSignin::userNameNormalised_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");

    // Letters are lowered and dots, hyphens and spaces dropped; Ä is removed rather than lowered,
    // so Ärger gives rger, and the underscore is kept.
    QTest::newRow("capitals, dot, hyphen") << "John.Doe-2" << "johndoe2";
    QTest::newRow("accented letter") << QString::fromUtf8("Ärger") << "rger";
    QTest::newRow("space and underscore") << "lab user_1" << "labuser_1";
}

void TestSignin::userNameNormalised()
{
    QFETCH(QString, typed);
    QFETCH(QString, field);

    SigninExDialog dialog(&db, nullptr, 0);
    dialog.show();
    auto* edit = childNamed<QLineEdit>(&dialog, "usernameEdit");
    QTest::keyClicks(edit, typed);
    // keyClicks does not end editing, so editingFinished is emitted by hand to run the
    // normalisation.
    emit edit->editingFinished();
    QCOMPARE(edit->text(), field);
}

void TestSignin::noPasswordLogged()
{
    // Declared last, this test runs after every sign-in above and lists each log line holding any
    // of the five passwords.
    const QStringList found = linesWithSecrets({managerPassword, plainPassword, adminPassword,
                                                temporaryPassword, renewedPassword});
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestSignin)
#include "tst_signin.moc"
