// The sidebar over a database object signed out and signed in on the test
// server: what is enabled, what it shows, which signal each button and menu
// entry sends, the UTILITIES menu and F1.
#include "accounttestsupport.h"
#include "pgtestserver.h"
#include "picturesupport.h"
#include "postgresqldb.h"
#include "sidebar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The account created on the test server in initTestCase; every sign-in below uses it.
const char Login[] = "sidebar_admin";
const char Password[] = "Sidebar-pw-1";

// The five navigation buttons. Signed in, they plus exit, help and sign-in/out make the eight
// enabled buttons; signed out or with navigation off, only those three remain.
const QStringList PageButtons = { QStringLiteral("usersButton"), QStringLiteral("systemButton"),
                                  QStringLiteral("auditButton"), QStringLiteral("maintenanceButton"),
                                  QStringLiteral("utilitiesButton") };

} // namespace

class TestSidebar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void signedOut();
    void signedIn();
    void navigationAroundMaintenanceRuns();
    void signInOutFollowsTheText();
    void buttonsAndMenuSignal();
    void utilitiesMenu();
    void helpKey();

private:
    // Looked up by object name; a missing name gives null and a crash at the call.
    QToolButton* button(const QString& name) const { return sidebar->findChild<QToolButton*>(name); }
    QString nameText() const { return sidebar->findChild<QLabel*>(QStringLiteral("displayName"))->text(); }
    QStringList enabledButtons() const;
    void signIn();

    // One database object serves the whole run. cleanup signs out and disconnects it, so each slot
    // starts signed out.
    PostgreSQLdb db{ QStringLiteral("Korvalin-Admin") };
    std::unique_ptr<QWidget> window;
    // Owned by window through the layout, so this pointer dangles once window is reset.
    Sidebar* sidebar = nullptr;
};

void TestSidebar::initTestCase()
{
    QString error;
    // The server must load before the account can be created.
    QVERIFY2(PgTestServer::load(&error), qPrintable(error));
    AccountTest::configureSystemPassword();
    // createUser returns a positive value on success and fills error otherwise.
    QVERIFY2(PgTestServer::createUser(QLatin1String(Login), QLatin1String(Password), 32, &error) > 0,
             qPrintable(error));
}

void TestSidebar::init()
{
    window = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(window.get());
    sidebar = new Sidebar(&db);
    layout->addWidget(sidebar, 0, Qt::AlignLeft);
    window->resize(400, 700);
    window->show();
    // The window must be active for F1 to reach the sidebar and for the focus check in
    // utilitiesMenu.
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

void TestSidebar::cleanup()
{
    window.reset();
    // Signs out only when someone is signed in, then disconnects in either case.
    if (!db.currentLoginName().isEmpty())
        db.signout(QString());
    db.disconnect();
}

void TestSidebar::signIn()
{
    QVERIFY2(db.connect(PgTestServer::host(), PgTestServer::port()), qPrintable(db.lastError()));
    QVERIFY2(db.signin(QLatin1String(Login), QLatin1String(Password), QString()), qPrintable(db.lastError()));
}

QStringList TestSidebar::enabledButtons() const
{
    QStringList names;
    // Every tool button counts, menu button included; names are sorted so the comparisons do not
    // depend on child order.
    for (QToolButton* each : sidebar->findChildren<QToolButton*>()) {
        if (each->isEnabled())
            names << each->objectName();
    }
    names.sort();
    return names;
}

void TestSidebar::signedOut()
{
    QCOMPARE(enabledButtons(), (QStringList{ QStringLiteral("exitButton"), QStringLiteral("helpButton"),
                                             QStringLiteral("signInOutButton") }));
    QCOMPARE(nameText(), QStringLiteral("Not logged in"));
    QCOMPARE(button(QStringLiteral("signInOutButton"))->text(), QStringLiteral("LOG IN"));
    savePicture(window.get(), QStringLiteral("admin-sidebar-signed-out"));
}

void TestSidebar::signedIn()
{
    signIn();
    sidebar->updateContent();
    // Five page buttons plus the three that are always on.
    QCOMPARE(enabledButtons().size(), 8);
    QCOMPARE(nameText(), QStringLiteral("Logged in as sidebar_admin"));
    QCOMPARE(button(QStringLiteral("signInOutButton"))->text(), QStringLiteral("LOG OUT"));
    // Lets the layout settle before the picture is taken.
    QCoreApplication::processEvents();
    savePicture(window.get(), QStringLiteral("admin-sidebar-signed-in"));

    // A database server on another computer: no maintenance.
    sidebar->setMaintenanceAllowed(false);
    sidebar->updateContent();
    QVERIFY(!button(QStringLiteral("maintenanceButton"))->isEnabled());
    // Eight minus the maintenance button.
    QCOMPARE(enabledButtons().size(), 7);

    db.signout(QString());
    sidebar->updateContent();
    QCOMPARE(nameText(), QStringLiteral("Not logged in"));
    // Back to the three always-on buttons once updateContent runs after the sign-out.
    QCOMPARE(enabledButtons().size(), 3);
}

void TestSidebar::navigationAroundMaintenanceRuns()
{
    signIn();
    sidebar->updateContent();
    // Only the five page buttons go off, leaving three.
    sidebar->disableNavigation();
    for (const QString& name : PageButtons)
        QVERIFY2(!button(name)->isEnabled(), qPrintable(name));
    QCOMPARE(enabledButtons().size(), 3);

    sidebar->setMaintenanceAllowed(false);
    // enableNavigation follows the maintenance setting: seven buttons when it is not allowed,
    // eight when it is.
    sidebar->enableNavigation();
    QCOMPARE(enabledButtons().size(), 7);
    QVERIFY(!button(QStringLiteral("maintenanceButton"))->isEnabled());
    sidebar->setMaintenanceAllowed(true);
    sidebar->enableNavigation();
    QCOMPARE(enabledButtons().size(), 8);

    // Only the sign-in/out button goes off; help and exit stay on.
    sidebar->disableSignInOut();
    QVERIFY(!button(QStringLiteral("signInOutButton"))->isEnabled());
    QVERIFY(button(QStringLiteral("helpButton"))->isEnabled());
    QVERIFY(button(QStringLiteral("exitButton"))->isEnabled());
    sidebar->enableSignInOut();
    QVERIFY(button(QStringLiteral("signInOutButton"))->isEnabled());
}

void TestSidebar::signInOutFollowsTheText()
{
    QSignalSpy signIns(sidebar, &Sidebar::signInClicked);
    QSignalSpy signOuts(sidebar, &Sidebar::signOutClicked);
    QToolButton* signInOut = button(QStringLiteral("signInOutButton"));
    // The signal follows the button text: "LOG IN" sends signInClicked and "LOG OUT" sends
    // signOutClicked.
    signInOut->click();
    QCOMPARE(signIns.count(), 1);
    QCOMPARE(signOuts.count(), 0);

    signIn();
    sidebar->updateContent();
    signInOut->click();
    QCOMPARE(signIns.count(), 1);
    QCOMPARE(signOuts.count(), 1);

    // Any other text sends nothing.
    signInOut->setText(QStringLiteral("LOG  OUT"));
    signInOut->click();
    QCOMPARE(signIns.count() + signOuts.count(), 2);
}

void TestSidebar::buttonsAndMenuSignal()
{
    signIn();
    sidebar->updateContent();
    const QList<QPair<QString, const char*>> buttons = {
        { QStringLiteral("usersButton"), SIGNAL(usersClicked()) },
        { QStringLiteral("systemButton"), SIGNAL(systemClicked()) },
        { QStringLiteral("auditButton"), SIGNAL(auditClicked()) },
        { QStringLiteral("maintenanceButton"), SIGNAL(maintenanceClicked()) },
        { QStringLiteral("helpButton"), SIGNAL(helpClicked()) },
        { QStringLiteral("exitButton"), SIGNAL(exitRequested()) },
    };
    for (const auto& entry : buttons) {
        // A fresh spy for each entry, so each click is counted on its own signal only.
        QSignalSpy spy(sidebar, entry.second);
        button(entry.first)->click();
        QVERIFY2(spy.count() == 1, qPrintable(entry.first));
    }
    // The exit button handles its own context menu.
    QCOMPARE(button(QStringLiteral("exitButton"))->contextMenuPolicy(), Qt::CustomContextMenu);

    const QList<QAction*> entries = button(QStringLiteral("utilitiesButton"))->menu()->actions();
    // Four entries: three actions with a separator at index 1.
    QCOMPARE(entries.size(), 4);
    QVERIFY(entries.at(1)->isSeparator());
    const QList<QPair<int, const char*>> menuSignals = {
        { 0, SIGNAL(runAppInBgRequested()) },
        { 2, SIGNAL(lockScreenRequested()) },
        { 3, SIGNAL(changePwdRequested()) },
    };
    for (const auto& entry : menuSignals) {
        QSignalSpy spy(sidebar, entry.second);
        entries.at(entry.first)->trigger();
        QVERIFY2(spy.count() == 1, qPrintable(entries.at(entry.first)->text()));
    }
    QCOMPARE(entries.at(0)->text(), QStringLiteral("Run App In Background"));
    QCOMPARE(entries.at(2)->toolTip(), QStringLiteral("Lock the application screeen"));
    QCOMPARE(entries.at(3)->text(), QStringLiteral("Change Password..."));
}

void TestSidebar::utilitiesMenu()
{
    signIn();
    sidebar->updateContent();
    QToolButton* utilities = button(QStringLiteral("utilitiesButton"));
    QMenu* menu = utilities->menu();
    // A click on the button, not on its arrow, opens the menu.
    QTimer::singleShot(0, menu, [menu] {
        savePicture(menu, QStringLiteral("admin-sidebar-utilities"));
        menu->hide();
    });
    QSignalSpy shown(menu, &QMenu::aboutToShow);
    // Clicked near the left edge, away from the arrow.
    QTest::mouseClick(utilities, Qt::LeftButton, Qt::NoModifier, QPoint(10, utilities->height() / 2));
    QCOMPARE(shown.count(), 1);
    // The picture callback hides the menu, which ends the click.
    QTRY_VERIFY(!menu->isVisible());
    // Closing the menu hands the focus back to the sidebar.
    QTRY_COMPARE(window->focusWidget(), sidebar);
}

void TestSidebar::helpKey()
{
    QSignalSpy help(sidebar, &Sidebar::helpClicked);
    // F1 is sent to the window, not to the help button.
    QTest::keyClick(window.get(), Qt::Key_F1);
    // A shortcut presses its button visibly, so the click comes a little later.
    QTRY_COMPARE(help.count(), 1);
}

QTEST_MAIN(TestSidebar)
#include "tst_sidebar.moc"
