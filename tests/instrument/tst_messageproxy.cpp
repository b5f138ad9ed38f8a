// The value store, the full status read after connecting and the run commands.
#include "messageproxy.h"
#include "simlink.h"
#include "simulator.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// What the instrument must see on every connection, in this order.
QByteArrayList fullStatusCommands()
{
    // "$DIA1" opens the read and "$DIA0" closes it; fullStatusRead checks afterwards that the
    // simulator has left diagnosis mode.
    QByteArrayList list{"$DIA1", "*IDN?", "MENU0", "MENU?"};
    // Appends one query per register from 0 through last inclusive, with a space before the index;
    // indexed("$ADC", 1) adds "$ADC? 0" and "$ADC? 1".
    const auto indexed = [&list](const char* mnemonic, int last) {
        for (int i = 0; i <= last; ++i)
            list.append(QByteArray(mnemonic) + "? " + QByteArray::number(i));
    };
    indexed("$ADC", 1);
    list << "$CCD?";
    indexed("$COI", 2);
    indexed("$CPM", 2);
    indexed("$CPN", 2);
    // The curve queries carry no space and cover only registers 10 to 13, 19 and 20, so the other
    // $CRV slots stay empty after the read.
    list << "$CRV?10" << "$CRV?11" << "$CRV?12" << "$CRV?13" << "$CRV?19" << "$CRV?20";
    indexed("$CXB", 2);
    indexed("$CXT", 2);
    list << "$CYB?" << "$CYT?";
    indexed("$FOC", 2);
    list << "$OCD?" << "$OCE?" << "$RID?";
    indexed("$TSG", 1);
    indexed("$TSO", 1);
    indexed("ACPT", 2);
    list << "AMAV?" << "AMDE?" << "AMRS?";
    indexed("AOPT", 2);
    indexed("ASPT", 2);
    // Thirty-one plain mnemonics, each queried with a bare '?'; they bring the list to 83, and the
    // closing "$DIA0" makes 84.
    for (const char* m : {"BTCH", "CHEM", "CINT", "CPTP", "DATE", "DPRT", "ERRM", "FDAT", "FINT", "FREV",
                          "FRRA", "INIT", "LCDC", "MENU", "MODE", "MPBP", "MPRA", "MPRS", "MPST", "NAME",
                          "OPTP", "PHTH", "SNUM", "SPTP", "TBDF", "TEMP", "THCF", "THST", "TIME", "VERB",
                          "VRDT"})
        list.append(QByteArray(m) + '?');
    list << "$DIA0";
    return list;
}

// The send pump paces the full status read at one query per tick; a short
// tick keeps each connection quick without changing what is sent.
void quicken(Communication& link, int replyTimeoutMs = Communication::ReplyTimeoutMs)
{
    // Keeps the given reply timeout and the normal heartbeat, and sets only the tick, the last
    // argument, to 1.
    link.setIntervalsForTesting(replyTimeoutMs, Communication::HeartBeatMs, 1);
}

} // namespace

// Each slot builds its own Simulator and MessageProxy, so no state carries over between tests.
class TestMessageProxy : public QObject
{
    Q_OBJECT

private slots:
    void storeStartsEmpty();
    void fullStatusRead();
    void reconnectReportsOnlyChanges();
    void lostFinalReplyCompletesLater();
    void runCommands_data();
    void runCommands();
    void identificationRequest();
    void imageByteCountIsNoValue();
};

void TestMessageProxy::storeStartsEmpty()
{
    MessageProxy proxy;
    const QMap<QString, QVariant>& store = proxy.valueStore();
    // The store holds every key before any connection. Indexed keys hold a list with one slot per
    // register, and plain keys hold an empty byte array.
    QCOMPARE(store.size(), 66);
    QCOMPARE(store.value("$CRV").toList().size(), 29);
    QCOMPARE(store.value("ACPT").toList().size(), 3);
    QCOMPARE(store.value("$TSG").toList().size(), 2);
    QCOMPARE(store.value("TEMP").type(), QVariant::ByteArray);
    QVERIFY(store.value("TEMP").toByteArray().isEmpty());
    for (const QVariant& v : store.value("$CRV").toList())
        QVERIFY(v.toByteArray().isEmpty());
    // An unknown key and an index past the list end both give an empty value rather than failing;
    // the $CRV list has slots 0 to 28.
    QVERIFY(proxy.storedValue("NOPE").isEmpty());
    QVERIFY(proxy.storedValue("$CRV", 29).isEmpty());
}

void TestMessageProxy::fullStatusRead()
{
    Simulator sim;
    MessageProxy proxy;
    quicken(proxy);
    QSignalSpy full(&proxy, &MessageProxy::fullStatusAvailable);
    QSignalSpy changed(&proxy, &MessageProxy::instQueryValueChanged);
    // connectSerial only opens the link. The status read starts by itself, so the test waits on
    // fullStatusAvailable.
    QVERIFY(SimLink::connectSerial(sim, proxy));
    QVERIFY(full.wait(10000));
    // 85 is the 84 listed queries plus the identification sent first. QTRY polls because "$DIA0"
    // may arrive after fullStatusAvailable has fired.
    QTRY_COMPARE(sim.receivedCommands().size(), 85);   // "$DIA0" follows the last reply

    const QByteArrayList expected = fullStatusCommands();
    QCOMPARE(expected.size(), 84);
    // mid(1) drops the identification, so the rest must match the list exactly and in order.
    QCOMPARE(sim.receivedCommands().mid(1), expected);   // after the identification
    // Any protocol rule the simulator saw broken fails the test, naming the offending line and the
    // detail.
    for (const SimViolation& v : sim.violations())
        QFAIL(qPrintable(QString("violation: %1 %2").arg(QString::fromLatin1(v.line), v.detail)));
    QVERIFY(!sim.diagnosisMode());

    QCOMPARE(proxy.storedValue("INIT"), sim.value("INIT"));
    QCOMPARE(proxy.storedValue("$CRV", 13), sim.value("$CRV", 13));
    QCOMPARE(proxy.storedValue("ACPT", 2), sim.value("ACPT", 2));
    QCOMPARE(proxy.storedValue("*IDN"), sim.value("*IDN"));
    QCOMPARE(proxy.storedValue("VRDT"), sim.value("VRDT"));
    QVERIFY(proxy.storedValue("$CRV", 0).isEmpty());   // registers outside the window stay unread
    // A loose lower bound on the change signals emitted while the empty store fills.
    QVERIFY(changed.count() > 60);
    // The read completes exactly once per connection.
    QCOMPARE(full.count(), 1);
}

void TestMessageProxy::reconnectReportsOnlyChanges()
{
    Simulator sim;
    MessageProxy proxy;
    quicken(proxy);
    QVERIFY(SimLink::connectAndReadStatus(sim, proxy));
    // The store survives the disconnect, which is why the second read reports only values that
    // differ.
    proxy.disconnectFromInstrument();

    // Changed between connections so that FINT is the one value the second read should find
    // different.
    sim.setValue("FINT", "222.5");
    // Created after the first connection, so the spies record only the second read.
    QSignalSpy changed(&proxy, &MessageProxy::instQueryValueChanged);
    QSignalSpy full(&proxy, &MessageProxy::fullStatusAvailable);
    QVERIFY(SimLink::connectAndReadStatus(sim, proxy));
    QCOMPARE(full.count(), 1);

    QStringList changes;
    for (const QList<QVariant>& args : changed)
        changes << QString::fromLatin1(args.at(0).toByteArray());
    // The clock moves on its own; everything else the instrument kept.
    changes.removeAll("TIME");
    changes.removeAll("TEMP");
    QCOMPARE(changes, QStringList{"FINT"});
    QCOMPARE(proxy.storedValue("FINT"), QByteArray("222.5"));
}

// The status read ends with the "VRDT" reply; when that one is lost, the
// next "VRDT" reply completes it, and only once.
void TestMessageProxy::lostFinalReplyCompletesLater()
{
    Simulator sim;
    sim.dropReply("VRDT", 1);
    MessageProxy proxy;
    // A 200 reply timeout lets the dropped reply time out quickly so drain can return.
    quicken(proxy, 200);
    QSignalSpy full(&proxy, &MessageProxy::fullStatusAvailable);
    QVERIFY(SimLink::connectSerial(sim, proxy));
    // Without the final reply the read stays incomplete, yet the proxy remains ready for further
    // commands.
    QVERIFY(SimLink::drain(proxy));
    QCOMPARE(full.count(), 0);
    QVERIFY(proxy.isReady());

    // The first pass delivers the missing reply and completes the read. The second shows that a
    // later "VRDT" reply does not emit fullStatusAvailable again, so the count stays at 1.
    for (int i = 0; i < 2; ++i) {
        proxy.sendCommand("VRDT?");
        QVERIFY(SimLink::drain(proxy));
        QCOMPARE(full.count(), 1);
    }
    QCOMPARE(proxy.storedValue("VRDT"), sim.value("VRDT"));
}

void TestMessageProxy::runCommands_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QByteArray>("command");
    // Each row pairs a run method, picked by index in runCommands, with the MPST command it must
    // send: heat 1, melt 3, halt 5, oven off 6.
    QTest::newRow("heat") << 0 << QByteArray("MPST1");
    QTest::newRow("melt") << 1 << QByteArray("MPST3");
    QTest::newRow("halt") << 2 << QByteArray("MPST5");
    QTest::newRow("oven off") << 3 << QByteArray("MPST6");
}

void TestMessageProxy::runCommands()
{
    QFETCH(int, which);
    QFETCH(QByteArray, command);
    Simulator sim;
    MessageProxy proxy;
    quicken(proxy);
    QVERIFY(SimLink::connectAndReadStatus(sim, proxy));
    // Clears what the status read left, so receivedCommands holds only the run command traffic.
    sim.clearObservations();

    switch (which) {
    case 0: proxy.startHeating(); break;
    case 1: proxy.startMelting(); break;
    case 2: proxy.stopMelting(); break;
    case 3: proxy.turnOvenOff(); break;
    }
    QVERIFY(SimLink::drain(proxy));
    // Each run command is followed by "MPST?" and then "*TST?", in that order.
    QCOMPARE(sim.receivedCommands(), (QByteArrayList{command, "MPST?", "*TST?"}));
    QVERIFY(sim.violations().isEmpty());
}

void TestMessageProxy::identificationRequest()
{
    Simulator sim;
    MessageProxy proxy;
    quicken(proxy);
    QVERIFY(SimLink::connectAndReadStatus(sim, proxy));

    // Changing the identification after the status read makes the reply differ from the stored
    // value, so a change signal fires.
    sim.setValue("*IDN", "KALVETOR MP-3 SIMULATOR,SN 654321,REV 13");
    QSignalSpy changed(&proxy, &MessageProxy::instQueryValueChanged);
    sim.clearObservations();
    proxy.onInstrumentIdRequested();
    QVERIFY(changed.wait());
    // Only the identification query goes out, and the first change reported is for "*IDN".
    QCOMPARE(sim.receivedCommands(), QByteArrayList{"*IDN?"});
    QCOMPARE(changed.at(0).at(0).toByteArray(), QByteArray("*IDN"));
    QCOMPARE(proxy.storedValue("*IDN"), QByteArray("KALVETOR MP-3 SIMULATOR,SN 654321,REV 13"));
}

void TestMessageProxy::imageByteCountIsNoValue()
{
    Simulator sim;
    MessageProxy proxy;
    quicken(proxy);
    QVERIFY(SimLink::connectAndReadStatus(sim, proxy));
    QSignalSpy changed(&proxy, &MessageProxy::instQueryValueChanged);
    int finished = 0;
    // Counts dataTransferFinished emissions; "$RCI?" must end in exactly one.
    connect(&proxy, &Communication::dataTransferFinished, this, [&finished](QByteArray&) { ++finished; });
    proxy.sendCommand("$RCI?");
    QVERIFY(SimLink::drain(proxy));
    QCOMPARE(finished, 1);
    // The image byte count is neither stored under "$RCI" nor reported as a value change.
    QVERIFY(proxy.storedValue("$RCI").isEmpty());
    for (const QList<QVariant>& args : changed)
        QVERIFY(args.at(0).toByteArray() != "$RCI");
}

// Runs without a GUI application. The moc include below is needed because Q_OBJECT is declared in
// this .cpp.
QTEST_GUILESS_MAIN(TestMessageProxy)
#include "tst_messageproxy.moc"
