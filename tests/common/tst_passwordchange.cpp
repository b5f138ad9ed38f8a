// The password change dialog on the throw-away server, driven through its
// widgets: the strength levels and the order of the checks, the confirmation
// mark, a real change, and a connection that is gone.

#include "../database/accounttestsupport.h"
#include "modalhelper.h"
#include "passwordchangedialog.h"
#include "picturesupport.h"
#include "settingstestsupport.h"
#include "widgetlookup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace AccountTest;

namespace {

// The manager account is handed to prepare(); every case signs in as the user account, and
// changedPassword is what changedOnServer() switches it to and then back from.
const QString managerLogin = QStringLiteral("pwc_manager");
const QString managerPassword = QStringLiteral("Pwc-Manager-Pw1");
const QString userLogin = QStringLiteral("pwc_user");
const QString userPassword = QStringLiteral("PwcUserPw2x");
const QString changedPassword = QStringLiteral("PwcChanged3y");

// checks() and the other cases compare these texts whole, so any change to the dialog's wording or
// line breaks needs the same change here.
const QString strengthText = QStringLiteral("Password strength is not met.");
const QString charactersText = QStringLiteral(
    "Only following characters are allowed in the password:\n- Uppercase letters\n"
    "- Lowercase letters\n- Numbers\n- Symbols: ~!@#$%^&*.,;_?");
const QString mismatchText = QStringLiteral("Passwords are not matched. Please confirm it.");
const QString weakRule = QStringLiteral("Minimum 8 characters long");
const QString mediumRule = QStringLiteral(
    "Minimum 8 characters long, and \n- Uppercase letters,\n- Lowercase letters,\n- Numbers");
const QString strongRule = QStringLiteral(
    "Minimum 8 characters long, and \n- Uppercase letters,\n- Lowercase letters,\n- Numbers,\n"
    "- Symbols: ~!@#$%^&*.,;_?");
// Passed every local check: the server refused the wrong old password.
const QString passed = QStringLiteral("<passed>");
// Used as the old password in every checks() row, so a password that gets past the local checks is
// refused by the server. The user's real password therefore stays in place for the cases that
// follow.
const QString wrongOld = QStringLiteral("Not-the-old-one");

// Writes the level straight into the server's configuration table, with the level bound to the one
// placeholder. It returns superExec's success flag so callers can wrap it in QVERIFY.
bool setStrength(int level)
{
    return superExec(QStringLiteral("UPDATE SystemConfig SET pwdStrength = ?"), {level});
}

} // namespace

// Each case gets a connection that init() signs in as the plain user and cleanup() tears down. The
// ModalHelper's boxes() and lastBox() show which message boxes the dialog raised.
class TestPasswordChange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void checks_data();
    void checks();
    void confirmationMark();
    void changedOnServer();
    void sameAsOld();
    void connectionGone();
    void configurationGoneAtOk();
    void noPasswordLogged();

private:
    void fill(QDialog* dialog, const QString& oldPassword, const QString& password,
              const QString& confirmation);

    // One connection object serves every case; cases that sign out early still go through the same
    // cleanup() signout and disconnect.
    PostgreSQLdb db{QStringLiteral("Korvalin")};
    ModalHelper modal;
    // Read in initTestCase before any case changes the level, and written back in cleanupTestCase
    // so the shared server ends at the level it started with.
    int savedStrength = 0;
};

void TestPasswordChange::initTestCase()
{
    // prepare() returns an error text, empty on success.
    const QString error = prepare(managerLogin, managerPassword);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QString createError;
    // Any result above zero counts as success; the user gets only PermViewData.
    QVERIFY2(PgTestServer::createUser(userLogin, userPassword, PermViewData, &createError) > 0,
             qPrintable(createError));
    // Read after prepare() so it holds the server's starting level.
    savedStrength = superValue(QStringLiteral("SELECT pwdStrength FROM SystemConfig")).toInt();
}

void TestPasswordChange::init()
{
    QVERIFY2(db.connect(PgTestServer::host(), PgTestServer::port()), qPrintable(db.lastError()));
    QVERIFY2(db.signin(userLogin, userPassword, QString()), qPrintable(db.lastError()));
}

void TestPasswordChange::cleanup()
{
    db.signout(QString());
    db.disconnect();
    // Drops the boxes this case saw, then requires that no queued answer is left over.
    modal.clear();
    QCOMPARE(modal.pendingAnswers(), 0);
}

void TestPasswordChange::cleanupTestCase()
{
    // Restores the level read in initTestCase, whatever the last case set.
    QVERIFY(setStrength(savedStrength));
    finish(db);
}

// Sets the three password fields by object name. QLineEdit::setText does not emit editingFinished,
// so cases that need the confirmation checked emit it themselves.
void TestPasswordChange::fill(QDialog* dialog, const QString& oldPassword, const QString& password,
                              const QString& confirmation)
{
    childNamed<QLineEdit>(dialog, "oldPwdEdit")->setText(oldPassword);
    childNamed<QLineEdit>(dialog, "newPwdEdit")->setText(password);
    childNamed<QLineEdit>(dialog, "confirmPwdEdit")->setText(confirmation);
}

// Each row gives a strength level, the three field texts, the rule text the label must show, and
// the expected error box text. The box column holds passed when every local check succeeds.
void TestPasswordChange::checks_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("box");

    const QString empty;
    // A level outside 1 to 3 counts as level 1.
    for (int level : {0, 1, 4}) {
        const QByteArray name = QByteArray::number(level);
        // Seven characters is one short of the eight the weak rule asks for, so the strength check
        // fails.
        QTest::newRow((name + " seven characters").constData()) << level << wrongOld << "abcdefg" << "abcdefg"
                                                  << weakRule << strengthText;
        QTest::newRow((name + " eight characters").constData()) << level << wrongOld << "abcdefgh" << "abcdefgh"
                                                  << weakRule << passed;
    }
    QTest::newRow("2 all kinds") << 2 << wrongOld << "Abcdefg1" << "Abcdefg1" << mediumRule << passed;
    QTest::newRow("2 no capital") << 2 << wrongOld << "abcdefg1" << "abcdefg1" << mediumRule
                                  << strengthText;
    QTest::newRow("2 no digit") << 2 << wrongOld << "Abcdefgh" << "Abcdefgh" << mediumRule
                                << strengthText;
    // A space is outside the allowed set, so the characters text is shown even though the password
    // has every kind level 2 asks for.
    QTest::newRow("2 space") << 2 << wrongOld << "Abcd efg1" << "Abcd efg1" << mediumRule
                             << charactersText;
    // The accented capital is not taken as an allowed uppercase letter; the row expects the
    // characters text.
    QTest::newRow("2 accented letter") << 2 << wrongOld << QString::fromUtf8("Äbcdefg1")
                                       << QString::fromUtf8("Äbcdefg1") << mediumRule
                                       << charactersText;
    QTest::newRow("3 symbol") << 3 << wrongOld << "Abcdef1?" << "Abcdef1?" << strongRule << passed;
    // Fails the strength and the characters: the later check's text wins.
    QTest::newRow("3 hyphen") << 3 << wrongOld << "Abcdef1-" << "Abcdef1-" << strongRule
                              << charactersText;
    // Both texts meet level 2 on their own; only the confirmation differs.
    QTest::newRow("mismatch") << 2 << wrongOld << "Abcdefg1" << "Abcdefg2" << mediumRule
                              << mismatchText;
    QTest::newRow("new empty") << 2 << wrongOld << empty << empty << mediumRule
                               << "New password is empty";
    // Only one box is expected, and it carries the old-password text, not the mismatch text.
    QTest::newRow("old empty, mismatch") << 2 << empty << "Abcdefg1" << "Abcdefg2" << mediumRule
                                         << "Old password is empty.";
}

void TestPasswordChange::checks()
{
    QFETCH(int, level);
    QFETCH(QString, oldPassword);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, rule);
    QFETCH(QString, box);

    // Set before the dialog is built; the rule label checked right after showing must already
    // match this level.
    QVERIFY(setStrength(level));
    PasswordChangeDialog dialog(&db, userLogin, QString(),
                                QStringLiteral("Please enter your old and new password"), nullptr);
    dialog.show();
    QCOMPARE(childNamed<QLabel>(&dialog, "pwdStrengthDescription")->text(), rule);
    QCOMPARE(childNamed<QLineEdit>(&dialog, "usernameEdit")->text(), userLogin);
    QVERIFY(childNamed<QLineEdit>(&dialog, "oldPwdEdit")->isEnabled());
    fill(&dialog, oldPassword, password, confirmation);
    // Emitted by hand because fill() uses setText, which does not emit it.
    emit childNamed<QLineEdit>(&dialog, "confirmPwdEdit")->editingFinished();
    savePicture(&dialog, QStringLiteral("passwordchange-%1").arg(QTest::currentDataTag()));
    childNamed<QPushButton>(&dialog, "okButton")->click();

    QCOMPARE(modal.boxes().size(), 1);
    // For rows that pass, the box text must equal the connection's own last error, which is what
    // the server said about the wrong old password, under a different title from the local-check
    // boxes.
    if (box == passed) {
        QCOMPARE(modal.lastBox().title, QStringLiteral("Password Change Error"));
        QCOMPARE(modal.lastBox().text, db.lastError());
    } else {
        QCOMPARE(modal.lastBox().title, QStringLiteral("Error"));
        QCOMPARE(modal.lastBox().text, box);
    }
    QCOMPARE(modal.lastBox().icon, QMessageBox::Critical);
    // On every error the dialog stays open so the fields can be corrected.
    QVERIFY(dialog.isVisible());
}

void TestPasswordChange::confirmationMark()
{
    PasswordChangeDialog dialog(&db, userLogin, QString(), QString(), nullptr);
    dialog.show();
    // The message label starts hidden.
    QVERIFY(!childNamed<QLabel>(&dialog, "message")->isVisible());
    auto* mark = childNamed<QLabel>(&dialog, "confirmedLabel");
    auto* confirm = childNamed<QLineEdit>(&dialog, "confirmPwdEdit");
    // Reads the mark's current pixmap as an image; an empty pixmap gives a null image, which here
    // means no mark.
    const auto shown = [mark] { return mark->pixmap(Qt::ReturnByValue).toImage(); };
    const QImage checked = QPixmap(QStringLiteral(":/images/checked-green.png")).toImage();
    const QImage wrong = QPixmap(QStringLiteral(":/images/x-red.png")).toImage();
    // Without this guard, a missing resource would give null images that compare equal to an empty
    // mark and pass for the wrong reason.
    QVERIFY(!checked.isNull() && !wrong.isNull());

    fill(&dialog, wrongOld, QStringLiteral("Abcdefg1"), QStringLiteral("Abcdefg1"));
    emit confirm->editingFinished();
    QCOMPARE(shown(), checked);
    // Editing the new password clears the mark at once, before any editingFinished.
    childNamed<QLineEdit>(&dialog, "newPwdEdit")->setText(QStringLiteral("Abcdefg9"));
    QVERIFY(shown().isNull());
    emit confirm->editingFinished();
    QCOMPARE(shown(), wrong);
    // An empty confirmation shows no mark rather than the red cross.
    confirm->clear();
    emit confirm->editingFinished();
    QVERIFY(shown().isNull());
}

void TestPasswordChange::changedOnServer()
{
    // At level 2, changedPassword passes because it has capitals, lowercase letters and a digit.
    QVERIFY(setStrength(2));
    PasswordChangeDialog dialog(&db, userLogin, QString(), QString(), nullptr);
    dialog.show();
    // Uses the real old password, so the change reaches the server.
    fill(&dialog, userPassword, changedPassword, changedPassword);
    childNamed<QPushButton>(&dialog, "okButton")->click();
    // On success no box appears, the dialog is accepted, and it hands back the new password.
    QCOMPARE(modal.boxes().size(), 0);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.newPassword(), changedPassword);

    db.signout(QString());
    // The old password must now fail and the new one succeed, which shows the server stored the
    // change.
    QVERIFY(!db.signin(userLogin, userPassword, QString()));
    QVERIFY2(db.signin(userLogin, changedPassword, QString()), qPrintable(db.lastError()));
    // Back, for the cases that follow.
    QVERIFY2(db.changePassword(userLogin, changedPassword, userPassword), qPrintable(db.lastError()));
}

void TestPasswordChange::sameAsOld()
{
    QVERIFY(setStrength(2));
    PasswordChangeDialog dialog(&db, userLogin, QString(), QString(), nullptr);
    dialog.show();
    // The same text in all three fields passes every local check at level 2. The refusal comes
    // under the title used for the server-side error in checks().
    fill(&dialog, userPassword, userPassword, userPassword);
    childNamed<QPushButton>(&dialog, "okButton")->click();
    QCOMPARE(modal.boxes().size(), 1);
    QCOMPARE(modal.lastBox().title, QStringLiteral("Password Change Error"));
    QCOMPARE(modal.lastBox().text, QStringLiteral("New password must be different from the old one"));
    QVERIFY(dialog.isVisible());
}

// The probe finds the closed connection as soon as the dialog runs, shows
// why, and ends it.
void TestPasswordChange::connectionGone()
{
    // The connection is signed out before the dialog exists, so its first probe finds it unusable.
    db.signout(QString());
    PasswordChangeDialog dialog(&db, userLogin, QString(), QString(), nullptr);
    // exec() ends with Rejected by itself, so no answer needs to be queued.
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(modal.boxes().size(), 1);
    QCOMPARE(modal.lastBox().title, QStringLiteral("Error"));
    QCOMPARE(modal.lastBox().text,
             QStringLiteral("Database not open. Please check connection to the database server."));
    // With no configuration read, the label shows the weak rule.
    QCOMPARE(childNamed<QLabel>(&dialog, "pwdStrengthDescription")->text(), weakRule);
}

// Nothing is checked without the configuration.
void TestPasswordChange::configurationGoneAtOk()
{
    PasswordChangeDialog dialog(&db, userLogin, QString(), QString(), nullptr);
    dialog.show();
    // Lets queued events run so that whatever the dialog does once shown has finished; while still
    // signed in, that must raise no box.
    QTest::qWait(0);
    QCOMPARE(modal.boxes().size(), 0);
    db.signout(QString());
    // All fields are empty: had any local check run, an empty-field text would be shown instead of
    // the connection's error.
    fill(&dialog, QString(), QString(), QString());
    childNamed<QPushButton>(&dialog, "okButton")->click();
    QCOMPARE(modal.boxes().size(), 1);
    // The text must match whatever db.lastError() holds after the failed access.
    QCOMPARE(modal.lastBox().text, db.lastError());
    QVERIFY(dialog.isVisible());
}

void TestPasswordChange::noPasswordLogged()
{
    // Returns the lines found holding any of the three passwords; an empty list passes. Declared
    // last, so QtTest runs it after every other case.
    const QStringList found = linesWithSecrets({managerPassword, userPassword, changedPassword});
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestPasswordChange)
#include "tst_passwordchange.moc"
