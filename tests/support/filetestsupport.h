#ifndef FILETESTSUPPORT_H
#define FILETESTSUPPORT_H

#include <QByteArray>
#include <QFile>
#include <QString>

// Whole files written and read back by tests.
namespace FileTest {

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// Empty when the file cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace FileTest

#endif // FILETESTSUPPORT_H
