// The debug terminal: typed commands go through the link, replies are shown.
#include "messageproxy.h"
#include "simlink.h"
#include "simulator.h"
#include "terminalwidget.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

// Each test gets a new simulator, link and shown terminal from init. The terminal is built on the
// link, so it shows that link's commands and replies.
class TestTerminalWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void sendFollowsTheLink();
    void typedCommand();
    void shortTextIsKept();
    void pollingFilter();
    void hiddenTerminalLogsNothing();
    void replyIsPlainText();

private:
    void type(const QString& text);
    QString log() const;

    Simulator* sim = nullptr;
    MessageProxy* link = nullptr;
    // These three are owned by the test object from init to cleanup.
    TerminalWidget* terminal = nullptr;
};

void TestTerminalWidget::init()
{
    sim = new Simulator;
    link = new MessageProxy;
    // A short send pump keeps the full status read of every connection quick.
    link->setIntervalsForTesting(Communication::ReplyTimeoutMs, Communication::HeartBeatMs, 1);
    terminal = new TerminalWidget(link);
    terminal->show();
    // Waiting for exposure makes the terminal really visible before any traffic, since a hidden
    // terminal logs nothing.
    QVERIFY(QTest::qWaitForWindowExposed(terminal));
}

void TestTerminalWidget::cleanup()
{
    // Deleted in reverse order of creation, so the terminal never outlives the link it was built
    // on.
    delete terminal;
    delete link;
    delete sim;
}

// Submits the way a user does, with Return in the line edit rather than a click on Send.
void TestTerminalWidget::type(const QString& text)
{
    auto* edit = terminal->findChild<QLineEdit*>("commandLineEdit");
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Plain text of the log, so any markup in a reply is compared as literal characters.
QString TestTerminalWidget::log() const
{
    return terminal->findChild<QTextBrowser*>("terminalTextBrowser")->toPlainText();
}

void TestTerminalWidget::form()
{
    // A separate terminal that is never shown is the one measured for size.
    const TerminalWidget fresh(link);
    QCOMPARE(fresh.size(), QSize(214, 301));
    QCOMPARE(terminal->windowTitle(), QString("ZMT Terminal"));
    QVERIFY(terminal->findChild<QTextBrowser*>("terminalTextBrowser")->isReadOnly());
    QCOMPARE(terminal->findChild<QCheckBox*>("skipCheckBox")->text(), QString("No polling commands"));
    QCOMPARE(terminal->findChild<QPushButton*>("sendButton")->text(), QString("Send"));
}

void TestTerminalWidget::sendFollowsTheLink()
{
    auto* send = terminal->findChild<QPushButton*>("sendButton");
    // Send is enabled only while the link is connected, and it follows every change of connection.
    QVERIFY(!send->isEnabled());
    QVERIFY(SimLink::connectSerial(*sim, *link));
    QVERIFY(send->isEnabled());
    QTRY_VERIFY(!log().isEmpty());   // the full status read

    link->disconnectFromInstrument();
    QVERIFY(!send->isEnabled());
    // Disconnecting also empties the log.
    QVERIFY(log().isEmpty());

    QVERIFY(SimLink::connectSerial(*sim, *link));
    QVERIFY(send->isEnabled());
}

void TestTerminalWidget::typedCommand()
{
    QVERIFY(SimLink::connectAndReadStatus(*sim, *link));
    sim->setValue("FINT", "250.0");
    sim->setValue("$CRV", 19, "42");
    sim->clearObservations();

    type("fint?");
    // The lower-case query is sent upper-cased. The log shows the name without its question mark,
    // followed by the reply.
    QTRY_VERIFY(log().endsWith("Cmd: FINT   Reply: 250.0"));
    QVERIFY(terminal->findChild<QLineEdit*>("commandLineEdit")->text().isEmpty());
    type("$crv?19");
    // An index typed after the question mark is shown after the name, separated by a space.
    QTRY_VERIFY(log().endsWith("Cmd: $CRV 19  Reply: 42"));
    // Exactly the two typed commands reached the simulator, each upper-cased, with the index kept
    // after the question mark.
    QCOMPARE(sim->receivedCommands(), (QByteArrayList{"FINT?", "$CRV?19"}));
}

void TestTerminalWidget::shortTextIsKept()
{
    QVERIFY(SimLink::connectAndReadStatus(*sim, *link));
    sim->clearObservations();
    type("ab");
    // Two characters are not sent: the text stays in the edit.
    QCOMPARE(terminal->findChild<QLineEdit*>("commandLineEdit")->text(), QString("ab"));
    QVERIFY(SimLink::drain(*link));
    // After the link's queue drains, the only line the simulator received is *TST?, which the test
    // did not type.
    QCOMPARE(sim->receivedCommands(), QByteArrayList{"*TST?"});
}

void TestTerminalWidget::pollingFilter()
{
    QVERIFY(SimLink::connectAndReadStatus(*sim, *link));
    auto* skip = terminal->findChild<QCheckBox*>("skipCheckBox");
    skip->setChecked(true);
    QVERIFY(log().isEmpty());   // toggling clears the log

    link->sendCommand("MPST?");
    link->sendCommand("$RCI?");
    link->sendCommand("INIT?");
    QVERIFY(SimLink::drain(*link));
    QVERIFY(!log().contains("MPST"));
    QVERIFY(!log().contains("$RCI"));
    // MPST? and $RCI? are hidden by the checkbox, while INIT? is still logged.
    QVERIFY(log().contains("Cmd: INIT"));

    skip->setChecked(false);
    link->sendCommand("MPST?");
    QVERIFY(SimLink::drain(*link));
    // Unchecking cleared the log again, so MPST must now be the first entry.
    QVERIFY(log().startsWith("Cmd: MPST   Reply: "));
}

void TestTerminalWidget::hiddenTerminalLogsNothing()
{
    QVERIFY(SimLink::connectAndReadStatus(*sim, *link));
    terminal->findChild<QCheckBox*>("skipCheckBox")->toggle();   // clear
    // Hidden before the command and shown again only after the drain, so the reply arrives while
    // the terminal is hidden and must not be added afterwards.
    terminal->hide();
    link->sendCommand("INIT?");
    QVERIFY(SimLink::drain(*link));
    terminal->show();
    QVERIFY(log().isEmpty());
}

void TestTerminalWidget::replyIsPlainText()
{
    QVERIFY(SimLink::connectAndReadStatus(*sim, *link));
    // The reply holds HTML tags and an entity. The log must show them verbatim instead of
    // rendering them.
    sim->setValue("CHEM", "<b>BOLD</b> &amp; <img src=x>");
    link->sendCommand("CHEM?");
    QVERIFY(SimLink::drain(*link));
    QVERIFY(log().contains("Cmd: CHEM   Reply: <b>BOLD</b> &amp; <img src=x>"));
}

// The moc include supplies the meta-object for the test class declared in this file.
QTEST_MAIN(TestTerminalWidget)
#include "tst_terminalwidget.moc"
