#ifndef CSVTESTSUPPORT_H
#define CSVTESTSUPPORT_H

#include <QList>
#include <QString>
#include <QStringList>

namespace CsvTest {

// Reads RFC 4180 records: a field that starts with a double quote may hold the
// delimiter, doubled quotes and line breaks. A last record needs no line end.
inline QList<QStringList> parse(const QString &text, const QString &delimiter = QStringLiteral(","))
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && text.midRef(i, 2) == QLatin1String("\"\"")) {
                field += c;
                i += 2;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
                ++i;
            } else {
                field += c;
                ++i;
            }
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            ++i;
        } else if (!delimiter.isEmpty() && text.midRef(i, delimiter.size()) == delimiter) {
            row << field;
            field.clear();
            i += delimiter.size();
        } else if (c == QLatin1Char('\n')) {
            rows << (row << field);
            row.clear();
            field.clear();
            ++i;
        } else {
            field += c;
            ++i;
        }
    }
    if (!row.isEmpty() || !field.isEmpty())
        rows << (row << field);
    return rows;
}

} // namespace CsvTest

#endif // CSVTESTSUPPORT_H
