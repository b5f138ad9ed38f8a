// The connection dialog: its form, finding the simulator on its
// pseudo-terminal and connecting to it, the connected link's row and
// disconnecting, and closing while a search runs.
#include "messageproxy.h"
#include "serialconnection.h"
#include "serialsearch.h"
#include "simlink.h"
#include "simulator.h"

#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

namespace {

// Looks the child up by object name, so it returns null when the dialog has no QTableWidget called
// tableWidget. Only form checks for null before using the result.
QTableWidget* tableOf(SerialConnection& dialog)
{
    return dialog.findChild<QTableWidget*>("tableWidget");
}

// Callers use the result without a null check, so each name passed must match a QPushButton in the
// dialog.
QPushButton* button(SerialConnection& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(name);
}

// Takes the dialog's SerialSearch child whatever its name. The tests read its isSearching() to see
// whether the dialog's search is still running.
SerialSearch* searchOf(SerialConnection& dialog)
{
    return dialog.findChild<SerialSearch*>();
}

// The row showing that port, or -1.
int rowOf(QTableWidget* table, const QString& port)
{
    // Only column 0, the Port column, is compared. Rows whose first cell has no item are skipped
    // rather than dereferenced.
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0) && table->item(row, 0)->text() == port)
            return row;
    }
    return -1;
}

} // namespace

// init gives each test a fresh simulator pseudo-terminal and cleanup removes it, so no port or
// environment setting carries from one test to the next.
class TestSerialConnection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void form();
    void findAndConnect();
    void connectedLinkAndDisconnect();
    void connectWithoutSelection();
    void closeStopsTheSearch();

private:
    Simulator* sim = nullptr;
    // This path is also exported through SerialSearch::ExtraPortsVariable, so the dialog's search
    // probes it along with the system's ports.
    QString pty;
};

void TestSerialConnection::init()
{
    sim = new Simulator;
    pty = sim->startPty();
    // An empty path means the simulator did not start. The simulator's last error becomes the
    // failure message, and the test function stops here.
    QVERIFY2(!pty.isEmpty(), qPrintable(sim->lastError()));
    qputenv(SerialSearch::ExtraPortsVariable, QFile::encodeName(pty));
}

void TestSerialConnection::cleanup()
{
    delete sim;
    sim = nullptr;
    // The variable is unset so that a later test does not probe a port that no longer exists.
    qunsetenv(SerialSearch::ExtraPortsVariable);
}

void TestSerialConnection::form()
{
    MessageProxy link;
    SerialConnection dialog(&link);
    QCOMPARE(dialog.windowTitle(), QString("Available instrument(s) to connect"));
    QCOMPARE(dialog.size(), QSize(575, 225));
    QTableWidget* table = tableOf(dialog);
    QVERIFY(table);
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QString("Port"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QString("Status"));
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QString("ID string"));
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(2), QHeaderView::ResizeToContents);
    QCOMPARE(button(dialog, "refreshButton")->text(), QString("Refresh"));
    QCOMPARE(button(dialog, "connectButton")->text(), QString("Connect"));
    QCOMPARE(button(dialog, "closeButton")->text(), QString("Close"));
}

void TestSerialConnection::findAndConnect()
{
    MessageProxy link;
    SerialConnection dialog(&link);
    dialog.show();
    QTableWidget* table = tableOf(dialog);

    // The table fills in asynchronously. QTRY_VERIFY processes events and retries until the port's
    // row appears or its timeout passes.
    QTRY_VERIFY(rowOf(table, pty) >= 0);
    // The row is looked up again because QTRY_VERIFY does not return the row it found.
    const int row = rowOf(table, pty);
    QCOMPARE(table->item(row, 1)->text(), QString("Available"));
    QCOMPARE(table->item(row, 2)->text(), QString::fromLatin1(sim->value("*IDN")));
    QCOMPARE(table->item(row, 0)->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(table->item(row, 1)->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(button(dialog, "connectButton")->text(), QString("Connect"));
    // The probe used the search settings, not the link's.
    QCOMPARE(sim->receivedLines().first().settings.baudRate, 9600);

    // The row must be selected first, because Connect with no selection does nothing, as
    // connectWithoutSelection shows.
    table->selectRow(row);
    QTest::mouseClick(button(dialog, "connectButton"), Qt::LeftButton);
    // The dialog hides and its search stops by the time the click returns. The link becomes ready
    // only later, so that check is retried.
    QVERIFY(!dialog.isVisible());
    QVERIFY(!searchOf(dialog)->isSearching());
    QTRY_VERIFY(link.isReady());
    QCOMPARE(link.hostName(), pty);
}

void TestSerialConnection::connectedLinkAndDisconnect()
{
    MessageProxy link;
    // The link is connected before the dialog exists. clearObservations then leaves only the lines
    // the dialog's own search sends in the simulator's record.
    QVERIFY(SimLink::connectAndReadStatus(*sim, link));
    sim->clearObservations();

    SerialConnection dialog(&link);
    dialog.show();
    QTableWidget* table = tableOf(dialog);
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), pty);
    QCOMPARE(table->item(0, 1)->text(), QString("Connected"));
    QCOMPARE(table->item(0, 2)->text(), QString::fromLatin1(sim->value("*IDN")));
    // While the link is connected, the same button acts as the disconnect action.
    QCOMPARE(button(dialog, "connectButton")->text(), QString("Disonnect"));

    // The link's own port is not probed: no second row and no probe at 9600 baud.
    QTRY_VERIFY_WITH_TIMEOUT(!searchOf(dialog)->isSearching(), 15000);
    // Events queued by the search's last results are delivered first, so a late extra row would
    // show in the count.
    QCoreApplication::processEvents();
    QCOMPARE(table->rowCount(), 1);
    for (const SimReceivedLine& line : sim->receivedLines())
        QCOMPARE(line.settings.baudRate, 28800);

    // The spy counts emissions as they happen, so a count of one right after the click means the
    // link disconnects inside the click handling.
    QSignalSpy disconnected(&link, &Communication::disconnected);
    QTest::mouseClick(button(dialog, "connectButton"), Qt::LeftButton);
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!link.isReady());
    // Unlike a connect, a disconnect leaves the dialog open.
    QVERIFY(dialog.isVisible());
}

void TestSerialConnection::connectWithoutSelection()
{
    MessageProxy link;
    SerialConnection dialog(&link);
    dialog.show();
    QTableWidget* table = tableOf(dialog);
    QTRY_VERIFY(rowOf(table, pty) >= 0);
    // Removes any selection, so Connect has no row to use.
    table->clearSelection();

    QTest::mouseClick(button(dialog, "connectButton"), Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    // With nothing selected, Connect neither hides the dialog nor moves the link out of its idle
    // state.
    QCOMPARE(link.linkState(), int(Communication::LinkIdle));

    // A double click on the row connects as the button does.
    const int row = rowOf(table, pty);
    // The centre of the port cell, in the viewport coordinates that visualItemRect returns.
    const QPoint cell = table->visualItemRect(table->item(row, 0)).center();
    // The single click selects the row before the double click on the same point.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
    QVERIFY(!dialog.isVisible());
    QTRY_VERIFY(link.isReady());
}

void TestSerialConnection::closeStopsTheSearch()
{
    // A port that never stops talking would hold its probe for seconds.
    sim->setSilent(true);
    sim->setChatter("TEMP 45.0 C", 20);
    MessageProxy link;
    // Allocated on the heap so the end of the test can delete it while a search is still running.
    auto* dialog = new SerialConnection(&link);
    dialog->show();
    // Waiting for the query proves a probe is open on the port before the dialog is closed.
    QTRY_VERIFY(sim->receivedCommands().contains("*IDN?"));
    QVERIFY(searchOf(*dialog)->isSearching());

    QTest::mouseClick(button(*dialog, "closeButton"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    // This is checked without waiting, so Close must have stopped the search within the click.
    QVERIFY(!searchOf(*dialog)->isSearching());

    // Escape closes it as well; destroying the dialog mid-search is safe too.
    dialog->show();
    // Refresh starts a new search on the reopened dialog.
    QTest::mouseClick(button(*dialog, "refreshButton"), Qt::LeftButton);
    QVERIFY(searchOf(*dialog)->isSearching());
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!searchOf(*dialog)->isSearching());
    dialog->show();
    QTest::mouseClick(button(*dialog, "refreshButton"), Qt::LeftButton);
    // Deleted right after Refresh, while that search runs. The test completes only if destruction
    // returns.
    delete dialog;
}

// QTEST_MAIN supplies main with the application object the widgets need. The moc include provides
// the meta-object for the class declared in this file.
QTEST_MAIN(TestSerialConnection)
#include "tst_serialconnection.moc"
