// The data browser on the throw-away server as signed-in users: what each
// user may do, the selection boxes, opening a stored run into the program's
// own folder, signing from either tab, the columns shown per user, the
// window's geometry and close, the quick filters and the details pane.

#include "browsertestsupport.h"
#include "docdetailpanel.h"
#include "docmodel.h"
#include "modalhelper.h"
#include "picturesupport.h"
#include "recordstestsupport.h"
#include "runfolder.h"
#include "settingkeys.h"
#include "settingstestsupport.h"
#include "signaturemodel.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace DocumentTest;
using namespace BrowserTest;

namespace {

// Tests the data browser against a test server. initTestCase creates four users with different
// permission sets, stores a setup and three documents, signs two of them under two different
// users, and copies one document under the id 0. Every test starts signed in as the full user
// through init and useAs; ModalHelper records message boxes and runs callbacks against dialogs the
// browser opens. columnValues reads whole tables after fetching every row, and signatureOf asks
// the server for a document's newest signature id. cleanup removes the run folder after each test,
// and cleanupTestCase deletes the id-0 row and ends the session.
const QString password = QStringLiteral("Browse'pw;--");
const QString fullLogin = QStringLiteral("tdt_full");      // view, operate, sign, calibrate
const QString otherLogin = QStringLiteral("tdt_other");    // view, operate, sign
const QString viewLogin = QStringLiteral("tdt_view");      // view, operate
const QString noViewLogin = QStringLiteral("tdt_noview");  // operate

const QDateTime acquired(QDate(2026, 3, 14), QTime(15, 9, 26), Qt::UTC);
// Planted in the data save folder; openStoredRun checks that it stays byte for byte the same and
// that the folder gains no entries. Its name is also reused as one stored file name.
const QString plantedName = QStringLiteral("Vanillin-B7-260305-101500.tmp");
const QByteArray plantedBytes("a recording that is not the browser's to replace");

QString headerText(const DataTableDialog &dialog)
{
    return childNamed<QLabel>(&dialog, "detailsHeaderlabel")->text();
}

// Reads -1 while no measurement is shown, as detailsFollowTheRow expects.
int panelDocId(const DataTableDialog &dialog)
{
    return dialog.findChild<DocDetailPanel *>()->docId();
}

// Fetches until the model has no more rows, so rows that would load lazily are counted too; each
// cell is read as EditRole and converted to int.
QList<int> columnValues(QTableView *view, int column)
{
    QList<int> values;
    QAbstractItemModel *model = view->model();
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    for (int row = 0; row < model->rowCount(); ++row)
        values << model->index(row, column).data(Qt::EditRole).toInt();
    return values;
}

} // namespace

class TestDataTableDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void permissions_data();
    void permissions();
    void contextMenu_data();
    void contextMenu();
    void selectionBoxes();
    void openStoredRun_data();
    void openStoredRun();
    void openRefusedOrFailing();
    void signFromSignaturesTab();
    void columnsPerLogin();
    void geometryAndClose();
    void quickFiltersCompareSignerIds();
    void detailsFollowTheRow();
    void connectionClosedByServer();

private:
    // Reuses the open session when it already belongs to that login; otherwise signs out,
    // disconnects and signs in again.
    bool useAs(const QString &login);
    int newDocument(const QString &chemical);
    int signatureOf(int docId);
    QStringList dataFolderEntries() const;

    QTemporaryDir m_dir;
    QString m_dataDir;
    std::unique_ptr<SettingsFixture> m_settings;
    std::unique_ptr<ModalHelper> m_modal;
    // One connection shared by every dialog in the tests; useAs changes which login it carries.
    PostgreSQLdb m_db{QStringLiteral("Korvalin")};
    RecordsTest::Setup m_setup;
    // The raw file bytes of the stored setup; a run written by Open must equal them.
    QByteArray m_raw;
    int m_vanillin = -1;   // signed by the full user
    int m_caffeine = -1;   // signed by the other user, who shares the first name
    int m_plain = -1;      // not signed
    int m_zero = -1;       // a copy of the plain one with the id 0
};

void TestDataTableDialog::initTestCase()
{
    // Order matters: the server and users must exist before any sign-in, and XDG_DATA_HOME is set
    // before any run folder is made.
    AccountTest::captureLog();
    QString error;
    QVERIFY2(setUpServer(&error), qPrintable(error));
    for (const auto &[login, permissions] :
         {std::pair<QString, int>{fullLogin, PermViewData | PermOperate | PermSign | PermCalibrate},
          {otherLogin, PermViewData | PermOperate | PermSign},
          {viewLogin, PermViewData | PermOperate},
          {noViewLogin, PermOperate}}) {
        // A positive id is expected for each created user.
        QVERIFY2(createUser(login, password, permissions, &error) > 0, qPrintable(error));
    }

    redirectUserStore(m_dir);
    // The program's own folder for opened runs lies under the user's data.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("xdg"))));
    m_settings = std::make_unique<SettingsFixture>();
    m_dataDir = m_dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(m_dataDir));
    // Points the data save folder at the temporary folder, so openStoredRun can show that opened
    // runs are not written there.
    Settings::setValue(QLatin1String(SettingKeys::DataSaveDirectory), m_dataDir);
    QVERIFY(writeFile(QDir(m_dataDir).filePath(plantedName), plantedBytes));

    // The setup and all three documents are stored as the full user, who signs one; the other user
    // signs the second. The session is left as the other user, and init switches back.
    QVERIFY(useAs(fullLogin));
    QVERIFY2(RecordsTest::storeSetup(m_db, m_dir.path(), m_setup, &error), qPrintable(error));
    m_raw = readFile(m_setup.rawFile);
    m_vanillin = newDocument(QStringLiteral("Vanillin"));
    m_caffeine = newDocument(QStringLiteral("Caffeine"));
    m_plain = newDocument(QStringLiteral("Plain"));
    QVERIFY(m_vanillin > 0 && m_caffeine > 0 && m_plain > 0);
    QVERIFY(RecordsTest::sign(m_db, m_vanillin, "Ann", "Alder", "Approved", QString(), acquired));
    QVERIFY(useAs(otherLogin));
    QVERIFY(RecordsTest::sign(m_db, m_caffeine, "Ann", "Birch", "Approved", QString(), acquired));

    // A measurement whose id reads 0, as no stored run has.
    QVERIFY(AccountTest::superExec(QStringLiteral("DELETE FROM Documents WHERE docId = 0")));
    // Copies the plain document's row, with jsonb_populate_record replacing only docid by 0;
    // OVERRIDING SYSTEM VALUE lets the identity column take that value. The DELETE before it
    // removes any leftover row with the same id.
    QVERIFY(AccountTest::superExec(
        QStringLiteral("INSERT INTO Documents OVERRIDING SYSTEM VALUE SELECT "
                       "(jsonb_populate_record(d, '{\"docid\": 0}'::jsonb)).* "
                       "FROM Documents d WHERE docId = ?"),
        {m_plain}));
    m_zero = 0;
    m_modal = std::make_unique<ModalHelper>();
}

void TestDataTableDialog::cleanupTestCase()
{
    m_modal.reset();
    AccountTest::superExec(QStringLiteral("DELETE FROM Documents WHERE docId = 0"));
    RunFolder::remove();
    AccountTest::finish(m_db);
}

void TestDataTableDialog::init()
{
    // Clears boxes recorded by the last test and brings the session back to the full user,
    // whatever login that test left.
    m_modal->clear();
    QVERIFY(useAs(fullLogin));
}

void TestDataTableDialog::cleanup()
{
    // Each test starts with no run folder; openRefusedOrFailing relies on this when it expects the
    // folder to be empty.
    RunFolder::remove();
}

bool TestDataTableDialog::useAs(const QString &login)
{
    if (m_db.isOpen() && m_db.currentLoginName() == login)
        return true;
    m_db.signout(QString());
    m_db.disconnect();
    if (signIn(m_db, login, password))
        return true;
    qWarning("%s: %s", qPrintable(login), qPrintable(m_db.lastError()));
    return false;
}

int TestDataTableDialog::newDocument(const QString &chemical)
{
    DocRecord record = RecordsTest::document(m_setup, chemical, acquired);
    return RecordsTest::storeDocument(m_db, record);
}

int TestDataTableDialog::signatureOf(int docId)
{
    // max picks the newest signature when a document has several, as after signFromSignaturesTab;
    // a NULL result, for no signature, converts to 0.
    return AccountTest::superValue(
               QStringLiteral("SELECT max(signedDocId) FROM SignedDocuments WHERE docId = ?"), {docId})
        .toInt();
}

QStringList TestDataTableDialog::dataFolderEntries() const
{
    return QDir(m_dataDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
}

void TestDataTableDialog::permissions_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("canView");
    QTest::addColumn<bool>("canSign");
    QTest::newRow("no view data") << noViewLogin << false << false;
    QTest::newRow("view without sign") << viewLogin << true << false;
    QTest::newRow("view and sign") << fullLogin << true << true;
}

// All four action buttons stay disabled before a row is chosen. Without view rights both tables
// stay empty and the custom column and filter buttons stay off. With view rights, a chosen row on
// either tab enables open, report and export, and Sign follows the sign right.
void TestDataTableDialog::permissions()
{
    QFETCH(QString, login);
    QFETCH(bool, canView);
    QFETCH(bool, canSign);
    QVERIFY(useAs(login));
    DataTableDialog dialog(&m_db, nullptr);
    dialog.show();
    const auto button = [&dialog](const char *name) {
        return childNamed<QWidget>(&dialog, name)->isEnabled();
    };
    for (const char *name : {"openButton", "reportButton", "exportButton", "signButton"})
        QVERIFY2(!button(name), name);

    if (!canView) {
        for (int tab : {DataTableDialog::MeasurementsTab, DataTableDialog::SignaturesTab}) {
            childNamed<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(tab);
            // The comparison with 0 assumes MeasurementsTab is tab 0.
            QTableView *view = tab == 0 ? docTable(dialog) : signatureTable(dialog);
            QCOMPARE(view->model()->rowCount(), 0);
            QVERIFY(!button("customColumn"));
            QVERIFY(!button("customFilter"));
            for (const char *name : {"openButton", "reportButton", "exportButton"})
                QVERIFY2(!button(name), name);
        }
        return;
    }
    QVERIFY(button("customColumn"));
    QVERIFY(button("customFilter"));
    for (int tab : {DataTableDialog::MeasurementsTab, DataTableDialog::SignaturesTab}) {
        // On the signatures tab the row is chosen by the signature id of the first signed
        // document.
        QVERIFY(selectRecord(dialog, tab, tab == 0 ? m_vanillin : signatureOf(m_vanillin)));
        for (const char *name : {"openButton", "reportButton", "exportButton"})
            QVERIFY2(button(name), name);
        QCOMPARE(button("signButton"), canSign);
    }
    if (canSign)
        savePicture(&dialog, QStringLiteral("datatabledialog-signatures"));
}

void TestDataTableDialog::contextMenu_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("canSign");
    QTest::newRow("view without sign") << viewLogin << false;
    QTest::newRow("view and sign") << fullLogin << true;
}

// A zero-delay timer runs inside the popup's event loop, records the menu's object name and each
// non-separator action with its enabled state, then closes it; if no popup is active it records
// nothing. The event goes to the dialog at the dialog-local position of the point, and
// processEvents lets the timer run when no menu opened.
void TestDataTableDialog::contextMenu()
{
    QFETCH(QString, login);
    QFETCH(bool, canSign);
    QVERIFY(useAs(login));
    DataTableDialog dialog(&m_db, nullptr);
    dialog.resize(965, 604);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableView *view = docTable(dialog);

    QStringList entries;
    const auto openMenuAt = [&](const QPoint &inView) {
        entries.clear();
        QTimer::singleShot(0, &dialog, [&entries] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            entries << menu->objectName();
            for (QAction *action : menu->actions()) {
                if (!action->isSeparator())
                    entries << QStringLiteral("%1 %2").arg(action->text(),
                                                         action->isEnabled() ? "on" : "off");
            }
            menu->close();
        });
        const QPoint global = view->mapToGlobal(inView);
        QContextMenuEvent event(QContextMenuEvent::Mouse, dialog.mapFromGlobal(global), global);
        QApplication::sendEvent(&dialog, &event);
        QCoreApplication::processEvents();
    };

    // No current row: no menu.
    view->selectionModel()->clearCurrentIndex();
    openMenuAt(view->rect().center());
    QVERIFY(entries.isEmpty());

    QVERIFY(selectRecord(dialog, DataTableDialog::MeasurementsTab, m_plain));
    // y = -5 lies just above the view's top edge, inside the dialog but outside the table.
    openMenuAt(QPoint(view->width() / 2, -5));
    QVERIFY2(entries.isEmpty(), "the menu opens only over the table");

    openMenuAt(view->rect().center());
    const QString sign = canSign ? "on" : "off";
    // Sign is the only entry that follows the permission; the other four are on for both logins.
    QCOMPARE(entries, QStringList({"contextMenu", "Open on", "Sign... " + sign,
                                   "Generate Report on", "Print Report... on",
                                   "Export to Files... on"}));
}

// Two rows, then no row, then the id-0 row: each gives its own response, and only the last Sign
// raises an error box, a plain QMessageBox.
void TestDataTableDialog::selectionBoxes()
{
    DataTableDialog dialog(&m_db, nullptr);
    dialog.show();
    QSignalSpy exported(&dialog, &DataTableDialog::rawFileExported);
    QTableView *view = docTable(dialog);

    // selectIds picks rows by the values in column 0, the measurement id.
    QVERIFY(selectIds(view, 0, {m_vanillin, m_plain}));
    dialog.openDocument();
    QCOMPARE(m_modal->titles(), QStringList({"Select a Single Item"}));
    QCOMPARE(m_modal->lastBox().text, QStringLiteral("Please select a single item only."));

    m_modal->clear();
    view->selectionModel()->clear();
    dialog.openDocument();
    QCOMPARE(m_modal->titles(), QStringList({"Invalid Row"}));
    QCOMPARE(m_modal->lastBox().text, QStringLiteral("Please select a valid row."));

    // Id 0: Open does nothing, Sign has no id to sign.
    m_modal->clear();
    QVERIFY(selectIds(view, 0, {m_zero}));
    dialog.openDocument();
    QVERIFY(m_modal->boxes().isEmpty());
    QCOMPARE(exported.count(), 0);
    dialog.signDocuments();
    QCOMPARE(m_modal->titles(), QStringList({"Error"}));
    QCOMPARE(m_modal->lastBox().text, QStringLiteral("Missing measurement ID on selected row(s)."));
    QCOMPARE(m_modal->dialogClasses(), QStringList({"QMessageBox"}));
}

// The stored names differ in folder, separator, case and a climbing path; the written file is
// always named measurement-<id>.<suffix>, with suffix as given. "OLD.KL2" gives "kl2".
void TestDataTableDialog::openStoredRun_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("a recording's name in a path") << "/home/lab/runs/" + plantedName << "klv";
    QTest::newRow("a legacy run") << "C:\\Lab\\OLD.KL2" << "kl2";
    QTest::newRow("a name that climbs") << "../../x.klv" << "klv";
}

// The stored name is set with a superuser update, so the row reads back with it.
void TestDataTableDialog::openStoredRun()
{
    QFETCH(QString, storedName);
    QFETCH(QString, suffix);
    QVERIFY(AccountTest::superExec(QStringLiteral("UPDATE Documents SET fileName = ? WHERE docId = ?"),
                                   {storedName, m_plain}));
    const QStringList before = dataFolderEntries();

    DataTableDialog dialog(&m_db, nullptr);
    QStringList asked;
    dialog.setLoadCheck([&asked](const QString &fileName) {
        asked << fileName;
        return true;
    });
    QSignalSpy exported(&dialog, &DataTableDialog::rawFileExported);
    QVERIFY(selectRecord(dialog, DataTableDialog::MeasurementsTab, m_plain));
    dialog.openDocument();

    const QString expected =
        QDir(RunFolder::path()).filePath(QStringLiteral("measurement-%1.%2").arg(m_plain).arg(suffix));
    // The load check is asked exactly once, with the final path.
    QCOMPARE(asked, QStringList({expected}));
    QCOMPARE(exported.count(), 1);
    QCOMPARE(exported.at(0).at(0).toString(), expected);
    QCOMPARE(readFile(expected), m_raw);
    QVERIFY(m_modal->boxes().isEmpty());
    // 0x0077 covers the group and other bits of QFileDevice::Permissions, so the run folder may be
    // open to its owner only.
    QCOMPARE(QFileInfo(RunFolder::path()).permissions() & 0x0077, QFileDevice::Permissions());
    // The run folder lies outside the data folder, and the data folder and planted file are left
    // untouched.
    QVERIFY(!RunFolder::path().startsWith(m_dataDir));
    QCOMPARE(dataFolderEntries(), before);
    QCOMPARE(readFile(QDir(m_dataDir).filePath(plantedName)), plantedBytes);
}

// Opens the same row three times: refused by the load check, failing on write, and with no stored
// name.
void TestDataTableDialog::openRefusedOrFailing()
{
    DataTableDialog dialog(&m_db, nullptr);
    QSignalSpy exported(&dialog, &DataTableDialog::rawFileExported);
    QVERIFY(AccountTest::superExec(QStringLiteral("UPDATE Documents SET fileName = ? WHERE docId = ?"),
                                   {QStringLiteral("run.klv"), m_plain}));
    // Path the browser would write for this document and stored name.
    const QString target = RunFolder::filePath(m_plain, QStringLiteral("run.klv"));

    // The window cannot take a run now: nothing is written.
    dialog.setLoadCheck([](const QString &) { return false; });
    QVERIFY(selectRecord(dialog, DataTableDialog::MeasurementsTab, m_plain));
    dialog.openDocument();
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(exported.count(), 0);

    // Without a window to ask the file is written at once; a failed write
    // says why.
    dialog.setLoadCheck(DataTableDialog::LoadCheck());
    // A directory at the target path, so the file cannot be written there.
    QVERIFY(QDir().mkpath(target));
    dialog.openDocument();
    QCOMPARE(exported.count(), 0);
    QCOMPARE(m_modal->titles(), QStringList({"Error"}));
    QVERIFY(!m_modal->lastBox().text.isEmpty());
    // The box shows the database's last error text, which must not be empty.
    QCOMPARE(m_modal->lastBox().text, m_db.lastError());
    QVERIFY(QDir(target).removeRecursively());

    // No stored name.
    m_modal->clear();
    QVERIFY(AccountTest::superExec(QStringLiteral("UPDATE Documents SET fileName = '' WHERE docId = ?"),
                                   {m_plain}));
    dialog.openDocument();
    QCOMPARE(m_modal->titles(), QStringList({"Error"}));
    QCOMPARE(m_modal->lastBox().text, QStringLiteral("Missing data file name on selected item."));
    QCOMPARE(exported.count(), 0);
    // No run was written by any of the three attempts; the blocking directory was removed just
    // before.
    QVERIFY(QDir(RunFolder::path()).isEmpty());
}

void TestDataTableDialog::signFromSignaturesTab()
{
    DataTableDialog dialog(&m_db, nullptr);
    dialog.show();
    QTableView *docs = docTable(dialog);
    QTableView *signatures = signatureTable(dialog);
    docs->sortByColumn(DocModel::ChemicalColumn, Qt::AscendingOrder);
    childNamed<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(DataTableDialog::SignaturesTab);
    signatures->sortByColumn(SignatureModel::SigningTimeColumn, Qt::DescendingOrder);
    childNamed<QRadioButton>(&dialog, "iSignedRadioButton")->setChecked(true);
    // Number of the full user's signatures before the extra one.
    const int ownSignatures = columnValues(signatures, 0).size();

    // The row of the full user's signature: its measurement goes to signing.
    QVERIFY(selectIds(signatures, 0, {signatureOf(m_vanillin)}));
    QList<int> handed;
    // Collects the measurement ids in the signing dialog's table before accepting it.
    m_modal->onNext([this, &handed](QDialog *signing) {
        auto *table = childNamed<QTableView>(signing, "tableView");
        for (int row = 0; row < table->model()->rowCount(); ++row)
            handed << table->model()->index(row, 0).data(Qt::EditRole).toInt();
        // A signing that lands while the dialog is up, as its own would.
        RecordsTest::sign(m_db, m_vanillin, "Ann", "Alder", "Reviewed", QString(), acquired.addDays(1));
        signing->accept();
    });
    dialog.signDocuments();
    // Only the measurement behind the chosen signature row is handed on.
    QCOMPARE(handed, QList<int>({m_vanillin}));

    // Both tabs were read again, each keeping its own order and filter.
    QCOMPARE(columnValues(signatures, 0).size(), ownSignatures + 1);
    QCOMPARE(signatures->horizontalHeader()->sortIndicatorSection(),
             int(SignatureModel::SigningTimeColumn));
    QCOMPARE(signatures->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    const int ownId = m_db.getUserId(fullLogin);
    for (int signer : columnValues(signatures, SignatureModel::SignerIdColumn))
        QCOMPARE(signer, ownId);
    QCOMPARE(docs->horizontalHeader()->sortIndicatorSection(), int(DocModel::ChemicalColumn));
    QCOMPARE(docs->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    const int row = rowOf(docs->model(), 0, m_vanillin);
    // After the reload the document's Signed column shows its newest signature id.
    QCOMPARE(docs->model()->index(row, DocModel::SignedColumn).data(Qt::EditRole).toInt(),
             signatureOf(m_vanillin));
}

// Flags are saved per login, under DocVisibleCols with the login name appended.
void TestDataTableDialog::columnsPerLogin()
{
    DocModel model(&m_db, nullptr);
    const QList<ColumnInfo> &columns = model.columns();
    // First column that is hidden by default; the check after it needs one beyond column 0.
    int hiddenByDefault = -1;
    for (const ColumnInfo &info : columns) {
        if (!info.visible) {
            hiddenByDefault = info.column;
            break;
        }
    }
    QVERIFY(hiddenByDefault > 0);

    // Saved flags never show a column hidden by default.
    Settings::writeBoolList(QLatin1String(SettingKeys::DocVisibleCols) + fullLogin,
                            QVector<bool>(columns.size(), true).toList());
    {
        DataTableDialog dialog(&m_db, nullptr);
        for (const ColumnInfo &info : columns)
            QCOMPARE(docTable(dialog)->isColumnHidden(info.column), !info.visible);
    }
    // A short saved list hides its own columns and leaves the rest alone.
    Settings::writeBoolList(QLatin1String(SettingKeys::DocVisibleCols) + fullLogin,
                            {true, false});
    {
        DataTableDialog dialog(&m_db, nullptr);
        QVERIFY(!docTable(dialog)->isColumnHidden(0));
        QVERIFY(docTable(dialog)->isColumnHidden(1));
        for (const ColumnInfo &info : columns.mid(2))
            QCOMPARE(docTable(dialog)->isColumnHidden(info.column), !info.visible);
        dialog.close();
    }
    // Closing stored the login's flags; another login keeps the defaults.
    QList<bool> saved;
    // Closing wrote a list as long as the column list, keeping the two saved flags at its front.
    Settings::readBoolList(QLatin1String(SettingKeys::DocVisibleCols) + fullLogin, saved);
    QCOMPARE(saved.size(), columns.size());
    QCOMPARE(saved.mid(0, 2), QList<bool>({true, false}));
    QVERIFY(useAs(viewLogin));
    DataTableDialog dialog(&m_db, nullptr);
    // The view login has no saved list, so column 1 shows as it does by default.
    QVERIFY(!docTable(dialog)->isColumnHidden(1));
}

// The stored rectangle sets the size; the dialog is a top-level window and deletes itself on
// close.
void TestDataTableDialog::geometryAndClose()
{
    const QRect stored(40, 50, 700, 480);
    Settings::setStoredValue(QStringLiteral("Geometry/DataDialogBox"), stored);
    auto *dialog = new DataTableDialog(&m_db, nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<DataTableDialog> alive(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Data"));
    QVERIFY(dialog->windowFlags() & Qt::Window);
    QCOMPARE(dialog->geometry().size(), stored.size());
    dialog->show();

    auto *child = new QDialog(dialog);
    child->show();
    QSignalSpy rejected(child, &QDialog::rejected);
    dialog->move(60, 70);
    const QRect moved = dialog->geometry();
    childNamed<QPushButton>(dialog, "closeButton")->click();
    // Close rejects the open child dialog once before closing.
    QCOMPARE(rejected.count(), 1);
    // QTRY_VERIFY waits, since WA_DeleteOnClose deletes the dialog later through the event loop.
    QTRY_VERIFY(!alive);
    // The geometry stored on close is the moved one, not the one loaded at start.
    QCOMPARE(Settings::storedValue(QStringLiteral("Geometry/DataDialogBox")).toRect(), moved);
}

void TestDataTableDialog::quickFiltersCompareSignerIds()
{
    // The two signers share the first name; only their ids tell them apart.
    DataTableDialog dialog(&m_db, nullptr);
    childNamed<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(DataTableDialog::SignaturesTab);
    QVERIFY(childNamed<QWidget>(&dialog, "quickFilterContainer")->isVisibleTo(&dialog));
    QTableView *view = signatureTable(dialog);
    const int own = signatureOf(m_vanillin);
    const int others = signatureOf(m_caffeine);
    // Signature ids of every row the signatures table now shows.
    const auto shown = [&] { return columnValues(view, SignatureModel::SignatureIdColumn); };

    childNamed<QRadioButton>(&dialog, "iSignedRadioButton")->setChecked(true);
    QVERIFY(shown().contains(own));
    QVERIFY(!shown().contains(others));
    childNamed<QRadioButton>(&dialog, "iNotSignedRadioButton")->setChecked(true);
    QVERIFY(!shown().contains(own));
    QVERIFY(shown().contains(others));
    // The quick filter stays as set on the other tab and back.
    childNamed<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(DataTableDialog::MeasurementsTab);
    // The quick filters are shown only on the signatures tab.
    QVERIFY(!childNamed<QWidget>(&dialog, "quickFilterContainer")->isVisibleTo(&dialog));
    childNamed<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(DataTableDialog::SignaturesTab);
    // Coming back, "not signed by me" still applies.
    QVERIFY(!shown().contains(own));
    childNamed<QRadioButton>(&dialog, "allRadioButton")->setChecked(true);
    QVERIFY(shown().contains(own));
    QVERIFY(shown().contains(others));
}

// The header names no id and the panel reads -1 until a row is chosen; a tab change resets both.
void TestDataTableDialog::detailsFollowTheRow()
{
    DataTableDialog dialog(&m_db, nullptr);
    dialog.show();
    QCOMPARE(headerText(dialog), QStringLiteral("Selected row details:"));
    QCOMPARE(panelDocId(dialog), -1);

    QVERIFY(selectRecord(dialog, DataTableDialog::MeasurementsTab, m_caffeine));
    QCOMPARE(headerText(dialog), QStringLiteral("Selected row details: [Measurement ID = %1]").arg(m_caffeine));
    QCOMPARE(panelDocId(dialog), m_caffeine);

    childNamed<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(DataTableDialog::SignaturesTab);
    QCOMPARE(headerText(dialog), QStringLiteral("Selected row details:"));
    QCOMPARE(panelDocId(dialog), -1);

    const int signatureId = signatureOf(m_vanillin);
    QVERIFY(selectRecord(dialog, DataTableDialog::SignaturesTab, signatureId));
    QCOMPARE(headerText(dialog), QStringLiteral("Selected row details: [Signature ID = %1]").arg(signatureId));
    // On the signatures tab the header names the signature id, while the panel shows the signed
    // measurement.
    QCOMPARE(panelDocId(dialog), m_vanillin);
    savePicture(&dialog, QStringLiteral("datatabledialog-details"));
}

// The server ends the session, as a restore does: Refresh and the first visit
// of a tab say so where the table is, which stays as it was; the library
// tells its listener once, however many loads fail, until it connects anew.
void TestDataTableDialog::connectionClosedByServer()
{
    // Counts how often the library reports the lost connection.
    int told = 0;
    m_db.setConnectionLostListener([&told] { ++told; });
    DataTableDialog dialog(&m_db, nullptr);
    dialog.show();
    auto *error = childNamed<QLabel>(&dialog, "loadErrorLabel");
    QVERIFY(error->isHidden());
    const QList<int> shown = columnValues(docTable(dialog), 0);
    QVERIFY(shown.contains(m_vanillin));

    // Ends the program's sessions on the server; the browser's connection object stays as it was.
    QVERIFY(AccountTest::endProgramSessions());
    // Two refreshes in a row must each show the error without clearing the rows or enabling the
    // filter.
    for (int refresh = 0; refresh < 2; ++refresh) {
        childNamed<QToolButton>(&dialog, "refreshButton")->click();
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), Korvalindb::connectionLostText());
        QCOMPARE(columnValues(docTable(dialog), 0), shown);
        QVERIFY(!childNamed<QWidget>(&dialog, "customFilter")->isEnabled());
    }
    childNamed<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(DataTableDialog::SignaturesTab);
    QCOMPARE(error->text(), Korvalindb::connectionLostText());
    // Two refreshes and a first tab visit failed, but the listener ran once.
    QCOMPARE(told, 1);
    QVERIFY(m_db.isConnectionLost());
    QVERIFY(m_modal->boxes().isEmpty());
    savePicture(&dialog, QStringLiteral("datatabledialog-connection-closed"));

    // Signed in anew, the same browser loads again.
    m_db.setConnectionLostListener(nullptr);
    QVERIFY(useAs(fullLogin));
    QVERIFY(!m_db.isConnectionLost());
    childNamed<QToolButton>(&dialog, "refreshButton")->click();
    QVERIFY(error->isHidden());
    // The test expects the signed document's id in column 7 of the signatures table.
    QVERIFY(columnValues(signatureTable(dialog), 7).contains(m_vanillin));
}

QTEST_MAIN(TestDataTableDialog)
#include "tst_datatabledialog.moc"
