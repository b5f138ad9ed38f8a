// The document detail model on the throw-away server: every section's rows
// for stored documents, and what it does without a document or a database.

#include "docdetailmodel.h"
#include "recordstestsupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace DocumentTest;

namespace {

// The password holds a quote and a semicolon, so signing in is exercised with characters that
// matter in SQL text.
const QString password = QStringLiteral("Detail'pw;--");
const QString userLogin = QStringLiteral("tdd_user");   // view, operate, sign, calibrate
// A positive id far above any id the tests store, so no document has it.
constexpr int missingDocId = 2147483000;

const QDateTime acquired(QDate(2026, 3, 14), QTime(15, 9, 26), Qt::UTC);
const QDateTime firstSigned(QDate(2026, 3, 15), QTime(8, 0, 5), Qt::UTC);

using Rows = QList<QStringList>;

// Each row's list holds only the cells that have an item, so a two-cell row compares equal to a
// two-item list even when the model has four columns.
Rows rowsOf(const QStandardItemModel &model)
{
    Rows rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < model.columnCount(); ++column) {
            if (const QStandardItem *item = model.item(row, column))
                texts << item->text();
        }
        rows << texts;
    }
    return rows;
}

// True when any captured log line contains the text.
bool logged(const QString &text)
{
    for (const QString &line : AccountTest::logLines()) {
        if (line.contains(text))
            return true;
    }
    return false;
}

} // namespace

// All slots share one signed-in connection and two documents stored in initTestCase: one with
// every field filled, and one without chemical, batch, notes or clear points.
class TestDocDetailModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void sections_data();
    void sections();
    void itemsReadOnlyAndTopAligned();
    void nothingUntilASectionIsSet();
    void docIdZeroRunsNoQuery();
    void missingDocument();
    void sectionChangeKeepsColumns();
    void closedDatabaseOnlyLogs();

private:
    QTemporaryDir m_dir;
    PostgreSQLdb m_db{QStringLiteral("Korvalin")};
    RecordsTest::Setup m_setup;
    int m_fullDoc = -1;
    int m_emptyDoc = -1;
};

void TestDocDetailModel::initTestCase()
{
    AccountTest::captureLog();
    QString error;
    QVERIFY2(setUpServer(&error), qPrintable(error));
    QVERIFY2(createUser(userLogin, password,
                        PermViewData | PermOperate | PermSign | PermCalibrate, &error) > 0,
             qPrintable(error));
    QVERIFY2(signIn(m_db, userLogin, password), qPrintable(m_db.lastError()));
    // These formats shape the date and time texts that the expected rows build with m_db.toText.
    m_db.setDateFormat(QStringLiteral("dd.MM.yy"), QStringLiteral("d MMMM yyyy"));
    m_db.setTimeFormat(QStringLiteral("HH:mm"), QStringLiteral("HH:mm:ss"));
    QVERIFY2(RecordsTest::storeSetup(m_db, m_dir.path(), m_setup, &error), qPrintable(error));

    // The non-ASCII chemical name must come back unchanged in the Summary and Sample Information
    // rows.
    DocRecord full = RecordsTest::document(m_setup, QStringLiteral("Vanillin ☃"), acquired);
    // -200.0 is shown as "N/A [C]" among the onset points, while -199.9 is shown as the value
    // -199.9, so only -200 counts as no result.
    full.centerOnset = -200.0f;
    full.rightSingle = -199.9f;
    m_fullDoc = RecordsTest::storeDocument(m_db, full);
    QVERIFY(m_fullDoc > 0);
    // Stored newest first: shown oldest first.
    QVERIFY(RecordsTest::sign(m_db, m_fullDoc, QStringLiteral("Bob"), QStringLiteral("Birch"),
                              QStringLiteral("Reviewed"), QString(), firstSigned.addDays(1)));
    QVERIFY(RecordsTest::sign(m_db, m_fullDoc, QStringLiteral("Ann"), QStringLiteral("Alder"),
                              QStringLiteral("Approved"), QStringLiteral("pure"), firstSigned));

    DocRecord empty = RecordsTest::document(m_setup, QString(), acquired);
    empty.batch = QString();
    // An empty notes string is shown as "N/A" or "[No notes]", just like the full document's
    // notes.
    empty.notes = QStringLiteral("");
    empty.leftClear = empty.centerClear = empty.rightClear = -200.0f;
    m_emptyDoc = RecordsTest::storeDocument(m_db, empty);
    QVERIFY(m_emptyDoc > 0);
    // A stored infinity is no result either.
    QVERIFY(AccountTest::superExec(QStringLiteral("UPDATE Documents SET centerClear = 'Infinity' WHERE docId = ?"),
                                   {m_emptyDoc}));
}

void TestDocDetailModel::cleanupTestCase()
{
    AccountTest::finish(m_db);
}

void TestDocDetailModel::sections_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<int>("section");
    QTest::addColumn<Rows>("rows");

    // Built on the same connection, with its formats, as the model's own text for the acquisition
    // time.
    const QString acquiredText = m_db.toText(acquired.toLocalTime(), ShortDateLongTime);
    const QString userName = QStringLiteral("Test ") + userLogin;
    const QString instrument = QStringLiteral("Kalvetor-7 #4711. Calibrated on 01.03.26");
    const QString signatures = QStringLiteral("Ann Alder (Approved), Bob Birch (Reviewed)");

    // Section numbers 0 to 4 are passed as plain ints to setDetailType.
    QTest::newRow("summary") << true << 0 << Rows{
        {QStringLiteral("Measurement ID:"), QString::number(m_fullDoc)},
        {QStringLiteral("Sample:"), QStringLiteral("Vanillin ☃, B-7, [No notes]")},
        {QStringLiteral("Configuration:"),
         QStringLiteral("Start Temp: 50.0 C, Stop Temp: 150.0 C, Heating Rate: 1.5 C/min")},
        {QStringLiteral("Results:"), QStringLiteral("Clear Points: 123.5 C, 125.0 C, 126.5 C")},
        {QStringLiteral("Signatures:"), signatures}};
    // Missing texts become bracketed placeholders in the summary but "N/A" in Sample Information.
    QTest::newRow("summary, empty") << false << 0 << Rows{
        {QStringLiteral("Measurement ID:"), QString::number(m_emptyDoc)},
        {QStringLiteral("Sample:"), QStringLiteral("[No chemical name], [No batch #], [No notes]")},
        {QStringLiteral("Configuration:"),
         QStringLiteral("Start Temp: 50.0 C, Stop Temp: 150.0 C, Heating Rate: 1.5 C/min")},
        {QStringLiteral("Results:"), QStringLiteral("Clear Points: N/A, N/A, N/A")},
        {QStringLiteral("Signatures:"), QString()}};
    QTest::newRow("sample information") << true << 1 << Rows{
        {QStringLiteral("Acquired on:"), acquiredText},
        {QStringLiteral("Acquired by:"), userName},
        {QStringLiteral("Chemical:"), QStringLiteral("Vanillin ☃")},
        {QStringLiteral("Batch #:"), QStringLiteral("B-7")},
        {QStringLiteral("Instrument:"), instrument},
        {QStringLiteral("Notes:"), QStringLiteral("N/A")}};
    QTest::newRow("sample information, empty") << false << 1 << Rows{
        {QStringLiteral("Acquired on:"), acquiredText},
        {QStringLiteral("Acquired by:"), userName},
        {QStringLiteral("Chemical:"), QStringLiteral("N/A")},
        {QStringLiteral("Batch #:"), QStringLiteral("N/A")},
        {QStringLiteral("Instrument:"), instrument},
        {QStringLiteral("Notes:"), QStringLiteral("N/A")}};
    QTest::newRow("measuring configuration") << true << 2 << Rows{
        {QStringLiteral("Start Temperature:"), QStringLiteral("50.0 C")},
        {QStringLiteral("Stop Temperature:"), QStringLiteral("150.0 C")},
        {QStringLiteral("Heating Rate:"), QStringLiteral("1.5 C/min")},
        {QStringLiteral("Onset Point Threshold:"), QStringLiteral("10%")},
        {QStringLiteral("Single Point Threshold:"), QStringLiteral("50%")},
        {QStringLiteral("Clear Point Threshold:"), QStringLiteral("90%")}};
    QTest::newRow("results") << true << 3 << Rows{
        {QStringLiteral("Onset Points (Celcius):"), QStringLiteral("122.5 [L],  N/A [C],  125.5 [R]")},
        {QStringLiteral("Single Points (Celcius):"), QStringLiteral("123.0 [L],  124.5 [C],  -199.9 [R]")},
        {QStringLiteral("Clear Points (Celcius):"), QStringLiteral("123.5 [L],  125.0 [C],  126.5 [R]")}};
    QTest::newRow("signatures") << true << 4 << Rows{
        {QStringLiteral("Signer: Ann Alder, "),
         QStringLiteral("Signing time: %1, ").arg(m_db.toText(firstSigned.toLocalTime(), ShortDateLongTime)),
         QStringLiteral("Reason: Approved, "), QStringLiteral("Comments: pure.")},
        {QStringLiteral("Signer: Bob Birch, "),
         QStringLiteral("Signing time: %1, ").arg(m_db.toText(firstSigned.addDays(1).toLocalTime(), ShortDateLongTime)),
         QStringLiteral("Reason: Reviewed, "), QStringLiteral("Comments: N/A.")}};
    // With no signatures the Signatures section has no rows at all, while the summary still keeps
    // its Signatures row with empty text.
    QTest::newRow("no signatures") << false << 4 << Rows{};
}

void TestDocDetailModel::sections()
{
    QFETCH(bool, full);
    QFETCH(int, section);
    QFETCH(Rows, rows);

    DocDetailModel model(&m_db, nullptr);
    // The section is set before the document; the reverse order would show nothing, as
    // nothingUntilASectionIsSet shows.
    model.setDetailType(section);
    model.showDocument(full ? m_fullDoc : m_emptyDoc);
    QCOMPARE(rowsOf(model), rows);
}

void TestDocDetailModel::itemsReadOnlyAndTopAligned()
{
    DocDetailModel model(&m_db, nullptr);
    model.setDetailType(DocDetailModel::Signatures);
    model.showDocument(m_fullDoc);
    // The Signatures section uses four columns: signer, time, reason and comments.
    QCOMPARE(model.columnCount(), 4);
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
            const QModelIndex index = model.index(row, column);
            QVERIFY(!(model.flags(index) & Qt::ItemIsEditable));
            // Every cell is read-only and reports top alignment through the alignment role.
            QCOMPARE(index.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignTop));
        }
    }
}

void TestDocDetailModel::nothingUntilASectionIsSet()
{
    DocDetailModel model(&m_db, nullptr);
    // A new model starts with NoDetails, so showDocument adds no rows and logs no error.
    QCOMPARE(model.detailType(), int(DocDetailModel::NoDetails));
    AccountTest::logLines().clear();
    model.showDocument(m_fullDoc);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!logged(QStringLiteral("ERROR")));
}

void TestDocDetailModel::docIdZeroRunsNoQuery()
{
    // Closed, a query would log that the database is not open.
    PostgreSQLdb closed{QStringLiteral("Korvalin")};
    DocDetailModel model(&closed, nullptr);
    model.setDetailType(DocDetailModel::Summary);
    AccountTest::logLines().clear();
    model.showDocument(0);
    model.showDocument(-1);
    QCOMPARE(model.rowCount(), 0);
    // Ids 0 and -1 leave the log empty, so no query was tried for either.
    QVERIFY(AccountTest::logLines().isEmpty());
}

void TestDocDetailModel::missingDocument()
{
    DocDetailModel model(&m_db, nullptr);
    model.setDetailType(DocDetailModel::Summary);
    AccountTest::logLines().clear();
    model.showDocument(missingDocId);
    // The signature part still runs.
    QCOMPARE(rowsOf(model), (Rows{{QStringLiteral("Signatures:"), QString()}}));
    QVERIFY(logged(QStringLiteral("ERROR: Failed to find detailed info for docId")));
}

void TestDocDetailModel::sectionChangeKeepsColumns()
{
    DocDetailModel model(&m_db, nullptr);
    model.setDetailType(DocDetailModel::Signatures);
    model.showDocument(m_fullDoc);
    // Two signature rows across four columns.
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 4);
    model.setDetailType(DocDetailModel::MeasuringConfiguration);
    // Changing the section empties the rows but leaves the column count at 4, even for the
    // two-cell rows of Measuring Configuration.
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 4);
    model.showDocument(m_fullDoc);
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(model.columnCount(), 4);
}

void TestDocDetailModel::closedDatabaseOnlyLogs()
{
    DocDetailModel model(&m_db, nullptr);
    model.setDetailType(DocDetailModel::Summary);
    model.showDocument(m_fullDoc);
    QCOMPARE(model.rowCount(), 5);

    // Showing a document while the connection is closed clears the rows and only logs; signing in
    // again afterwards keeps the shared connection usable for cleanupTestCase.
    m_db.disconnect();
    AccountTest::logLines().clear();
    model.showDocument(m_fullDoc);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(logged(QStringLiteral("Database not open. Please check database connection.")));
    QVERIFY(signIn(m_db, userLogin, password));
}

QTEST_MAIN(TestDocDetailModel)
#include "tst_docdetailmodel.moc"
