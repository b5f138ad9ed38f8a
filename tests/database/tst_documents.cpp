// Documents stored, read, listed and locked through the library, as a
// signed-in user with the server's rights.

#include "crypto.h"
#include "documenttestsupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace DocumentTest;

namespace {

// Shared by all three users; its quote, semicolon, dashes and backslash have to pass user creation
// and sign-in unchanged before any slot can run.
const QString password = QStringLiteral("Doc'pw;--\\x");
const QString userLogin = QStringLiteral("tdoc_user");     // view, operate, sign
const QString viewLogin = QStringLiteral("tdoc_view");     // view data only
const QString pageLogin = QStringLiteral("tdoc_page");     // view, operate; own Documents
// An id far above any document these runs store, so every lookup with it finds nothing; the
// expected error messages embed it.
constexpr int missingDocId = 2147483000;

// Every field of a record, in one comparable list.
QVariantList fields(const DocRecord &r)
{
    // QCOMPARE on two such lists names the first position that differs, so one comparison covers
    // the whole record and still shows which member broke.
    return { r.docId, r.dataId, r.batch, r.chemical, r.methodId, r.calibrationId, r.notes,
             r.fileName, r.contentId, r.acquiredBy, r.acquiredTime, r.locked,
             r.leftOnset, r.leftSingle, r.leftClear, r.centerOnset, r.centerSingle,
             r.centerClear, r.rightOnset, r.rightSingle, r.rightClear,
             r.leftPlotImg, r.centerPlotImg, r.rightPlotImg, r.leftOnsetImg, r.leftSingleImg,
             r.leftClearImg, r.centerOnsetImg, r.centerSingleImg, r.centerClearImg,
             r.rightOnsetImg, r.rightSingleImg, r.rightClearImg, r.uGroup, r.hash };
}

// Keeps the list's order, which is what the paging slots compare.
QList<int> dataIds(const QList<DocRecord *> &list)
{
    QList<int> ids;
    for (const DocRecord *record : list)
        ids << record->dataId;
    return ids;
}

} // namespace

// Reaches the single-value read that nothing in the library calls yet.
class DocumentsDb : public PostgreSQLdb
{
public:
    using PostgreSQLdb::PostgreSQLdb;
    using PostgreSQLdb::getDocumentValue;
};

// Each slot that needs stored data creates it through storedDocument or fillPageTable, which store
// only when nothing is there yet, so a slot can run alone.
class TestDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void roundTrip();
    void emptyFileNameFailsBeforeTheServer();
    void missingDocument();
    void refusedInsertLeavesNoRawData();
    void lock();
    void paging_data();
    void paging();
    void pagesAppend();
    void orderByIsAColumn();
    void documentValue_data();
    void documentValue();

private:
    // Every PostgreSQLdb shares Qt's default connection: one object, signed in
    // as whoever a test needs.
    bool useAs(const QString &login);
    // Only fileName and dataId vary between callers; the other values mix quotes, non-ASCII text,
    // sentinels, milliseconds and binary images so that all of them go through storage and back.
    DocRecord sampleDocument(const QString &fileName, int dataId) const;
    // A document of the shared table, stored once by whichever test needs it first.
    int storedDocument();
    // pageLogin's own table with the documents of dataId 1, 2 and 3, in any case.
    bool fillPageTable();

    // QTemporaryDir removes its directory with everything in it when destroyed; it holds the raw
    // file and every export.
    QTemporaryDir m_dir;
    QString m_rawFile;
    // The exact content of m_rawFile, compared against each export.
    QByteArray m_rawBytes;
    DocumentsDb m_db{ QStringLiteral("Korvalin") };
    // Written as acquiredBy into every sample record.
    int m_userId = -1;
    // Stays -1 until roundTrip or storedDocument stores a document; lock works on whichever stored
    // one first.
    int m_docId = -1;
};

// pageLogin gets its own Documents table, so the paging slots control which rows exist and in what
// order, while userLogin stores into the shared one.
void TestDocuments::initTestCase()
{
    QString error;
    QVERIFY2(setUpServer(&error), qPrintable(error));
    m_userId = createUser(userLogin, password, PermViewData | PermOperate | PermSign, &error);
    QVERIFY2(m_userId > 0, qPrintable(error));
    QVERIFY2(createUser(viewLogin, password, PermViewData, &error) > 0, qPrintable(error));
    QVERIFY2(createUser(pageLogin, password, PermViewData | PermOperate, &error) > 0,
             qPrintable(error));
    QVERIFY2(isolateTables(pageLogin, { QStringLiteral("Documents") }, &error), qPrintable(error));

    // Random content, so that the raw data can be found on the server by its bytes.
    m_rawBytes = allByteValues();
    for (int i = 0; i < 64; ++i)
        m_rawBytes.append(char(QRandomGenerator::global()->bounded(256)));
    // The space in the name must come back unchanged from getFileName, as roundTrip checks.
    m_rawFile = m_dir.filePath(QStringLiteral("run 1.klv"));
    QVERIFY(writeFile(m_rawFile, m_rawBytes));
}

void TestDocuments::cleanupTestCase()
{
    // Runs after the last slot, whichever user that slot left signed in.
    m_db.signout(QString());
    m_db.disconnect();
}

// Callers only QVERIFY the result, so the login and the library's error are logged here to explain
// a bare false.
bool TestDocuments::useAs(const QString &login)
{
    if (signIn(m_db, login, password))
        return true;
    qWarning("%s: %s", qPrintable(login), qPrintable(m_db.lastError()));
    return false;
}

DocRecord TestDocuments::sampleDocument(const QString &fileName, int dataId) const
{
    DocRecord record;
    record.dataId = dataId;
    // The slash in the batch and the quote, accented letter and snowman in the chemical must read
    // back exactly; documentValue also compares the batch.
    record.batch = QStringLiteral("B-2026/07");
    record.chemical = QStringLiteral("O'Brien-Säure ☃");
    record.methodId = 3;
    record.calibrationId = 5;
    record.notes = QStringLiteral("");  // empty, not null: the digest tells them apart
    record.fileName = fileName;
    record.acquiredBy = m_userId;
    // Milliseconds and an explicit UTC zone are part of what roundTrip compares after the round
    // trip through the server.
    record.acquiredTime = QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26, 535), Qt::UTC);
    record.leftOnset = 122.5f;
    record.leftSingle = 123.456f;
    record.leftClear = 124.1f;
    // Sentinel values sit among ordinary temperatures, so one stored row holds both kinds.
    record.centerOnset = DbConstants::NoResult;
    record.centerSingle = 0.1f;
    record.centerClear = 299.99f;
    record.rightOnset = DbConstants::UnsetFloat;
    record.rightSingle = 1e-3f;
    record.rightClear = 420.875f;
    QList<QByteArray *> images{ &record.leftPlotImg, &record.centerPlotImg, &record.rightPlotImg,
                                &record.leftOnsetImg, &record.leftSingleImg, &record.leftClearImg,
                                &record.centerOnsetImg, &record.centerSingleImg,
                                &record.centerClearImg, &record.rightOnsetImg,
                                &record.rightSingleImg, &record.rightClearImg };
    // Each image starts with "image " and its own index, so no two are equal and images stored in
    // the wrong columns show up in fields().
    for (int i = 0; i < images.size(); ++i)
        *images[i] = QByteArray("image ") + QByteArray::number(i) + allByteValues(i + 1);
    // addDocument leaves this string in the caller's record while the stored digest is computed
    // from the values, as roundTrip shows.
    record.hash = QStringLiteral("the caller's own");
    return record;
}

// Returns -1 when sign-in or the insert fails, leaving lastError for the caller to print.
int TestDocuments::storedDocument()
{
    if (m_docId < 1 && useAs(userLogin)) {
        DocRecord record = sampleDocument(m_rawFile, 6);
        if (m_db.addDocument(record))
            m_docId = record.docId;
    }
    return m_docId;
}

// The count goes through the superuser rather than m_db, and any row counts as the full set
// because nothing else in this file writes to that table; on success m_db is left signed in as
// pageLogin, so the caller's reads see that table.
bool TestDocuments::fillPageTable()
{
    if (!useAs(pageLogin))
        return false;
    if (AccountTest::superValue(QStringLiteral("SELECT count(*) FROM tdoc_page.Documents")).toInt() > 0)
        return true;
    // Stored out of order, so that neither id nor insertion order gives the answer.
    for (int dataId : { 2, 3, 1 }) {
        DocRecord record = sampleDocument(m_rawFile, dataId);
        if (!m_db.addDocument(record)) {
            qWarning("%s", qPrintable(m_db.lastError()));
            return false;
        }
    }
    return true;
}

void TestDocuments::roundTrip()
{
    QVERIFY(useAs(userLogin));
    const DocRecord given = sampleDocument(m_rawFile, 7);
    DocRecord record = given;
    QVERIFY2(m_db.addDocument(record), qPrintable(m_db.lastError()));
    // addDocument fills both ids into the caller's record; contentId is nonzero once the raw file
    // has been imported.
    QVERIFY(record.docId > 0);
    QVERIFY(record.contentId != 0);
    // Lets lock reuse this document instead of storing another.
    m_docId = record.docId;

    // The caller's record changes only in its ids.
    DocRecord expected = given;
    expected.docId = record.docId;
    expected.contentId = record.contentId;
    QCOMPARE(fields(record), fields(expected));

    DocRecord read;
    QVERIFY2(m_db.getDocument(record.docId, read), qPrintable(m_db.lastError()));
    const QString storedHash = read.hash;
    // The server's digest equals one computed locally from the given values with the new ids
    // filled in, using the server's time zone.
    QCOMPARE(storedHash, Crypto::computeDocHash(expected, m_db.serverTimeZone()));
    expected.hash = storedHash;
    // A new document reads back with uGroup 0.
    expected.uGroup = 0;
    QCOMPARE(fields(read), fields(expected));
    // Recomputing from what was read shows that every value the digest covers came back unchanged.
    QCOMPARE(Crypto::computeDocHash(read, m_db.serverTimeZone()), storedHash);

    // The data browser recomputes the digest from the joined view.
    QSqlDatabase view = PgTestServer::open(QStringLiteral("view"), viewLogin, password);
    QVERIFY2(view.isOpen(), qPrintable(view.lastError().text()));
    {
        QSqlQuery query(view);
        // Only the digest's inputs are selected; the cast turns acquiredTime into a zoned
        // timestamp before Qt converts it.
        query.prepare(QStringLiteral(
            "SELECT acquiredTime::timestamptz, acquiredByUserId, chemical, batch, notes, methodId, "
            "calibrationId, contentId, leftOnset, leftSingle, leftClear, centerOnset, "
            "centerSingle, centerClear, rightOnset, rightSingle, rightClear, hash "
            "FROM vDocuments WHERE docId = ?"));
        query.addBindValue(record.docId);
        QVERIFY2(query.exec() && query.next(), qPrintable(query.lastError().text()));
        DocRecord row;
        row.acquiredTime = query.value(0).toDateTime();
        row.acquiredBy = query.value(1).toInt();
        row.chemical = query.value(2).toString();
        row.batch = query.value(3).toString();
        row.notes = query.value(4).toString();
        row.methodId = query.value(5).toInt();
        row.calibrationId = query.value(6).toInt();
        row.contentId = query.value(7).toUInt();
        float *temperatures[] = { &row.leftOnset, &row.leftSingle, &row.leftClear,
                                  &row.centerOnset, &row.centerSingle, &row.centerClear,
                                  &row.rightOnset, &row.rightSingle, &row.rightClear };
        // Result columns 8 to 16 fill the nine temperatures in SELECT order.
        for (int i = 0; i < 9; ++i)
            *temperatures[i] = query.value(8 + i).toFloat();
        QCOMPARE(query.value(17).toString(), storedHash);
        QCOMPARE(Crypto::computeDocHash(row, m_db.serverTimeZone()), storedHash);
    }
    view.close();
    // Qt warns and keeps the connection if a QSqlDatabase still refers to it when removeDatabase
    // runs, so the handle is dropped first.
    view = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("view"));

    QCOMPARE(m_db.getFileName(record.docId), m_rawFile);
    QString exported = m_dir.filePath(QStringLiteral("exported.klv"));
    // The export writes the imported bytes to a new file, compared with the original content.
    QVERIFY2(m_db.exportDocRawData(record.docId, exported), qPrintable(m_db.lastError()));
    QCOMPARE(readFile(exported), m_rawBytes);
}

void TestDocuments::emptyFileNameFailsBeforeTheServer()
{
    // A default object that never connected; the exact message and a contentId left at 0 show the
    // empty name is refused before any raw data is imported.
    PostgreSQLdb unconnected;
    DocRecord record = sampleDocument(QString(), 1);
    QVERIFY(!unconnected.addDocument(record));
    QCOMPARE(unconnected.lastError(), QStringLiteral("Add measurement - File name is empty"));
    QCOMPARE(record.contentId, 0u);
}

void TestDocuments::missingDocument()
{
    QVERIFY(useAs(userLogin));
    DocRecord record;
    QVERIFY(!m_db.getDocument(missingDocId, record));
    // Only the first line of the error is fixed.
    QCOMPARE(firstLine(m_db.lastError()), QStringLiteral("Failed to find measurement %1.").arg(missingDocId));
    // An unknown id yields an empty name.
    QCOMPARE(m_db.getFileName(missingDocId), QString());
    QString target = m_dir.filePath(QStringLiteral("never.klv"));
    QVERIFY(!m_db.exportDocRawData(missingDocId, target));
    // A failed export leaves no file behind.
    QVERIFY(!QFile::exists(target));
}

void TestDocuments::refusedInsertLeavesNoRawData()
{
    // Unique content, so that its large object can be looked for by its bytes
    // while other tests store theirs.
    QByteArray bytes = "refused " + QByteArray::number(QRandomGenerator::global()->generate64());
    const QString path = m_dir.filePath(QStringLiteral("refused.klv"));
    QVERIFY(writeFile(path, bytes));
    // Counts large-object pages numbered 0 holding exactly these bytes; the content is short
    // enough to fit in that first page.
    auto storedCopies = [&bytes] {
        return AccountTest::superValue(
                   QStringLiteral("SELECT count(*) FROM pg_largeobject WHERE pageno = 0 AND data = ?"),
                   { bytes })
            .toInt();
    };

    // viewLogin lacks PermOperate, so executing the insert fails.
    QVERIFY(useAs(viewLogin));
    DocRecord record = sampleDocument(path, 8);
    QVERIFY(!m_db.addDocument(record));
    QCOMPARE(firstLine(m_db.lastError()), QStringLiteral("Failed to execute SQL to insert a document."));
    QCOMPARE(record.contentId, 0u);
    QCOMPARE(record.docId, -1);
    // Zero copies means the refused insert left no raw data on the server.
    QCOMPARE(storedCopies(), 0);

    // The same look-up finds the object of an import that stays.
    const uint oid = m_db.importDocRawData(path);
    QVERIFY(oid != 0);
    QCOMPARE(storedCopies(), 1);
    // No document refers to this object, so it is unlinked directly by its oid.
    QVERIFY(AccountTest::superExec(QStringLiteral("SELECT lo_unlink(?)"), { oid }));
}

void TestDocuments::lock()
{
    // lastError explains a failed insert when lock runs before any other slot stored a document.
    QVERIFY2(storedDocument() > 0, qPrintable(m_db.lastError()));
    QVERIFY(useAs(userLogin));
    DocRecord record;
    QVERIFY2(m_db.lockDocument(m_docId, true), qPrintable(m_db.lastError()));
    QVERIFY(m_db.getDocument(m_docId, record));
    // Locking reads back as 1 and unlocking as 0.
    QCOMPARE(record.locked, 1);
    QVERIFY2(m_db.lockDocument(m_docId, false), qPrintable(m_db.lastError()));
    QVERIFY(m_db.getDocument(m_docId, record));
    QCOMPARE(record.locked, 0);

    QVERIFY(!m_db.lockDocument(missingDocId, true));
    // Here the whole message is compared.
    QCOMPARE(m_db.lastError(), QStringLiteral("Failed to find measurement %1.").arg(missingDocId));

    // Only signers may lock.
    QVERIFY(useAs(viewLogin));
    QVERIFY(!m_db.lockDocument(m_docId, true));
    // For a user without the right, the statement itself fails, giving the SQL error instead of
    // the missing-id message.
    QCOMPARE(firstLine(m_db.lastError()), QStringLiteral("Failed to execute SQL to lock/unlock document."));
}

void TestDocuments::paging_data()
{
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QList<int>>("expected");
    const QList<int> ascending{ 1, 2, 3 };
    const QList<int> descending{ 3, 2, 1 };
    // Only "asc" in any letter case sorts ascending; everything else, the empty string and the
    // word "ascending" included, sorts descending.
    QTest::newRow("asc") << "asc" << ascending;
    QTest::newRow("ASC") << "ASC" << ascending;
    QTest::newRow("aSc") << "aSc" << ascending;
    QTest::newRow("empty") << "" << descending;
    QTest::newRow("desc") << "desc" << descending;
    QTest::newRow("other word") << "ascending" << descending;
}

void TestDocuments::paging()
{
    QFETCH(QString, direction);
    QFETCH(QList<int>, expected);

    QVERIFY(fillPageTable());
    QList<DocRecord *> list;
    // Up to 10 rows from offset 0, more than the three stored, so the whole table comes back in
    // the requested order.
    QVERIFY2(m_db.getDocuments(list, 10, 0, QStringLiteral("dataId"), direction),
             qPrintable(m_db.lastError()));
    QCOMPARE(dataIds(list), expected);
    // A list carries no raw data ids; a single read does.
    QCOMPARE(list.first()->contentId, 0u);
    QCOMPARE(list.first()->fileName, m_rawFile);
    // The records are allocated for the caller, who deletes them.
    qDeleteAll(list);
}

void TestDocuments::pagesAppend()
{
    QVERIFY(fillPageTable());
    // A record already in the list shows that results are appended after it rather than replacing
    // it.
    QList<DocRecord *> list{ new DocRecord };
    list.first()->dataId = 99;
    // Two rows from offset 0, then up to two from offset 2, with the column named in other letter
    // cases, add 1, 2 and then 3.
    QVERIFY(m_db.getDocuments(list, 2, 0, QStringLiteral("DATAID"), QStringLiteral("asc")));
    QVERIFY(m_db.getDocuments(list, 2, 2, QStringLiteral("dataid"), QStringLiteral("asc")));
    QCOMPARE(dataIds(list), (QList<int>{ 99, 1, 2, 3 }));
    // An offset past the end succeeds and appends nothing.
    QVERIFY(m_db.getDocuments(list, 2, 50, QStringLiteral("dataId"), QStringLiteral("asc")));
    QCOMPARE(list.size(), 4);
    qDeleteAll(list);
}

void TestDocuments::orderByIsAColumn()
{
    QVERIFY(fillPageTable());
    QList<DocRecord *> list;
    // The column that is also the name of the converted time column.
    QVERIFY2(m_db.getDocuments(list, 1, 0, QStringLiteral("acquiredTime"), QStringLiteral("asc")),
             qPrintable(m_db.lastError()));
    QCOMPARE(list.size(), 1);
    qDeleteAll(list);
    list.clear();

    for (const QString &orderBy : { QStringLiteral("docId; DELETE FROM Documents"),
                                    QStringLiteral("nosuchcolumn"), QString() }) {
        // A second statement, an unknown column and an empty name each fail with an error and
        // append nothing.
        QVERIFY(!m_db.getDocuments(list, 1, 0, orderBy, QStringLiteral("asc")));
        QVERIFY(!m_db.lastError().isEmpty());
        QVERIFY(list.isEmpty());
    }
}

void TestDocuments::documentValue_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("expected");  // invalid when the column is refused
    QTest::newRow("column") << "dataId" << QVariant(1);
    QTest::newRow("other letter case") << "DATAID" << QVariant(1);
    QTest::newRow("text") << "batch" << QVariant(QStringLiteral("B-2026/07"));
    // Names that are not a bare column give an invalid value.
    QTest::newRow("statement") << "dataId FROM Documents; --" << QVariant();
    QTest::newRow("no such column") << "nosuchcolumn" << QVariant();
}

void TestDocuments::documentValue()
{
    QFETCH(QString, column);
    QFETCH(QVariant, expected);
    QVERIFY(fillPageTable());
    // The id is read through the superuser, because the rows of pageLogin's table were stored by
    // another call.
    const int docId = AccountTest::superValue(
        QStringLiteral("SELECT docId FROM tdoc_page.Documents WHERE dataId = 1")).toInt();
    const QVariant value = m_db.getDocumentValue(docId, column);
    if (expected.isValid()) {
        // Compared as text, so the type returned for a column does not matter.
        QCOMPARE(value.toString(), expected.toString());
        QVERIFY(m_db.lastError().isEmpty());
    } else {
        // A refused column gives an invalid QVariant and a nonempty lastError, while a successful
        // read leaves lastError empty.
        QVERIFY(!value.isValid());
        QVERIFY(!m_db.lastError().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestDocuments)
#include "tst_documents.moc"
