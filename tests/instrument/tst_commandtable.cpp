// The client's command table: its order, its critical rows and its look-up,
// and the check of a reply against what the table says of its query.
#include "commandcheck.h"
#include "commandtable.h"

#include <QTest>

class TestCommandTable : public QObject
{
    Q_OBJECT

private slots:
    void orderAndSize();
    void rows_data();
    void rows();
    void absentSlots();
    void lookup();
    void linkConstants();
    void replyCheck_data();
    void replyCheck();
};

// Keys come out in byte order: '$' (0x24) before '*' (0x2A) before letters, e.g. "$WOC" then
// "*IDN".
void TestCommandTable::orderAndSize()
{
    const CommandTable& table = CommandTable::instance();
    QCOMPARE(table.size(), 66);
    // instance() hands back the same object each time.
    QCOMPARE(&table, &CommandTable::instance());

    const QList<QByteArray> keys = table.entries().keys();
    QCOMPARE(keys.first(), QByteArray("$ADC"));
    QCOMPARE(keys.last(), QByteArray("VRDT"));
    QCOMPARE(keys.at(keys.indexOf("PHTH") - 1), QByteArray("OPTP"));
    QCOMPARE(keys.at(keys.indexOf("PHTH") + 1), QByteArray("POFF"));
    // "$" first, then "*", then letters; every key four characters.
    QCOMPARE(keys.at(keys.indexOf("$WOC") + 1), QByteArray("*IDN"));
    QCOMPARE(keys.at(keys.indexOf("*TST") + 1), QByteArray("ACPT"));
    for (const QByteArray& key : keys)
        QCOMPARE(key.size(), 4);

    // Every index range starts at 0, so list position equals index.
    int indexed = 0;
    // Only the 13 rows with an index slot are counted; each must start at 0, so an index doubles
    // as a list position.
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (it.value().index.used) {
            QCOMPARE(it.value().index.min, 0.0);
            ++indexed;
        }
    }
    QCOMPARE(indexed, 13);
}

void TestCommandTable::rows_data()
{
    QTest::addColumn<QByteArray>("mnemonic");
    QTest::addColumn<int>("access");
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<bool>("indexUsed");
    QTest::addColumn<double>("indexMax");
    QTest::addColumn<QByteArray>("valueName");
    QTest::addColumn<int>("valueType");
    QTest::addColumn<double>("valueMin");
    QTest::addColumn<double>("valueMax");

    // Descriptions and names are compared byte for byte, trailing spaces included (as in $CPS). An
    // unused index slot has max −1.
    QTest::newRow("$CPM") << QByteArray("$CPM") << 0 << QByteArray("Cal. Curve Meas. Value") << true << 2.0
                          << QByteArray("Termparture") << 3 << -3.9 << 3.9;
    QTest::newRow("$CRV") << QByteArray("$CRV") << 0 << QByteArray("Camera Control Register") << true << 28.0
                          << QByteArray("Register") << 2 << 0.0 << 255.0;
    QTest::newRow("$RCI") << QByteArray("$RCI") << 1 << QByteArray("Get image") << false << -1.0
                          << QByteArray("Image") << 4 << -1.0 << -1.0;
    QTest::newRow("CINT") << QByteArray("CINT") << 0 << QByteArray("Calibration Interval") << false << -1.0
                          << QByteArray("Number of days") << 0 << 1.0 << 182.0;
    QTest::newRow("MPST") << QByteArray("MPST") << 0 << QByteArray("State Of MP") << false << -1.0
                          << QByteArray("State Of MP") << 2 << 0.0 << 7.0;
    QTest::newRow("ACPT") << QByteArray("ACPT") << 1 << QByteArray("Clear point") << true << 2.0
                          << QByteArray("Temperature") << 2 << 0.0 << 1638400.0;
    QTest::newRow("$CPS") << QByteArray("$CPS") << 2 << QByteArray("Create Cal. Curve ") << false << -1.0
                          << QByteArray("NA") << 0 << -1.0 << -1.0;
    QTest::newRow("NAME") << QByteArray("NAME") << 0 << QByteArray("System Name") << false << -1.0
                          << QByteArray("System Name") << 1 << -1.0 << -1.0;
    QTest::newRow("FRRA") << QByteArray("FRRA") << 0 << QByteArray("Ramping Rate") << false << -1.0
                          << QByteArray("C Per Minute") << 3 << 0.1 << 20.0;
    QTest::newRow("*IDN") << QByteArray("*IDN") << 1 << QByteArray("Identification") << false << -1.0
                          << QByteArray("ID") << 1 << -1.0 << -1.0;
}

void TestCommandTable::rows()
{
    QFETCH(QByteArray, mnemonic);
    QFETCH(int, access);
    QFETCH(QByteArray, description);
    QFETCH(bool, indexUsed);
    QFETCH(double, indexMax);
    QFETCH(QByteArray, valueName);
    QFETCH(int, valueType);
    QFETCH(double, valueMin);
    QFETCH(double, valueMax);

    // A null result fails at once, before any field is read.
    const CommandSpec* entry = CommandTable::instance().find(mnemonic);
    QVERIFY(entry);
    QCOMPARE(entry->access, access);
    QCOMPARE(entry->description, description);
    QCOMPARE(entry->index.used, indexUsed);
    QCOMPARE(entry->index.max, indexMax);
    QCOMPARE(entry->value.name, valueName);
    QCOMPARE(entry->value.type, valueType);
    QCOMPARE(entry->value.min, valueMin);
    QCOMPARE(entry->value.max, valueMax);
    // The value slot is present exactly when it has a type; CINT's is stored unused.
    QCOMPARE(entry->value.used, valueType != ParamSpec::TypeNone);
}

// Unused slots still hold placeholder contents: name "NA", and min −1 for MPST's index.
void TestCommandTable::absentSlots()
{
    const CommandSpec* mpst = CommandTable::instance().find("MPST");
    QVERIFY(mpst);
    QCOMPARE(mpst->index.name, QByteArray("NA"));
    QCOMPARE(mpst->index.type, int(ParamSpec::TypeInteger));
    QCOMPARE(mpst->index.min, -1.0);

    const CommandSpec* oven = CommandTable::instance().find("OOFF");
    QVERIFY(oven);
    QVERIFY(!oven->value.used);
    QCOMPARE(oven->value.name, QByteArray("NA"));
    QCOMPARE(oven->value.type, int(ParamSpec::TypeNone));
}

// Look-up is an exact, case-sensitive match on the four-character key: a trailing "?", another
// case or an empty key finds nothing. contains agrees with find.
void TestCommandTable::lookup()
{
    const CommandTable& table = CommandTable::instance();
    QVERIFY(table.find("MPST"));
    QVERIFY(!table.find("mpst"));
    QVERIFY(!table.find("Mpst"));
    QVERIFY(!table.find("XXXX"));
    QVERIFY(!table.find("MPST?"));
    QVERIFY(!table.find(""));
    QVERIFY(table.contains("$RCI"));
    QVERIFY(!table.contains("$rci"));
}

void TestCommandTable::linkConstants()
{
    QCOMPARE(CommandTable::imageMnemonic(), QByteArray("$RCI"));
    QCOMPARE(CommandTable::identificationMnemonic(), QByteArray("*IDN"));
    QCOMPARE(CommandTable::lineTerminator(), QByteArray("\n"));
    QCOMPARE(CommandTable::availableText(), QString("Available"));
    QCOMPARE(CommandTable::connectedText(), QString("Connected"));
}

// Index −1 means the query carries none. "fits" is true when the reply passes the type and range
// checks for that row.
void TestCommandTable::replyCheck_data()
{
    QTest::addColumn<QByteArray>("mnemonic");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("fits");

    QTest::newRow("integer in range") << QByteArray("SPTP") << -1 << QByteArray("50") << true;
    QTest::newRow("integer at its bound") << QByteArray("SPTP") << -1 << QByteArray("100") << true;
    // SPTP's bound is 100, so 999999, such as a reply meant for another query, is refused by
    // range.
    QTest::newRow("another's late answer") << QByteArray("SPTP") << -1 << QByteArray("999999") << false;
    // An integer slot refuses decimal text even when its value is whole.
    QTest::newRow("integer as decimal") << QByteArray("SPTP") << -1 << QByteArray("5.0") << false;
    QTest::newRow("integer from noise") << QByteArray("MENU") << -1 << QByteArray("SYSTEM READY") << false;
    QTest::newRow("empty integer") << QByteArray("MENU") << -1 << QByteArray() << false;
    QTest::newRow("decimal") << QByteArray("TEMP") << -1 << QByteArray("123.45") << true;
    QTest::newRow("decimal below") << QByteArray("TEMP") << -1 << QByteArray("-200.5") << false;
    QTest::newRow("not a number") << QByteArray("TEMP") << -1 << QByteArray("nan") << false;
    // The instrument's own decimal is read as it is, not in single precision.
    QTest::newRow("decimal at its bound") << QByteArray("$CPM") << 1 << QByteArray("3.9") << true;
    QTest::newRow("indexed") << QByteArray("$CRV") << 28 << QByteArray("255") << true;
    // $CRV's index runs 0 to 28.
    QTest::newRow("index beyond the list") << QByteArray("$CRV") << 29 << QByteArray("1") << false;
    // SPTP has no index slot, so any index is refused.
    QTest::newRow("index on a plain value") << QByteArray("SPTP") << 0 << QByteArray("1") << false;
    QTest::newRow("text") << QByteArray("BTCH") << -1 << QByteArray("LOT 7, 2") << true;
    // With the value slot unused, 999 passes although CINT's stored range ends at 182.
    QTest::newRow("no value slot") << QByteArray("CINT") << -1 << QByteArray("999") << true;
    // A run state is one of the instrument's, busy included, alone on its line.
    QTest::newRow("oven off") << QByteArray("MPST") << -1 << QByteArray("0") << true;
    // MPST's table range ends at 7, yet 8 (busy) passes; 9 does not.
    QTest::newRow("busy state") << QByteArray("MPST") << -1 << QByteArray("8") << true;
    QTest::newRow("state beyond busy") << QByteArray("MPST") << -1 << QByteArray("9") << false;
    QTest::newRow("state no number") << QByteArray("MPST") << -1 << QByteArray("X") << false;
    QTest::newRow("state another's late answer") << QByteArray("MPST") << -1 << QByteArray("999999") << false;
    // A leading NUL byte refuses the reply, as does any extra text after the number in the next
    // row.
    QTest::newRow("state behind a stray byte") << QByteArray("MPST") << -1 << QByteArray("\0" "2", 2) << false;
    QTest::newRow("state with more on its line") << QByteArray("MPST") << -1 << QByteArray("2 2") << false;
    QTest::newRow("negative state") << QByteArray("MPST") << -1 << QByteArray("-1") << false;
    QTest::newRow("empty state") << QByteArray("MPST") << -1 << QByteArray() << false;
    // The device object sorts these out itself.
    QTest::newRow("no result") << QByteArray("AOPT") << 0 << QByteArray::number(-200 * 4096) << true;
    QTest::newRow("result out of range") << QByteArray("ASPT") << 2 << QByteArray("2000000") << true;
    // Out-of-range values pass for these rows, but ACPT's index still stops at 2.
    QTest::newRow("result index beyond") << QByteArray("ACPT") << 3 << QByteArray("0") << false;
}

// replyRefusal returns empty text on acceptance and a reason otherwise.
void TestCommandTable::replyCheck()
{
    QFETCH(QByteArray, mnemonic);
    QFETCH(int, index);
    QFETCH(QByteArray, reply);
    QFETCH(bool, fits);
    QCOMPARE(CommandCheck::replyRefusal(mnemonic, index, reply).isEmpty(), fits);
}

QTEST_GUILESS_MAIN(TestCommandTable)
#include "tst_commandtable.moc"
