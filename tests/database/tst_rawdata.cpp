// Raw data files as large objects: import, export and piecewise access over
// the library's own client connection, as a signed-in user.

#include "documenttestsupport.h"

#include <QDir>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

using namespace DocumentTest;

namespace {

// Holds a quote, a semicolon, two dashes and a backslash; userLogin uses it on both of the
// library's connections and on the plain Qt connection in importGrowsInOrder.
const QString password = QStringLiteral("Raw'pw;--\\x");
const QString userLogin = QStringLiteral("traw_user");
// Outside Latin-1: it must reach both of the library's connections alike.
const QString uniLogin = QStringLiteral("traw_uni");
// Its Greek and Chinese letters cannot be encoded in ISO-8859-1, the codec of the Latin-1 row of
// passwordEncoding.
const QString uniPassword = QStringLiteral("Pässwört-Ωμέγα-密码");
// Used only as an oid that the export in exportReplacesOnlyWhenComplete is expected to fail on; it
// still fits a uint.
constexpr uint missingOid = 4000000000u;
// An import ends at 2 GiB; the server and the library say so alike.
constexpr qint64 importCap = qint64(1) << 31;
// The same text ends the import refusal for a file over importCap, and importGrowsInOrder looks
// for it in the server's refusal of a write past the cap.
const QString capMessage = QStringLiteral("A raw data file can be 2 GiB (2147483648 bytes) at most.");

// Qt::Uninitialized skips zero-filling, and only size / 4 whole 32-bit words are then filled, so
// the last size % 4 bytes keep no set value; every size passed here is a multiple of 4, e.g. 3000
// fills 750 words.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

} // namespace

// Lets a test hand the raw data connection a login that no sign-in checked.
class RawDataDb : public PostgreSQLdb
{
public:
    // Writes the base class's stored password directly, with no sign-in; wrongPassword uses it so
    // that the next raw data connection fails while the oid from a good import is kept.
    void setCurrentPassword(const QString &password) { m_currentPassword = password; }
    // Sets both the stored login and password; passwordEncoding and objectRoleRefused rely on the
    // raw data calls using these values even when no sign-in accepted them.
    void setCurrentLogin(const QString &login, const QString &password)
    {
        m_currentLoginName = login;
        m_currentPassword = password;
    }
};

// Qt Test runs the slots in the order declared, and later ones depend on what earlier ones leave
// in m_db: passwordEncoding leaves the uni login set, so wrongPassword signs in again first, and
// objectRoleRefused, last, sets a login of its own.
class TestRawData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void importExport_data();
    void importExport();
    void importRefusals_data();
    void importRefusals();
    void importGrowsInOrder_data();
    void importGrowsInOrder();
    void exportReplacesOnlyWhenComplete();
    void piecewiseRead();
    void storedRawDataIsReadOnly();
    void signOutEndsRawDataAccess();
    void passwordEncoding_data();
    void passwordEncoding();
    void wrongPassword();
    void objectRoleRefused();

private:
    int addDocument(const QByteArray &bytes, const QString &name);
    QStringList leftovers() const;

    // Holds every source and export file of these tests; by default QTemporaryDir removes it with
    // its files when the test object is destroyed.
    QTemporaryDir m_dir;
    // The locale codec found at start, kept for the "as started" row of passwordEncoding_data.
    QTextCodec *m_startCodec = nullptr;
    // Id that createUser returned for userLogin; addDocument stores it as acquiredBy.
    int m_userId = -1;
    RawDataDb m_db;  // the only one: every PostgreSQLdb shares Qt's default connection
};

void TestRawData::initTestCase()
{
    // The library hands logins and paths to libpq in the local 8-bit encoding,
    // as Qt's driver does: pin it, so that the non-Latin-1 password can work at all.
    m_startCodec = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QString error;
    // A failure in initTestCase skips every test, so the server must be ready before any user is
    // made.
    QVERIFY2(setUpServer(&error), qPrintable(error));
    // Both users get only view and operate permissions; a returned id must be positive.
    m_userId = createUser(userLogin, password, PermViewData | PermOperate, &error);
    QVERIFY2(m_userId > 0, qPrintable(error));
    QVERIFY2(createUser(uniLogin, uniPassword, PermViewData | PermOperate, &error) > 0,
             qPrintable(error));
    // Every later test expects m_db signed in as userLogin when it starts, unless it signs in
    // itself.
    QVERIFY2(signIn(m_db, userLogin, password), qPrintable(m_db.lastError()));
}

void TestRawData::cleanupTestCase()
{
    // Runs once after the last slot, whatever login objectRoleRefused left in m_db.
    m_db.disconnect();
}

int TestRawData::addDocument(const QByteArray &bytes, const QString &name)
{
    DocRecord record;
    record.fileName = m_dir.filePath(name);
    record.acquiredBy = m_userId;
    // The file is written first because the record names it; either failure returns -1, which
    // callers reject by testing docId > 0.
    if (!writeFile(record.fileName, bytes) || !m_db.addDocument(record))
        return -1;
    // The id is the one m_db.addDocument left in the record; an unfilled record would still hold
    // its default of -1.
    return record.docId;
}

// Files in the test folder that no test made: half-written exports.
QStringList TestRawData::leftovers() const
{
    QStringList names = QDir(m_dir.path()).entryList(QDir::Files);
    // Both names are written on purpose by exportReplacesOnlyWhenComplete, target after the
    // snapshot is taken, so neither may count as left over; files from earlier tests appear in
    // both snapshots and cancel out.
    names.removeAll(QStringLiteral("target.klv"));
    names.removeAll(QStringLiteral("source.klv"));
    return names;
}

void TestRawData::importExport_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::newRow("every byte value") << allByteValues() << "values.klv";
    // 1536 KiB plus 12 bytes, 1572876 in all, a multiple of 4 as randomBytes needs.
    QTest::newRow("over 1 MB") << randomBytes(1536 * 1024 + 12) << "large.klv";
    // A single byte, so the row tests the non-ASCII path and not the content.
    QTest::newRow("non-ASCII file name") << QByteArray("x") << QStringLiteral("Lauf-Ä-Ω.klv");
}

void TestRawData::importExport()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    const QString source = m_dir.filePath(name);
    QVERIFY(writeFile(source, bytes));
    // An oid of 0 means refusal, with the reason in lastError.
    const uint oid = m_db.importDocRawData(source);
    QVERIFY2(oid != 0, qPrintable(m_db.lastError()));

    // The "out-" prefix keeps the export from writing over its own source.
    QString target = m_dir.filePath(QStringLiteral("out-") + name);
    QVERIFY2(m_db.exportDocRawData(oid, target), qPrintable(m_db.lastError()));
    // target is passed as a variable; this confirms that a successful export leaves the path as
    // given.
    QCOMPARE(target, m_dir.filePath(QStringLiteral("out-") + name));
    QCOMPARE(readFile(target), bytes);
}

void TestRawData::importRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");  // -1: no file
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "empty.klv" << qint64(0) << "Failed to import file %1. File is empty.";
    QTest::newRow("missing") << "missing.klv" << qint64(-1)
                             << "Failed to import file %1. File does not exist.";
    QTest::newRow("over 2 GiB") << "huge.klv" << importCap + 1
                                << "Failed to import file %1.\n" + capMessage;
}

void TestRawData::importRefusals()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, message);
    const QString path = m_dir.filePath(name);
    // The guard removes the file on every exit, including the early return of a failed check, so
    // the sparse file over 2 GiB never stays behind.
    const auto remove = qScopeGuard([&] { QFile::remove(path); });
    // The "missing" row has size -1 and skips making the file.
    if (size >= 0) {
        // A file with a hole: it takes no room on the disk.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
    }
    // The superuser counts RawDataImports rows before the attempts, to show afterwards that no
    // refusal added one.
    const int imports = AccountTest::superValue(
        QStringLiteral("SELECT count(*) FROM RawDataImports")).toInt();
    // Refused before any connection: a closed library gives the same answer.
    PostgreSQLdb unconnected;
    // The signed-in m_db and a fresh, never-connected instance must both return 0 and the same
    // message, filled in with the path.
    for (PostgreSQLdb *db : { static_cast<PostgreSQLdb *>(&m_db), &unconnected }) {
        QCOMPARE(db->importDocRawData(path), 0u);
        QCOMPARE(db->lastError(), message.arg(path));
    }
    QCOMPARE(AccountTest::superValue(QStringLiteral("SELECT count(*) FROM RawDataImports")).toInt(),
             imports);
    // With no connection at all, oid 0 is refused up front with a message of its own.
    QString target = m_dir.filePath(QStringLiteral("never.klv"));
    QVERIFY(!unconnected.exportDocRawData(0u, target));
    QCOMPARE(unconnected.lastError(), QStringLiteral("Invalid oid (0)"));
}

void TestRawData::importGrowsInOrder_data()
{
    QTest::addColumn<qint64>("grown");  // the import's size before the write
    QTest::addColumn<qint64>("start");  // of the write, from that size
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("refusal");  // empty: written

    const QString order = QStringLiteral("is written in order");
    // grown 512 and start 0 give offset 512, the current end: accepted, and writeRawData reports 3
    // bytes.
    QTest::newRow("at the end") << qint64(512) << qint64(0) << 3 << QString();
    // Offset 513 would leave a one-byte gap after the end.
    QTest::newRow("at a gap") << qint64(512) << qint64(1) << 3 << order;
    // Offset 512 + 2^41 = 2199023256064, far past the end.
    QTest::newRow("two terabytes on") << qint64(512) << (qint64(1) << 41) << 1 << order;
    // Offset 0 would rewrite the head from its first byte.
    QTest::newRow("over the start") << qint64(512) << qint64(-512) << 3 << order;
    // Offset 511 overlaps the last stored byte.
    QTest::newRow("over the last byte") << qint64(512) << qint64(-1) << 3 << order;
    // grown 2147483645 plus 3 bytes ends exactly at importCap, 2147483648.
    QTest::newRow("up to the cap") << importCap - 3 << qint64(0) << 3 << QString();
    // Four bytes would end at 2147483649, one past the cap, so the refusal carries capMessage and
    // not the order message.
    QTest::newRow("past the cap") << importCap - 3 << qint64(0) << 4 << capMessage;
}

// A user's import grows only at its end, up to the cap, whatever the user
// sends: no hole (which a backup would read as zeros), no rewrite.
void TestRawData::importGrowsInOrder()
{
    QFETCH(qint64, grown);
    QFETCH(qint64, start);
    QFETCH(int, length);
    QFETCH(QString, refusal);

    // A separate named Qt connection as userLogin, so the server functions are called directly and
    // not through the library.
    const QString name = QStringLiteral("traw-plain");
    // Closes and removes the named connection on exit; declared before the discard guard, so it is
    // destroyed after it.
    const auto removeConnection = qScopeGuard([&] {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    });
    QSqlQuery query(PgTestServer::open(name, userLogin, password));
    // createRawData() returns the oid of a new, empty import that this user may write.
    QVERIFY2(query.exec(QStringLiteral("SELECT createRawData()")) && query.next(),
             qPrintable(query.lastError().text()));
    const uint oid = query.value(0).toUInt();
    // Declared after removeConnection, so on exit it runs first, while the named connection still
    // exists, and discards the import.
    const auto discard = qScopeGuard([&] {
        QSqlQuery(QSqlDatabase::database(name)).exec(QStringLiteral("SELECT discardRawData(%1)").arg(oid));
    });
    const QByteArray head = allByteValues(2);
    // The head goes to offset 0, the end of the still-empty object.
    query.prepare(QStringLiteral("SELECT writeRawData(?, ?, ?)"));
    query.addBindValue(oid);
    query.addBindValue(0);
    query.addBindValue(head);
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    // A size beyond what a test should send: the superuser leaves a hole.
    if (grown > head.size())
        QVERIFY(AccountTest::superExec(QStringLiteral("SELECT lo_put(?, ?, '\\x00')"),
                                       { oid, grown - 1 }));

    // The write under test goes to grown + start; e.g. grown 512 and start -1 give offset 511.
    query.prepare(QStringLiteral("SELECT writeRawData(?, ?, ?)"));
    query.addBindValue(oid);
    query.addBindValue(grown + start);
    query.addBindValue(QByteArray(length, 'x'));
    // A refused call may fail in exec or return no row; either counts as not written.
    const bool written = query.exec() && query.next();
    if (refusal.isEmpty()) {
        QVERIFY2(written, qPrintable(query.lastError().text()));
        // On success writeRawData returns the number of bytes it wrote.
        QCOMPARE(query.value(0).toInt(), length);
    } else {
        QVERIFY(!written);
        // Matched by substring: only the refusal text has to appear in the server's message.
        QVERIFY2(query.lastError().text().contains(refusal), qPrintable(query.lastError().text()));
    }
    // The superuser reads the object's size by seeking to its end (whence 2) with lo_lseek64.
    const qint64 size = AccountTest::superValue(
        QStringLiteral("SELECT lo_lseek64(lo_open(?, 262144), 0, 2)"), { oid }).toLongLong();
    // The size grows by exactly length on success and not at all on refusal, so a refused write
    // leaves no partial data.
    QCOMPARE(size, grown + (written ? length : 0));
    // The head read back from offset 0 must be unchanged, so no write under test, accepted or
    // refused, touched it.
    QCOMPARE(AccountTest::superValue(QStringLiteral("SELECT lo_get(?, 0, 512)"), { oid }).toByteArray(),
             head);
    // The new bytes sit at offset grown, right after what was there.
    if (written)
        QCOMPARE(AccountTest::superValue(QStringLiteral("SELECT lo_get(?, ?, ?)"),
                                         { oid, grown, length }).toByteArray(),
                 QByteArray(length, 'x'));
}

void TestRawData::exportReplacesOnlyWhenComplete()
{
    const QByteArray bytes = randomBytes(4096);
    const QString source = m_dir.filePath(QStringLiteral("source.klv"));
    QVERIFY(writeFile(source, bytes));
    // An import owned by m_db's user, exported several times below.
    const uint oid = m_db.importDocRawData(source);
    QVERIFY(oid != 0);
    // Snapshot of the folder before any export, to spot files that a failed export leaves.
    const QStringList before = leftovers();

    // Rights as the owner, group and others have them.
    auto rights = [](const QString &path) {
        return QFile::permissions(path)
            & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    };
    QString target = m_dir.filePath(QStringLiteral("target.klv"));
    QVERIFY(writeFile(target, "an older export"));
    // Owner-only rights on the old file; the export that replaces it must keep them.
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY2(m_db.exportDocRawData(oid, target), qPrintable(m_db.lastError()));
    QCOMPARE(readFile(target), bytes);
    // Replacing the file kept its rights: owner read and write, nothing for group or others.
    QCOMPARE(rights(target), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // A failed export keeps the file that was there.
    QVERIFY(!m_db.exportDocRawData(missingOid, target));
    // Only the first line is compared; the message may go on past it.
    QCOMPARE(firstLine(m_db.lastError()), QStringLiteral("Failed to export to file %1.").arg(target));
    QCOMPARE(readFile(target), bytes);
    // The failed export leaves no half-written file in the folder.
    QCOMPARE(leftovers(), before);

    // A new file gets the rights of any file the program makes.
    const QString plain = m_dir.filePath(QStringLiteral("plain.klv"));
    // plain.klv is made by writeFile and sets the rights a new file gets here.
    QVERIFY(writeFile(plain, bytes));
    QString fresh = m_dir.filePath(QStringLiteral("fresh.klv"));
    QVERIFY2(m_db.exportDocRawData(oid, fresh), qPrintable(m_db.lastError()));
    QCOMPARE(rights(fresh), rights(plain));

    // A parent folder that does not exist makes the export fail with the same opening text.
    QString noFolder = m_dir.filePath(QStringLiteral("no/such/folder.klv"));
    QVERIFY(!m_db.exportDocRawData(oid, noFolder));
    QVERIFY(m_db.lastError().startsWith(QStringLiteral("Failed to export to file")));
}

void TestRawData::piecewiseRead()
{
    const QByteArray bytes = randomBytes(3000);
    // Stored as a document so that it can be opened by docId.
    const int docId = addDocument(bytes, QStringLiteral("piecewise.klv"));
    QVERIFY2(docId > 0, qPrintable(m_db.lastError()));

    char buffer[4096];
    // Before any open, fd 0 is refused for reading and closing alike.
    QCOMPARE(m_db.readDocRawData(0, buffer, 10), -1);
    QCOMPARE(m_db.closeDocRawData(0), -1);

    // Mode 2 is the mode these tests read with; storedRawDataIsReadOnly shows modes 4 and 6
    // refused.
    const int fd = m_db.openDocRawData(docId, 2);
    QVERIFY2(fd >= 0, qPrintable(m_db.lastError()));
    // A read moves the position by its length, as tellPosDocRawData then shows.
    QCOMPARE(m_db.readDocRawData(fd, buffer, 100), 100);
    QCOMPARE(QByteArray(buffer, 100), bytes.left(100));
    QCOMPARE(m_db.tellPosDocRawData(fd), 100);

    struct Seek { int offset; int whence; int position; };
    // Whence 0 counts from the start (10), 1 from the current position (10 + 5 = 15), 2 from the
    // end (3000 - 20 = 2980).
    for (const Seek &seek : { Seek{ 10, 0, 10 }, Seek{ 5, 1, 15 }, Seek{ -20, 2, 2980 } }) {
        QCOMPARE(m_db.lseekDocRawData(fd, seek.offset, seek.whence), seek.position);
        QCOMPARE(m_db.tellPosDocRawData(fd), seek.position);
    }
    // Asking for 4096 bytes at 2980 returns only the 20 that are left, the last 20 of the data.
    QCOMPARE(m_db.readDocRawData(fd, buffer, sizeof buffer), 20);
    QCOMPARE(QByteArray(buffer, 20), bytes.right(20));
    // At the end a read returns 0, not -1.
    QCOMPARE(m_db.readDocRawData(fd, buffer, sizeof buffer), 0);
    // Whence 3 lies outside 0 to 2 and is refused.
    QCOMPARE(m_db.lseekDocRawData(fd, 0, 3), -1);

    // Closing succeeds once; afterwards close, read and tell all refuse the same fd.
    QCOMPARE(m_db.closeDocRawData(fd), 0);
    QCOMPARE(m_db.closeDocRawData(fd), -1);
    QCOMPARE(m_db.readDocRawData(fd, buffer, 10), -1);
    QCOMPARE(m_db.tellPosDocRawData(fd), -1);

    // A document without raw data cannot be opened.
    QCOMPARE(m_db.openDocRawData(2147483000, 2), -1);
}

// A stored document's raw data belongs to no user: piecewise access reads it,
// and opening it for writing is refused by the server.
void TestRawData::storedRawDataIsReadOnly()
{
    const QByteArray bytes = randomBytes(1000);
    const int first = addDocument(bytes, QStringLiteral("write.klv"));
    const int second = addDocument(allByteValues(), QStringLiteral("second.klv"));
    QVERIFY2(first > 0 && second > 0, qPrintable(m_db.lastError()));

    // Both modes are refused: the library's own first line, then the server's permission message.
    for (int mode : { 4, 6 }) {
        QCOMPARE(m_db.openDocRawData(first, mode), -1);
        QVERIFY2(m_db.lastError().startsWith(
                     QStringLiteral("Failed to open the raw data of measurement %1.\n").arg(first))
                     && m_db.lastError().contains(QStringLiteral("permission denied for large object")),
                 qPrintable(m_db.lastError()));
        // After a refused open nothing is open: a read on fd 0 fails.
        QCOMPARE(m_db.readDocRawData(0, nullptr, 0), -1);
    }

    // Opening another object ends the first and reads the second.
    int fd = m_db.openDocRawData(first, 2);
    QVERIFY2(fd >= 0, qPrintable(m_db.lastError()));
    // Seek to 500 from the start, so the 7 bytes read are bytes 500 to 506.
    QCOMPARE(m_db.lseekDocRawData(fd, 500, 0), 500);
    char buffer[300];
    QCOMPARE(m_db.readDocRawData(fd, buffer, 7), 7);
    QCOMPARE(QByteArray(buffer, 7), bytes.mid(500, 7));
    // The first fd is not closed; opening the second takes its place.
    fd = m_db.openDocRawData(second, 2);
    QVERIFY(fd >= 0);
    // Asking for 300 bytes returns 256, the whole second object.
    QCOMPARE(m_db.readDocRawData(fd, buffer, 300), 256);
    QCOMPARE(QByteArray(buffer, 256), allByteValues());
    QCOMPARE(m_db.closeDocRawData(fd), 0);

    // Read-only access refuses writing.
    fd = m_db.openDocRawData(first, 2);
    QVERIFY(fd >= 0);
    // Writing through the read-only fd fails and sets a message.
    QCOMPARE(m_db.writeDocRawData(fd, "x", 1), -1);
    QVERIFY(!m_db.lastError().isEmpty());
    // After the refused write, closing also reports -1.
    QCOMPARE(m_db.closeDocRawData(fd), -1);

    QString target = m_dir.filePath(QStringLiteral("unchanged.klv"));
    // The export still matches the original bytes, so neither the refused opens nor the refused
    // write changed the stored data.
    QVERIFY(m_db.exportDocRawData(first, target));
    QCOMPARE(readFile(target), bytes);
}

// The piecewise connection runs as the user who opened it: signing out must end
// it, so that the next user cannot go on through it.
void TestRawData::signOutEndsRawDataAccess()
{
    const QByteArray bytes = randomBytes(200);
    const int docId = addDocument(bytes, QStringLiteral("signout.klv"));
    QVERIFY2(docId > 0, qPrintable(m_db.lastError()));

    const int fd = m_db.openDocRawData(docId, 2);
    QVERIFY2(fd >= 0, qPrintable(m_db.lastError()));
    char buffer[8];
    // Reading works before sign-out, so the -1 afterwards comes from signing out.
    QCOMPARE(m_db.readDocRawData(fd, buffer, 4), 4);
    QVERIFY(m_db.signout(QString()));
    QCOMPARE(m_db.readDocRawData(fd, buffer, 4), -1);
    // The library reports that no file is open, not a server error.
    QCOMPARE(m_db.lastError(), QStringLiteral("No raw data file is open."));
    // Signs in again because later tests expect m_db signed in as userLogin.
    QVERIFY2(signIn(m_db, userLogin, password), qPrintable(m_db.lastError()));
}

void TestRawData::passwordEncoding_data()
{
    QTest::addColumn<QByteArray>("codec");
    // The encoding the process had before initTestCase pinned UTF-8.
    QTest::newRow("as started") << m_startCodec->name();
    QTest::newRow("UTF-8") << QByteArray("UTF-8");
    QTest::newRow("Latin-1") << QByteArray("ISO-8859-1");
}

// Whatever the local encoding, the password opens both of the library's
// connections or neither: Qt's driver for the rows, libpq for the raw data.
void TestRawData::passwordEncoding()
{
    QFETCH(QByteArray, codec);
    // Set before signIn, so both connections convert the password with this codec.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName(codec));
    // Back to UTF-8, as initTestCase set it, on every exit and for the rows and tests that follow.
    const auto restore = qScopeGuard(
        [] { QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8")); });

    const bool signedIn = signIn(m_db, uniLogin, uniPassword);
    // Only under UTF-8 must sign-in succeed; for the other rows either outcome passes, as long as
    // both connections agree.
    if (codec == "UTF-8")
        QVERIFY2(signedIn, qPrintable(m_db.lastError()));
    // A refused sign-in forgets the login; the raw data connection gets it all the same.
    m_db.setCurrentLogin(uniLogin, uniPassword);
    const QString source = m_dir.filePath(QStringLiteral("uni.klv"));
    QVERIFY(writeFile(source, allByteValues()));
    const uint oid = m_db.importDocRawData(source);
    // The import succeeds exactly when the sign-in did, so the two connections accept or refuse
    // the same password.
    QVERIFY2((oid != 0) == signedIn, qPrintable(m_db.lastError()));
    // Both refused: there is no oid to export.
    if (!signedIn)
        return;
    QString target = m_dir.filePath(QStringLiteral("uni-out.klv"));
    QVERIFY2(m_db.exportDocRawData(oid, target), qPrintable(m_db.lastError()));
    QCOMPARE(readFile(target), allByteValues());
}

void TestRawData::wrongPassword()
{
    // Changes made through db stay in m_db; objectRoleRefused then sets a login of its own.
    RawDataDb &db = m_db;
    // Signs in afresh, since passwordEncoding left the uni login in m_db.
    QVERIFY2(signIn(db, userLogin, password), qPrintable(db.lastError()));
    const QString source = m_dir.filePath(QStringLiteral("values.klv"));
    QVERIFY(writeFile(source, allByteValues()));
    const uint oid = db.importDocRawData(source);
    // This oid comes from a good connection; the export below tries it.
    QVERIFY(oid != 0);

    // Only the stored password changes; the raw data calls below connect with it and fail before
    // any server work.
    db.setCurrentPassword(QStringLiteral("not the password"));
    QCOMPARE(db.importDocRawData(source), 0u);
    QVERIFY2(db.lastError().startsWith(QStringLiteral("Connection to database failed: ")),
             qPrintable(db.lastError()));
    QString target = m_dir.filePath(QStringLiteral("wrong.klv"));
    QVERIFY(!db.exportDocRawData(oid, target));
    QVERIFY(db.lastError().startsWith(QStringLiteral("Connection to database failed: ")));
    // The failed connection creates no file at target.
    QVERIFY(!QFile::exists(target));
}

// The server makes imports for Korvalin users only: another login imports nothing.
void TestRawData::objectRoleRefused()
{
    QString error;
    // Removes traw_norole left from any earlier run, so that CREATE ROLE below can succeed.
    QVERIFY2(dropLeftovers(QStringLiteral("traw_norole"), &error), qPrintable(error));
    // A login role made directly by the superuser, not through createUser like the other logins.
    QVERIFY(AccountTest::superExec(
        QStringLiteral("CREATE ROLE traw_norole LOGIN PASSWORD 'NoRole-pw1'")));
    // With connect granted, the refusal comes from the import and not from connecting, as the
    // "Failed to import file" check shows.
    QVERIFY(AccountTest::superExec(QStringLiteral("GRANT CONNECT ON DATABASE korvalin TO traw_norole")));
    // The superuser counts all large objects before the attempt.
    const int objects = AccountTest::superValue(
        QStringLiteral("SELECT count(*) FROM pg_largeobject_metadata")).toInt();

    // Set directly; no sign-in as this role takes place.
    m_db.setCurrentLogin(QStringLiteral("traw_norole"), QStringLiteral("NoRole-pw1"));
    const QString source = m_dir.filePath(QStringLiteral("norole.klv"));
    QVERIFY(writeFile(source, allByteValues()));
    QCOMPARE(m_db.importDocRawData(source), 0u);
    QVERIFY2(m_db.lastError().startsWith(QStringLiteral("Failed to import file %1.\n").arg(source)),
             qPrintable(m_db.lastError()));
    QVERIFY2(m_db.lastError().contains(QStringLiteral("permission denied")),
             qPrintable(m_db.lastError()));
    // The count is unchanged, so the refused import left no large object behind.
    QCOMPARE(AccountTest::superValue(QStringLiteral("SELECT count(*) FROM pg_largeobject_metadata"))
                 .toInt(),
             objects);
}

QTEST_GUILESS_MAIN(TestRawData)
#include "tst_rawdata.moc"
