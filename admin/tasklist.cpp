/*
 * Lists the process ids of programs with a given file name. On Windows it runs the system task
 * list tool, filtered on the image name with headerless CSV output, and parseTaskList picks the
 * ids out of that text. Elsewhere it walks /proc, keeps the entries owned by the effective user,
 * and compares the last part of each exe link with the name. parseTaskList is shared and works on
 * raw bytes.
 */
#include "tasklist.h"

#ifdef Q_OS_WIN
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#else
#include <QDir>
#include <QStringList>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>
#endif

QList<qint64> parseTaskList(const QByteArray& output, const QByteArray& imageName)
{
    QList<qint64> ids;
    // A CSV line such as "app.exe","1234","Console","1","8,192 K" splits into more than five
    // fields because of the comma in the memory figure; only the first two are used.
    const QList<QByteArray> lines = output.split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(',');
        // Blank lines and the tool's no-match notice have no comma and are skipped here.
        if (fields.size() < 2)
            continue;
        QByteArray name = fields.at(0);
        // Comparison is byte for byte after removing quotes, so "App.exe" does not match
        // "app.exe".
        if (name.replace('"', QByteArray()) != imageName)
            continue;
        QByteArray idText = fields.at(1);
        bool ok = false;
        // "1234" with quotes removed gives 1234; text that is not a number fails ok, and 0 is
        // excluded by the test below.
        const qint64 id = idText.replace('"', QByteArray()).toLongLong(&ok, 10);
        if (ok && id > 0)
            ids.append(id);
    }
    return ids;
}

#ifdef Q_OS_WIN

QList<qint64> findProcessIds(const QByteArray& imageName)
{
    // The path check only warns: the tool is started by the name "tasklist", not by this path.
    const QString toolPath = QProcessEnvironment::systemEnvironment().value(QStringLiteral("windir"))
        + QStringLiteral("/system32/tasklist.exe");
    if (!QFile::exists(toolPath))
        qWarning("Failed to find %s", toolPath.toLatin1().constData());

    QProcess tool;
    // A start or run error is logged with its enum value; the output is then empty and so is the
    // list.
    QObject::connect(&tool, &QProcess::errorOccurred, [](QProcess::ProcessError error) {
        qCritical().noquote() << QStringLiteral("tasklist error: ") + QString::number(int(error));
    });
    tool.start(QStringLiteral("tasklist"),
               { QStringLiteral("/NH"), QStringLiteral("/FO"), QStringLiteral("CSV"), QStringLiteral("/FI"),
                 QStringLiteral("IMAGENAME eq %1").arg(QString::fromLatin1(imageName)) },
               QIODevice::ReadWrite);
    // Waits up to 30 seconds; whatever output has arrived by then is parsed either way.
    tool.waitForFinished(30000);
    return parseTaskList(tool.readAllStandardOutput(), imageName);
}

#else

// The system's process table: a folder per process whose "exe" link names
// the program file. Only the current user's processes count, as a task list
// of the user's session would show.
QList<qint64> findProcessIds(const QByteArray& imageName)
{
    QList<qint64> ids;
    // Processes are matched against the effective user id, the one file ownership in /proc
    // reflects.
    const uid_t user = geteuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 id = entry.toLongLong(&ok, 10);
        // Entries that are not positive numbers, such as "self", are not processes and are
        // skipped.
        if (!ok || id <= 0)
            continue;
        const QByteArray folder = "/proc/" + entry.toLatin1();
        struct stat status;
        // The folder's owner is the process's user; other users' processes and vanished ones are
        // skipped.
        if (::stat(folder.constData(), &status) != 0 || status.st_uid != user)
            continue;
        char target[4096];
        // readlink does not add a terminator, so the returned length bounds the name. It fails
        // with -1 for processes whose link cannot be read, and those are skipped.
        const ssize_t length = ::readlink((folder + "/exe").constData(), target, sizeof target);
        if (length <= 0)
            continue;
        QByteArray program(target, int(length));
        // A program file replaced while it runs (a new build or install) is
        // still the same program.
        const QByteArray replaced(" (deleted)");
        if (program.endsWith(replaced))
            program.chop(replaced.size());
        // The text after the last "/": "/opt/tool/app" gives "app". A link without "/" gives
        // lastIndexOf -1, so the whole text is compared.
        if (program.mid(program.lastIndexOf('/') + 1) == imageName)
            ids.append(id);
    }
    // Ids come back in ascending order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

#endif
