/*
 * Builds the status tree of five groups: connection, sample, oven, thresholds and results. Each
 * group has a name cell and a value cell, and only results carries a caption in its value cell.
 * The groups are filled from the values the device's link has stored, either when a full status
 * arrives or when the device starts connecting. When file data arrives, they are filled from the
 * viewed file's Parameters instead. A single reply refreshes only its own group, and disconnecting
 * empties every group. Each fill path ends by marking all items non-editable, because new
 * QStandardItems are editable by default.
 */
#include "statusmodel.h"

#include "commandtable.h"
#include "datamanager.h"
#include "kalvetor.h"
#include "messageproxy.h"
#include "samplesetting.h"
#include "statusmanager.h"

#include <QLocale>

namespace {

// A result at or below this is no result.
const double NoResult = -200.0;

} // namespace

StatusModel::StatusModel(StatusManager* manager, QObject* parent)
    : QStandardItemModel(parent)
    , unit(QStringLiteral(" \u00B0C"))
    , rateUnit(unit + tr("/min", "per minute"))
    , manager(manager)
    , connection(new QStandardItem(tr("Connection")))
    , sample(new QStandardItem(tr("Sample")))
    , oven(new QStandardItem(tr("Oven")))
    , thresholds(new QStandardItem(tr("Detector Thresholds")))
    , results(new QStandardItem(tr("Results")))
{
    setHorizontalHeaderLabels({ tr("Name"), tr("Value") });
    // The four instrument groups get an empty value cell; Results gets the caption, laid out over
    // its three capillary columns.
    for (QStandardItem* group : { connection, sample, oven, thresholds })
        appendRow(QList<QStandardItem*>{ group, new QStandardItem });
    appendRow(QList<QStandardItem*>{ results, new QStandardItem(tr("     Left        Center        Right ")) });
    setReadOnly(invisibleRootItem());

    // Without a device only file data can fill the model, so no instrument signals are connected.
    if (Kalvetor* device = manager->device()) {
        connect(device, &Kalvetor::stateChanged, this, &StatusModel::onMpaStateChanged);
        connect(device->link(), &Communication::replyAvailable, this, &StatusModel::handleReplyAvailable);
    }
    connect(manager, &StatusManager::fullStatusAvailable, this, &StatusModel::rebuildFromInstrument);
    connect(manager, &StatusManager::fileDataAvailable, this, &StatusModel::rebuildFromFile);
}

QList<QStandardItem*> StatusModel::makeRow(const QString& name, const QString& value) const
{
    return { new QStandardItem(name), new QStandardItem(value) };
}

QList<QStandardItem*> StatusModel::makeValueRow(const QByteArray& mnemonic, int index, const QString& name) const
{
    const CommandSpec* spec = CommandTable::instance().find(mnemonic);
    // An empty name falls back to the command table's description; with no table entry the label
    // stays empty.
    const QString label = name.isEmpty() && spec ? QString::fromLatin1(spec->description) : name;
    const QByteArray value = manager->device()->link()->storedValue(QString::fromLatin1(mnemonic), index);
    // Decimal values are parsed and shown with two decimals in the current locale, e.g. a stored
    // "12.5" shows as "12.50" in an English locale; any other type is shown as stored.
    if (spec && spec->value.type == ParamSpec::TypeDecimal) {
        QList<QStandardItem*> row = makeRow(label, QLocale().toString(value.toDouble(), 'f', 2));
        row.at(1)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return row;
    }
    return makeRow(label, QString::fromLatin1(value));
}

QByteArray StatusModel::storedValue(const char* mnemonic) const
{
    return manager->device()->link()->storedValue(QString::fromLatin1(mnemonic));
}

QString StatusModel::temperatureText(double value, const QString& unitText)
{
    // One decimal, right-justified to six characters so the values line up: 45.0 becomes "  45.0"
    // before the unit.
    return QLocale().toString(value, 'f', 1).rightJustified(6, QLatin1Char(' ')) + unitText;
}

QString StatusModel::thresholdText(int percent)
{
    // %L1 uses the locale's digits, and field width 6 right-aligns the number, e.g. 70 gives "
    // 70%".
    return QStringLiteral("%L1%").arg(percent, 6, 10, QLatin1Char(' '));
}

void StatusModel::clearGroup(QStandardItem* group)
{
    // Removes the group's child rows only; the group row and its value cell stay in place.
    group->removeRows(0, group->rowCount());
}

void StatusModel::fillConnection()
{
    clearGroup(connection);
    connection->appendRow(makeValueRow("SNUM", -1, tr("Serial Number")));
    connection->appendRow(makeValueRow("NAME", -1, tr("System Name")));
}

void StatusModel::fillSample()
{
    clearGroup(sample);
    sample->appendRow(makeValueRow("CHEM", -1, tr("Chemical Name")));
    sample->appendRow(makeValueRow("BTCH", -1, tr("Batch Number")));
    QByteArray chemical;
    QByteArray batch;
    QString notes;
    // Notes come from the sample setting rather than the link's stored values, and the result of
    // getSample is not checked.
    manager->device()->sampleSetting()->getSample(chemical, batch, notes);
    sample->appendRow(makeRow(tr("Notes"), notes));
}

void StatusModel::fillOven()
{
    // A value the link has not stored converts to 0 here, so it shows as 0.0.
    setOvenRows(storedValue("INIT").toDouble(), storedValue("FINT").toDouble(), storedValue("FRRA").toDouble());
}

void StatusModel::setOvenRows(double start, double stop, double rate)
{
    clearGroup(oven);
    oven->appendRow(makeRow(tr("Start Temperature"), temperatureText(start, unit)));
    oven->appendRow(makeRow(tr("Stop Temperature"), temperatureText(stop, unit)));
    oven->appendRow(makeRow(tr("Heating Rate"), temperatureText(rate, rateUnit)));
}

void StatusModel::fillThresholds()
{
    setThresholdRows(storedValue("OPTP").toInt(), storedValue("SPTP").toInt(), storedValue("CPTP").toInt());
}

void StatusModel::setThresholdRows(int onset, int single, int clear)
{
    clearGroup(thresholds);
    thresholds->appendRow(makeRow(tr("Onset"), thresholdText(onset)));
    thresholds->appendRow(makeRow(tr("Single"), thresholdText(single)));
    thresholds->appendRow(makeRow(tr("Clear"), thresholdText(clear)));
}

// Needs a device. Fills every instrument group from stored values and empties Results, which only
// a file fills.
void StatusModel::rebuildFromInstrument()
{
    if (!manager->device())
        return;
    fillConnection();
    fillSample();
    fillOven();
    fillThresholds();
    clearGroup(results);
    setReadOnly(invisibleRootItem());
}

// Works without a device: every group comes from the file's parameters, and the connection group
// gains Date and Time rows.
void StatusModel::rebuildFromFile()
{
    const Parameters& p = manager->dataManager()->parameters;
    clearGroup(connection);
    clearGroup(sample);
    clearGroup(results);
    connection->appendRow(makeRow(tr("Serial Number"), QString::number(p.serialNumber)));
    // System name, date and time are trimmed of surrounding whitespace; chemical and batch are
    // shown unchanged.
    connection->appendRow(makeRow(tr("System Name"), QString::fromLatin1(p.systemName).trimmed()));
    connection->appendRow(makeRow(tr("Date"), QString::fromLatin1(p.date).trimmed()));
    connection->appendRow(makeRow(tr("Time"), QString::fromLatin1(p.time).trimmed()));

    sample->appendRow(makeRow(tr("Chemical Name"), QString::fromLatin1(p.chemical)));
    sample->appendRow(makeRow(tr("Batch Number"), QString::fromLatin1(p.batch)));
    sample->appendRow(makeRow(tr("Notes"), p.notes));

    setOvenRows(p.initialTemperature, p.finalTemperature, p.rampRate);
    setThresholdRows(p.onsetThreshold, p.singleThreshold, p.clearThreshold);

    // The record keeps onset, clear, single; the pane lists onset, single, clear.
    const QList<QPair<QString, int>> kinds = {
        { tr("Onset point"), Parameters::OnsetResults },
        { tr("Single point"), Parameters::SingleResults },
        { tr("Clear point"), Parameters::ClearResults },
    };
    // kind.second is the offset of that kind's three results in p.results, taken in left, center,
    // right order to match the caption.
    for (const auto& kind : kinds) {
        QString cells;
        for (int capillary = 0; capillary < 3; ++capillary) {
            const double value = p.results[kind.second + capillary];
            // A value shows only if it is above NoResult and within start to stop. E.g. with 40
            // and 50, 45.3 gives "    45.3 °C", while 52.0 or -200 gives N/A.
            if (value > NoResult && value >= p.initialTemperature && value <= p.finalTemperature)
                cells += QLocale().toString(value, 'f', 1).rightJustified(8, QLatin1Char(' ')) + unit;
            else
                cells += tr("     N/A     ", "Not Available");
        }
        results->appendRow(makeRow(kind.first, cells));
    }
    setReadOnly(invisibleRootItem());
}

void StatusModel::handleReplyAvailable(const QByteArray& cmd, int, const QByteArray&)
{
    // Each of these replies reloads its whole group from stored values; any other reply returns
    // before the read-only pass.
    if (cmd == "FRRA")
        fillOven();
    else if (cmd == "CHEM")
        fillSample();
    else if (cmd == "SPTP")
        fillThresholds();
    else if (cmd == "NAME")
        fillConnection();
    else
        return;
    setReadOnly(invisibleRootItem());
}

void StatusModel::onMpaStateChanged(MpaState state)
{
    // Disconnecting empties all five groups but keeps the group rows and captions; Connecting
    // rebuilds from whatever the link holds.
    if (state == MpaState::Disconnected) {
        for (QStandardItem* group : { connection, sample, oven, thresholds, results })
            clearGroup(group);
    } else if (state == MpaState::Connecting) {
        rebuildFromInstrument();
    }
}

// Recurses into every cell of every row and column, so group rows, value cells and nested rows all
// become non-editable.
void StatusModel::setReadOnly(QStandardItem* item)
{
    for (int row = 0; row < item->rowCount(); ++row) {
        for (int column = 0; column < item->columnCount(); ++column) {
            if (QStandardItem* child = item->child(row, column)) {
                child->setEditable(false);
                setReadOnly(child);
            }
        }
    }
}
