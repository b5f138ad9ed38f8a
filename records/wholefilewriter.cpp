/*
 * Switches between a QSaveFile and a plain QFile on the same path. open() picks the plain one only
 * for an existing target that is neither a file nor a folder, and device() routes every later call
 * to the chosen one. write() stops at the first short write and keeps its reason; commit()
 * flushes, then either commits the save file or closes the direct one.
 */
#include "wholefilewriter.h"

#include <QFileInfo>

WholeFileWriter::WholeFileWriter(const QString& fileName)
    : target(fileName),
      file(fileName),
      directFile(fileName)
{
}

const QFileDevice& WholeFileWriter::device() const
{
    if (direct)
        return directFile;
    return file;
}

QFileDevice& WholeFileWriter::device()
{
    if (direct)
        return directFile;
    return file;
}

bool WholeFileWriter::open()
{
    writeFailed = false;
    failure.clear();
    // A temporary file renamed over a device would put a plain file in its place.
    const QFileInfo info(target);
    // A missing target, or one that is a regular file, goes through the save file.
    direct = info.exists() && !info.isFile() && !info.isDir();
    if (direct)
        return directFile.open(QIODevice::WriteOnly);
    return file.open(QIODevice::WriteOnly);
}

void WholeFileWriter::write(const QString& text)
{
    write(text.toUtf8());
}

void WholeFileWriter::write(const QByteArray& bytes)
{
    if (writeFailed || !device().isOpen())
        return;
    if (device().write(bytes) != bytes.size()) {
        writeFailed = true;
        failure = device().errorString();
        // cancelWriting makes the later QSaveFile commit leave the target unchanged.
        if (!direct)
            file.cancelWriting();
    }
}

bool WholeFileWriter::commit()
{
    if (!device().isOpen())
        return false;
    // A short write can show only when the buffer is flushed; commit() alone
    // may not tell.
    if (writeFailed || !device().flush()) {
        // A reason kept from write() stays; only a flush failure takes the device's reason.
        if (failure.isEmpty())
            failure = device().errorString();
        discard();
        return false;
    }
    if (!direct)
        return file.commit();
    directFile.close();
    // The direct file's success is read from its error state after close.
    return directFile.error() == QFileDevice::NoError;
}

QString WholeFileWriter::errorString() const
{
    return failure.isEmpty() ? device().errorString() : failure;
}

void WholeFileWriter::discard()
{
    writeFailed = true;
    if (direct) {
        directFile.close();
    } else if (file.isOpen()) {
        file.cancelWriting();
        // After cancelWriting, commit removes the temporary file and returns false.
        file.commit();
    }
}
