/*
 * Tests the progress dialog, which init() builds fresh on a newly shown parent window for each
 * case; cleanup() deletes that window. In step mode the bar counts the values set, and a value
 * past the maximum ends the operation. In time mode each onTimer tick fills the bar, and the tick
 * after full times out. Most time-mode cases invoke the onTimer slot by name so the real timer
 * adds no ticks; only timeOutInRealTime waits on the clock. A timeout shows a box titled Timeout
 * below the window, or logs a warning when boxes are switched off.
 */
#include "progressdialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QtTest>

class TestProgressDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void stepMode();
    void stoppedWithinFirstSecondNeverShows();
    void timeBarTicks();
    void timeOutWithoutMessageLogs();
    void timeOutInRealTime();

private:
    // findChildren searches every level below the window, so the box is found wherever it sits;
    // returns null when none exists.
    QMessageBox *timeoutBox() const;

    QWidget *m_window = nullptr;
    ProgressDialog *m_dialog = nullptr;
    QProgressBar *m_bar = nullptr;
};

void TestProgressDialog::init()
{
    m_window = new QWidget;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_dialog = new ProgressDialog(m_window);
    // The cases read the range, format, value and text from this first progress bar child.
    m_bar = m_dialog->findChild<QProgressBar *>();
    QVERIFY(m_bar);
}

void TestProgressDialog::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

QMessageBox *TestProgressDialog::timeoutBox() const
{
    for (QMessageBox *box : m_window->findChildren<QMessageBox *>()) {
        if (box->windowTitle() == QStringLiteral("Timeout"))
            return box;
    }
    return nullptr;
}

void TestProgressDialog::form()
{
    QVERIFY(m_dialog->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(m_dialog->isModal());
    QVERIFY(!m_dialog->isVisible());

    // Escape does not close it.
    m_dialog->show();
    // Escape leaves it showing.
    QTest::keyClick(m_dialog, Qt::Key_Escape);
    QVERIFY(m_dialog->isVisible());
    // close() is refused as well.
    m_dialog->close();
    QVERIFY(m_dialog->isVisible());
}

void TestProgressDialog::stepMode()
{
    // With true as the last argument, the bar takes the given range and shows the value over the
    // maximum.
    m_dialog->start(QStringLiteral("Signing..."), 0, 3, true);
    QCOMPARE(m_bar->minimum(), 0);
    QCOMPARE(m_bar->maximum(), 3);
    QCOMPARE(m_bar->format(), QStringLiteral("Signing... - %v/3"));
    QCOMPARE(m_bar->value(), 0);
    // The bar is wider than its format string drawn in its own font.
    QVERIFY(m_bar->width() > QFontMetrics(m_bar->font()).horizontalAdvance(m_bar->format()));

    for (int value = 1; value <= 3; ++value)
        m_dialog->setValue(value);
    QCOMPARE(m_bar->text(), QStringLiteral("Signing... - 3/3"));
    // Even full, the bar is not shown straight after start.
    QVERIFY(!m_dialog->isVisible());
    // Still running at the maximum: it appears after a second.
    QTRY_VERIFY_WITH_TIMEOUT(m_dialog->isVisible(), 3000);

    // A value past the maximum ends the operation. The dialog hides and the bar's value becomes
    // minimum minus one, as QProgressBar::reset() leaves it.
    m_dialog->setValue(4);
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_bar->value(), m_bar->minimum() - 1);
}

void TestProgressDialog::stoppedWithinFirstSecondNeverShows()
{
    // Counts Show events on the dialog; the filter returns false so each event still reaches the
    // dialog.
    int shows = 0;
    struct ShowCounter : QObject
    {
        int *count;
        explicit ShowCounter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Show)
                ++*count;
            return false;
        }
    } counter(&shows);
    m_dialog->installEventFilter(&counter);

    m_dialog->start(QStringLiteral("Signing..."), 0, 5, true);
    // After 300 ms, a value above the maximum of 5 ends the first operation.
    QTest::qWait(300);
    m_dialog->setValue(6);
    // A new operation started at once gets its own full second.
    m_dialog->start(QStringLiteral("Signing..."), 0, 5, true);
    // The first start was at 0 ms and the second at 300 ms, with stop() at 1100 ms and the last
    // check at 1800 ms. A timer left over from the first start would fire at 1000 ms, and one from
    // the second at 1300 ms; either would raise the count.
    QTest::qWait(800);
    m_dialog->stop();
    QTest::qWait(700);
    QCOMPARE(shows, 0);
    m_dialog->removeEventFilter(&counter);
}

void TestProgressDialog::timeBarTicks()
{
    m_dialog->start(QStringLiteral("Waiting"), 0, 3, false);
    QCOMPARE(m_bar->minimum(), 0);
    // Time mode gives four bar steps per unit of the given maximum, so 3 becomes 12, and each tick
    // adds one.
    QCOMPARE(m_bar->maximum(), 12);
    QCOMPARE(m_bar->format(), QStringLiteral("Waiting - %p%"));

    // Ticks driven by hand, without the event loop, so the real timer stays out.
    for (int tick = 1; tick <= 12; ++tick) {
        QVERIFY(QMetaObject::invokeMethod(m_dialog, "onTimer"));
        QCOMPARE(m_bar->value(), tick);
    }
    QCOMPARE(m_bar->text(), QStringLiteral("Waiting - 100%"));
    QVERIFY(!timeoutBox());

    // The thirteenth tick, one past full, times out.
    QVERIFY(QMetaObject::invokeMethod(m_dialog, "onTimer"));
    QMessageBox *box = timeoutBox();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("The request is timed out."));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    // The bar's value is left at minimum minus one.
    QCOMPARE(m_bar->value(), m_bar->minimum() - 1);
    QVERIFY(!m_dialog->isVisible());
}

void TestProgressDialog::timeOutWithoutMessageLogs()
{
    // With the box off, the timeout text goes to a warning with the dialog prefix. ignoreMessage
    // fails the case if that exact warning is not logged.
    m_dialog->setShowTimeoutMessage(false);
    m_dialog->setTimeoutMessage(QStringLiteral("The instrument did not answer."));
    // A maximum of 0 gives zero steps, so the first tick already times out.
    m_dialog->start(QStringLiteral("Waiting"), 0, 0, false);
    QTest::ignoreMessage(QtWarningMsg, "Progress dialog box: The instrument did not answer.");
    QVERIFY(QMetaObject::invokeMethod(m_dialog, "onTimer"));
    QVERIFY(!timeoutBox());
}

void TestProgressDialog::timeOutInRealTime()
{
    QElapsedTimer clock;
    clock.start();
    m_dialog->start(QStringLiteral("Waiting"), 0, 1, false);
    // The long limits only allow for a slow machine; each wait ends as soon as its condition
    // holds.
    QTRY_VERIFY_WITH_TIMEOUT(m_dialog->isVisible(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(timeoutBox(), 30000);
    // Four ticks fill the bar; the warning comes with the fifth.
    QVERIFY2(clock.elapsed() >= 1150, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!m_dialog->isVisible());
}

QTEST_MAIN(TestProgressDialog)
#include "tst_progressdialog.moc"
