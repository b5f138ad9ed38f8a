#ifndef CSVFIELD_H
#define CSVFIELD_H

#include <QString>

// CSV fields after RFC 4180, for every CSV file the program writes: a field
// that holds the delimiter, a double quote, CR or LF is put in double quotes
// with its inner quotes doubled; any other field is written as it is. Values
// are never altered otherwise: formula-like text stays as stored.
namespace Csv {

// Appends the field to the line; always quoted when asked to.
void appendField(QString& line, const QString& value, const QString& delimiter,
                 bool alwaysQuoted = false);

// The field alone, for a comma-separated file unless told otherwise.
QString field(const QString& value, const QString& delimiter = QStringLiteral(","),
              bool alwaysQuoted = false);

// A profile's delimiter as written: "\t" (backslash, t) stands for a TAB.
QString delimiter(const QString& profileDelimiter);

} // namespace Csv

#endif // CSVFIELD_H
