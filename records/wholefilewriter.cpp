#include "wholefilewriter.h"

WholeFileWriter::WholeFileWriter(const QString& fileName)
    : file(fileName)
{
}

bool WholeFileWriter::open()
{
    writeFailed = false;
    return file.open(QIODevice::WriteOnly);
}

void WholeFileWriter::write(const QString& text)
{
    write(text.toUtf8());
}

void WholeFileWriter::write(const QByteArray& bytes)
{
    if (writeFailed || !file.isOpen())
        return;
    if (file.write(bytes) != bytes.size()) {
        writeFailed = true;
        file.cancelWriting();
    }
}

bool WholeFileWriter::commit()
{
    if (!file.isOpen())
        return false;
    // A short write can show only when the buffer is flushed; commit() alone
    // may not tell.
    if (writeFailed || !file.flush()) {
        discard();
        return false;
    }
    return file.commit();
}

void WholeFileWriter::discard()
{
    writeFailed = true;
    if (file.isOpen()) {
        file.cancelWriting();
        file.commit();
    }
}
