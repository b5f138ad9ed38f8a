// The wait for what a program has timed: a coarse timer (QTimer's default
// type) of the whole interval may fire up to 5 % late, and the wait still
// outlasts it. Qt rounds a coarse timer's end to a boundary that depends on
// the moment it starts, so each interval is tried from many moments.
#include "eventwait.h"

#include <QtTest>

class TestEventWait : public QObject
{
    Q_OBJECT

private slots:
    void coarseTimerJustInsideTheWait_data();
    void coarseTimerJustInsideTheWait();
};

void TestEventWait::coarseTimerJustInsideTheWait_data()
{
    QTest::addColumn<int>("ms");
    // Below 100 ms Qt rounds to a few milliseconds, from 100 ms on by up to
    // 5 %; a wait of the bare interval ended first in a quarter to half of
    // the tries.
    QTest::newRow("30 ms") << 30;
    QTest::newRow("60 ms") << 60;
    QTest::newRow("150 ms") << 150;
}

void TestEventWait::coarseTimerJustInsideTheWait()
{
    QFETCH(int, ms);
    for (int attempt = 1; attempt <= 30; ++attempt) {
        // The timer goes with its context when the wait ended too soon.
        QObject context;
        bool fired = false;
        QTimer::singleShot(ms, Qt::CoarseTimer, &context, [&fired] { fired = true; });
        QVERIFY(handleTimersDueWithin(ms));
        QVERIFY2(fired, qPrintable(QStringLiteral("attempt %1").arg(attempt)));
    }
}

QTEST_GUILESS_MAIN(TestEventWait)
#include "tst_eventwait.moc"
