#ifndef EXPORTWRITER_H
#define EXPORTWRITER_H

#include "export.h"
#include "exportprofile.h"
#include "wholefilewriter.h"

#include <QList>
#include <QString>
#include <QStringList>

// One export file, CSV or XML, written row by row in UTF-8 with LF line ends,
// whole or not at all. CSV fields follow RFC 4180 (csvfield.h). XML element
// text drops the characters XML 1.0 does not allow. Failures are logged under
// the tag of the writer's format.
class ExportWriter
{
public:
    ExportWriter(Export::FileFormat format, const QString& fileName);

    ExportWriter(const ExportWriter&) = delete;
    ExportWriter& operator=(const ExportWriter&) = delete;

    // Opens the file and writes what comes before the rows. The delimiter is
    // the profile's, with "\t" (backslash, t) standing for a TAB.
    bool begin(const QList<ExportColumn>& columns, const QString& delimiter);
    // One cell per column given to begin().
    void writeRow(const QStringList& cells);
    // Writes what follows the rows and puts the file in place.
    bool finish();
    // Leaves the target as it was.
    void abandon();

    bool isOpen() const { return open; }

    // A name that XML 1.0 accepts as an element name, without a namespace prefix.
    static bool isXmlName(const QString& name);

private:
    QString xmlText(const QString& value);

    const Export::FileFormat format;
    const char* const tag;
    WholeFileWriter file;
    bool open = false;
    QString delimiter;
    QStringList elementNames;
    int droppedCharacters = 0;
    int lineCapacity = 0;       // of the longest line so far
};

#endif // EXPORTWRITER_H
