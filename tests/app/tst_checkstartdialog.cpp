// The start check on the simulated instrument: the emptiness checks with
// their device errors, the instrument clock against the host's time at
// opening, the check run once, and closing.
#include "checkstartdialog.h"
#include "eventwait.h"
#include "hostcontext.h"
#include "kalvetor.h"
#include "messageproxy.h"
#include "modalhelper.h"
#include "picturesupport.h"
#include "readylink.h"
#include "simulator.h"
#include "systemnamesetting.h"
#include "widgetlookup.h"

#include <QLabel>
#include <QtTest>

namespace {

const int NoPollMs = 24 * 3600 * 1000;
// The instrument's clock as the test sets it; it reads minutes only.
const QDateTime InstrumentTime(QDate(2026, 3, 5), QTime(10, 0));

// The host's clock stands still where the test puts it.
class FixedHost : public HostContext
{
public:
    QDateTime now = InstrumentTime;
    bool isDatabaseMode() const override { return false; }
    QDateTime hostDateTime() override { return now; }
};

} // namespace

class TestCheckStartDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void emptyNames_data();
    void emptyNames();
    void clock_data();
    void clock();
    void checkRunsOnce();
    void closingRejects();

private:
    // The dialog run as the panel runs it; its result.
    int runCheck();

    FixedHost host;
    std::unique_ptr<Simulator> sim;
    std::unique_ptr<Kalvetor> device;
    ModalHelper modals;
};

void TestCheckStartDialog::init()
{
    HostContext::install(&host);
    host.now = InstrumentTime;
    sim = std::make_unique<Simulator>();
    sim->setValue("CHEM", "VANILLIN");
    sim->setValue("BTCH", "B7");
    device = std::make_unique<Kalvetor>();
    device->setIntervalsForTesting(NoPollMs, 1);
    QVERIFY(ReadyLink::connectReady(*sim, *device->link()));
    // The clock's correction after connecting (its last step due within
    // 60 ms), then the test's own time.
    QVERIFY(handleTimersDueWithin(100));
    device->link()->sendCommand("DATE 5MAR26");
    device->link()->sendCommand("TIME 10:00");
    QVERIFY(SimLink::drain(*device->link()));
    sim->clearObservations();
    modals.clear();
}

void TestCheckStartDialog::cleanup()
{
    device.reset();
    sim.reset();
    HostContext::remove(&host);
}

int TestCheckStartDialog::runCheck()
{
    CheckStartDialog dialog(device.get());
    return dialog.exec();
}

void TestCheckStartDialog::emptyNames_data()
{
    QTest::addColumn<QByteArray>("chemical");
    QTest::addColumn<QByteArray>("batch");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("detail");

    // Only the first missing name is reported.
    QTest::newRow("both empty") << QByteArray() << QByteArray() << 400 << "Empty Chemical Name";
    QTest::newRow("chemical empty") << QByteArray() << QByteArray("B7") << 400 << "Empty Chemical Name";
    QTest::newRow("batch empty") << QByteArray("VANILLIN") << QByteArray() << 401 << "Empty Batch Number";
    QTest::newRow("both set") << QByteArray("VANILLIN") << QByteArray("B7") << 0 << "";
}

void TestCheckStartDialog::emptyNames()
{
    QFETCH(QByteArray, chemical);
    QFETCH(QByteArray, batch);
    QFETCH(int, code);
    QFETCH(QString, detail);

    sim->setValue("CHEM", chemical);
    sim->setValue("BTCH", batch);
    QSignalSpy errors(device.get(), &Kalvetor::error);
    QCOMPARE(runCheck(), code ? int(QDialog::Rejected) : int(QDialog::Accepted));
    QCOMPARE(errors.size(), code ? 1 : 0);
    if (code) {
        QCOMPARE(int(errors.first().at(0).value<MsgCode>()), code);
        QCOMPARE(errors.first().at(1).toString(), detail);
    }
    // Every setting was asked for, the system name last.
    const QByteArrayList asked = sim->receivedCommands();
    for (const QByteArray& query : { "DATE?", "TIME?", "BTCH?", "CHEM?", "INIT?", "OPTP?" })
        QVERIFY2(asked.contains(query), query.constData());
    QCOMPARE(asked.last(), QByteArray("NAME?"));
    QCOMPARE(modals.boxes().size(), 0);
}

void TestCheckStartDialog::clock_data()
{
    QTest::addColumn<int>("instrumentAhead");
    QTest::addColumn<bool>("reset");

    QTest::newRow("300 s ahead") << 300 << false;
    QTest::newRow("300 s behind") << -300 << false;
    QTest::newRow("301 s ahead") << 301 << true;
    QTest::newRow("301 s behind") << -301 << true;
}

void TestCheckStartDialog::clock()
{
    QFETCH(int, instrumentAhead);
    QFETCH(bool, reset);

    host.now = InstrumentTime.addSecs(-instrumentAhead);
    QString message;
    modals.onNext([&message](QDialog* dialog) { message = childNamed<QLabel>(dialog, "msgLabel")->text(); });
    QCOMPARE(runCheck(), int(QDialog::Accepted));
    QCOMPARE(message, QStringLiteral("Checking instrument settings..."));
    // The instrument is set in hours and unpadded minutes.
    const QByteArray hostTime = host.now.time().toString(QStringLiteral("H:m")).toLatin1();
    if (reset) {
        QCOMPARE(modals.titles(), QStringList{ "Time Changed" });
        QVERIFY(QTest::qWaitFor([&] { return sim->receivedCommands().contains("TIME " + hostTime); }, 5000));
    } else {
        QCOMPARE(modals.boxes().size(), 0);
        QVERIFY(handleTimersDueWithin(100));
        QVERIFY(SimLink::drain(*device->link()));
        for (const QByteArray& line : sim->receivedCommands())
            QVERIFY2(!line.startsWith("TIME "), line.constData());
    }
}

// Another answer to a system name query after the check runs nothing.
void TestCheckStartDialog::checkRunsOnce()
{
    sim->setValue("CHEM", "");
    CheckStartDialog dialog(device.get());
    QSignalSpy errors(device.get(), &Kalvetor::error);
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(errors.size(), 1);
    QSignalSpy name(device->systemNameSetting(), &InstValue::valueAvailable);
    device->systemNameSetting()->requestValue();
    QVERIFY(name.wait(5000));
    QCOMPARE(errors.size(), 1);
}

// Without the name's answer the dialog waits until it is closed.
void TestCheckStartDialog::closingRejects()
{
    sim->dropReply("NAME");
    modals.onNext([this](QDialog* dialog) {
        savePicture(dialog, QStringLiteral("checkstartdialog"));
        QVERIFY(SimLink::drain(*device->link(), 8000));
        dialog->close();
    });
    QSignalSpy errors(device.get(), &Kalvetor::error);
    QCOMPARE(runCheck(), int(QDialog::Rejected));
    QCOMPARE(errors.size(), 0);
}

QTEST_MAIN(TestCheckStartDialog)
#include "tst_checkstartdialog.moc"
