// "E-Sign" on the throw-away server: the measurements listed, the reasons
// offered, and signing runs with their HMACs, their failures, what they leave
// on disk and the on-signing export. Signing reasons live in a table of the
// signer's own schema.

#include "export.h"
#include "eventwait.h"
#include "multisigningdialog.h"
#include "modalhelper.h"
#include "picturesupport.h"
#include "recordstestsupport.h"
#include "settingkeys.h"
#include "settingstestsupport.h"
#include "signingdatamodel.h"
#include "systemlocale.h"
#include "widgetlookup.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageAuthenticationCode>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <algorithm>

using namespace DocumentTest;

namespace {

// The one password of both accounts made in initTestCase; pressSign types it, or a changed form of
// it, into the dialog.
const QString password = QStringLiteral("Sign'pw;--");
// view, operate, sign, calibrate, manage users (the signing reasons)
const QString signerLogin = QStringLiteral("tms_signer");
const QString noSignLogin = QStringLiteral("tms_nosign");  // view, operate

// The acquisition time that newDocument gives every measurement; modelRows checks the model's time
// column against it, both shown and as edit data.
const QDateTime acquired(QDate(2026, 3, 14), QTime(15, 9, 26, 535), Qt::UTC);

// One signing reason as the tests write it: order is its place in the sequence, 0 for a reason
// outside it, and active is 0 or 1.
struct Reason
{
    QString name;
    int order;
    int active;
};
using Reasons = QList<Reason>;

// The sequence A, B, C with N outside it, all active.
Reasons sequence()
{
    // Written in this order, setReasons gives A, B, C and N the bits 1, 2, 4 and 8, so mask 0x7
    // leaves out N and mask 0xe leaves out A.
    return {{"A", 1, 1}, {"B", 2, 1}, {"C", 3, 1}, {"N", 0, 1}};
}

// The combo box's item texts in their shown order, compared as a whole against the expected
// offers.
QStringList comboItems(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// One row of SignedDocuments as read back by signatures(); docId stays -1 until it is filled.
struct Signature
{
    int docId = -1;
    QDateTime time;
    QString reason;
    QString comments;
    QString hmac;
};

} // namespace

// Lets Reasons serve as a column type of the data-driven offeredReasons test.
Q_DECLARE_METATYPE(Reasons)

class TestMultiSigning : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void modelRows();
    void notLoaded_data();
    void notLoaded();
    void offeredReasons_data();
    void offeredReasons();
    void differentLastSignings();
    void signingRun();
    void wrongPassword();
    void missingRawDataStopsTheRun();
    void pressesQueuedWhileSigning();

private:
    bool useAs(const QString &login);
    int newDocument(const QString &chemical, const QByteArray &raw = allByteValues());
    bool setReasons(const Reasons &reasons, int mask);
    // Removes the copies of the dialog's reasons from the shared table.
    bool removeServerReasons();
    // A dialog over the ids, after its start-up.
    std::unique_ptr<MultiSigningDialog> openDialog(const QList<int> &ids);
    bool pressSign(MultiSigningDialog &dialog, const QString &typedPassword, const QString &reason);
    QList<Signature> signatures(const QList<int> &docIds);
    // The signer's key as stored; the decoded key is the stored one reversed.
    QString storedKey();
    QString expectedHmac(int docId, const Signature &signature);
    QStringList leftovers() const;
    // The export files of the signing runs, and the measurements in the CSV.
    QStringList exportFiles() const;
    QList<int> exportedIds() const;

    // m_dir holds data, settings, profiles and exports; m_tmp becomes the program's TMPDIR, so
    // leftovers() can see every temporary file it leaves.
    QTemporaryDir m_dir;
    QTemporaryDir m_tmp;
    QString m_dataDir;
    QString m_exportDir;
    std::unique_ptr<SettingsFixture> m_settings;
    std::unique_ptr<ModalHelper> m_modal;
    PostgreSQLdb m_db{QStringLiteral("Korvalin")};
    RecordsTest::Setup m_setup;
    // initTestCase fills it with the keys "", "A", "a", "C" and "Checked".
    QMap<QString, int> m_lastSigned;  // a document by its last signing ("" unsigned)
};

void TestMultiSigning::initTestCase()
{
    // Log capture starts before anything else, so signingRun can search every line written during
    // the run for the signing key.
    AccountTest::captureLog();
    QString error;
    QVERIFY2(setUpServer(&error), qPrintable(error));
    QVERIFY2(createUser(signerLogin, password,
                        PermViewData | PermOperate | PermSign | PermCalibrate | PermManageUsers,
                        &error) > 0,
             qPrintable(error));
    QVERIFY2(createUser(noSignLogin, password, PermViewData | PermOperate, &error) > 0,
             qPrintable(error));
    QVERIFY2(isolateTables(signerLogin, {QStringLiteral("SigningReasons")}, &error),
             qPrintable(error));

    // Temporary files of the program go where the test can see them all.
    QVERIFY(m_tmp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    // Both sides are compared after canonicalisation, because Qt reports the temporary path with
    // its links resolved.
    QCOMPARE(QDir::tempPath(), QDir(m_tmp.path()).canonicalPath());

    qputenv("ProgramData", QFile::encodeName(m_dir.filePath(QStringLiteral("programdata"))));
    redirectUserStore(m_dir);
    m_settings = std::make_unique<SettingsFixture>();
    m_dataDir = m_dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(m_dataDir));
    Settings::setValue(QLatin1String(SettingKeys::DataSaveDirectory), m_dataDir);
    // modelRows expects the acquired time shown in the "dd.MM.yy HH:mm" form built from these two
    // settings.
    Settings::setValue(QLatin1String(SettingKeys::DateFormatShort), QStringLiteral("dd.MM.yy"));
    Settings::setValue(QLatin1String(SettingKeys::TimeFormatShort), QStringLiteral("HH:mm"));

    // The on-signing export, with every column: no key may reach a file.
    m_exportDir = m_dir.filePath(QStringLiteral("exports"));
    const QString profile = m_dir.filePath(QStringLiteral("signing.json"));
    QJsonArray columns;
    // Lists every column id from 0 to ColumnCount - 1 with an empty name, so any field that could
    // carry a key reaches the files.
    for (int id = 0; id < Export::ColumnCount; ++id)
        columns.append(QJsonObject{{"id", id}, {"name", ""}});
    // An empty timestampFormat gives each export fixed file names; signingRun expects Signed.csv
    // and Signed.xml from this profile, and pressesQueuedWhileSigning swaps in a stamped copy.
    const QJsonObject profileJson{{"columns", columns},     {"csvDelimiter", ","},
                                  {"exportPath", m_exportDir}, {"fileFormats", 3},
                                  {"fileNamePrefix", "Signed"}, {"sortOrder", 0},
                                  {"timestampFormat", ""},  {"version", 1}};
    QVERIFY(writeFile(profile, QJsonDocument(profileJson).toJson()));
    Settings::setStoredValue(QStringLiteral("Export/OnSigning/Enabled"), true);
    Settings::setStoredValue(QStringLiteral("Export/OnSigning/ProfileFileName"), profile);

    QVERIFY(useAs(signerLogin));
    QVERIFY2(RecordsTest::storeSetup(m_db, m_dir.path(), m_setup, &error), qPrintable(error));

    // Documents at a known point of the sequence; "C" was signed with A first.
    const QDateTime first(QDate(2026, 3, 15), QTime(8, 0, 5), Qt::UTC);
    // The lower-case "a" counts as a different reason from "A" in differentLastSignings, and
    // "Checked" names no reason of the sequence, which stands for a reason renamed since.
    for (const QString &last : {QString(), QStringLiteral("A"), QStringLiteral("a"),
                                QStringLiteral("C"), QStringLiteral("Checked")}) {
        const int docId = newDocument(QStringLiteral("Last ") + last);
        QVERIFY(docId > 0);
        // The "C" document is signed with A first and with C a minute later, so it has two
        // signatures and its newest one is C.
        if (last == QLatin1String("C"))
            QVERIFY(RecordsTest::sign(m_db, docId, "Test", signerLogin, "A", QString(), first));
        if (!last.isEmpty())
            QVERIFY(RecordsTest::sign(m_db, docId, "Test", signerLogin, last, QString(),
                                      first.addSecs(60)));
        // The unsigned document is stored under the empty key.
        m_lastSigned.insert(last, docId);
    }
    m_modal = std::make_unique<ModalHelper>();
}

void TestMultiSigning::cleanupTestCase()
{
    m_modal.reset();
    // The copied reasons are removed before finish, but the result is checked only after it, so a
    // failed removal still lets the server be finished.
    const bool removed = removeServerReasons();
    AccountTest::finish(m_db);
    QVERIFY(removed);
}

// Every test starts signed in as the signer, with the full sequence and mask 0xf, even after
// notLoaded switched accounts or offeredReasons changed the reasons.
void TestMultiSigning::init()
{
    m_modal->clear();
    // An earlier run's export files must not reach exportFiles() or exportedIds().
    QVERIFY(QDir(m_exportDir).removeRecursively());
    AccountTest::logLines().clear();
    QVERIFY(useAs(signerLogin));
    QVERIFY(setReasons(sequence(), 0xf));
}

bool TestMultiSigning::useAs(const QString &login)
{
    // Reuses the open connection when it already belongs to login; otherwise it signs out,
    // disconnects and signs in again, and logs the error on failure.
    if (m_db.isOpen() && m_db.currentLoginName() == login)
        return true;
    m_db.signout(QString());
    m_db.disconnect();
    if (signIn(m_db, login, password))
        return true;
    qWarning("%s: %s", qPrintable(login), qPrintable(m_db.lastError()));
    return false;
}

// The raw bytes are written to the setup's raw file first, so the stored content is exactly these
// bytes; it returns the new document id, or -1 when the write fails.
int TestMultiSigning::newDocument(const QString &chemical, const QByteArray &raw)
{
    if (!writeFile(m_setup.rawFile, raw))
        return -1;
    DocRecord record = RecordsTest::document(m_setup, chemical, acquired);
    return RecordsTest::storeDocument(m_db, record);
}

// The mask becomes the signer's signingPermissions and chooses the reasons by their bits; any
// failed step returns false.
bool TestMultiSigning::setReasons(const Reasons &reasons, int mask)
{
    // Emptied as the superuser; written through the library, which gives
    // each new reason the next bit from 1 on.
    if (!removeServerReasons()
        || !AccountTest::superExec(QStringLiteral("DELETE FROM %1.SigningReasons").arg(signerLogin)))
        return false;
    // The records live on the heap only for the call and are deleted whatever it returned.
    QList<SigningReasonRecord *> records;
    for (const Reason &reason : reasons) {
        auto *record = new SigningReasonRecord;
        record->name = reason.name;
        record->iOrder = reason.order;
        record->active = reason.active;
        records << record;
    }
    const bool written = m_db.updateSigningReasons(records);
    qDeleteAll(records);
    UserRecord signer;
    if (!written || !m_db.getUser(signerLogin, signer))
        return false;
    // The server takes a signature only with a reason of the shared table:
    // the dialog's reasons are copied there, with the same names and bits.
    if (!AccountTest::superExec(
            QStringLiteral("INSERT INTO public.SigningReasons (name, iValue, iOrder, active) "
                           "SELECT name, iValue, iOrder, active FROM %1.SigningReasons")
                .arg(signerLogin)))
        return false;
    // The user record is read back after the reasons are written, then saved again with only its
    // signing permissions changed.
    signer.signingPermissions = mask;
    return m_db.updateUser(signer);
}

// Deletes by name, so reasons of the shared table that carry other names are kept.
bool TestMultiSigning::removeServerReasons()
{
    return AccountTest::superExec(
        QStringLiteral("DELETE FROM public.SigningReasons WHERE name IN "
                       "(SELECT name FROM %1.SigningReasons)").arg(signerLogin));
}

std::unique_ptr<MultiSigningDialog> TestMultiSigning::openDialog(const QList<int> &ids)
{
    auto dialog
        = std::make_unique<MultiSigningDialog>(&m_db, m_db.currentLoginName(), ids, nullptr);
    MultiSigningDialog *raw = dialog.get();
    // The dialog is taken to have finished its start-up once it reaches 850 by 500; after 5
    // seconds only a warning follows, so the dialog is returned anyway and later checks fail
    // instead.
    if (!QTest::qWaitFor([raw] { return raw->size() == QSize(850, 500); }, 5000))
        qWarning("postInit did not run");
    if (!handleQueuedEvents())
        qWarning("The dialog's queued work did not run");
    return dialog;
}

// Returns false, touching nothing else, when the reason is not offered; the comment is always
// "Batch released", which signingRun looks for in the export.
bool TestMultiSigning::pressSign(MultiSigningDialog &dialog, const QString &typedPassword,
                                 const QString &reason)
{
    auto *box = childNamed<QComboBox>(&dialog, "signingReasonCBox");
    const int index = box->findText(reason);
    if (index < 0)
        return false;
    box->setCurrentIndex(index);
    childNamed<QLineEdit>(&dialog, "pwdEdit")->setText(typedPassword);
    childNamed<QPlainTextEdit>(&dialog, "commentsEdit")
        ->setPlainText(QStringLiteral("Batch released"));
    childNamed<QPushButton>(&dialog, "okButton")->click();
    return true;
}

QList<Signature> TestMultiSigning::signatures(const QList<int> &docIds)
{
    QStringList idTexts;
    for (int id : docIds)
        idTexts << QString::number(id);
    // Read through the superuser connection, ordered by signedDocId; on a failed query it warns
    // and returns an empty list, so size checks fail.
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("superuser")));
    QList<Signature> list;
    if (!query.exec(QStringLiteral("SELECT docId, signingTime, signingReason, comments, docHMAC "
                                   "FROM SignedDocuments WHERE docId IN (%1) ORDER BY signedDocId")
                        .arg(idTexts.join(QLatin1Char(','))))) {
        qWarning("%s", qPrintable(query.lastError().text()));
        return list;
    }
    while (query.next()) {
        list.append({query.value(0).toInt(), query.value(1).toDateTime(),
                     query.value(2).toString(), query.value(3).toString(),
                     query.value(4).toString()});
    }
    return list;
}

QString TestMultiSigning::storedKey()
{
    // The Users view shows a key to its owner only.
    return AccountTest::superValue(
        QStringLiteral("SELECT signatureKey FROM UserAccounts WHERE loginName = ?"), {signerLogin})
        .toString();
}

// HMAC-SHA256 over the stored content, keyed by the reversed stored key followed by the signing
// time in the server's zone; an offset of 3600 prints the time as ISO with milliseconds ending in
// "+01:00". The hex digest has the 64 characters that signingRun checks.
QString TestMultiSigning::expectedHmac(int docId, const Signature &signature)
{
    QString key = storedKey();
    std::reverse(key.begin(), key.end());
    const QByteArray raw = AccountTest::superValue(
        QStringLiteral("SELECT lo_get(contentId) FROM Documents WHERE docId = ?"), {docId})
        .toByteArray();
    const int offset = AccountTest::superValue(
        QStringLiteral("SELECT extract(timezone FROM now())")).toInt();
    const QString time = signature.time.toTimeZone(QTimeZone(offset)).toString(Qt::ISODateWithMs);
    return QString::fromLatin1(QMessageAuthenticationCode::hash(
        raw, key.toLatin1() + time.toLatin1(), QCryptographicHash::Sha256).toHex());
}

QStringList TestMultiSigning::leftovers() const
{
    // Hidden entries count too; after any signing run this list must be empty.
    return QDir(m_tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

QStringList TestMultiSigning::exportFiles() const
{
    return QDir(m_exportDir).entryList(QDir::Files, QDir::Name);
}

// Returns {-1} when the CSV is missing or empty or its header differs, so a comparison with real
// ids fails; otherwise it returns the first field of each data line.
QList<int> TestMultiSigning::exportedIds() const
{
    const QString csv = QString::fromUtf8(
        readFile(QDir(m_exportDir).filePath(QStringLiteral("Signed.csv"))));
    QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty() || !lines.takeFirst().startsWith(QLatin1String("MeasurementId,Chemical,")))
        return {-1};
    QList<int> ids;
    for (const QString &line : qAsConst(lines))
        ids << line.section(QLatin1Char(','), 0, 0).toInt();
    return ids;
}

// The model must issue exactly this query: DISTINCT ON with signingTime DESC keeps each document's
// newest signature, and the LEFT JOIN keeps unsigned documents.
void TestMultiSigning::modelRows()
{
    const int never = m_lastSigned.value(QString());
    const int signedTwice = m_lastSigned.value(QStringLiteral("C"));
    SigningDataModel model(&m_db, nullptr);
    QVERIFY(model.loadDocuments({never, signedTwice}));
    QCOMPARE(model.query().lastQuery(),
             QStringLiteral(
                 "SELECT DISTINCT ON (d.docId) d.docId as docId, d.acquiredTime::timestamptz as "
                 "acquiredTime, u.firstName || ' ' || u.lastName as acquiredBy, d.chemical as "
                 "chemical, d.batch as batch, s.signingReason as lastSigning FROM Documents d "
                 "INNER JOIN Users u ON d.acquiredBy = u.userId LEFT JOIN SignedDocuments s ON "
                 "d.docId = s.docId WHERE d.docId IN (%1,%2) ORDER BY d.docId DESC, s.signingTime DESC")
                 .arg(never)
                 .arg(signedTwice));

    // Newest measurement first, with the reason of its newest signature.
    QCOMPARE(model.rowCount(), 2);
    // Rows come in descending docId, so the larger id is row 0.
    const int newer = qMax(never, signedTwice);
    QCOMPARE(model.index(0, 0).data().toInt(), newer);
    const int twiceRow = newer == signedTwice ? 0 : 1;
    QCOMPARE(model.index(twiceRow, 5).data().toString(), QStringLiteral("C"));
    QVERIFY(model.index(1 - twiceRow, 5).data().isNull());
    // The Acquired By column joins the user's first and last names with a space.
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("Test ") + signerLogin);
    QCOMPARE(model.index(0, 4).data().toString(), QStringLiteral("B-7"));
    QCOMPARE(model.index(0, 1).data().toString(),
             systemLocale().toString(acquired.toLocalTime(), QStringLiteral("dd.MM.yy HH:mm")));
    QCOMPARE(model.index(0, 1).data(Qt::EditRole).toDateTime(), acquired);
    // The Chemical column is centred; row 2 does not exist, so it gives no alignment at all.
    QCOMPARE(model.index(1, 3).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QVERIFY(!model.index(2, 0).data(Qt::TextAlignmentRole).isValid());

    QStringList headers;
    for (int column = 0; column < model.columnCount(); ++column)
        headers << model.headerData(column, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"Meas. ID", "Acquired Time", "Acquired By", "Chemical",
                                   "Batch #", "Last Signing"}));
}

// Two ways the dialog refuses to load: an account without Sign, and an empty list of measurements.
void TestMultiSigning::notLoaded_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("withIds");
    QTest::newRow("no Sign permission") << noSignLogin << true;
    QTest::newRow("no measurements") << signerLogin << false;
}

void TestMultiSigning::notLoaded()
{
    QFETCH(QString, login);
    QFETCH(bool, withIds);
    QVERIFY(useAs(login));
    const QList<int> ids = withIds ? QList<int>{m_lastSigned.value(QString())} : QList<int>();
    auto dialog = openDialog(ids);
    // Waits until the first message box has been recorded.
    QVERIFY(m_modal->waitForBoxes(0));
    QCOMPARE(m_modal->boxes().first().title, QStringLiteral("Error"));
    QCOMPARE(m_modal->boxes().first().text, QStringLiteral("User does not have Sign permissions"));
    QCOMPARE(dialog->findChild<QTableView *>()->model()->rowCount(), 0);
    QVERIFY(!childNamed<QPushButton>(dialog.get(), "okButton")->isEnabled());
}

// With A=1, B=2, C=4, N=8: an unsigned document gets the start A and the unordered N, and after A
// come A again, the next B, and N. After C nothing follows, so only C and N remain. An inactive B
// is skipped to C. 0x7 drops N. 0xe drops A. An unknown last reason counts as unsigned. No active
// reason leaves nothing and a disabled OK.
void TestMultiSigning::offeredReasons_data()
{
    QTest::addColumn<Reasons>("reasons");
    QTest::addColumn<int>("mask");
    QTest::addColumn<QString>("lastSigning");
    QTest::addColumn<QStringList>("offered");

    const Reasons all = sequence();
    QTest::newRow("never signed") << all << 0xf << QString() << QStringList{"A", "N"};
    QTest::newRow("last A") << all << 0xf << "A" << QStringList{"A", "B", "N"};
    QTest::newRow("last C, the end") << all << 0xf << "C" << QStringList{"C", "N"};
    Reasons inactiveB = all;
    inactiveB[1].active = 0;
    QTest::newRow("inactive B") << inactiveB << 0xf << "A" << QStringList{"A", "C", "N"};
    QTest::newRow("N outside the mask") << all << 0x7 << QString() << QStringList{"A"};
    QTest::newRow("A outside the mask") << all << 0xe << "A" << QStringList{"B", "N"};
    QTest::newRow("reason renamed since") << all << 0xf << "Checked" << QStringList{"A", "N"};
    Reasons none = all;
    for (Reason &reason : none)
        reason.active = 0;
    QTest::newRow("no active reason") << none << 0xf << QString() << QStringList();
}

void TestMultiSigning::offeredReasons()
{
    QFETCH(Reasons, reasons);
    QFETCH(int, mask);
    QFETCH(QString, lastSigning);
    QFETCH(QStringList, offered);
    QVERIFY(setReasons(reasons, mask));

    auto dialog = openDialog({m_lastSigned.value(lastSigning)});
    QCOMPARE(comboItems(childNamed<QComboBox>(dialog.get(), "signingReasonCBox")),
             offered);
    QCOMPARE(childNamed<QPushButton>(dialog.get(), "okButton")->isEnabled(),
             !offered.isEmpty());
    QVERIFY(m_modal->boxes().isEmpty());
}

// Two documents whose last reasons differ only in case must still be refused as having different
// signings.
void TestMultiSigning::differentLastSignings()
{
    auto dialog = openDialog({m_lastSigned.value("A"), m_lastSigned.value("a")});
    QVERIFY(m_modal->waitForBoxes(0));
    QCOMPARE(m_modal->boxes().first().title, QStringLiteral("Items Have Different Signings"));
    QVERIFY(!childNamed<QPushButton>(dialog.get(), "okButton")->isEnabled());
    QCOMPARE(childNamed<QComboBox>(dialog.get(), "signingReasonCBox")->count(), 0);
}

void TestMultiSigning::signingRun()
{
    QList<int> docs;
    for (int i = 0; i < 3; ++i)
        docs << newDocument(QStringLiteral("Run %1").arg(i), QByteArray(100 + i, char('a' + i)));
    QVERIFY(docs.at(0) > 0 && docs.at(1) > docs.at(0) && docs.at(2) > docs.at(1));
    // The user's own file of the documents' name in the data folder.
    const QString ownFile = QDir(m_dataDir).filePath(QStringLiteral("run.klv"));
    const QByteArray ownBytes("the user's own measurement file");
    QVERIFY(writeFile(ownFile, ownBytes));

    // The ids are handed over out of order, yet the signatures and the export must come out in
    // ascending id.
    auto dialog = openDialog({docs.at(2), docs.at(0), docs.at(1)});
    dialog->show();
    QCOMPARE(dialog->focusWidget(), childNamed<QLineEdit>(dialog.get(), "pwdEdit"));
    savePicture(dialog.get(), QStringLiteral("multisigningdialog"));
    QVERIFY(pressSign(*dialog, password, QStringLiteral("A")));
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(m_modal->boxes().isEmpty());

    // Ascending order, each with its own HMAC over the stored raw data.
    const QList<Signature> stored = signatures(docs);
    QCOMPARE(stored.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(stored.at(i).docId, docs.at(i));
        QCOMPARE(stored.at(i).reason, QStringLiteral("A"));
        QCOMPARE(stored.at(i).comments, QStringLiteral("Batch released"));
        QCOMPARE(stored.at(i).hmac.size(), 64);
        QCOMPARE(stored.at(i).hmac, expectedHmac(docs.at(i), stored.at(i)));
    }
    // Each signing time is no earlier than the one before it.
    QVERIFY(stored.at(0).time <= stored.at(1).time && stored.at(1).time <= stored.at(2).time);

    QCOMPARE(readFile(ownFile), ownBytes);
    QCOMPARE(QDir(m_dataDir).entryList(QDir::Files | QDir::Hidden), QStringList{"run.klv"});
    QCOMPARE(leftovers(), QStringList());

    // Neither the stored key nor its reversed form may appear in any captured log line.
    const QString key = storedKey();
    QVERIFY(!key.isEmpty());
    QString decoded = key;
    std::reverse(decoded.begin(), decoded.end());
    for (const QString &line : AccountTest::logLines())
        QVERIFY2(!line.contains(key) && !line.contains(decoded), qPrintable(line));

    // Exported in the order signed, the key in neither file.
    QCOMPARE(exportedIds(), docs);
    QCOMPARE(exportFiles(), (QStringList{"Signed.csv", "Signed.xml"}));
    for (const QString &file : exportFiles()) {
        const QByteArray bytes = readFile(QDir(m_exportDir).filePath(file));
        // Each file carries reason A, as an XML element or as the CSV line's ending with the
        // comment.
        QVERIFY(bytes.contains("<SigningReason>A</SigningReason>")
                || bytes.contains(",A,Batch released\n"));
        QVERIFY(!bytes.contains(key.toUtf8()) && !bytes.contains(decoded.toUtf8()));
    }
}

void TestMultiSigning::wrongPassword()
{
    const int docId = newDocument(QStringLiteral("Wrong password"));
    auto dialog = openDialog({docId});
    // One extra character is enough to fail authentication; the dialog stays open and enabled, and
    // nothing is signed.
    QVERIFY(pressSign(*dialog, password + QLatin1Char('x'), QStringLiteral("A")));
    QVERIFY(m_modal->waitForBoxes(0));
    QCOMPARE(m_modal->boxes().first().title, QStringLiteral("Authentication Error"));
    QCOMPARE(m_modal->boxes().first().icon, QMessageBox::Critical);
    QVERIFY(!m_modal->boxes().first().text.isEmpty());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(childNamed<QPushButton>(dialog.get(), "okButton")->isEnabled());
    QCOMPARE(signatures({docId}).size(), 0);

    // The export ran with nothing to export, and wrote nothing.
    QVERIFY(std::any_of(AccountTest::logLines().cbegin(), AccountTest::logLines().cend(),
                        [](const QString &line) {
                            return line.startsWith(QLatin1String("Exporter::exportData:"))
                                && line.contains(QLatin1String("Failed to get data:"));
                        }));
    QCOMPARE(exportFiles(), QStringList());

    // Ready again: the right password signs.
    QVERIFY(pressSign(*dialog, password, QStringLiteral("A")));
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(signatures({docId}).size(), 1);
}

void TestMultiSigning::missingRawDataStopsTheRun()
{
    QList<int> docs;
    for (int i = 0; i < 3; ++i)
        docs << newDocument(QStringLiteral("Gap %1").arg(i));
    // With contentId 0, the middle document has no raw data left.
    QVERIFY(AccountTest::superExec(
        QStringLiteral("UPDATE Documents SET contentId = 0 WHERE docId = ?"), {docs.at(1)}));

    // Signing goes in ascending id, so the first document is signed, the run stops at the second,
    // and the third is never reached; only the first is exported.
    auto dialog = openDialog({docs.at(2), docs.at(1), docs.at(0)});
    QVERIFY(pressSign(*dialog, password, QStringLiteral("A")));
    QVERIFY(m_modal->waitForBoxes(0));
    QCOMPARE(m_modal->boxes().first().title, QStringLiteral("Error"));
    QCOMPARE(dialog->result(), int(QDialog::Rejected));

    const QList<Signature> stored = signatures(docs);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().docId, docs.at(0));
    QCOMPARE(leftovers(), QStringList());
    QCOMPARE(exportedIds(), QList<int>{docs.at(0)});
}

void TestMultiSigning::pressesQueuedWhileSigning()
{
    // Each export gets files of its own here.
    const QString profile = m_dir.filePath(QStringLiteral("stamped.json"));
    // A copy of the on-signing profile with a time stamp in its file names, so a second export
    // would add a second CSV and XML pair instead of overwriting the first.
    QJsonObject stamped = QJsonDocument::fromJson(
        readFile(Settings::storedValue(QStringLiteral("Export/OnSigning/ProfileFileName")).toString()))
        .object();
    stamped.insert(QStringLiteral("timestampFormat"), QStringLiteral("-HHmmsszzz"));
    QVERIFY(writeFile(profile, QJsonDocument(stamped).toJson()));
    const QVariant kept = Settings::storedValue(QStringLiteral("Export/OnSigning/ProfileFileName"));
    Settings::setStoredValue(QStringLiteral("Export/OnSigning/ProfileFileName"), profile);
    // The original profile name is put back when the test ends, even if a check fails.
    const auto restore = qScopeGuard(
        [&] { Settings::setStoredValue(QStringLiteral("Export/OnSigning/ProfileFileName"), kept); });

    QList<int> docs;
    for (int i = 0; i < 3; ++i)
        docs << newDocument(QStringLiteral("Queued %1").arg(i));
    auto dialog = openDialog(docs);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    // A double-click on Sign and Enter twice, waiting in the queue when the
    // first press starts signing; the loop's event processing delivers them.
    auto *ok = childNamed<QPushButton>(dialog.get(), "okButton");
    for (int i = 0; i < 2; ++i) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(ok, new QMouseEvent(type, ok->rect().center(), Qt::LeftButton,
                                                            Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(dialog.get(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    }
    // And a change of reason half way.
    QCoreApplication::postEvent(childNamed<QComboBox>(dialog.get(), "signingReasonCBox"),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    // pressSign clicks synchronously, so signing starts before any of the posted events is
    // delivered.
    QVERIFY(pressSign(*dialog, password, QStringLiteral("A")));
    QCoreApplication::processEvents();

    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(m_modal->boxes().isEmpty());
    const QList<Signature> stored = signatures(docs);
    QCOMPARE(stored.size(), docs.size());
    for (int i = 0; i < docs.size(); ++i) {
        QCOMPARE(stored.at(i).docId, docs.at(i));
        QCOMPARE(stored.at(i).reason, QStringLiteral("A"));
    }
    // Only one run happened: every signature carries A despite the queued Down key, and the
    // stamped profile left exactly one pair of files.
    QCOMPARE(exportFiles().size(), 2);
}

QTEST_MAIN(TestMultiSigning)
#include "tst_multisigning.moc"
