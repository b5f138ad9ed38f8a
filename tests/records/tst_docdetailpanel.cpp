// The document detail panel over stored documents: its sections, their
// headers and the signatures' row numbers, and what it shows as the browser
// changes the measurement.

#include "docdetailpanel.h"
#include "picturesupport.h"
#include "recordstestsupport.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace DocumentTest;

namespace {

const QString password = QStringLiteral("Panel'pw;--");
const QString userLogin = QStringLiteral("tddp_user");
// One fixed UTC acquisition time is used for both stored documents, and the signatures are dated
// one day after it.
const QDateTime acquired(QDate(2026, 3, 14), QTime(15, 9, 26), Qt::UTC);

// Renders the icon at 16 by 16 pixels in the given mode. This lets a test compare the pixels of
// its Normal and Selected states with reference images.
QImage iconImage(const QIcon &icon, QIcon::Mode mode)
{
    return icon.pixmap(QSize(16, 16), mode).toImage();
}

} // namespace

class TestDocDetailPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sectionList();
    void sections_data();
    void sections();
    void sectionKeptWhenDocumentChanges();
    void noDocumentShowsEmptySections();

private:
    // The panel's children are found by object name, so renaming itemList, tableView or
    // headerLabel inside the panel breaks these helpers.
    QListWidget *list() const { return m_panel->findChild<QListWidget *>(QStringLiteral("itemList")); }
    QTableView *table() const { return m_panel->findChild<QTableView *>(QStringLiteral("tableView")); }
    QString header() const
    {
        return m_panel->findChild<QLabel *>(QStringLiteral("headerLabel"))->text();
    }
    // Reads the display text of one table cell. Column 0 holds labels such as "Measurement ID:"
    // and column 1 holds the values.
    QString cell(int row, int column) const
    {
        return table()->model()->index(row, column).data().toString();
    }

    QTemporaryDir m_dir;
    PostgreSQLdb m_db{QStringLiteral("Korvalin")};
    RecordsTest::Setup m_setup;
    // These stay -1 until initTestCase stores the two documents. The signed one carries two
    // signatures; the other differs only in its left onset.
    int m_signedDoc = -1;
    int m_otherDoc = -1;
    // Recreated in init for every test, so each test starts on the first section with no document
    // set.
    DocDetailPanel *m_panel = nullptr;
};

void TestDocDetailPanel::initTestCase()
{
    QString error;
    QVERIFY2(setUpServer(&error), qPrintable(error));
    QVERIFY2(createUser(userLogin, password, PermViewData | PermOperate | PermSign | PermCalibrate,
                        &error) > 0,
             qPrintable(error));
    QVERIFY2(signIn(m_db, userLogin, password), qPrintable(m_db.lastError()));
    // Short and long date and time formats are set on the connection before anything is stored or
    // shown.
    m_db.setDateFormat(QStringLiteral("dd.MM.yy"), QStringLiteral("d MMMM yyyy"));
    m_db.setTimeFormat(QStringLiteral("HH:mm"), QStringLiteral("HH:mm:ss"));
    QVERIFY2(RecordsTest::storeSetup(m_db, m_dir.path(), m_setup, &error), qPrintable(error));

    DocRecord signedDoc = RecordsTest::document(m_setup, QStringLiteral("Vanillin"), acquired);
    m_signedDoc = RecordsTest::storeDocument(m_db, signedDoc);
    QVERIFY(m_signedDoc > 0);
    // Two signatures by the same signer give the Signatures section the two rows that
    // sections_data expects.
    for (const QString &reason : {QStringLiteral("Approved"), QStringLiteral("Reviewed")})
        QVERIFY(RecordsTest::sign(m_db, m_signedDoc, QStringLiteral("Ann"), QStringLiteral("Alder"),
                                  reason, QString(), acquired.addDays(1)));
    DocRecord other = RecordsTest::document(m_setup, QStringLiteral("Caffeine"), acquired);
    // Only the left onset differs from the signed document. In the Results section this turns
    // 122.5 into 234.5, while the center and right values stay the same.
    other.leftOnset = 234.5f;
    m_otherDoc = RecordsTest::storeDocument(m_db, other);
    QVERIFY(m_otherDoc > 0);
}

void TestDocDetailPanel::cleanupTestCase()
{
    AccountTest::finish(m_db);
}

void TestDocDetailPanel::init()
{
    // The panel has no parent and is shown. QWidget::isVisible reports true only when the window
    // itself is shown, so the vertical-header checks depend on this.
    m_panel = new DocDetailPanel(&m_db, nullptr);
    m_panel->show();
}

void TestDocDetailPanel::cleanup()
{
    // Nothing owns the panel, so it is deleted here before init builds the next one.
    delete m_panel;
    m_panel = nullptr;
}

void TestDocDetailPanel::sectionList()
{
    const QStringList labels{QStringLiteral("Summary"), QStringLiteral("Sample Info"),
                             QStringLiteral("Configuration"), QStringLiteral("Results"),
                             QStringLiteral("Signatures")};
    // Icon resource stems follow the same order as the labels. For example, row 3, "Results",
    // expects ":/images/temperature-darkgray.png" when Normal and "-tomato.png" when Selected.
    const QStringList stems{QStringLiteral("summary"), QStringLiteral("details"),
                            QStringLiteral("adjust"), QStringLiteral("temperature"),
                            QStringLiteral("signing")};
    QCOMPARE(list()->count(), labels.size());
    for (int row = 0; row < labels.size(); ++row) {
        const QListWidgetItem *item = list()->item(row);
        QCOMPARE(item->text(), labels.at(row));
        const QString stem = QStringLiteral(":/images/") + stems.at(row);
        QCOMPARE(iconImage(item->icon(), QIcon::Normal),
                 QIcon(stem + QStringLiteral("-darkgray.png")).pixmap(16, 16).toImage());
        QCOMPARE(iconImage(item->icon(), QIcon::Selected),
                 QIcon(stem + QStringLiteral("-tomato.png")).pixmap(16, 16).toImage());
    }
    // A new panel starts on the first section with no grid and no column header.
    QCOMPARE(list()->currentRow(), 0);
    QCOMPARE(header(), QStringLiteral("Summary"));
    QVERIFY(!table()->showGrid());
    QVERIFY(table()->horizontalHeader()->isHidden());
}

void TestDocDetailPanel::sections_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("headerText");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("firstCell");

    // Each row gives the list row, the header text, the table's row count and the first label.
    // Headers can be longer than the list labels, for example "Sample Info" against "Sample
    // Information".
    QTest::newRow("summary") << 0 << QStringLiteral("Summary") << 5
                             << QStringLiteral("Measurement ID:");
    QTest::newRow("sample") << 1 << QStringLiteral("Sample Information") << 6
                            << QStringLiteral("Acquired on:");
    QTest::newRow("configuration") << 2 << QStringLiteral("Measuring Configuration") << 6
                                   << QStringLiteral("Start Temperature:");
    QTest::newRow("results") << 3 << QStringLiteral("Results") << 3
                             << QStringLiteral("Onset Points (Celcius):");
    // One table row per signature; the first cell must equal "Signer: Ann Alder, " exactly.
    QTest::newRow("signatures") << 4 << QStringLiteral("Signatures") << 2
                                << QStringLiteral("Signer: Ann Alder, ");
}

void TestDocDetailPanel::sections()
{
    QFETCH(int, row);
    QFETCH(QString, headerText);
    QFETCH(int, rows);
    QFETCH(QString, firstCell);

    // The document is set before the section changes, so the section switch has to refill the
    // table with data that is already loaded.
    m_panel->setDocId(m_signedDoc);
    list()->setCurrentRow(row);
    QCOMPARE(header(), headerText);
    QCOMPARE(table()->model()->rowCount(), rows);
    QCOMPARE(cell(0, 0), firstCell);
    // Only signatures are numbered.
    QCOMPARE(table()->verticalHeader()->isVisible(), row == 4);
    // Saves a picture named after the row, for example docdetailpanel-4 for the signatures.
    savePicture(m_panel, QStringLiteral("docdetailpanel-%1").arg(row));

    // Moves from the signatures to the summary, or from any other section to the signatures.
    // Header visibility must flip each time, so it cannot be set only once.
    list()->setCurrentRow(row == 4 ? 0 : 4);
    QCOMPARE(table()->verticalHeader()->isVisible(), row != 4);
}

void TestDocDetailPanel::sectionKeptWhenDocumentChanges()
{
    // The section is chosen before any document is set, and it must survive two document changes.
    list()->setCurrentRow(3);
    m_panel->setDocId(m_signedDoc);
    // The Results values list the left, center and right onsets, in that order, separated by two
    // spaces.
    QCOMPARE(cell(0, 1), QStringLiteral("122.5 [L],  124.0 [C],  125.5 [R]"));
    m_panel->setDocId(m_otherDoc);
    QCOMPARE(list()->currentRow(), 3);
    QCOMPARE(header(), QStringLiteral("Results"));
    QCOMPARE(cell(0, 1), QStringLiteral("234.5 [L],  124.0 [C],  125.5 [R]"));
}

void TestDocDetailPanel::noDocumentShowsEmptySections()
{
    // A new panel has no document (-1) and an empty table.
    QCOMPARE(m_panel->docId(), -1);
    QCOMPARE(table()->model()->rowCount(), 0);
    m_panel->setDocId(m_signedDoc);
    QVERIFY(table()->model()->rowCount() > 0);
    // Setting -1 empties the table but keeps the current section and its header.
    m_panel->setDocId(-1);
    QCOMPARE(table()->model()->rowCount(), 0);
    QCOMPARE(header(), QStringLiteral("Summary"));
    // Changing section with no document updates the header while the table stays empty.
    list()->setCurrentRow(4);
    QCOMPARE(table()->model()->rowCount(), 0);
    QCOMPARE(header(), QStringLiteral("Signatures"));
}

QTEST_MAIN(TestDocDetailPanel)
#include "tst_docdetailpanel.moc"
