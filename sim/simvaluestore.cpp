/*
 * Holds the simulated instrument's parameter table: each mnemonic has an access mode, an index
 * count, a value type with a numeric range, and one text slot per index. The constructor defines
 * every mnemonic first and only then calls resetDefaults, whose writes rely on those slots already
 * existing. Values are kept as raw byte text: value and number read them, and setValue overwrites
 * them without checking. The static checkValue separately judges a candidate text against an
 * entry's type and range.
 */
#include "simvaluestore.h"

#include <QDate>

namespace {

// Day numbers as the instrument keeps its dates: 2000-01-01 is 730134.
QByteArray dayNumber(int year, int month, int day)
{
    // Counts days from 2000-01-01 and adds the base, so 2000-01-02 gives "730135" and earlier
    // dates give smaller numbers.
    return QByteArray::number(730134 + QDate(2000, 1, 1).daysTo(QDate(year, month, day)));
}

} // namespace

// Every define call must come before resetDefaults, because put writes into slots that define
// created.
SimValueStore::SimValueStore()
{
    // mnemonic, access, indices, type, min, max
    define("$ADC", ReadWrite, 2, Integer, -1000000, 1000000);
    define("$CCD", QueryOnly, 0, Integer, 700000, 900000);
    define("$CDR", SetOnly, 0, NoValue, 0, 0);
    define("$COI", ReadWrite, 3, Decimal, -5, 5);
    define("$CPM", ReadWrite, 3, Decimal, -3.9, 3.9);
    define("$CPN", ReadWrite, 3, Decimal, 0, 400);
    define("$CPS", SetOnly, 0, NoValue, 0, 0);
    define("$CRV", ReadWrite, 29, Integer, 0, 255);
    define("$CXB", ReadWrite, 3, Integer, 0, 350);
    define("$CXT", ReadWrite, 3, Integer, 0, 350);
    define("$CYB", ReadWrite, 0, Integer, 0, 350);
    define("$CYT", ReadWrite, 0, Integer, 0, 350);
    define("$DIA", SetOnly, 0, Integer, 0, 1);
    define("$FOC", ReadWrite, 3, Integer, -1000000, 1000000);
    define("$OCD", ReadWrite, 0, Integer, 700000, 900000);
    define("$OCE", ReadWrite, 0, Integer, 700000, 900000);
    define("$RCI", QueryOnly, 0, Binary, 0, 0);
    define("$RID", ReadWrite, 0, Integer, 0, 10000000);
    define("$SCF", SetOnly, 0, NoValue, 0, 0);
    define("$TSG", ReadWrite, 2, Integer, -2000, 10000);
    define("$TSO", ReadWrite, 2, Integer, -1000, 1000);
    define("$WCC", SetOnly, 0, NoValue, 0, 0);
    define("$WOC", SetOnly, 0, NoValue, 0, 0);
    define("*IDN", QueryOnly, 0, Text, 0, 0);
    define("*TST", QueryOnly, 0, Integer, 0, 100);
    define("ACPT", QueryOnly, 3, Integer, -1000000, 1638400);
    define("AMAV", ReadWrite, 0, Integer, 0, 1);
    define("AMDE", ReadWrite, 0, Integer, 0, 1);
    define("AMRS", ReadWrite, 0, Integer, 0, 2);
    define("AOPT", QueryOnly, 3, Integer, -1000000, 1638400);
    define("ASPT", QueryOnly, 3, Integer, -1000000, 1638400);
    define("BTCH", ReadWrite, 0, Text, 0, 0);
    define("CHEM", ReadWrite, 0, Text, 0, 0);
    define("CINT", ReadWrite, 0, Integer, 1, 182);
    define("CPTP", ReadWrite, 0, Integer, 0, 100);
    define("DATE", ReadWrite, 0, Text, 0, 0);
    define("DPRT", ReadWrite, 0, Integer, 0, 3);
    define("ERRM", QueryOnly, 0, Text, 0, 0);
    define("FDAT", QueryOnly, 0, Integer, 700000, 900000);
    define("FINT", ReadWrite, 0, Decimal, -16, 400);
    define("FREV", QueryOnly, 0, Integer, 0, 100);
    define("FRRA", ReadWrite, 0, Decimal, 0.1, 20);
    define("INIT", ReadWrite, 0, Decimal, -20, 396);
    define("LCDC", ReadWrite, 0, Integer, 0, 63);
    define("MENU", ReadWrite, 0, Integer, 0, 6);
    define("MODE", QueryOnly, 0, Integer, 0, 2);
    define("MPBP", ReadWrite, 0, Integer, 0, 1);
    define("MPRA", ReadWrite, 0, Integer, 0, 1);
    define("MPRC", SetOnly, 0, Integer, 0, 1);
    define("MPRS", ReadWrite, 0, Integer, 0, 7);
    define("MPST", ReadWrite, 0, Integer, 0, 7);
    define("NAME", ReadWrite, 0, Text, 0, 0);
    define("OOFF", SetOnly, 0, NoValue, 0, 0);
    define("OPTP", ReadWrite, 0, Integer, 0, 100);
    define("PHTH", ReadWrite, 0, Integer, 0, 1);
    define("POFF", SetOnly, 0, NoValue, 0, 0);
    define("RBFL", SetOnly, 0, NoValue, 0, 0);
    define("SNUM", QueryOnly, 0, Integer, 0, 999999);
    define("SPTP", ReadWrite, 0, Integer, 0, 100);
    define("TBDF", ReadWrite, 0, Integer, 0, 2);
    define("TEMP", QueryOnly, 0, Decimal, -200, 500);
    define("THCF", ReadWrite, 0, Decimal, 0, 5);
    define("THST", ReadWrite, 0, Integer, 0, 14400000);
    define("TIME", ReadWrite, 0, Text, 0, 0);
    define("VERB", ReadWrite, 0, Integer, 0, 1);
    define("VRDT", QueryOnly, 0, Text, 0, 0);
    resetDefaults();
}

void SimValueStore::define(const char* mnemonic, Access access, int indexCount, Type type, double min, double max)
{
    Entry e;
    e.access = access;
    e.indexCount = indexCount;
    e.type = type;
    e.min = min;
    e.max = max;
    // An entry without indices still gets one slot, so index 0 always exists; indexCount 3 gives
    // slots 0..2. A repeated mnemonic replaces the earlier entry.
    for (int i = 0; i < qMax(1, indexCount); ++i)
        e.values.append(QByteArray());
    entries.insert(mnemonic, e);
}

void SimValueStore::put(const char* mnemonic, std::initializer_list<QByteArray> values)
{
    // Writes the given values into slots 0, 1, … in order. Slots beyond the list keep their
    // contents, so one value fills only slot 0.
    Entry& e = entries[mnemonic];
    int i = 0;
    for (const QByteArray& v : values)
        e.values[i++] = v;
}

void SimValueStore::resetDefaults()
{
    // The product is -819200, which lies inside the -1000000..1638400 range of the three point
    // queries it fills below.
    const QByteArray noResult = QByteArray::number(-200 * 4096);
    put("$ADC", {"1200", "-350"});
    put("$CCD", {dayNumber(2026, 1, 15)});
    put("$COI", {"0.12", "-0.05", "0.3"});
    put("$CPM", {"0.1", "-0.2", "0.3"});
    put("$CPN", {"50", "150", "250"});

    // Camera window of 160 x 96 pixels at (80, 40) on the sensor, exposure 60.
    Entry& crv = entries["$CRV"];
    // Clears all 29 slots first, so registers not set below read "0" rather than empty text.
    for (QByteArray& r : crv.values)
        r = "0";
    // Window edges become register units by integer division: (40 + 8) / 4 = 12 for the top, and
    // (80 + 28) / 4 = 27 for the left.
    crv.values[10] = QByteArray::number((WindowTop + 8) / 4);
    crv.values[11] = QByteArray::number((WindowLeft + 28) / 4);
    // Bottom and right are inclusive: (40 + 96 + 8) / 4 - 1 = 35 and (80 + 160 + 28) / 4 - 1 = 66.
    crv.values[12] = QByteArray::number((WindowTop + WindowHeight + 8) / 4 - 1);
    crv.values[13] = QByteArray::number((WindowLeft + WindowWidth + 28) / 4 - 1);
    crv.values[19] = "60";
    crv.values[20] = "0";

    // Three detector areas side by side, inside the window, not touching.
    put("$CXT", {QByteArray::number(WindowLeft + 30), QByteArray::number(WindowLeft + 70),
                 QByteArray::number(WindowLeft + 110)});
    // The areas span x 110–130, 150–170 and 190–210, each 20 wide with 20-pixel gaps, all within
    // the window's x range of 80–240.
    put("$CXB", {QByteArray::number(WindowLeft + 50), QByteArray::number(WindowLeft + 90),
                 QByteArray::number(WindowLeft + 130)});
    // One shared row band, y 60 to 116, inside the window's 40–136.
    put("$CYT", {QByteArray::number(WindowTop + 20)});
    put("$CYB", {QByteArray::number(WindowTop + 76)});

    put("$FOC", {"1000", "2000", "3000"});
    put("$OCD", {dayNumber(2026, 2, 1)});
    put("$OCE", {dayNumber(2026, 8, 1)});
    put("$RID", {"1"});
    put("$TSG", {"1024", "1024"});
    put("$TSO", {"0", "0"});
    put("*IDN", {"KALVETOR MP-3 SIMULATOR,SN 123456,REV 12"});
    put("*TST", {"0"});
    put("ACPT", {noResult, noResult, noResult});
    put("AOPT", {noResult, noResult, noResult});
    put("ASPT", {noResult, noResult, noResult});
    put("AMAV", {"0"});
    put("AMDE", {"1"});
    put("AMRS", {"0"});
    put("BTCH", {"BATCH-1"});
    put("CHEM", {"BENZOIC ACID"});
    put("CINT", {"90"});
    put("CPTP", {"90"});
    put("DPRT", {"0"});
    put("ERRM", {"NO ERROR"});
    put("FDAT", {dayNumber(2025, 11, 20)});
    put("FINT", {"50"});
    put("FREV", {"12"});
    put("FRRA", {"1"});
    put("INIT", {"40"});
    put("LCDC", {"32"});
    put("MENU", {"0"});
    put("MODE", {"0"});
    put("MPBP", {"1"});
    put("MPRA", {"0"});
    put("MPRS", {"0"});
    put("MPST", {"0"});
    put("NAME", {"KALVETOR-SIM"});
    put("OPTP", {"10"});
    put("PHTH", {"0"});
    put("SNUM", {"123456"});
    put("SPTP", {"50"});
    put("TBDF", {"0"});
    put("TEMP", {"25"});
    put("THCF", {"1"});
    put("THST", {"3600000"});
    put("VERB", {"0"});
    put("VRDT", {"Nov 20 2025 14:02:11"});
}

const SimValueStore::Entry* SimValueStore::entry(const QByteArray& mnemonic) const
{
    const auto it = entries.constFind(mnemonic);
    // Unknown mnemonics give null. The pointer refers to the entry held in the map, not to a copy.
    return it == entries.constEnd() ? nullptr : &it.value();
}

QByteArray SimValueStore::value(const QByteArray& mnemonic, int index) const
{
    const Entry* e = entry(mnemonic);
    if (!e)
        return QByteArray();
    // The default index of -1 is clamped to slot 0, so unindexed entries are read without an
    // index. An index past the last slot yields empty text.
    const int i = qMax(0, index);
    return i < e->values.size() ? e->values.at(i) : QByteArray();
}

double SimValueStore::number(const QByteArray& mnemonic, int index) const
{
    // Empty or non-numeric text converts to 0, so an unknown mnemonic also reads as 0.
    return value(mnemonic, index).toDouble();
}

// Stores the text as given, with no type, range or access check; callers that need one use
// checkValue first. Returns false for an unknown mnemonic or an index past the entry's slots.
bool SimValueStore::setValue(const QByteArray& mnemonic, int index, const QByteArray& value)
{
    auto it = entries.find(mnemonic);
    if (it == entries.end())
        return false;
    const int i = qMax(0, index);
    if (i >= it->values.size())
        return false;
    it->values[i] = value;
    return true;
}

SimValueStore::Check SimValueStore::checkValue(const Entry& e, const QByteArray& text)
{
    bool ok = false;
    switch (e.type) {
    case NoValue:
        return text.isEmpty() ? Accepted : UnexpectedValue;
    case Text:
    case Binary:
        return Accepted;
    case Integer: {
        // Parsed as a whole number, so "1.5" is NotANumber. CINT then rejects "0" as OutOfRange
        // because its minimum is 1.
        const qlonglong v = text.toLongLong(&ok);
        if (!ok)
            return NotANumber;
        return (v < e.min || v > e.max) ? OutOfRange : Accepted;
    }
    case Decimal: {
        const double v = text.toDouble(&ok);
        if (!ok)
            return NotANumber;
        // The bounds are inclusive: for FRRA, "0.1" is Accepted but "0.05" is OutOfRange.
        return (v < e.min || v > e.max) ? OutOfRange : Accepted;
    }
    }
    // Reached only for a type value outside the enum's listed cases.
    return Accepted;
}
