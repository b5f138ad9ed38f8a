/*
 * Checks commands and replies against the shared command table without sending anything. refusal()
 * upper-cases the command and takes its first four characters as the mnemonic. A '?' right after
 * them makes it a query with an optional index; otherwise it is a set carrying "index,value" or a
 * lone value. replyRefusal() checks one reply line against the table entry for the query it
 * answers, handles the run state separately and lets three result mnemonics through unchecked.
 * identification() cuts the identification text out of a reply line.
 */
#include "commandcheck.h"

#include "commandtable.h"
#include "mpastate.h"

#include <algorithm>

namespace {

// The results have odd values of their own that the device object sorts
// out: a result at -200 degrees or below (none), or out of range in database
// mode.
const QByteArray UncheckedReplies[] = {"AOPT", "ACPT", "ASPT"};
const QByteArray RunStateMnemonic = "MPST";

// The run state is answered as one of the instrument's states, alone on its
// line. The table's range is that of the states a set may ask for, which
// leaves out busy (8).
bool runStateAccepted(const QByteArray& reply)
{
    // Only plain digits pass, so an empty reply, "+3", "-1", " 3" or "3 x" is refused before any
    // number is read.
    if (reply.isEmpty() || !std::all_of(reply.cbegin(), reply.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    bool ok = false;
    const int state = reply.toInt(&ok, 10);
    // A digit run too long for int fails toInt and is refused.
    return ok && state <= MaxMpst;
}

enum Precision { Single, Double };

bool valueAccepted(const ParamSpec& slot, const QByteArray& text, Precision precision = Single)
{
    bool ok = false;
    // Text, binary and none slots accept any text, the empty string included.
    switch (slot.type) {
    case ParamSpec::TypeInteger: {
        const qlonglong v = text.trimmed().toLongLong(&ok, 10);
        return ok && v >= slot.min && v <= slot.max;
    }
    case ParamSpec::TypeDecimal: {
        // Reading in Single goes through float, so a bound that float cannot hold exactly can
        // refuse its own edge value: "3.9" read as a float is slightly above the double 3.9 and
        // fails a maximum of 3.9, while reading in Double passes it.
        const double v = precision == Single ? double(text.trimmed().toFloat(&ok)) : text.trimmed().toDouble(&ok);
        return ok && v >= slot.min && v <= slot.max;
    }
    default:
        return true;
    }
}

bool indexAccepted(const ParamSpec& slot, const QByteArray& text)
{
    bool ok = false;
    const int index = text.trimmed().toInt(&ok, 10);
    // An index such as "1.5" or an empty one fails toInt and is refused.
    return ok && index >= slot.min && index <= slot.max;
}

} // namespace

QByteArray CommandCheck::normalized(const QByteArray& command)
{
    // For example, "  aopt?   1 " becomes "AOPT? 1".
    return command.toUpper().simplified();
}

QString CommandCheck::refusal(const QByteArray& command)
{
    const QByteArray cmd = normalized(command);
    const CommandSpec* entry = CommandTable::instance().find(cmd.left(4));
    if (!entry)
        return QStringLiteral("Invalid Command");
    const QString text = QString::fromUtf8(cmd);

    // "AOPT? 1" is a query with index 1. In "AOPT ?" the fifth character is a space, so it is
    // treated as a set, which a query-only entry refuses.
    if (cmd.size() > 4 && cmd.at(4) == '?') {
        if (entry->access == CommandSpec::SetOnly)
            return QStringLiteral("Invalid query command:") + text;
        const QByteArray indexText = cmd.mid(5).trimmed();
        // A bare query passes only when the entry takes no index.
        if (indexText.isEmpty())
            return entry->index.used ? QStringLiteral("Query command required index: ") + text : QString();
        if (!entry->index.used)
            return QStringLiteral("Query command required NO index: ") + text;
        bool ok = false;
        const int index = indexText.toInt(&ok, 10);
        if (!ok)
            return QStringLiteral("Invalid Query index: ") + text;
        if (index < entry->index.min || index > entry->index.max)
            return QStringLiteral("Query index out of range: ") + text;
        return QString();
    }

    if (entry->access == CommandSpec::QueryOnly)
        return QStringLiteral("Invalid set command:") + text;
    const QByteArray params = cmd.mid(4).trimmed();
    if (entry->index.used) {
        // "$CRV 10,255" splits into "10" and "255". "1,2,3" gives three parts and is refused, and
        // "1," leaves an empty value that a number slot refuses.
        const QList<QByteArray> parts = params.split(',');
        if (parts.size() != 2)
            return QStringLiteral("Invalid Number of parameters: ") + text;
        if (!indexAccepted(entry->index, parts.at(0)))
            return QStringLiteral("Invalid index: ") + text;
        if (!valueAccepted(entry->value, parts.at(1)))
            return QStringLiteral("Invalid value: ") + text;
        return QString();
    }
    if (params.contains(','))
        return QStringLiteral("Invalid comma: ") + text;
    // A none slot passes even an empty parameter, so "$CDR" alone is accepted, while "INIT" alone
    // fails because an empty decimal does not parse.
    if (!valueAccepted(entry->value, params))
        return QStringLiteral("Invalid value: ") + text;
    return QString();
}

QString CommandCheck::replyRefusal(const QByteArray& mnemonic, int index, const QByteArray& reply)
{
    const CommandSpec* entry = CommandTable::instance().find(mnemonic);
    if (!entry)
        return QStringLiteral("no such command");
    // A command without an index must be asked with index -1.
    const bool indexFits = entry->index.used ? index >= entry->index.min && index <= entry->index.max
                                             : index == -1;
    if (!indexFits)
        return QStringLiteral("index %1 outside the list").arg(index);
    if (mnemonic == RunStateMnemonic) {
        return runStateAccepted(reply) ? QString()
                                       : QStringLiteral("run state \"%1\" refused").arg(QString::fromUtf8(reply.left(64)));
    }
    for (const QByteArray& unchecked : UncheckedReplies) {
        if (mnemonic == unchecked)
            return QString();
    }
    if (!valueAccepted(entry->value, reply, Double))
        return QStringLiteral("value \"%1\" refused").arg(QString::fromUtf8(reply.left(64)));
    return QString();
}

QByteArray CommandCheck::identification(const QByteArray& line)
{
    return identification(line, CommandTable::identificationWord());
}

QByteArray CommandCheck::identification(const QByteArray& line, const QByteArray& word)
{
    // An empty word gives an empty result instead of a search. For a line with noise ahead of the
    // word, everything from the word on is returned, trimmed.
    const int at = word.isEmpty() ? -1 : line.indexOf(word);
    return at < 0 ? QByteArray() : line.mid(at).trimmed();
}
