/*
 * Builds, once per program, the read-only table that maps each four-character mnemonic to a
 * CommandSpec: its access mode, its description, its index slot and its value slot. CommandCheck
 * reads the table through instance() and find() to judge commands and replies. The file also holds
 * the fixed mnemonics, the identification word, the line terminator and the translated status
 * texts that the link uses. The table never changes once built, so pointers and iterators into it
 * stay valid for the life of the program.
 */
#include "commandtable.h"

#include <QCoreApplication>

namespace {

// index() and integer() build the same integer spec with the used flag set; two names only keep
// the rows readable.
ParamSpec index(const char* name, double min, double max)
{
    return ParamSpec{true, name, ParamSpec::TypeInteger, min, max};
}

// With used false, a query that carries an index is refused, a set takes no comma, and a reply
// must come with index -1.
ParamSpec noIndex()
{
    return ParamSpec{false, "NA", ParamSpec::TypeInteger, -1, -1};
}

ParamSpec integer(const char* name, double min, double max)
{
    return ParamSpec{true, name, ParamSpec::TypeInteger, min, max};
}

ParamSpec decimal(const char* name, double min, double max)
{
    return ParamSpec{true, name, ParamSpec::TypeDecimal, min, max};
}

// The -1 bounds of text and binary slots are never read, because value checks accept any text for
// these types.
ParamSpec text(const char* name)
{
    return ParamSpec{true, name, ParamSpec::TypeText, -1, -1};
}

ParamSpec binary(const char* name)
{
    return ParamSpec{true, name, ParamSpec::TypeBinary, -1, -1};
}

// A none slot with used false marks a command that carries no value, such as a reset or a flash
// write.
ParamSpec noValue()
{
    return ParamSpec{false, "NA", ParamSpec::TypeNone, -1, -1};
}

// Short aliases for the three access modes keep each row on one line.
constexpr qint32 RW = CommandSpec::ReadWrite;
constexpr qint32 RO = CommandSpec::QueryOnly;
constexpr qint32 WO = CommandSpec::SetOnly;

} // namespace

CommandTable::CommandTable()
{
    // Each row pairs a mnemonic with its spec; the table is keyed by the mnemonic as a byte array
    // so it can be looked up straight from a command's first four bytes.
    const struct {
        const char* mnemonic;
        CommandSpec entry;
    } rows[] = {
        {"$ADC", {RW, "ADC cal.", index("NA", 0, 1), integer("NA", -1000000, 1000000)}},
        {"$CCD", {RO, "Dectector Cal. Date", noIndex(), integer("Date", 700000, 900000)}},
        {"$CDR", {WO, "Calibrate Detector", noIndex(), noValue()}},
        {"$COI", {RW, "User Oven cal.", index("NA", 0, 2), decimal("NA", -5, 5)}},
        {"$CPM", {RW, "Cal. Curve Meas. Value", index("Point", 0, 2), decimal("Termparture", -3.9, 3.9)}},
        {"$CPN", {RW, "Cal. Curve Nominal Value", index("Point", 0, 2), decimal("Temperature", 0, 400)}},
        {"$CPS", {WO, "Create Cal. Curve ", noIndex(), noValue()}},
        {"$CRV", {RW, "Camera Control Register", index("Register", 0, 28), integer("Register", 0, 255)}},
        {"$CXB", {RW, "Cap. Image Right", index("Capillary", 0, 2), integer("X Coordinate", 0, 350)}},
        {"$CXT", {RW, "Cap. Image Left", index("Capillary", 0, 2), integer("X Coordinate", 0, 350)}},
        {"$CYB", {RW, "Cap. Image Bottom", noIndex(), integer("Y coordinate", 0, 350)}},
        {"$CYT", {RW, "Cap. Image Top", noIndex(), integer("Y coordinate", 0, 350)}},
        {"$DIA", {WO, "Enable Diagnosis Mode", noIndex(), integer("On/Off", 0, 1)}},
        {"$FOC", {RW, "Factory Oven cal.", index("NA", 0, 2), integer("NA", -1000000, 1000000)}},
        {"$OCD", {RW, "Oven Cal. Date", noIndex(), integer("Date", 700000, 900000)}},
        {"$OCE", {RW, "Oven Cal. Expired Date", noIndex(), integer("Date", 700000, 900000)}},
        {"$RCI", {RO, "Get image", noIndex(), binary("Image")}},
        {"$RID", {RW, "Report Id", noIndex(), integer("Id number", 0, 10000000)}},
        {"$SCF", {WO, "Write In Flash", noIndex(), noValue()}},
        {"$TSG", {RW, "Touch Screen Gain", index("Axis", 0, 1), integer("Gain", -2000, 10000)}},
        {"$TSO", {RW, "Touch Screen Offset", index("Axis", 0, 1), integer("Offset", -1000, 1000)}},
        {"$WCC", {WO, "Reset to Detector Default", noIndex(), noValue()}},
        {"$WOC", {WO, "Reset to Oven Default", noIndex(), noValue()}},
        {"*IDN", {RO, "Identification", noIndex(), text("ID")}},
        {"*TST", {RO, "Self Test", noIndex(), integer("Test Result", 0, 100)}},
        {"ACPT", {RO, "Clear point", index("Capillary Id", 0, 2), integer("Temperature", 0, 1638400)}},
        {"AMAV", {RW, "Enable Averaging Mode", noIndex(), integer("On/Off", 0, 1)}},
        {"AMDE", {RW, "Auto Detect Mode", noIndex(), integer("Yes/No", 0, 1)}},
        {"AMRS", {RW, "MP Display Type", noIndex(), integer("type", 0, 2)}},
        {"AOPT", {RO, "Onset point", index("Capillary Id", 0, 2), integer("Temperature", 0, 1638400)}},
        {"ASPT", {RO, "Single point", index("Capillary Id", 0, 2), integer("Temperature", 0, 1638400)}},
        {"BTCH", {RW, "Batch Name", noIndex(), text("Batch Name")}},
        {"CHEM", {RW, "Chemical Name", noIndex(), text("Chemical Name")}},
        // The calibration interval's value slot is unused, so its sets pass unchecked.
        {"CINT", {RW, "Calibration Interval", noIndex(),
                  ParamSpec{false, "Number of days", ParamSpec::TypeNone, 1, 182}}},
        {"CPTP", {RW, "Clear point Threshold", noIndex(), integer("Percentage", 0, 100)}},
        {"DATE", {RW, "Current Date", noIndex(), text("Date")}},
        {"DPRT", {RW, "Error Msg Port", noIndex(), integer("Port", 0, 3)}},
        {"ERRM", {RO, "Get Error Msg", noIndex(), text("Error Msg")}},
        {"FDAT", {RO, "Firmware Date", noIndex(), integer("Date", 700000, 900000)}},
        {"FINT", {RW, "Final Temperature", noIndex(), decimal("Temperature", -16, 400)}},
        {"FREV", {RO, "Firmware Revision", noIndex(), integer("Revision No", 0, 100)}},
        {"FRRA", {RW, "Ramping Rate", noIndex(), decimal("C Per Minute", 0.1, 20)}},
        {"INIT", {RW, "Initial Temperature", noIndex(), decimal("Temperature", -20, 396)}},
        {"LCDC", {RW, "Touch Screen Contrast", noIndex(), integer("Contrast", 0, 63)}},
        {"MENU", {RW, "Current Screen Menu", noIndex(), integer("Menu Id", 0, 6)}},
        {"MODE", {RO, "Operating Mode", noIndex(), integer("Mode Id", 0, 2)}},
        {"MPBP", {RW, "MP Beep", noIndex(), integer("On/Off", 0, 1)}},
        {"MPRA", {RW, "Auto Report Print", noIndex(), integer("On/Off", 0, 1)}},
        {"MPRC", {WO, "Clear Reports", noIndex(), integer("Yes/No", 0, 1)}},
        {"MPRS", {RW, "Report Index", noIndex(), integer("Index", 0, 7)}},
        {"MPST", {RW, "State Of MP", noIndex(), integer("State Of MP", 0, 7)}},
        {"NAME", {RW, "System Name", noIndex(), text("System Name")}},
        {"OOFF", {WO, "Turn Oven Off", noIndex(), noValue()}},
        {"OPTP", {RW, "Onset point Threshold", noIndex(), integer("Percentage", 0, 100)}},
        {"PHTH", {RW, "Correction Type", noIndex(), integer("Type", 0, 1)}},
        {"POFF", {WO, "Turn Off Power", noIndex(), noValue()}},
        {"RBFL", {WO, "Reburn Flash", noIndex(), noValue()}},
        {"SNUM", {RO, "Serial Number", noIndex(), integer("Seria Number", 0, 999999)}},
        {"SPTP", {RW, "Single point Threshold", noIndex(), integer("Percentage", 0, 100)}},
        {"TBDF", {RW, "Temp Bar Display Format", noIndex(), integer("Display Format", 0, 2)}},
        {"TEMP", {RO, "Current Temperature", noIndex(), decimal("Temperature", -200, 500)}},
        {"THCF", {RW, "Correction Factor", noIndex(), decimal("Factor", 0, 5)}},
        {"THST", {RW, "Oven Timeout", noIndex(), integer("Millisecond", 0, 14400000)}},
        {"TIME", {RW, "Current Time", noIndex(), text("Time")}},
        {"VERB", {RW, "Verbose mode", noIndex(), integer("On/Off", 0, 1)}},
        {"VRDT", {RO, "Firmware build Date Time", noIndex(), text("Date Time")}},
    };
    // insert replaces an existing key, so if a mnemonic appeared twice its last row would win and
    // the table would be one entry short.
    for (const auto& row : rows)
        table.insert(QByteArray(row.mnemonic), row.entry);
}

const CommandTable& CommandTable::instance()
{
    // The function-local static is built on the first call, and C++ runs that construction once
    // even when several threads call at the same time.
    static const CommandTable theTable;
    return theTable;
}

const CommandSpec* CommandTable::find(const QByteArray& mnemonic) const
{
    const auto it = table.constFind(mnemonic);
    // The pointer points into the table itself, which is const and lives until the program ends,
    // so callers may keep it; an unknown mnemonic gives null.
    return it == table.constEnd() ? nullptr : &it.value();
}

bool CommandTable::contains(const QByteArray& mnemonic) const
{
    return table.contains(mnemonic);
}

int CommandTable::size() const
{
    return table.size();
}

const CommandTable::Map& CommandTable::entries() const
{
    return table;
}

// begin() and end() let callers walk every entry with a range-for loop.
CommandTable::Map::const_iterator CommandTable::begin() const
{
    return table.constBegin();
}

CommandTable::Map::const_iterator CommandTable::end() const
{
    return table.constEnd();
}

// The mnemonic of the query-only image command, whose value slot is binary; it matches the "$RCI"
// row of the table.
const QByteArray& CommandTable::imageMnemonic()
{
    static const QByteArray mnemonic("$RCI");
    return mnemonic;
}

// The mnemonic of the query-only identification command, whose value slot is text; it matches the
// "*IDN" row.
const QByteArray& CommandTable::identificationMnemonic()
{
    static const QByteArray mnemonic("*IDN");
    return mnemonic;
}

// CommandCheck::identification searches a reply line for this word and keeps the text from the
// word onwards.
const QByteArray& CommandTable::identificationWord()
{
    static const QByteArray word("KALVETOR");
    return word;
}

// Every line the link writes or reads ends in this single newline.
const QByteArray& CommandTable::lineTerminator()
{
    static const QByteArray terminator("\n");
    return terminator;
}

// The text is translated on each call under the context "CommandTable", so it follows the language
// that is loaded at the moment of the call.
QString CommandTable::availableText()
{
    return QCoreApplication::translate("CommandTable", "Available");
}

QString CommandTable::connectedText()
{
    return QCoreApplication::translate("CommandTable", "Connected");
}
