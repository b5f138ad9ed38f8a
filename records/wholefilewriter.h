#ifndef WHOLEFILEWRITER_H
#define WHOLEFILEWRITER_H

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

// Writes a file whole or not at all: the text goes into a temporary file
// beside the target, which takes the target's place only when every write
// and the final flush and close succeeded. A failed or abandoned file leaves
// the target as it was. A target that is there but is no regular file (a
// device, a pipe) has no place to take: it is written directly, and its
// failures are reported alike. Text is written as UTF-8 without byte-order
// mark, and line ends are written as they are given.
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
    QString fileName() const { return target; }
    // The first failure's reason.
    QString errorString() const;

private:
    const QFileDevice& device() const;
    QFileDevice& device();

    const QString target;
    QSaveFile file;
    QFile directFile;
    bool direct = false;
    bool writeFailed = false;
    QString failure;
};

#endif // WHOLEFILEWRITER_H
