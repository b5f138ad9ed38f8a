/*
 * Builds CSV fields by scanning for characters that force quoting, then either appending the value
 * as it is or wrapping it in quotes.
 */
#include "csvfield.h"

namespace Csv {

void appendField(QString& line, const QString& value, const QString& delimiter, bool alwaysQuoted)
{
    bool quoted = alwaysQuoted;
    for (int i = 0; !quoted && i < value.size(); ++i) {
        const QChar c = value.at(i);
        quoted = c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    }
    // An empty delimiter skips this check. Example: a;b with ";" becomes "a;b".
    if (!quoted && !delimiter.isEmpty())
        quoted = value.contains(delimiter);
    if (!quoted) {
        line += value;
        return;
    }
    line += QLatin1Char('"');
    for (const QChar c : value) {
        // Inner quotes are doubled: a"b becomes "a""b".
        if (c == QLatin1Char('"'))
            line += QLatin1Char('"');
        line += c;
    }
    line += QLatin1Char('"');
}

QString field(const QString& value, const QString& delimiter, bool alwaysQuoted)
{
    QString text;
    appendField(text, value, delimiter, alwaysQuoted);
    return text;
}

QString delimiter(const QString& profileDelimiter)
{
    QString text = profileDelimiter;
    // Only the two-character sequence is replaced; a real TAB passes unchanged.
    return text.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
}

} // namespace Csv
