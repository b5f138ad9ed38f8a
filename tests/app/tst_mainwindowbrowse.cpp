// The main window's data browser command: the closed connection's box, and
// on the throw-away server a stored run opened from the browser into the
// window, or refused by the window before anything is written.

#include "browsertestsupport.h"
#include "recordstestsupport.h"
#include "datamanager.h"
#include "filemanager.h"
#include "kalvetor.h"
#include "runfolder.h"
#include "settingkeys.h"
#include "signinexdialog.h"
#include "windowtestsupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace DocumentTest;

namespace {

// Both test users share this password; the comments give each login's rights as created in
// openFromBrowser.
const QString password = QStringLiteral("Browse-Pw4z");
const QString storerLogin = QStringLiteral("mwb_storer");  // operate, calibrate, view
const QString viewerLogin = QStringLiteral("mwb_viewer");  // view

} // namespace

class TestMainWindowBrowse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void closedConnection();
    void openFromBrowser();

private:
    QTemporaryDir work;
    // Path of the saved run written in initTestCase; the stored runs carry its bytes.
    QString dataFile;
};

void TestMainWindowBrowse::initTestCase()
{
    QVERIFY(work.isValid());
    redirectUserStore(work);
    // Keeps per-user data written under XDG_DATA_HOME inside the work directory.
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.filePath(QStringLiteral("xdg"))));
    // Before the database mode is set: the file manager rig sets its own.
    dataFile = writeDataFile(work.filePath(QStringLiteral("saved")));
    QVERIFY(!dataFile.isEmpty());
    setDatabaseMode(true);
}

void TestMainWindowBrowse::cleanupTestCase()
{
    setDatabaseMode(false);
}

void TestMainWindowBrowse::closedConnection()
{
    ModalHelper modals;
    auto window = makeDatabaseWindow(modals);
    modals.clear();
    MainWindow::setUserFlagsForTesting(MainWindow::SignedInFlag | MainWindow::ViewDataFlag);
    window->showState(MpaState::LoggedIn);
    // The browser is reached two ways, from the menu action and from the open button.
    for (const QString& name : { QStringLiteral("actionBrowseData"), QStringLiteral("openButton") }) {
        modals.clear();
        // No action has the button's name, so the else branch clicks the button itself.
        if (QAction* action = actionNamed(window.get(), name))
            action->trigger();
        else
            childNamed<QPushButton>(window.get(), "openButton")->click();
        // The clear at the start of each pass means only that pass's box is compared.
        QCOMPARE(modals.titles(), QStringList({ "Error" }));
        QCOMPARE(modals.lastBox().icon, QMessageBox::Critical);
        QVERIFY2(modals.lastBox().text.contains(QLatin1String("Database not open")),
                 qPrintable(modals.lastBox().text));
        QVERIFY(window->findChildren<DataTableDialog*>().isEmpty());
    }
}

void TestMainWindowBrowse::openFromBrowser()
{
    QString error;
    QVERIFY2(setUpServer(&error), qPrintable(error));
    // A positive id means the user was made; on failure error holds the reason.
    QVERIFY2(createUser(storerLogin, password, PermViewData | PermOperate | PermCalibrate, &error) > 0,
             qPrintable(error));
    QVERIFY2(createUser(viewerLogin, password, PermViewData, &error) > 0, qPrintable(error));
    QList<int> docIds;
    {
        PostgreSQLdb storer(QStringLiteral("Korvalin"));
        QVERIFY2(signIn(storer, storerLogin, password), qPrintable(storer.lastError()));
        RecordsTest::Setup setup;
        QVERIFY2(RecordsTest::storeSetup(storer, work.path(), setup, &error), qPrintable(error));
        // The runs carry the saved run's bytes.
        setup.rawFile = dataFile;
        for (const QString& chemical : { QStringLiteral("Vanillin"), QStringLiteral("Caffeine") }) {
            DocRecord record = RecordsTest::document(setup, chemical, QDateTime::currentDateTimeUtc());
            docIds << RecordsTest::storeDocument(storer, record);
        }
        QVERIFY(docIds.at(0) > 0 && docIds.at(1) > 0);
        storer.signout(QString());
        storer.disconnect();
    }

    // The window finds the throw-away server through these stored settings.
    userStore()->setValue(QLatin1String(SettingKeys::ServerIpAddress), PgTestServer::host());
    userStore()->setValue(QLatin1String(SettingKeys::ServerPortNumber), PgTestServer::port());
    userStore()->setValue(QLatin1String(SettingKeys::DataSaveDirectory), work.filePath(QStringLiteral("data")));
    ModalHelper modals;
    // The next modal is the sign-in dialog; it is filled in with the viewer's login and accepted.
    modals.onNext([](QDialog* dialog) {
        childNamed<QLineEdit>(dialog, "usernameEdit")->setText(viewerLogin);
        childNamed<QLineEdit>(dialog, "pwdEdit")->setText(password);
        childNamed<QPushButton>(dialog, "okButton")->click();
    });
    auto window = makeWindow();
    // Waits up to 10 s for the sign-in to finish.
    QVERIFY(QTest::qWaitFor([] { return MainWindow::userFlags() & MainWindow::SignedInFlag; }, 10000));
    // Drops the sign-in dialog from the record before the browser is tested.
    modals.clear();

    childNamed<QPushButton>(window.get(), "openButton")->click();
    const QList<DataTableDialog*> browsers = window->findChildren<DataTableDialog*>();
    QCOMPARE(browsers.size(), 1);
    DataTableDialog* browser = browsers.first();
    QVERIFY(browser->isVisible());
    // The browser deletes itself when closed.
    QVERIFY(browser->testAttribute(Qt::WA_DeleteOnClose));

    // Opened: the run is shown from the program's own folder.
    QVERIFY(BrowserTest::selectRecord(*browser, DataTableDialog::MeasurementsTab, docIds.at(0)));
    childNamed<QPushButton>(browser, "openButton")->click();
    // Waits until the first box has appeared.
    QVERIFY(modals.waitForBoxes(0));
    // Where the run is expected, derived from its id and the saved file's name.
    const QString opened = RunFolder::filePath(docIds.at(0), dataFile);
    QCOMPARE(modals.titles(), QStringList({ "Open" }));
    QCOMPARE(modals.lastBox().text, QStringLiteral("Measurement data is successfully loaded from Server."));
    QCOMPARE(window->fileManager()->currentFileName(), opened);
    QCOMPARE(window->device()->state(), MpaState::ViewingSavedData);

    // The same run again: refused before the file is written anew.
    QVERIFY(QFile::remove(opened));
    modals.clear();
    childNamed<QPushButton>(browser, "openButton")->click();
    QVERIFY(modals.waitForBoxes(0));
    QCOMPARE(modals.lastBox().text, QStringLiteral("Measurement data is already open."));
    QVERIFY(!QFileInfo::exists(opened));

    // While a run records nothing is written.
    window->dataManager()->acquisitionState = DataManager::Acquiring;
    modals.clear();
    QVERIFY(BrowserTest::selectRecord(*browser, DataTableDialog::MeasurementsTab, docIds.at(1)));
    childNamed<QPushButton>(browser, "openButton")->click();
    // Set back to Idle straight after the click; the box it checks has already come during the
    // click.
    window->dataManager()->acquisitionState = DataManager::Idle;
    QCOMPARE(modals.titles(), QStringList({ "Melting in Progress" }));
    QVERIFY(!QFileInfo::exists(RunFolder::filePath(docIds.at(1), dataFile)));
    // The refused run did not replace the run already shown.
    QCOMPARE(window->fileManager()->currentFileName(), opened);

    // The window takes the folder with it.
    const QString folder = RunFolder::path();
    window.reset();
    QVERIFY(!QFileInfo::exists(folder));
    // The superuser connection is closed before it is removed, after all test data is in place.
    QSqlDatabase::database(QStringLiteral("superuser")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("superuser"));
}

QTEST_MAIN(TestMainWindowBrowse)
#include "tst_mainwindowbrowse.moc"
