/*
 * Writes one CSV or XML export through a WholeFileWriter. begin opens the file and writes the CSV
 * header line, or the XML prolog and root element; for XML it also picks one element name per
 * column. writeRow appends one record, finish closes the root, reports dropped characters and
 * commits, and abandon discards the file. The open flag ties these together: writeRow and finish
 * do nothing before a successful begin or after finish or abandon has run. The element names
 * picked in begin are reused by position for every row.
 */
#include "exportwriter.h"

#include "csvfield.h"
#include "exportdatamodel.h"

#include <QDebug>
#include <QDir>

#include <algorithm>

namespace {

// Takes a whole code point, so characters outside the basic plane up to 0xEFFFF are accepted.
bool isNameStart(uint c)
{
    // XML 1.0 NameStartChar without ':', which a namespace-aware reader
    // takes for an undeclared prefix.
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z')
           || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
           || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF)
           || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
           || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF)
           || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(uint c)
{
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
           || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// XML 1.0 Char, for the characters of the basic plane; pairs of surrogates
// are checked as pairs.
bool isXmlChar(ushort c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
           || (c >= 0xE000 && c <= 0xFFFD);
}

} // namespace

ExportWriter::ExportWriter(Export::FileFormat format, const QString& fileName)
    : format(format),
      tag(format == Export::XML ? "Exporter::saveXml:" : "Exporter::saveCsv:"),
      file(fileName)
{
}

bool ExportWriter::isXmlName(const QString& name)
{
    // Checked by code point, so a surrogate pair counts as one character, as the XML ranges
    // expect.
    const QVector<uint> codes = name.toUcs4();
    // An empty name, or one that starts with a digit, '-' or '.', is refused, since those appear
    // only in isNameChar.
    if (codes.isEmpty() || !isNameStart(codes.first()))
        return false;
    for (uint c : codes) {
        if (!isNameChar(c))
            return false;
    }
    return true;
}

bool ExportWriter::begin(const QList<ExportColumn>& columns, const QString& profileDelimiter)
{
    // On failure open stays false, so later writeRow calls write nothing and finish returns false.
    if (!file.open()) {
        qCritical().noquote() << tag << "Failed to open export file for writing:"
                              << QDir::toNativeSeparators(file.fileName()) << file.errorString();
        return false;
    }
    open = true;
    // Reset on each begin, so the warning in finish counts only this file's drops.
    droppedCharacters = 0;
    if (format == Export::CSV) {
        // Kept in a member so the header line and every row use the same delimiter.
        delimiter = Csv::delimiter(profileDelimiter);
        QString line;
        for (int i = 0; i < columns.size(); ++i) {
            if (i > 0)
                line += delimiter;
            // Headers go through Csv::appendField like every data cell, so they are quoted by the
            // same rule.
            Csv::appendField(line, ExportDataModel::columnHeader(columns.at(i)), delimiter);
        }
        file.write(line + QLatin1Char('\n'));
        return true;
    }

    // Cleared so that a writer begun again does not keep the names of a previous column list.
    elementNames.clear();
    for (const ExportColumn& column : columns) {
        const QString header = ExportDataModel::columnHeader(column);
        if (isXmlName(header)) {
            elementNames << header;
        } else {
            // Rebuilt with only the id, so that columnHeader returns the column's key, which the
            // warning names.
            const ExportColumn keyOnly{ column.id, QString() };
            elementNames << ExportDataModel::columnHeader(keyOnly);
            qWarning().noquote() << tag << "The column name" << header
                                 << "is no XML element name; the element takes the column's key"
                                 << elementNames.last();
        }
    }
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KorvalinData>\n"));
    return true;
}

void ExportWriter::writeRow(const QStringList& cells)
{
    if (!open)
        return;
    QString line;
    // Reserving the longest line so far avoids regrowing the string on each row of similar length.
    line.reserve(lineCapacity);
    if (format == Export::CSV) {
        for (int i = 0; i < cells.size(); ++i) {
            if (i > 0)
                line += delimiter;
            Csv::appendField(line, cells.at(i), delimiter);
        }
        line += QLatin1Char('\n');
    } else {
        line = QStringLiteral("  <Record>\n");
        // Cells beyond the columns given to begin are left out, and a row with fewer cells simply
        // has fewer elements.
        for (int i = 0; i < cells.size() && i < elementNames.size(); ++i) {
            const QString& name = elementNames.at(i);
            line += QStringLiteral("    <") + name + QLatin1Char('>') + xmlText(cells.at(i))
                    + QStringLiteral("</") + name + QStringLiteral(">\n");
        }
        line += QStringLiteral("  </Record>\n");
    }
    // Example: rows of 120, then 80, then 150 characters leave lineCapacity at 150.
    lineCapacity = std::max(lineCapacity, int(line.size()));
    file.write(line);
}

bool ExportWriter::finish()
{
    if (!open)
        return false;
    // Cleared first, so a failed commit still leaves the writer closed and a second finish returns
    // false.
    open = false;
    if (format == Export::XML) {
        file.write(QStringLiteral("</KorvalinData>\n"));
        if (droppedCharacters > 0) {
            qWarning().noquote() << tag << "Dropped" << droppedCharacters
                                 << "characters that XML does not allow from"
                                 << QDir::toNativeSeparators(file.fileName());
        }
    }
    // Only a successful commit puts the file in place; until then the target keeps its old
    // content.
    if (!file.commit()) {
        qCritical().noquote() << tag << "Failed to write export file:"
                              << QDir::toNativeSeparators(file.fileName()) << file.errorString();
        return false;
    }
    return true;
}

void ExportWriter::abandon()
{
    // Cleared so that any later writeRow or finish does nothing.
    open = false;
    file.discard();
}

QString ExportWriter::xmlText(const QString& value)
{
    QString text;
    text.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
        // Escaping '>' as well keeps a "]]>" inside a value from being taken as markup.
        case '&':
            text += QStringLiteral("&amp;");
            continue;
        case '<':
            text += QStringLiteral("&lt;");
            continue;
        case '>':
            text += QStringLiteral("&gt;");
            continue;
        case '\r':
            // A reader turns a plain CR into LF; the reference keeps it.
            text += QStringLiteral("&#xD;");
            continue;
        default:
            break;
        }
        // A valid surrogate pair is copied whole and the loop skips its low half; a lone high or
        // low surrogate is dropped and counted.
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            text += c;
            text += value.at(++i);
        } else if (!c.isSurrogate() && isXmlChar(c.unicode())) {
            text += c;
        } else {
            ++droppedCharacters;
        }
    }
    return text;
}
