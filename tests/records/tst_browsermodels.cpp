// The data browser's document and signature models on the throw-away server:
// what each cell shows, the integrity check, loading and its failures.

#include "docmodel.h"
#include "recordstestsupport.h"
#include "settingkeys.h"
#include "settingstestsupport.h"
#include "signaturemodel.h"
#include "systemlocale.h"

#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using namespace DocumentTest;

namespace {

const QString password = QStringLiteral("Browse'pw;--");
const QString userLogin = QStringLiteral("tbm_user");       // view, operate, sign, calibrate
const QString noViewLogin = QStringLiteral("tbm_noview");   // operate only
const QString brokenLogin = QStringLiteral("tbm_broken");   // view; its own broken views

// The milliseconds are compared in the EditRole rows, so the stored time must round-trip exactly,
// while the display cells show only minutes.
const QDateTime acquired(QDate(2026, 3, 14), QTime(15, 9, 26, 535), Qt::UTC);
const QDateTime signedAt(QDate(2026, 3, 15), QTime(8, 0, 5), Qt::UTC);

// Returns the first row whose column 0 EditRole equals id, fetching further batches as needed, and
// returns -1 once all rows are fetched without a match; the const_cast is there because fetchMore
// is not const.
int rowOf(const QAbstractItemModel &model, int id)
{
    QAbstractItemModel &m = const_cast<QAbstractItemModel &>(model);
    for (int row = 0;; ++row) {
        // Fetches until the row exists or nothing is left, so each row is read once.
        while (row >= m.rowCount() && m.canFetchMore(QModelIndex()))
            m.fetchMore(QModelIndex());
        if (row >= m.rowCount())
            return -1;
        if (m.index(row, 0).data(Qt::EditRole).toInt() == id)
            return row;
    }
}

// True only for a non-null icon whose pixmap, rendered at the resource image's size, equals that
// image pixel for pixel once both are converted to ARGB32.
bool isWarningIcon(const QVariant &decoration)
{
    const QIcon icon = qvariant_cast<QIcon>(decoration);
    const QImage expected(QStringLiteral(":/images/warning-orange.png"));
    return !icon.isNull()
        && icon.pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32)
               == expected.convertToFormat(QImage::Format_ARGB32);
}

// True when any captured log line starts with "ERROR:"; it relies on the captureLog call in
// initTestCase.
bool loggedError()
{
    for (const QString &line : AccountTest::logLines()) {
        if (line.startsWith(QStringLiteral("ERROR:")))
            return true;
    }
    return false;
}

} // namespace

// All slots share one connection, which useAs switches between logins; the setup, the three
// documents and the signature are stored once in initTestCase.
class TestBrowserModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void documentCells_data();
    void documentCells();
    void integrityCheck();
    void signatureCells();
    void headers();
    void loadRunsTheQueryOnce();
    void withoutViewData();
    void sqlErrorLogged();

private:
    bool useAs(const QString &login);
    QString localShort(const QDateTime &time) const;

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsFixture> m_settings;
    // The single connection for every slot; useAs signs it in as the login each slot needs.
    PostgreSQLdb m_db{QStringLiteral("Korvalin")};
    RecordsTest::Setup m_setup;
    // Ids of the stored document and signature rows, -1 until initTestCase sets them.
    int m_signedDoc = -1;
    int m_plainDoc = -1;
    int m_changedDoc = -1;
    int m_signatureId = -1;
};

void TestBrowserModels::initTestCase()
{
    // Logging is captured before any query runs, so loggedError can see errors from every slot.
    AccountTest::captureLog();
    QString error;
    QVERIFY2(setUpServer(&error), qPrintable(error));
    QVERIFY2(createUser(userLogin, password,
                        PermViewData | PermOperate | PermSign | PermCalibrate, &error) > 0,
             qPrintable(error));
    QVERIFY2(createUser(noViewLogin, password, PermOperate, &error) > 0, qPrintable(error));
    QVERIFY2(createUser(brokenLogin, password, PermViewData, &error) > 0, qPrintable(error));
    // Tables of the views' names in the user's own schema, found first: the
    // models' queries fail there.
    for (const QString &statement :
         {QStringLiteral("CREATE SCHEMA %1"), QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %1"),
          QStringLiteral("ALTER ROLE %1 SET search_path = %1, public"),
          QStringLiteral("CREATE TABLE %1.vDocuments (docId integer)"),
          QStringLiteral("CREATE TABLE %1.vSignedDocuments (docId integer)"),
          QStringLiteral("GRANT SELECT ON %1.vDocuments, %1.vSignedDocuments TO %1")}) {
        // superExec runs each statement with %1 replaced by the broken login, which serves as both
        // the schema name and the role name.
        QVERIFY2(AccountTest::superExec(statement.arg(brokenLogin)), qPrintable(statement));
    }

    redirectUserStore(m_dir);
    m_settings = std::make_unique<SettingsFixture>();
    // The short formats are set before any model is built, so the cells use dd.MM.yy and HH:mm,
    // and localShort builds the same text.
    Settings::setValue(QLatin1String(SettingKeys::DateFormatShort), QStringLiteral("dd.MM.yy"));
    Settings::setValue(QLatin1String(SettingKeys::TimeFormatShort), QStringLiteral("HH:mm"));

    QVERIFY(useAs(userLogin));
    QVERIFY2(RecordsTest::storeSetup(m_db, m_dir.path(), m_setup, &error), qPrintable(error));

    DocRecord signedDoc = RecordsTest::document(m_setup, QStringLiteral("Signed ☃"), acquired);
    // -200 and -250 check the N/A rule for values at or below -200, while -199.9, just above it,
    // still shows as a number.
    signedDoc.leftOnset = -200.0f;
    signedDoc.leftSingle = -199.9f;
    signedDoc.centerOnset = -250.0f;
    signedDoc.notes = QStringLiteral("first");
    m_signedDoc = RecordsTest::storeDocument(m_db, signedDoc);
    QVERIFY(m_signedDoc > 0);
    QVERIFY(RecordsTest::sign(m_db, m_signedDoc, QStringLiteral("Ann"), QStringLiteral("Alder"),
                              QStringLiteral("Approved"), QStringLiteral("fine"), signedAt));
    // The signature's id is read as superuser, taking the highest signedDocId for this document.
    m_signatureId = AccountTest::superValue(
        QStringLiteral("SELECT max(signedDocId) FROM SignedDocuments WHERE docId = ?"),
        {m_signedDoc}).toInt();
    QVERIFY(m_signatureId > 0);

    DocRecord plainDoc = RecordsTest::document(m_setup, QStringLiteral("Plain"), acquired.addDays(1));
    m_plainDoc = RecordsTest::storeDocument(m_db, plainDoc);
    DocRecord changedDoc = RecordsTest::document(m_setup, QStringLiteral("Changed"), acquired);
    m_changedDoc = RecordsTest::storeDocument(m_db, changedDoc);
    QVERIFY(m_plainDoc > 0 && m_changedDoc > 0);
    // Changed behind the library's back: its stored hash no longer fits, and
    // a result is not a number.
    QVERIFY(AccountTest::superExec(
        QStringLiteral("UPDATE Documents SET leftClear = 99, rightClear = 'NaN' WHERE docId = ?"),
        {m_changedDoc}));
}

void TestBrowserModels::cleanupTestCase()
{
    AccountTest::finish(m_db);
}

// Keeps the open connection when it is already signed in as login, so consecutive slots for the
// same user skip signing in; a failure is printed with the connection's last error.
bool TestBrowserModels::useAs(const QString &login)
{
    if (m_db.isOpen() && m_db.currentLoginName() == login)
        return true;
    if (signIn(m_db, login, password))
        return true;
    qWarning("%s: %s", qPrintable(login), qPrintable(m_db.lastError()));
    return false;
}

QString TestBrowserModels::localShort(const QDateTime &time) const
{
    // Formats local time with the same short date and time formats set in initTestCase, giving the
    // text the models display.
    return systemLocale().toString(time.toLocalTime(), QStringLiteral("dd.MM.yy HH:mm"));
}

void TestBrowserModels::documentCells_data()
{
    QTest::addColumn<bool>("signedDoc");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");

    const int display = Qt::DisplayRole;
    const QLocale &locale = systemLocale();
    // The first column picks the signed or the plain document; for example column 20 holds -200,
    // which reads N/A, while column 21 holds -199.9, which shows with one decimal.
    QTest::newRow("-200 is N/A") << true << 20 << display << QVariant(QStringLiteral("N/A"));
    QTest::newRow("below -200 is N/A") << true << 23 << display << QVariant(QStringLiteral("N/A"));
    QTest::newRow("-199.9 is a number")
        << true << 21 << display << QVariant(locale.toString(-199.9, 'f', 1));
    QTest::newRow("result, one decimal")
        << true << 22 << display << QVariant(locale.toString(123.5, 'f', 1));
    QTest::newRow("result kept raw for the proxy") << true << 20 << int(Qt::EditRole)
                                                   << QVariant(-200.0);
    QTest::newRow("start temperature") << true << 12 << display << QVariant(locale.toString(50.0, 'f', 1));
    QTest::newRow("stop temperature") << true << 13 << display << QVariant(locale.toString(150.0, 'f', 1));
    QTest::newRow("heating rate") << true << 14 << display << QVariant(locale.toString(1.5, 'f', 1));
    // The threshold shows its stored integer, not a one-decimal number.
    QTest::newRow("threshold as stored") << true << 16 << display << QVariant(50);
    QTest::newRow("acquired time, short") << true << 1 << display << QVariant(localShort(acquired));
    QTest::newRow("acquired time raw") << true << 1 << int(Qt::EditRole) << QVariant(acquired);
    // The calibration cell shows only a date, in the short date format.
    QTest::newRow("calibrated date, short") << true << 19 << display
                                            << QVariant(QStringLiteral("01.03.26"));
    QTest::newRow("chemical") << true << 6 << display << QVariant(QStringLiteral("Signed ☃"));
    QTest::newRow("instrument") << true << 8 << display << QVariant(RecordsTest::deviceName());
    QTest::newRow("signed") << true << 29 << display << QVariant(QStringLiteral("Yes"));
    // An unsigned document leaves the signed column empty in the display, decoration and edit
    // roles alike.
    QTest::newRow("unsigned: no text") << false << 29 << display << QVariant();
    QTest::newRow("unsigned: no icon") << false << 29 << int(Qt::DecorationRole) << QVariant();
    QTest::newRow("unsigned: no raw value") << false << 29 << int(Qt::EditRole) << QVariant();
    QTest::newRow("centred") << false << 6 << int(Qt::TextAlignmentRole) << QVariant(int(Qt::AlignCenter));
    QTest::newRow("centred, signed column") << false << 29 << int(Qt::TextAlignmentRole)
                                            << QVariant(int(Qt::AlignCenter));
}

void TestBrowserModels::documentCells()
{
    QFETCH(bool, signedDoc);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, expected);

    QVERIFY(useAs(userLogin));
    DocModel model(&m_db, nullptr);
    QVERIFY(model.load(false));
    const int row = rowOf(model, signedDoc ? m_signedDoc : m_plainDoc);
    QVERIFY(row >= 0);
    const QVariant value = model.index(row, column).data(role);
    // Compares by the expected type, so doubles, times and ints pass when the values match even if
    // the variant types differ.
    if (expected.userType() == QMetaType::Double)
        QCOMPARE(value.toDouble(), expected.toDouble());
    else if (expected.userType() == QMetaType::QDateTime)
        QCOMPARE(value.toDateTime(), expected.toDateTime());
    else if (expected.userType() == QMetaType::Int)
        QCOMPARE(value.toInt(), expected.toInt());
    else
        QCOMPARE(value, expected);
}

void TestBrowserModels::integrityCheck()
{
    QVERIFY(useAs(userLogin));
    DocModel model(&m_db, nullptr);
    QVERIFY(model.load(false));
    // Looks the row up afresh on each call, because rowOf may need to fetch more rows after a
    // reload.
    const auto decoration = [&model](int docId) {
        return model.index(rowOf(model, docId), 0).data(Qt::DecorationRole);
    };
    QVERIFY(!decoration(m_signedDoc).isValid());
    QVERIFY(!decoration(m_plainDoc).isValid());
    // Only the document changed behind the library's back shows the warning.
    QVERIFY(isWarningIcon(decoration(m_changedDoc)));
    // Its NaN reads as no result.
    QCOMPARE(model.index(rowOf(model, m_changedDoc), 28).data().toString(), QStringLiteral("N/A"));

    // A row changed since the query reads as it was; the next query checks
    // it afresh.
    QVERIFY(AccountTest::superExec(
        QStringLiteral("UPDATE Documents SET leftClear = 99 WHERE docId = ?"), {m_plainDoc}));
    // The model keeps the rows it has already read, so the update is not visible until the next
    // load.
    QVERIFY(!decoration(m_plainDoc).isValid());
    QVERIFY(model.load(true));
    // The result is stored before the value is put back, so the row is restored even if the check
    // then fails.
    const bool changedSeen = isWarningIcon(decoration(m_plainDoc));
    QVERIFY(AccountTest::superExec(
        QStringLiteral("UPDATE Documents SET leftClear = 123.5 WHERE docId = ?"), {m_plainDoc}));
    QVERIFY(changedSeen);
    QVERIFY(model.load(true));
    QVERIFY(!decoration(m_plainDoc).isValid());

    // Signed documents show an icon in column 29.
    const QVariant signedIcon = model.index(rowOf(model, m_signedDoc), 29).data(Qt::DecorationRole);
    QVERIFY(!qvariant_cast<QIcon>(signedIcon).isNull());
}

void TestBrowserModels::signatureCells()
{
    QVERIFY(useAs(userLogin));
    SignatureModel model(&m_db, nullptr);
    QVERIFY(model.load(false));
    const int row = rowOf(model, m_signatureId);
    QVERIFY(row >= 0);
    const auto cell = [&](int column, int role = Qt::DisplayRole) {
        return model.index(row, column).data(role);
    };
    QCOMPARE(cell(1).toString(), localShort(signedAt));
    QCOMPARE(cell(1, Qt::EditRole).toDateTime(), signedAt);
    QCOMPARE(cell(3).toString(), QStringLiteral("Ann"));
    QCOMPARE(cell(6).toString(), QStringLiteral("Approved"));
    QCOMPARE(cell(7).toInt(), m_signedDoc);
    QCOMPARE(cell(8).toString(), QStringLiteral("Signed ☃"));
    QCOMPARE(cell(10).toString(), QStringLiteral("first"));
    QCOMPARE(cell(12).toString(), QStringLiteral("fine"));
    QCOMPARE(cell(13).toString(), QStringLiteral("00ff"));
    QCOMPARE(cell(9, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
}

void TestBrowserModels::headers()
{
    QVERIFY(useAs(userLogin));
    DocModel documents(&m_db, nullptr);
    SignatureModel signatures(&m_db, nullptr);
    // The column lists have fixed sizes, and each loaded model's columnCount must match its list.
    QCOMPARE(documents.columns().size(), 33);
    QCOMPARE(signatures.columns().size(), 14);
    // For both models the header of each column is its label from columns().
    for (DataModel *model : {static_cast<DataModel *>(&documents), static_cast<DataModel *>(&signatures)}) {
        QVERIFY(model->load(false));
        QCOMPARE(model->columnCount(), model->columns().size());
        for (const ColumnInfo &info : model->columns())
            QCOMPARE(model->headerData(info.column, Qt::Horizontal).toString(), info.label);
    }
    // A header label can span two lines.
    QCOMPARE(documents.headerData(2, Qt::Horizontal).toString(),
             QStringLiteral("[Acquired By]\nUser Id"));
    QCOMPARE(signatures.headerData(13, Qt::Horizontal).toString(), QStringLiteral("HMAC"));
}

void TestBrowserModels::loadRunsTheQueryOnce()
{
    QVERIFY(useAs(userLogin));
    DocModel model(&m_db, nullptr);
    QVERIFY(model.load(false));
    // isReloaded tells whether the last load actually ran the query.
    QVERIFY(model.isReloaded());
    const int topId = model.index(0, 0).data(Qt::EditRole).toInt();

    DocRecord later = RecordsTest::document(m_setup, QStringLiteral("Later"), acquired);
    const int laterId = RecordsTest::storeDocument(m_db, later);
    // The new document gets a higher id; after a forced load it is the top row, so newer ids come
    // first.
    QVERIFY(laterId > topId);

    // Not run again: the new document is not there yet.
    QVERIFY(model.load(false));
    QVERIFY(!model.isReloaded());
    QCOMPARE(model.index(0, 0).data(Qt::EditRole).toInt(), topId);

    QVERIFY(model.load(true));
    QVERIFY(model.isReloaded());
    QCOMPARE(model.index(0, 0).data(Qt::EditRole).toInt(), laterId);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Meas. ID"));
}

void TestBrowserModels::withoutViewData()
{
    QVERIFY(useAs(noViewLogin));
    DocModel documents(&m_db, nullptr);
    SignatureModel signatures(&m_db, nullptr);
    // Without view data both loads fail, even the forced one, and the models stay empty with no
    // columns.
    QVERIFY(!documents.load(false));
    QVERIFY(!signatures.load(true));
    QCOMPARE(documents.rowCount(), 0);
    QCOMPARE(signatures.rowCount(), 0);
    QCOMPARE(documents.columnCount(), 0);
    QVERIFY(!documents.isReloaded());
}

void TestBrowserModels::sqlErrorLogged()
{
    QVERIFY(useAs(brokenLogin));
    for (bool documents : {true, false}) {
        // The log is cleared for each model, so loggedError sees only that model's error.
        AccountTest::logLines().clear();
        std::unique_ptr<DataModel> model;
        if (documents)
            model = std::make_unique<DocModel>(&m_db, nullptr);
        else
            model = std::make_unique<SignatureModel>(&m_db, nullptr);
        // Fails because the tables in the user's own schema are found before the views.
        QVERIFY(!model->load(false));
        QVERIFY(loggedError());
        QCOMPARE(model->rowCount(), 0);
        // The failed query is not taken for a loaded one.
        QVERIFY(!model->load(false));
    }
}

QTEST_MAIN(TestBrowserModels)
#include "tst_browsermodels.moc"
