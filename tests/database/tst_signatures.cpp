// Signatures stored and read back in order, and the signing reasons with their
// single-bit values. The user works on tables of its own, so that every
// stored row is known.

#include "documenttestsupport.h"

#include <QtTest>

using namespace DocumentTest;

namespace {

const QString password = QStringLiteral("Sig'pw;--\\x");
const QString userLogin = QStringLiteral("tsig_user");  // view, sign, manage users

using Reasons = QList<QPair<QString, int>>;  // name, iValue

// Returns a new heap record that the caller must free with qDeleteAll. Only name, order and active
// are set here, so any iValue the test needs is set on the returned record.
SigningReasonRecord *reason(const QString &name, int order = 1, int active = 1)
{
    auto *record = new SigningReasonRecord;
    record->name = name;
    record->iOrder = order;
    record->active = active;
    return record;
}

// Fixed signer fields use a non-ASCII letter, a quote in the last name, a null middle name and a
// comment holding ";" and "--". This lets the read-back comparison show that each text survives
// storage unchanged.
SignedDocRecord signature(int docId, const QDateTime &time, const QString &reasonName)
{
    SignedDocRecord record;
    record.docId = docId;
    record.signerId = 77;
    record.signerFirstName = QStringLiteral("Zoë");
    record.signerLastName = QStringLiteral("O'Neill");
    record.signerMiddleName = QString();
    record.signingTime = time;
    record.signingReason = reasonName;
    record.comments = QStringLiteral("checked; -- twice");
    record.docHmac = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    return record;
}

} // namespace

// Reaches the reason texts that the audit texts use.
class SignaturesDb : public PostgreSQLdb
{
public:
    using PostgreSQLdb::getSigningReasonsText;
};

class TestSignatures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void signaturesInTimeOrder();
    void pagedSignatures();
    void lastSigningReason();
    void reasonBits_data();
    void reasonBits();
    void reasonStatuses();
    void allBitsUsed();
    void reasonTexts();

private:
    // Empties the reasons and stores the given (name, iValue) pairs.
    bool storeReasons(const Reasons &reasons);
    // Maps each stored reason name to its iValue. The map is empty when reading the reasons fails.
    QMap<QString, int> storedBits();

    SignaturesDb m_db;
    // The base time carries 250 ms in UTC. signaturesInTimeOrder compares read-back times exactly,
    // so stored timestamps must keep their milliseconds.
    QDateTime m_base{ QDate(2026, 5, 1), QTime(9, 30, 15, 250), Qt::UTC };
};

void TestSignatures::initTestCase()
{
    QString error;
    QVERIFY2(setUpServer(&error), qPrintable(error));
    QVERIFY2(createUser(userLogin, password, PermViewData | PermSign | PermManageUsers, &error) > 0,
             qPrintable(error));
    // The user gets its own SignedDocuments and SigningReasons, so the TRUNCATE calls below only
    // touch rows this program made.
    QVERIFY2(isolateTables(userLogin,
                           { QStringLiteral("SignedDocuments"), QStringLiteral("SigningReasons") },
                           &error),
             qPrintable(error));
    // Sign-in comes last, after the user and its tables exist.
    QVERIFY2(signIn(m_db, userLogin, password), qPrintable(m_db.lastError()));
}

void TestSignatures::cleanupTestCase()
{
    m_db.disconnect();
}

bool TestSignatures::storeReasons(const Reasons &reasons)
{
    // RESTART IDENTITY makes reasonId start at 1 again, so lastSigningReason can expect the second
    // stored reason to have id 2.
    if (!AccountTest::superExec(QStringLiteral("TRUNCATE tsig_user.SigningReasons RESTART IDENTITY")))
        return false;
    // iOrder follows list position starting at 1: the first pair gets 1, the second 2.
    int order = 0;
    for (const auto &entry : reasons) {
        if (!AccountTest::superExec(QStringLiteral("INSERT INTO tsig_user.SigningReasons "
                                                   "(name, iValue, iOrder) VALUES (?, ?, ?)"),
                                    { entry.first, entry.second, ++order }))
            return false;
    }
    return true;
}

QMap<QString, int> TestSignatures::storedBits()
{
    QMap<QString, int> bits;
    QList<SigningReasonRecord *> list;
    if (m_db.getSigningReasons(list)) {
        for (const SigningReasonRecord *record : qAsConst(list))
            bits.insert(record->name, record->iValue);
    }
    // The records are freed whether or not the read succeeded.
    qDeleteAll(list);
    return bits;
}

void TestSignatures::signaturesInTimeOrder()
{
    // Clears signatures left by earlier slots, so the counts below start from zero.
    QVERIFY(AccountTest::superExec(QStringLiteral("TRUNCATE tsig_user.SignedDocuments")));
    const int docId = 501;
    // Stored out of time order.
    for (int minutes : { 20, 0, 10 }) {
        // Times are base + 20, base + 0 and base + 10 minutes, inserted in that order.
        SignedDocRecord record = signature(docId, m_base.addSecs(minutes * 60), QStringLiteral("Approved"));
        QVERIFY2(m_db.addSignedDocument(record), qPrintable(m_db.lastError()));
        // addSignedDocument leaves the passed record's signedDocId at -1. Only rows read back
        // carry a real id.
        QCOMPARE(record.signedDocId, -1);
    }
    // A signature for document 502 must not show up in document 501's list.
    SignedDocRecord other = signature(502, m_base, QStringLiteral("Approved"));
    QVERIFY(m_db.addSignedDocument(other));

    // The list already holds one caller entry, which shows that getSignedDocuments appends instead
    // of replacing: 1 + 3 rows = 4.
    QList<SignedDocRecord *> list{ new SignedDocRecord };
    QVERIFY2(m_db.getSignedDocuments(docId, list), qPrintable(m_db.lastError()));
    QCOMPARE(list.size(), 4);
    QCOMPARE(list.first()->docId, -1);  // what the caller had stays first
    const SignedDocRecord expected = signature(docId, m_base, QStringLiteral("Approved"));
    for (int i = 1; i < 4; ++i) {
        const SignedDocRecord *read = list.at(i);
        // Entry i must hold base + (i-1)*600 s (i=1 gives +0, i=2 gives +10 min, i=3 gives +20
        // min), so rows come in signing-time order, not insertion order.
        QCOMPARE(read->signingTime, m_base.addSecs((i - 1) * 600));
        QVERIFY(read->signedDocId > 0);
        // Every other field, including the null middle name and the quoted texts, must match what
        // was stored.
        QCOMPARE((QVariantList{ read->docId, read->signerId, read->signerFirstName,
                                read->signerLastName, read->signerMiddleName,
                                read->signingReason, read->comments, read->docHmac }),
                 (QVariantList{ expected.docId, expected.signerId, expected.signerFirstName,
                                expected.signerLastName, expected.signerMiddleName,
                                expected.signingReason, expected.comments, expected.docHmac }));
    }
    // This also frees the caller's own first entry.
    qDeleteAll(list);
}

void TestSignatures::pagedSignatures()
{
    QVERIFY(AccountTest::superExec(QStringLiteral("TRUNCATE tsig_user.SignedDocuments")));
    // Each time is base + docId minutes, so time order and docId order agree: 1, 2, 3.
    for (int docId : { 3, 1, 2 }) {
        SignedDocRecord record = signature(docId, m_base.addSecs(docId * 60), QStringLiteral("Approved"));
        QVERIFY(m_db.addSignedDocument(record));
    }
    // Returns the docIds of one page in order, writes the call's success into *ok and frees the
    // records.
    auto page = [this](int limit, int offset, const QString &orderBy, const QString &direction,
                       bool *ok) {
        QList<SignedDocRecord *> list;
        *ok = m_db.getSignedDocuments(list, limit, offset, orderBy, direction);
        QList<int> ids;
        for (const SignedDocRecord *record : qAsConst(list))
            ids << record->docId;
        qDeleteAll(list);
        return ids;
    };
    bool ok = false;
    // The direction is matched regardless of letter case ("aSC" gives ascending).
    QCOMPARE(page(10, 0, QStringLiteral("signingTime"), QStringLiteral("aSC"), &ok), (QList<int>{ 1, 2, 3 }));
    QVERIFY(ok);
    // The column name is matched regardless of case. An empty direction gives descending order
    // here: 3, 2, 1.
    QCOMPARE(page(10, 0, QStringLiteral("SIGNINGTIME"), QString(), &ok), (QList<int>{ 3, 2, 1 }));
    // docId descending is 3, 2, 1. Limit 1 with offset 1 skips 3 and returns only 2.
    QCOMPARE(page(1, 1, QStringLiteral("docId"), QStringLiteral("desc"), &ok), (QList<int>{ 2 }));
    // An offset past all three rows gives an empty list but still reports success.
    QCOMPARE(page(10, 5, QStringLiteral("docId"), QStringLiteral("asc"), &ok), QList<int>());
    QVERIFY(ok);
    // An orderBy that is not a bare column name makes the call fail and sets lastError.
    page(10, 0, QStringLiteral("docId DESC; DELETE FROM SignedDocuments"), QStringLiteral("asc"), &ok);
    QVERIFY(!ok);
    QVERIFY(!m_db.lastError().isEmpty());
}

void TestSignatures::lastSigningReason()
{
    QVERIFY(storeReasons({ { QStringLiteral("Approved"), 1 }, { QStringLiteral("Reviewed"), 2 } }));
    QVERIFY(AccountTest::superExec(QStringLiteral("TRUNCATE tsig_user.SignedDocuments")));

    SigningReasonRecord record;
    // With no signatures for the document the call still succeeds, and reasonId is still -1.
    QVERIFY2(m_db.getLastSigningReason(601, record), qPrintable(m_db.lastError()));
    QCOMPARE(record.reasonId, -1);

    SignedDocRecord later = signature(601, m_base.addSecs(60), QStringLiteral("Reviewed"));
    SignedDocRecord earlier = signature(601, m_base, QStringLiteral("Approved"));
    // The later-timed signature is stored first, so the result must follow signing time, not
    // insertion order.
    QVERIFY(m_db.addSignedDocument(later));
    QVERIFY(m_db.addSignedDocument(earlier));
    QVERIFY(m_db.getLastSigningReason(601, record));
    QCOMPARE(record.name, QStringLiteral("Reviewed"));
    QCOMPARE(record.iValue, 2);
    // Reviewed was the second reason inserted after the identity restart, hence id 2.
    QCOMPARE(record.reasonId, 2);
}

void TestSignatures::reasonBits_data()
{
    QTest::addColumn<Reasons>("stored");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QList<int>>("bits");
    // Four stored reasons use bits 1, 2, 4 and 8.
    const Reasons fourBits{ { "Approved", 1 }, { "Reviewed", 2 }, { "Released", 4 }, { "Rejected", 8 } };
    // New reasons take the next bits above the highest stored one: 16, then 32.
    QTest::newRow("after 8") << fourBits << QStringList{ "Verified", "Witnessed" } << QList<int>{ 16, 32 };
    // With no stored reasons the first new one gets bit 1.
    QTest::newRow("empty table") << Reasons() << QStringList{ "First", "Second" } << QList<int>{ 1, 2 };
    QTest::newRow("quote in the name") << fourBits << QStringList{ "Reviewer's check" } << QList<int>{ 16 };
    // Names are compared with letter case, so "approved" counts as a new reason and gets 16.
    QTest::newRow("other letter case") << fourBits << QStringList{ "approved" } << QList<int>{ 16 };
    // A name given twice in one batch is stored once with a single new bit. The size check expects
    // stored + 1.
    QTest::newRow("same name twice") << fourBits << QStringList{ "Again", "Again" } << QList<int>{ 16 };
}

void TestSignatures::reasonBits()
{
    QFETCH(Reasons, stored);
    QFETCH(QStringList, added);
    QFETCH(QList<int>, bits);
    QVERIFY(storeReasons(stored));

    QList<SigningReasonRecord *> given;
    for (const auto &entry : stored) {
        given << reason(entry.first);
        given.last()->iValue = 1000;  // ignored: a stored reason keeps its own bit
    }
    for (const QString &name : added)
        given << reason(name);
    // The list sent holds the stored reasons followed by the added ones.
    QVERIFY2(m_db.updateSigningReasons(given), qPrintable(m_db.lastError()));
    qDeleteAll(given);

    const QMap<QString, int> stored2 = storedBits();
    // For "after 8" this is 4 stored + 2 new = 6 names.
    QCOMPARE(stored2.size(), stored.size() + bits.size());
    for (const auto &entry : stored)
        QCOMPARE(stored2.value(entry.first), entry.second);
    for (int i = 0; i < bits.size(); ++i)
        QCOMPARE(stored2.value(added.at(i)), bits.at(i));
}

void TestSignatures::reasonStatuses()
{
    QVERIFY(storeReasons({ { QStringLiteral("Approved"), 1 }, { QStringLiteral("Old"), 2 } }));
    // Approved is edited to order 5 and inactive, and "New one" is added with order 3.
    QList<SigningReasonRecord *> given{ reason(QStringLiteral("Approved"), 5, 0),
                                        reason(QStringLiteral("New one"), 3, 1) };
    QVERIFY2(m_db.updateSigningReasons(given), qPrintable(m_db.lastError()));
    qDeleteAll(given);
    // An empty list succeeds and changes nothing.
    QVERIFY(m_db.updateSigningReasons({}));

    QList<SigningReasonRecord *> list;
    QVERIFY(m_db.getSigningReasons(list));
    QCOMPARE(list.size(), 3);
    // Approved takes its order and active flag from the edited list.
    QCOMPARE((QList<int>{ list[0]->iOrder, list[0]->active }), (QList<int>{ 5, 0 }));
    // A reason missing from the edited list stays as it was.
    QCOMPARE(list[1]->name, QStringLiteral("Old"));
    QCOMPARE((QList<int>{ list[1]->iOrder, list[1]->active, list[1]->iValue }), (QList<int>{ 2, 1, 2 }));
    // The added reason gets iValue 4, the next bit above the stored 2, and keeps its given order
    // 3.
    QCOMPARE((QList<int>{ list[2]->iOrder, list[2]->active, list[2]->iValue }), (QList<int>{ 3, 1, 4 }));
    qDeleteAll(list);
}

void TestSignatures::allBitsUsed()
{
    Reasons stored;
    // Thirty reasons use bits 1<<0 through 1<<29.
    for (int bit = 0; bit < 30; ++bit)
        stored << qMakePair(QStringLiteral("Reason %1").arg(bit), 1 << bit);
    QVERIFY(storeReasons(stored));

    // The 31st reason takes the last bit; with the 32nd the whole batch is refused.
    QList<SigningReasonRecord *> given{ reason(QStringLiteral("Last")), reason(QStringLiteral("One too many")) };
    // The batch fails and the error names the reason that found no free bit. The count staying 30
    // shows "Last" was not stored either.
    QVERIFY(!m_db.updateSigningReasons(given));
    QVERIFY(m_db.lastError().contains(QStringLiteral("One too many")));
    QCOMPARE(storedBits().size(), 30);

    given.removeLast();
    QVERIFY2(m_db.updateSigningReasons(given), qPrintable(m_db.lastError()));
    // "Last" alone fits and takes 1<<30.
    QCOMPARE(storedBits().value(QStringLiteral("Last")), 1 << 30);
    qDeleteAll(given);
    given = { reason(QStringLiteral("One too many")) };
    // With 31 bits in use, any further reason is refused.
    QVERIFY(!m_db.updateSigningReasons(given));
    qDeleteAll(given);
    // The refused call added nothing.
    QCOMPARE(storedBits().size(), 31);
}

void TestSignatures::reasonTexts()
{
    QVERIFY(storeReasons({ { QStringLiteral("A"), 1 }, { QStringLiteral("B"), 2 }, { QStringLiteral("C"), 4 } }));
    // 5 = 1 | 4, so A and C are named, joined by ", ".
    QCOMPARE(m_db.getSigningReasonsText(5), QStringLiteral("A, C"));
    // No bits set gives "None".
    QCOMPARE(m_db.getSigningReasonsText(0), QStringLiteral("None"));
    // Bit 8 matches no stored reason, which also gives "None".
    QCOMPARE(m_db.getSigningReasonsText(8), QStringLiteral("None"));
}

QTEST_GUILESS_MAIN(TestSignatures)
#include "tst_signatures.moc"
