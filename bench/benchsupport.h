#ifndef BENCHSUPPORT_H
#define BENCHSUPPORT_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTextStream>

// What the benchmarks print with, and what they read of their own process.

inline QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Prints the message on the error output; the value to leave main with.
inline int fail(const QString &message)
{
    QTextStream(stderr) << message << '\n';
    return 1;
}

// A size line of /proc/self/status, e.g. "VmRSS" (now) or "VmHWM" (the
// peak), in KiB; -1 when it cannot be read.
inline qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

#endif // BENCHSUPPORT_H
