// The users page on the test server, signed in as an administrator: the
// search, refresh keeping the selection, the selection after adding and
// after cancelling, copying with nothing selected, the state icons, and the
// page emptied when nobody is signed in.
#include "admintestsupport.h"
#include "picturesupport.h"
#include "userinfopanel.h"
#include "userspanel.h"

#include <QAction>
#include <QCheckBox>
#include <QListView>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace AdminTest;
using namespace AccountTest;

namespace {

const char Manager[] = "uladmin";
const char ManagerPassword[] = "List-pw-1";

} // namespace

// One UsersPanel is built per test function over a single connection shared by all of them, so
// users added by one test, such as ulnewcomer or the icon logins, stay on the server for the tests
// that run after it.
class TestUsersPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void search();
    void refreshKeepsSelection();
    void selectionAfterAdding();
    void copyWithNothingSelected();
    void icons_data();
    void icons();
    void signedOut();

private:
    QListView* list() const { return childNamed<QListView>(panel.get(), "listView"); }
    // Reads the display text of the current index, which is an empty string when no row is
    // current.
    QString current() const { return list()->currentIndex().data().toString(); }
    QStringList shownNames() const
    {
        QStringList names;
        // Column 0 is read row by row in model order, so comparing two results also checks the
        // order of the names.
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            names << list()->model()->index(row, 0).data().toString();
        return names;
    }
    UserInfoPanel* editor(int mode) const
    {
        // Returns the first child editor in the requested mode, or null if the panel has not
        // created one yet; copyWithNothingSelected relies on that null.
        for (UserInfoPanel* candidate : panel->findChildren<UserInfoPanel*>()) {
            if (candidate->mode() == mode)
                return candidate;
        }
        return nullptr;
    }
    QAction* menuAction(int index) const
    {
        // The tests use action 0 to open a blank new-user editor and action 1 to copy the selected
        // user.
        return childNamed<QToolButton>(panel.get(), "addUserButton")->menu()->actions().at(index);
    }

    // Created once in initTestCase and kept across tests, while the panel is reset in cleanup and
    // rebuilt in init.
    std::unique_ptr<PostgreSQLdb> db;
    std::unique_ptr<UsersPanel> panel;
    // Cleared in init, so titles() lists only the message boxes of the current test.
    ModalHelper modals;
};

void TestUsersPanel::initTestCase()
{
    // An empty string means the manager account is ready; anything else is the failure text.
    const QString error = prepare(QLatin1String(Manager), QLatin1String(ManagerPassword));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Two of these logins contain "sm" in the same case and one does not, which is what the search
    // test filters on.
    for (const char* login : { "ulsmith", "ulbsmyth", "uljones" }) {
        QString failure;
        QVERIFY2(PgTestServer::createUser(QLatin1String(login), QStringLiteral("Any-pw-1"), PermViewData, &failure) > 0,
                 qPrintable(failure));
    }
    db = signedInDatabase(QLatin1String(Manager), QLatin1String(ManagerPassword));
    QVERIFY(db);
}

void TestUsersPanel::init()
{
    modals.clear();
    // A fresh panel per test keeps a search filter or selection from leaking into the next test,
    // and the fixed size keeps the saved pictures comparable.
    panel = std::make_unique<UsersPanel>(db.get());
    panel->resize(810, 563);
    panel->show();
}

void TestUsersPanel::cleanup()
{
    panel.reset();
}

void TestUsersPanel::cleanupTestCase()
{
    // initTestCase may fail before db exists, so finish runs only on a connection that was made.
    if (db)
        finish(*db);
}

void TestUsersPanel::search()
{
    const QStringList everyone = shownNames();
    QVERIFY(everyone.contains(QStringLiteral("ulsmith")));
    // On opening, the first listed row is current.
    QCOMPARE(current(), everyone.first());

    auto* search = childNamed<QLineEdit>(panel.get(), "searchEdit");
    search->setText(QStringLiteral("SM"));
    // Typing alone does not filter.
    QCOMPARE(shownNames(), everyone);
    // Return applies the filter, and the match ignores case, so "SM" keeps ulsmith and ulbsmyth
    // and drops uljones.
    QTest::keyClick(search, Qt::Key_Return);
    const QStringList found = shownNames();
    QVERIFY(found.contains(QStringLiteral("ulsmith")));
    QVERIFY(found.contains(QStringLiteral("ulbsmyth")));
    QVERIFY(!found.contains(QStringLiteral("uljones")));
    for (const QString& name : found)
        QVERIFY2(name.contains(QLatin1String("sm"), Qt::CaseInsensitive), qPrintable(name));
    savePicture(panel.get(), QStringLiteral("admin-users-search"));

    search->clear();
    // Emptying the field does not refilter; only the search button, clicked with empty text, lists
    // everyone again.
    QCOMPARE(shownNames(), found);
    childNamed<QToolButton>(panel.get(), "searchButton")->click();
    QCOMPARE(shownNames(), everyone);
}

void TestUsersPanel::refreshKeepsSelection()
{
    panel->selectUser(QStringLiteral("uljones"));
    QCOMPARE(current(), QStringLiteral("uljones"));
    QCOMPARE(childNamed<QLineEdit>(editor(UserInfoPanel::ExistingUser), "userNameEdit")->text(),
             QStringLiteral("uljones"));
    childNamed<QToolButton>(panel.get(), "refreshButton")->click();
    QCOMPARE(current(), QStringLiteral("uljones"));

    // A name no longer listed: the first row.
    panel->selectUser(QStringLiteral("nobody_here"));
    // Selecting a name that is not listed falls back to row 0.
    QCOMPARE(list()->currentIndex().row(), 0);
}

void TestUsersPanel::selectionAfterAdding()
{
    panel->selectUser(QStringLiteral("uljones"));
    menuAction(0)->trigger();
    UserInfoPanel* adding = editor(UserInfoPanel::NewUser);
    QVERIFY(adding);
    QVERIFY(adding->isVisible());
    // While adding, the existing-user editor is hidden and the list is disabled, so the selection
    // cannot change underneath the form.
    QVERIFY(!editor(UserInfoPanel::ExistingUser)->isVisible());
    QVERIFY(!list()->isEnabled());
    savePicture(panel.get(), QStringLiteral("admin-users-adding"));

    childNamed<QPushButton>(adding, "cancelButton")->click();
    QVERIFY(!adding->isVisible());
    QVERIFY(list()->isEnabled());
    // Cancelling returns to row 0, not to uljones, which was selected before adding.
    QCOMPARE(list()->currentIndex().row(), 0);

    // The same editor comes back, emptied.
    menuAction(0)->trigger();
    QCOMPARE(editor(UserInfoPanel::NewUser), adding);
    QVERIFY(childNamed<QLineEdit>(adding, "firstNameEdit")->text().isEmpty());
    childNamed<QLineEdit>(adding, "userNameEdit")->setText(QStringLiteral("ulnewcomer"));
    childNamed<QLineEdit>(adding, "firstNameEdit")->setText(QStringLiteral("New"));
    childNamed<QLineEdit>(adding, "lastNameEdit")->setText(QStringLiteral("Comer"));
    childNamed<QCheckBox>(adding, "viewDataCheckBox")->setChecked(true);
    childNamed<QPushButton>(adding, "addUserButton")->click();
    // A successful add shows exactly one box and makes the new login current in the list.
    QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Success") });
    QCOMPARE(current(), QStringLiteral("ulnewcomer"));
    QVERIFY(editor(UserInfoPanel::ExistingUser)->isVisible());
    QVERIFY(list()->isEnabled());
}

void TestUsersPanel::copyWithNothingSelected()
{
    list()->clearSelection();
    // With no selection, copy shows a prompt and creates no new-user editor.
    menuAction(1)->trigger();
    QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Select a User") });
    QCOMPARE(modals.lastBox().text, QStringLiteral("Please select a username to copy from."));
    QVERIFY(!editor(UserInfoPanel::NewUser));

    // With one selected, the copy is proposed.
    panel->selectUser(QStringLiteral("ulsmith"));
    menuAction(1)->trigger();
    QVERIFY(editor(UserInfoPanel::NewUser));
    // The copy proposes the source login with "copy" appended, so ulsmith becomes ulsmithcopy.
    QCOMPARE(childNamed<QLineEdit>(editor(UserInfoPanel::NewUser), "userNameEdit")->text(),
             QStringLiteral("ulsmithcopy"));
}

void TestUsersPanel::icons_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("icon");
    // Statements in a row are separated by "; ". A "?" binds the login as a parameter, while ALTER
    // ROLE takes the role name through %1, because PostgreSQL cannot bind an identifier as a
    // parameter. The second row shows that a lock wins over an expired validity, and the fifth
    // shows that a missing password expiry date gets the same alert icon as an expired one.
    QTest::newRow("locked") << "uliconlocked" << "UPDATE Users SET locked = 1 WHERE loginName = ?"
                            << ":/images/locked-darkgray.png";
    QTest::newRow("locked, validity expired")
        << "uliconboth" << "UPDATE Users SET locked = 1 WHERE loginName = ?; ALTER ROLE %1 VALID UNTIL '2001-01-01'"
        << ":/images/locked-darkgray.png";
    QTest::newRow("validity expired") << "uliconvalidity" << "ALTER ROLE %1 VALID UNTIL '2001-01-01'"
                                      << ":/images/time-locked-darkgray.png";
    QTest::newRow("password expired")
        << "uliconpassword" << "UPDATE Users SET passwordExpiredDate = current_date - 1 WHERE loginName = ?"
        << ":/images/password-alert-darkgray.png";
    QTest::newRow("no password expiry")
        << "uliconnodate" << "UPDATE Users SET passwordExpiredDate = NULL WHERE loginName = ?"
        << ":/images/password-alert-darkgray.png";
    // The empty change splits into no statements, so the user is left as created.
    QTest::newRow("plain") << "uliconplain" << "" << ":/images/user-darkgray.png";
}

void TestUsersPanel::icons()
{
    QFETCH(QString, login);
    QFETCH(QString, change);
    QFETCH(QString, icon);
    QString error;
    QVERIFY2(PgTestServer::createUser(login, QStringLiteral("Any-pw-1"), PermViewData, &error) > 0, qPrintable(error));
    for (const QString& statement : change.split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
        if (statement.contains(QLatin1String("%1")))
            QVERIFY(superExec(statement.arg(login)));
        else
            QVERIFY(superExec(statement, { login }));
    }
    // The login was created after the panel loaded, so the list must be refreshed before it can be
    // selected.
    childNamed<QToolButton>(panel.get(), "refreshButton")->click();
    panel->selectUser(login);
    QCOMPARE(current(), login);
    const QIcon shown = qvariant_cast<QIcon>(list()->currentIndex().data(Qt::DecorationRole));
    // The icons are compared as 32-pixel images rather than as QIcon objects.
    QCOMPARE(shown.pixmap(32).toImage(), QIcon(icon).pixmap(32).toImage());
}

void TestUsersPanel::signedOut()
{
    QVERIFY(list()->model()->rowCount() > 0);
    QVERIFY(panel->isEnabled());
    menuAction(0)->trigger();
    // The new-user editor opened just above must be hidden once the connection state is updated
    // after sign-out, and the existing-user editor is left showing with empty fields.
    db->signout(QString());
    panel->updateConnectionState();
    QVERIFY(!panel->isEnabled());
    QCOMPARE(list()->model()->rowCount(), 0);
    QVERIFY(!editor(UserInfoPanel::NewUser)->isVisible());
    QVERIFY(editor(UserInfoPanel::ExistingUser)->isVisible());
    QVERIFY(childNamed<QLineEdit>(editor(UserInfoPanel::ExistingUser), "userNameEdit")->text().isEmpty());

    // Signing back in restores the shared connection for the tests that follow and for
    // cleanupTestCase.
    QVERIFY(db->signin(QLatin1String(Manager), QLatin1String(ManagerPassword), QString()));
    panel->updateConnectionState();
    QVERIFY(panel->isEnabled());
    QVERIFY(list()->model()->rowCount() > 0);
}

QTEST_MAIN(TestUsersPanel)
#include "tst_userspanel.moc"
