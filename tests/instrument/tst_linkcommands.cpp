// The link's command check: what reaches the instrument for each command a
// caller gives, and what is refused.
#include "communication.h"
#include "simlink.h"
#include "simulator.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// The simulator and the link are members, so every row of commandCheck and every later test runs
// on the one serial connection made in initTestCase, and whatever a row leaves behind carries over
// to the next.
class TestLinkCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandCheck_data();
    void commandCheck();
    void indexedQueryReportsItsIndex();
    void notReadyDropsSilently();

private:
    Simulator sim;
    Communication link;
};

void TestLinkCommands::initTestCase()
{
    // Connecting once here means a failed connection fails the whole test case, and the
    // simulator's last error becomes the failure message.
    QVERIFY2(SimLink::connectSerial(sim, link), qPrintable(sim.lastError()));
}

// Accepted rows show how a command is rewritten before it is written: upper-cased, runs of blanks
// collapsed, and a blank put between the name and an index; most set commands are then followed by
// a read-back query. Refused rows expect no line for the command and the warning text it logs.
void TestLinkCommands::commandCheck_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArrayList>("written");   // lines the instrument receives
    QTest::addColumn<QString>("refusal");          // the logged refusal, empty when accepted

    QTest::newRow("query") << QByteArray("TEMP?") << QByteArrayList{"TEMP?"} << QString();
    QTest::newRow("lower case") << QByteArray("mpst?") << QByteArrayList{"MPST?"} << QString();
    // Worked case: "  init    50 " is simplified to "INIT 50", and its read-back "INIT?" follows.
    QTest::newRow("blanks simplified") << QByteArray("  init    50 ") << QByteArrayList{"INIT 50", "INIT?"} << QString();
    QTest::newRow("run command") << QByteArray("MPST1") << QByteArrayList{"MPST1", "MPST?"} << QString();
    QTest::newRow("set only: no read-back") << QByteArray("$SCF") << QByteArrayList{"$SCF"} << QString();
    QTest::newRow("name upper-cased") << QByteArray("name lab two") << QByteArrayList{"NAME LAB TWO", "NAME?"} << QString();
    QTest::newRow("question mark in a value") << QByteArray("NAME WHO?") << QByteArrayList{"NAME WHO?", "NAME?"} << QString();
    QTest::newRow("decimal inside single precision") << QByteArray("$CPM 1, 3.8") << QByteArrayList{"$CPM 1, 3.8", "$CPM?1"} << QString();
    // The blank goes in after the name, "$CRV 19,5", and the read-back query takes the first
    // parameter as its index, "$CRV?19".
    QTest::newRow("indexed set without blank") << QByteArray("$CRV19,5") << QByteArrayList{"$CRV 19,5", "$CRV?19"} << QString();
    QTest::newRow("indexed query") << QByteArray("$crv?19") << QByteArrayList{"$CRV?19"} << QString();
    QTest::newRow("indexed query with blank") << QByteArray("$ADC? 1") << QByteArrayList{"$ADC? 1"} << QString();
    QTest::newRow("value slot unused") << QByteArray("CINT 400") << QByteArrayList{"CINT 400", "CINT?"} << QString();

    QTest::newRow("unknown") << QByteArray("XYZW?") << QByteArrayList() << QString("Invalid Command");
    QTest::newRow("too short") << QByteArray("TE") << QByteArrayList() << QString("Invalid Command");
    QTest::newRow("decimal beyond single precision") << QByteArray("$CPM 1, 3.9") << QByteArrayList() << QString("Invalid value: $CPM 1, 3.9");
    QTest::newRow("comma in text") << QByteArray("btch a,b") << QByteArrayList() << QString("Invalid comma: BTCH A,B");
    QTest::newRow("query without index") << QByteArray("$CRV?") << QByteArrayList() << QString("Query command required index: $CRV?");
    QTest::newRow("query with needless index") << QByteArray("MPST?1") << QByteArrayList() << QString("Query command required NO index: MPST?1");
    QTest::newRow("query index not a number") << QByteArray("$CRV?X") << QByteArrayList() << QString("Invalid Query index: $CRV?X");
    QTest::newRow("query index out of range") << QByteArray("$CRV?29") << QByteArrayList() << QString("Query index out of range: $CRV?29");
    // The expected refusal texts are matched character for character, so these two messages must
    // keep no blank after the colon.
    QTest::newRow("query of a set-only") << QByteArray("OOFF?") << QByteArrayList() << QString("Invalid query command:OOFF?");
    QTest::newRow("set of a query-only") << QByteArray("TEMP 20") << QByteArrayList() << QString("Invalid set command:TEMP 20");
    QTest::newRow("indexed set without value") << QByteArray("$CRV 19") << QByteArrayList() << QString("Invalid Number of parameters: $CRV 19");
    QTest::newRow("indexed set, two commas") << QByteArray("$CRV 1,2,3") << QByteArrayList() << QString("Invalid Number of parameters: $CRV 1,2,3");
    QTest::newRow("set index out of range") << QByteArray("$CRV 29, 5") << QByteArrayList() << QString("Invalid index: $CRV 29, 5");
    QTest::newRow("integer out of range") << QByteArray("MPST 8") << QByteArrayList() << QString("Invalid value: MPST 8");
    QTest::newRow("integer not a number") << QByteArray("LCDC X") << QByteArrayList() << QString("Invalid value: LCDC X");
    QTest::newRow("decimal below range") << QByteArray("INIT -20.5") << QByteArrayList() << QString("Invalid value: INIT -20.5");
}

void TestLinkCommands::commandCheck()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArrayList, written);
    QFETCH(QString, refusal);

    // The simulator lives through all rows, so its record is cleared here and receivedCommands
    // then holds only this row's lines.
    sim.clearObservations();
    QSignalSpy errors(&link, &Communication::error);
    // Once a warning is declared as expected, QTest fails the row if it is never logged, so a
    // refusal must produce exactly this text.
    if (!refusal.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(refusal));

    link.sendCommand(command);
    QVERIFY(SimLink::drain(link));

    // Every row, refused or not, expects "*TST?" to follow the command's own lines; for a refused
    // row it is the only line the simulator records.
    written.append("*TST?");
    QCOMPARE(sim.receivedCommands(), written);
    if (refusal.isEmpty()) {
        QCOMPARE(errors.count(), 0);
    } else {
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).value<MsgCode>(), MsgCode::CommandRefused);
        // The error detail is the normalised command, not the raw input: "btch a,b" is reported as
        // "BTCH A,B".
        QCOMPARE(errors.at(0).at(1).toString(), QString::fromLatin1(command.toUpper().simplified()));
    }
    // A refusal must leave the link ready, or every later row would fail on the shared link.
    QVERIFY(link.isReady());
}

// The reply carries the command name, the index and the value as three separate arguments: "$CRV",
// 19 and "77".
void TestLinkCommands::indexedQueryReportsItsIndex()
{
    sim.setValue("$CRV", 19, "77");
    QSignalSpy replies(&link, &Communication::replyAvailable);
    link.sendCommand("$CRV?19");
    QVERIFY(replies.wait());
    QCOMPARE(replies.at(0).at(0).toByteArray(), QByteArray("$CRV"));
    QCOMPARE(replies.at(0).at(1).toInt(), 19);
    QCOMPARE(replies.at(0).at(2).toByteArray(), QByteArray("77"));
}

void TestLinkCommands::notReadyDropsSilently()
{
    // This link is never connected. Sending on it only logs a warning: nothing is queued and no
    // error signal is emitted.
    Communication idle;
    QSignalSpy errors(&idle, &Communication::error);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Communication is not ready"));
    idle.sendCommand("TEMP?");
    QCOMPARE(idle.queuedCount(), 0);
    QCOMPARE(errors.count(), 0);
}

QTEST_GUILESS_MAIN(TestLinkCommands)
#include "tst_linkcommands.moc"
