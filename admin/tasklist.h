#ifndef TASKLIST_H
#define TASKLIST_H

#include <QByteArray>
#include <QList>

#include <functional>

// The ids of the running processes of the current user whose program file
// has this name (the calling process included), in the order the system
// lists them. Empty when the list cannot be read.
QList<qint64> findProcessIds(const QByteArray& imageName);

// Where the ids of the processes with a program file name come from:
// findProcessIds, or a list a test hands in.
using ProcessFinder = std::function<QList<qint64>(const QByteArray& imageName)>;

// The ids in the task list tool's CSV output without header: the second
// field of each line whose first field, without its quotes, is the image
// name byte for byte. Other lines, its notice that no task matched among
// them, and ids that are not positive numbers add nothing.
QList<qint64> parseTaskList(const QByteArray& output, const QByteArray& imageName);

#endif // TASKLIST_H
