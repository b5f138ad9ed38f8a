// The status pane from a measurement file's record and from the simulator:
// the groups' rows and their formats, the rebuilds per reply, and the empty
// groups after a disconnect.
#include "datamanager.h"
#include "kalvetor.h"
#include "picturesupport.h"
#include "readylink.h"
#include "samplesetting.h"
#include "simulator.h"
#include "statusmanager.h"
#include "statusmodel.h"
#include "statustexts.h"
#include "statusview.h"

#include <QLocale>
#include <QTest>

namespace {

// Caption of the fifth top-level row: checkHeader expects it at row 4, and the Results rows are
// looked up by it.
const QString ResultsGroup = QStringLiteral("Results");

// A group's rows as "name: value".
QStringList rowsOf(const QStandardItemModel& model, const QString& group)
{
    // findItems matches top-level items in column 0 by exact text, so only group captions are
    // found, never the rows beneath them.
    const QList<QStandardItem*> found = model.findItems(group);
    // A missing or doubled group gives a one-entry list naming it, so the QCOMPARE that follows
    // fails and prints that text.
    if (found.size() != 1)
        return { QStringLiteral("<no group %1>").arg(group) };
    QStandardItem* item = found.first();
    QStringList rows;
    // Each child row joins its name cell and its value cell, e.g. "Serial Number" and "40817"
    // become "Serial Number: 40817".
    for (int row = 0; row < item->rowCount(); ++row)
        rows << item->child(row, 0)->text() + QStringLiteral(": ") + item->child(row, 1)->text();
    return rows;
}

// Walks the tree depth first from the given item and returns false at the first editable
// descendant; an item with no children yields true.
bool everyItemReadOnly(const QStandardItem* item)
{
    for (int row = 0; row < item->rowCount(); ++row) {
        for (int column = 0; column < item->columnCount(); ++column) {
            const QStandardItem* child = item->child(row, column);
            // Empty cells are skipped; a child fails the check if it is editable itself or if
            // anything below it is.
            if (child && (child->isEditable() || !everyItemReadOnly(child)))
                return false;
        }
    }
    return true;
}

// Every " C" in the text is replaced, so a row with three values gets the degree sign on each, and
// the expected strings can be written in plain ASCII.
QString degrees(const char* text)
{
    return QString::fromUtf8(text).replace(QStringLiteral(" C"), QStringLiteral(" \u00B0C"));
}

} // namespace

class TestStatusPane : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layout();
    void fromFile();
    void fromInstrument();

private:
    // Called after every state of the pane, including after a disconnect, to show that the five
    // groups and the Results heading survive each rebuild.
    void checkHeader(const StatusModel& model);
};

void TestStatusPane::initTestCase()
{
    // The C locale fixes the decimal point, so the expected texts such as "40.0" and "57.4" hold
    // on any machine.
    QLocale::setDefault(QLocale::c());
}

void TestStatusPane::checkHeader(const StatusModel& model)
{
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.index(4, 0).data().toString(), ResultsGroup);
    // The column-1 text of Results is a fixed-width heading set above the left, centre and right
    // values of each result row.
    QCOMPARE(model.index(4, 1).data().toString(), QStringLiteral("     Left        Center        Right "));
}

void TestStatusPane::layout()
{
    // The device is never connected here; each object takes the one before it by pointer, and the
    // model under test is read from the view.
    Kalvetor device;
    DataManager data(&device);
    StatusManager manager(&data);
    StatusView view(&manager);
    const StatusModel& model = *view.statusModel();
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
    QStringList groups;
    for (int row = 0; row < model.rowCount(); ++row)
        groups << model.index(row, 0).data().toString();
    QCOMPARE(groups, (QStringList{ QStringLiteral("Connection"), QStringLiteral("Sample"), QStringLiteral("Oven"),
                                   QStringLiteral("Detector Thresholds"), ResultsGroup }));
    checkHeader(model);
    QVERIFY(view.alternatingRowColors());
    QCOMPARE(view.palette().color(QPalette::Inactive, QPalette::AlternateBase), QColor(249, 249, 249));

    // Ready and Cooling Off carry colour markup, while Comm. Error and Initialize are plain text.
    QCOMPARE(StatusTexts::all().size(), 19);
    QCOMPARE(StatusTexts::text(MpaState::Ready), QStringLiteral("<font color=\"#00EE00\">Ready</font>"));
    QCOMPARE(StatusTexts::text(MpaState::CoolingOff), QStringLiteral("<font color=\"#0A52FA\">Cooling Off</font>"));
    QCOMPARE(StatusTexts::text(MpaState::CommError), QStringLiteral("Comm. Error"));
    QCOMPARE(StatusTexts::text(MpaState::Initialize), QStringLiteral("Initialize"));
}

void TestStatusPane::fromFile()
{
    Kalvetor device;
    DataManager data(&device);
    StatusManager manager(&data);
    StatusView view(&manager);
    const StatusModel& model = *view.statusModel();

    // The parameters are filled in directly and fileDataAvailable is emitted, so the pane is fed
    // as after reading a measurement file, without any file on disk.
    Parameters& p = data.parameters;
    p.serialNumber = 40817;
    // The padding around the system name, date and time is absent from the expected rows: "
    // KV-LAB 3 " is shown as "KV-LAB 3".
    p.systemName = "  KV-LAB 3 ";
    p.date = "08Dec26 ";
    p.time = " 14:05";
    p.chemical = "VANILLIN";
    p.batch = "B-0042";
    p.notes = QStringLiteral("dried 2 h");
    // Temperatures are expected with one decimal in a six-character field, e.g. 40.0f as "  40.0"
    // and 1.5f as "   1.5".
    p.initialTemperature = 40.0f;
    p.finalTemperature = 80.0f;
    p.rampRate = 1.5f;
    // Thresholds are expected right-aligned in five characters before the percent sign: 5 gives "
    // 5%" and 100 gives "  100%".
    p.onsetThreshold = 5;
    p.singleThreshold = 50;
    p.clearThreshold = 100;
    // Onset left, centre, right; clear ...; single ...
    const float results[9] = { 57.4f, 85.0f, -200.0f, 80.0f, 40.0f, 39.9f, 60.25f, 61.0f, 62.0f };
    std::copy(std::begin(results), std::end(results), p.results);
    emit data.fileDataAvailable();

    QCOMPARE(rowsOf(model, QStringLiteral("Connection")),
             (QStringList{ "Serial Number: 40817", "System Name: KV-LAB 3", "Date: 08Dec26", "Time: 14:05" }));
    QCOMPARE(rowsOf(model, QStringLiteral("Sample")),
             (QStringList{ "Chemical Name: VANILLIN", "Batch Number: B-0042", "Notes: dried 2 h" }));
    QCOMPARE(rowsOf(model, QStringLiteral("Oven")),
             (QStringList{ degrees("Start Temperature:   40.0 C"), degrees("Stop Temperature:   80.0 C"),
                           degrees("Heating Rate:    1.5 C/min") }));
    QCOMPARE(rowsOf(model, QStringLiteral("Detector Thresholds")),
             (QStringList{ "Onset:      5%", "Single:     50%", "Clear:    100%" }));
    // N/A padded to thirteen characters takes the place of one value column in a result row.
    const QString na = QStringLiteral("     N/A     ");
    QCOMPARE(rowsOf(model, ResultsGroup),
             (QStringList{ degrees("Onset point:     57.4 C") + na + na,
                           degrees("Single point:     60.3 C    61.0 C    62.0 C"),
                           degrees("Clear point:     80.0 C    40.0 C") + na }));
    checkHeader(model);
    QVERIFY(everyItemReadOnly(model.invisibleRootItem()));
    // The first and the last groups are expected to be expanded after the file data arrives.
    QVERIFY(view.isExpanded(model.index(0, 0)));
    QVERIFY(view.isExpanded(model.index(4, 0)));

    view.resize(420, 520);
    view.show();
    // Keeps a picture of the filled pane under the given name.
    savePicture(&view, QStringLiteral("statuspane-file"));

    // Disconnecting empties every group; the Results caption stays.
    emit device.stateChanged(MpaState::Disconnected);
    // Each group loses its rows while the five top-level rows themselves stay.
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(model.item(row)->rowCount(), 0);
    checkHeader(model);
}

void TestStatusPane::fromInstrument()
{
    // The simulator answers queries from these stored values, keyed by the four-letter names used
    // in the queries below.
    Simulator sim;
    const QList<QPair<QByteArray, QByteArray>> values = {
        { "SNUM", "40817" }, { "NAME", "KV-LAB 3" }, { "CHEM", "VANILLIN" }, { "BTCH", "B-0042" },
        { "INIT", "75.5" },  { "FINT", "90.25" },    { "FRRA", "1.5" },      { "OPTP", "12" },
        { "SPTP", "45" },    { "CPTP", "88" },
    };
    for (const auto& value : values)
        sim.setValue(value.first, value.second);

    Kalvetor device;
    // The run state poll stays out of the way.
    device.setIntervalsForTesting(24 * 3600 * 1000, 5);
    DataManager data(&device);
    StatusManager manager(&data);
    StatusView view(&manager);
    const StatusModel& model = *view.statusModel();
    MessageProxy& link = *device.link();
    // The spy is made before connecting so that the states passed through while connecting are
    // recorded.
    QSignalSpy states(&device, &Kalvetor::stateChanged);
    QVERIFY(ReadyLink::connectReady(sim, link));
    QVERIFY(!states.isEmpty());
    // The groups checked below are already filled while the device still reports Connecting.
    QCOMPARE(states.last().at(0).value<MpaState>(), MpaState::Connecting);

    // From the instrument only two Connection rows appear, with no date or time, and Notes stays
    // empty because no value supplies it.
    QCOMPARE(rowsOf(model, QStringLiteral("Connection")),
             (QStringList{ "Serial Number: 40817", "System Name: KV-LAB 3" }));
    QCOMPARE(rowsOf(model, QStringLiteral("Sample")),
             (QStringList{ "Chemical Name: VANILLIN", "Batch Number: B-0042", "Notes: " }));
    QCOMPARE(rowsOf(model, QStringLiteral("Oven")),
             (QStringList{ degrees("Start Temperature:   75.5 C"), degrees("Stop Temperature:   90.3 C"),
                           degrees("Heating Rate:    1.5 C/min") }));
    QCOMPARE(rowsOf(model, QStringLiteral("Detector Thresholds")),
             (QStringList{ "Onset:     12%", "Single:     45%", "Clear:     88%" }));
    // The Results group has no rows before any run.
    QVERIFY(rowsOf(model, ResultsGroup).isEmpty());
    checkHeader(model);
    QVERIFY(everyItemReadOnly(model.invisibleRootItem()));
    view.resize(420, 360);
    view.show();
    savePicture(&view, QStringLiteral("statuspane-instrument"));

    // Each of these replies rebuilds its group; a value missing from the
    // store reads as 0. Other replies change nothing.
    link.clearStoredValue(QStringLiteral("INIT"));
    sim.setValue("FRRA", "2.5");
    sim.setValue("NAME", "KV-LAB 9");
    sim.setValue("CHEM", "SALICYLIC ACID");
    sim.setValue("OPTP", "33");
    sim.setValue("CPTP", "90");
    // Batch number and notes come from this call, while the chemical name shown comes from the
    // CHEM reply.
    QVERIFY(device.sampleSetting()->setSample("SALICYLIC ACID", "B-0043", QStringLiteral("second lot")));
    for (const char* query : { "FRRA?", "NAME?", "CHEM?", "OPTP?", "CPTP?" })
        link.sendCommand(query);
    QVERIFY(SimLink::drain(link));
    // The Oven group is rebuilt by the FRRA reply and reads INIT from the store, which was
    // cleared, so the start temperature shows 0.0.
    QCOMPARE(rowsOf(model, QStringLiteral("Oven")),
             (QStringList{ degrees("Start Temperature:    0.0 C"), degrees("Stop Temperature:   90.3 C"),
                           degrees("Heating Rate:    2.5 C/min") }));
    QCOMPARE(rowsOf(model, QStringLiteral("Connection")),
             (QStringList{ "Serial Number: 40817", "System Name: KV-LAB 9" }));
    QCOMPARE(rowsOf(model, QStringLiteral("Sample")),
             (QStringList{ "Chemical Name: SALICYLIC ACID", "Batch Number: B-0043", "Notes: second lot" }));
    // The OPTP and CPTP replies update the store but leave this group as it was.
    QCOMPARE(rowsOf(model, QStringLiteral("Detector Thresholds")),
             (QStringList{ "Onset:     12%", "Single:     45%", "Clear:     88%" }));
    link.sendCommand("SPTP?");
    QVERIFY(SimLink::drain(link));
    // The SPTP reply rebuilds the whole group, so the onset and clear values stored earlier (33
    // and 90) appear only now.
    QCOMPARE(rowsOf(model, QStringLiteral("Detector Thresholds")),
             (QStringList{ "Onset:     33%", "Single:     45%", "Clear:     90%" }));
    QVERIFY(everyItemReadOnly(model.invisibleRootItem()));

    link.disconnectFromInstrument();
    // QTRY_COMPARE keeps polling because the Disconnected state need not arrive before the call
    // returns.
    QTRY_COMPARE(states.last().at(0).value<MpaState>(), MpaState::Disconnected);
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(model.item(row)->rowCount(), 0);
    checkHeader(model);
}

QTEST_MAIN(TestStatusPane)
#include "tst_statuspane.moc"
