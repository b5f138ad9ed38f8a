// The management tool's small pieces: the countdown text, the e-mail and
// local-address checks, path quoting for script command lines, and the long
// timer on real one-second ticks.
#include "adminutilities.h"
#include "longtimer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

// Data-driven checks of the free helper functions, plus checks of LongTimer on the real clock, so
// each of the three timer slots takes a few seconds to run.
class TestAdminUtilities : public QObject
{
    Q_OBJECT

private slots:
    void remainingTime_data();
    void remainingTime();
    void email_data();
    void email();
    void quotedPaths_data();
    void quotedPaths();
    void localAddresses();
    void longTimerFromZero();
    void longTimerKeepsItsTarget();
    void longTimerRepeats();
};

// The rows fix the format: hours, minutes and seconds are always two digits followed by " hrs",
// and whole days go in front, with "day" only for one. For example, 90061 = 86400 + 3600 + 60 + 1
// gives "1 day 01:01:01 hrs".
void TestAdminUtilities::remainingTime_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("59") << 59 << "00:00:59 hrs";
    QTest::newRow("60") << 60 << "00:01:00 hrs";
    QTest::newRow("3725") << 3725 << "01:02:05 hrs";
    QTest::newRow("one day") << 86400 << "1 day 00:00:00 hrs";
    QTest::newRow("a day and more") << 90061 << "1 day 01:01:01 hrs";
    QTest::newRow("two days") << 172800 << "2 days 00:00:00 hrs";
}

void TestAdminUtilities::remainingTime()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(formatRemainingTime(seconds), text);
}

// The local part may hold letters, dots, underscores, percent signs, plus signs and hyphens. A top
// level of two, three or four letters passes and one of five fails. The whole text must match, so
// a trailing blank or a second address is refused.
void TestAdminUtilities::email_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("dotted name and domain") << "john.doe@lab.example.com" << true;
    QTest::newRow("any letter case") << "John.Doe@Example.COM" << true;
    QTest::newRow("two-letter top level") << "a_b%c+d-e@lab.de" << true;
    QTest::newRow("four-letter top level") << "qa@lab.info" << true;
    QTest::newRow("five-letter top level") << "qa@lab.museum" << false;
    QTest::newRow("blank after the address") << "qa@lab.com " << false;
    QTest::newRow("no at sign") << "qa.lab.com" << false;
    QTest::newRow("no top level") << "qa@lab" << false;
    QTest::newRow("two addresses") << "qa@lab.com, qb@lab.com" << false;
    QTest::newRow("empty") << "" << false;
}

void TestAdminUtilities::email()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isValidEmail(text), valid);
}

// Each component that holds a blank is wrapped in double quotes, with the separators left outside
// the quotes. When the path holds any backslash, only backslashes separate components, so "a b/c"
// is quoted as one component. Doubled slashes keep their empty components.
void TestAdminUtilities::quotedPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("no blanks") << "/var/backups/korvalin" << "/var/backups/korvalin";
    QTest::newRow("slashes") << "/home/lab/My Backups/db dumps/x"
                             << "/home/lab/\"My Backups\"/\"db dumps\"/x";
    QTest::newRow("backslashes") << "C:\\Program Files\\VKD\\scripts"
                                 << "C:\\\"Program Files\"\\VKD\\scripts";
    // A path with a backslash is split there only.
    QTest::newRow("both separators") << "D:\\a b/c" << "D:\\\"a b/c\"";
    QTest::newRow("empty components kept") << "//srv/Lab Share//x" << "//srv/\"Lab Share\"//x";
}

void TestAdminUtilities::quotedPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, quoted);
    // quotePathComponents changes its argument in place, so the fetched path itself is compared
    // afterwards.
    quotePathComponents(path);
    QCOMPARE(path, quoted);
}

// Only the numeric IPv4 text of this machine's interfaces counts: a host name, the IPv6 loopback
// and an empty string are refused, and every IPv4 address of every interface must pass.
void TestAdminUtilities::localAddresses()
{
    QVERIFY(isLocalAddress(QStringLiteral("127.0.0.1")));
    QVERIFY(!isLocalAddress(QStringLiteral("localhost")));
    QVERIFY(!isLocalAddress(QStringLiteral("::1")));
    QVERIFY(!isLocalAddress(QString()));
    // Documentation addresses belong to no interface.
    QVERIFY(!isLocalAddress(QStringLiteral("192.0.2.17")));
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            QVERIFY2(isLocalAddress(address.toString()), qPrintable(address.toString()));
    }
}

// start(0) on a single-shot timer still waits for the first one-second tick. The timeout therefore
// comes no sooner than 900 ms, which allows for a tick firing a little early, and it comes exactly
// once, after which the timer is inactive.
void TestAdminUtilities::longTimerFromZero()
{
    LongTimer timer;
    timer.setSingleShot(true);
    QSignalSpy timeouts(&timer, &LongTimer::timeout);
    QElapsedTimer clock;
    clock.start();
    timer.start(0);
    QVERIFY(timeouts.wait(5000));
    // On the first tick, not at once.
    QVERIFY(clock.elapsed() >= 900);
    QCOMPARE(timeouts.count(), 1);
    QVERIFY(!timer.isActive());
}

void TestAdminUtilities::longTimerKeepsItsTarget()
{
    LongTimer timer;
    timer.setSingleShot(true);
    QSignalSpy timeouts(&timer, &LongTimer::timeout);
    timer.start(3);
    // Started over between its first and second tick without a target, it
    // counts to the last one again, from 0. A timer fires in its turn among
    // the ticks, however slow the machine.
    QElapsedTimer clock;
    // At 1500 ms the count stands at 1 of 3. start(-1) sets it back to 0 and keeps the target of
    // 3, so the timeout lands about 3000 ms after the restart; 2700 leaves room for early ticks.
    QTimer::singleShot(1500, Qt::PreciseTimer, &timer, [&] {
        clock.start();
        timer.start(-1);
    });
    QVERIFY(timeouts.wait(10000));
    // A valid clock shows that the restart ran before the timeout, so the timeout cannot be the
    // first count of 3 running out.
    QVERIFY(clock.isValid());
    QVERIFY2(clock.elapsed() >= 2700, QByteArray::number(clock.elapsed()).constData());
    QCOMPARE(timeouts.count(), 1);
}

// A LongTimer repeats by default. With a target of 2 it times out every two ticks and stays active
// until stop().
void TestAdminUtilities::longTimerRepeats()
{
    LongTimer timer;
    QVERIFY(!timer.isSingleShot());
    QSignalSpy timeouts(&timer, &LongTimer::timeout);
    QElapsedTimer clock;
    clock.start();
    timer.start(2);
    QList<qint64> times;
    // The loop ends after two timeouts, or when one 8 s wait passes without any; the size check
    // after it tells these two cases apart.
    while (times.size() < 2 && timeouts.wait(8000))
        times << clock.elapsed();
    QCOMPARE(times.size(), 2);
    QVERIFY(timer.isActive());
    timer.stop();
    QVERIFY(!timer.isActive());
    // Two ticks of a second each to every timeout (a one-second timer may
    // fire up to 5 % early).
    QVERIFY2(times.at(0) >= 1800, QByteArray::number(times.at(0)).constData());
    QVERIFY2(times.at(1) - times.at(0) >= 1800, QByteArray::number(times.at(1) - times.at(0)).constData());
}

QTEST_GUILESS_MAIN(TestAdminUtilities)
#include "tst_adminutilities.moc"
