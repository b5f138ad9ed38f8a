#ifndef WHOLEFILEWRITER_H
#define WHOLEFILEWRITER_H

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// Writes a file whole or not at all: the text goes into a temporary file
// beside the target, which takes the target's place only when every write
// and the final flush and close succeeded. A failed or abandoned file leaves
// the target as it was. Text is written as UTF-8 without byte-order mark, and
// line ends are written as they are given.
class WholeFileWriter
{
public:
    explicit WholeFileWriter(const QString& fileName);

    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    bool open();
    // After the first failed write the others are skipped; commit() tells.
    void write(const QString& text);
    void write(const QByteArray& bytes);
    bool commit();
    // Gives up: the temporary file goes, the target stays as it was.
    void discard();

    bool failed() const { return writeFailed; }
    QString fileName() const { return file.fileName(); }
    QString errorString() const { return file.errorString(); }

private:
    QSaveFile file;
    bool writeFailed = false;
};

#endif // WHOLEFILEWRITER_H
