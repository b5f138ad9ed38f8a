// The screen lock on its own: what closes it and what does not, and the
// password check. Logging out through the main window is in the window's
// session test.

#include "lockedoutdialog.h"
#include "modalhelper.h"
#include "picturesupport.h"
#include "widgetlookup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

namespace {

// Shown in the disabled user field and expected by name in the failure log line that
// wrongThenRight checks.
const QString login = QStringLiteral("lab_user");
// The password the dialog is built with and accepts; its capitals let the lower-cased attempt fail
// on case alone.
const QString password = QStringLiteral("Lock-Pw-7x");
// Typed twice in wrongThenRight; its text must not show up in any log line afterwards.
const QString wrongPassword = QStringLiteral("Wrong-Pw-8y");

// A function-local static, so it keeps every message of the whole run; tests that read it clear it
// first.
QStringList& logLines()
{
    static QStringList lines;
    return lines;
}

// Installed for the whole run in place of the default handler; type and context are dropped, so
// messages are only collected, not printed.
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logLines() << message;
}

} // namespace

class TestLockedOutDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void form();
    void onlyPasswordOrLogOutEndsIt();
    void wrongThenRight();
};

void TestLockedOutDialog::initTestCase()
{
    qInstallMessageHandler(recordMessage);
}

void TestLockedOutDialog::form()
{
    // The dialog gets the expected password itself and checks typed text against it, with no
    // database.
    LockedOutDialog dialog(QStringLiteral("Application screen is locked."), login, password, nullptr);
    dialog.show();
    savePicture(&dialog, QStringLiteral("lockedoutdialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Screen Lock"));
    QVERIFY(dialog.isModal());
    // Neither the close button nor the help button may be offered by the frame.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(childNamed<QLabel>(&dialog, "message")->text(), QStringLiteral("Application screen is locked."));
    QCOMPARE(childNamed<QLabel>(&dialog, "secondMessage")->text(),
             QStringLiteral("Please enter the password to unlock."));
    auto* user = childNamed<QLineEdit>(&dialog, "userNameEdit");
    QCOMPARE(user->text(), login);
    QVERIFY(!user->isEnabled());
    QCOMPARE(childNamed<QLineEdit>(&dialog, "passwordEdit")->echoMode(), QLineEdit::Password);
    // Focus starts on the unlock button, not on the password field.
    QCOMPARE(dialog.focusWidget(), childNamed<QPushButton>(&dialog, "unlockButton"));
}

// Escape, the window system's close and a log-out without the main window
// as parent leave the lock in place.
void TestLockedOutDialog::onlyPasswordOrLogOutEndsIt()
{
    // Records every message box shown while it lives; the count of zero below means the log-out
    // click showed none.
    ModalHelper modal;
    LockedOutDialog dialog(QStringLiteral("Locked"), login, password, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    // QWindow::close returns false when the dialog ignores the close event, so it stays up.
    QVERIFY(!dialog.windowHandle()->close());
    QVERIFY(dialog.isVisible());
    childNamed<QPushButton>(&dialog, "logoutButton")->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(modal.boxes().size(), 0);
    // result() stays 0 because nothing accepted the dialog or ended it with another code.
    QCOMPARE(dialog.result(), 0);
}

// Every failure is told, logged without the text, and empties the field.
void TestLockedOutDialog::wrongThenRight()
{
    ModalHelper modal;
    // Lines from the earlier test functions are still in the static list.
    logLines().clear();
    LockedOutDialog dialog(QStringLiteral("Locked"), login, password, nullptr);
    dialog.show();
    auto* field = childNamed<QLineEdit>(&dialog, "passwordEdit");
    auto* unlock = childNamed<QPushButton>(&dialog, "unlockButton");

    // Two rounds show the count in the log rising with each failure: "failed attempts: 1", then
    // "failed attempts: 2".
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QTest::keyClicks(field, wrongPassword);
        unlock->click();
        QCOMPARE(modal.boxes().size(), attempt);
        QCOMPARE(modal.lastBox().title, QStringLiteral("Error"));
        QCOMPARE(modal.lastBox().text, QStringLiteral("Authentication failed. Please try again."));
        // The field is emptied, so the next keyClicks types into a blank field instead of
        // appending.
        QCOMPARE(field->text(), QString());
        QVERIFY(dialog.isVisible());
        // Exactly one line per attempt number, so a failure is not logged twice.
        QCOMPARE(logLines().filter(QStringLiteral("Screen unlock failed for user lab_user - failed attempts: %1")
                                       .arg(attempt))
                     .size(),
                 1);
    }
    // Case matters.
    QTest::keyClicks(field, password.toLower());
    unlock->click();
    // The lower-cased attempt "lock-pw-7x" fails too and adds the third box.
    QCOMPARE(modal.boxes().size(), 3);

    QTest::keyClicks(field, password);
    unlock->click();
    // Still three boxes: a right password shows none and closes the dialog.
    QCOMPARE(modal.boxes().size(), 3);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(logLines().filter(wrongPassword).isEmpty());
    // Compared without regard to case, so the lower-cased attempt must be absent from the log as
    // well.
    QVERIFY(logLines().filter(password, Qt::CaseInsensitive).isEmpty());
}

// QTEST_MAIN rather than the GUI-less form, since the dialog needs a widget application.
QTEST_MAIN(TestLockedOutDialog)
#include "tst_lockedoutdialog.moc"
