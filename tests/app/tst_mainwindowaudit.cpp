// The main window's audit trail command in database mode without a server:
// the closed connection's error box, and nothing for a user without the right.
#include "audittraildialog.h"
#include "eventwait.h"
#include "windowtestsupport.h"

#include <QTemporaryDir>
#include <QtTest>

class TestMainWindowAudit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void closedConnection();
    void withoutTheRight();

private:
    QTemporaryDir work;
};

void TestMainWindowAudit::initTestCase()
{
    QVERIFY(work.isValid());
    redirectUserStore(work);
    // TMPDIR points into the work directory, so temporary files the window makes land there and
    // are removed with it; the folder is created because the variable alone does not make it.
    qputenv("TMPDIR", QFile::encodeName(work.filePath(QStringLiteral("tmp"))));
    QDir().mkpath(work.filePath(QStringLiteral("tmp")));
    // Every test here runs in database mode; cleanupTestCase turns it off again.
    setDatabaseMode(true);
}

void TestMainWindowAudit::cleanupTestCase()
{
    setDatabaseMode(false);
}

void TestMainWindowAudit::closedConnection()
{
    ModalHelper modals;
    auto window = makeDatabaseWindow(modals);
    // Forgets any box shown while the window was built, so the counts below cover only the
    // command.
    modals.clear();
    // Signed in with the audit right, so the action is enabled; with no server the open fails and
    // gives one critical box.
    MainWindow::setUserFlagsForTesting(MainWindow::SignedInFlag | MainWindow::ViewAuditLogsFlag);
    window->showState(MpaState::LoggedIn);
    QAction* action = actionNamed(window.get(), QStringLiteral("actionBrowseAuditLogs"));
    QVERIFY(action->isEnabled());
    action->trigger();
    QCOMPARE(modals.boxes().size(), 1);
    QCOMPARE(modals.lastBox().title, QStringLiteral("Error"));
    QCOMPARE(modals.lastBox().icon, QMessageBox::Critical);
    QVERIFY2(modals.lastBox().text.contains(QLatin1String("Database not open")),
             qPrintable(modals.lastBox().text));
    // A failed open must leave no audit dialog behind.
    QVERIFY(window->findChildren<AuditTrailDialog*>().isEmpty());
}

void TestMainWindowAudit::withoutTheRight()
{
    ModalHelper modals;
    auto window = makeDatabaseWindow(modals);
    modals.clear();
    MainWindow::setUserFlagsForTesting(MainWindow::SignedInFlag | MainWindow::ViewDataFlag);
    // The slot is called directly, so it passes the action's enabled state and the window must
    // refuse on its own check.
    window->browseAuditLogs();
    // Lets any queued box appear before the test checks that none came.
    QVERIFY(handleQueuedEvents());
    QVERIFY(modals.boxes().isEmpty());
    QVERIFY(window->findChildren<AuditTrailDialog*>().isEmpty());
}

QTEST_MAIN(TestMainWindowAudit)
#include "tst_mainwindowaudit.moc"
