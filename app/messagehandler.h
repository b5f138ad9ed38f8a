#ifndef MESSAGEHANDLER_H
#define MESSAGEHANDLER_H

#include <QString>
#include <QtGlobal>

// The process's log: every message but debug ones becomes one entry of a
// file per day and process in the temporary folder, and then goes on to the
// handler that was in place before (Qt's own, which prints it).
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The file of the latest entry; empty until the first one.
QString logFilePath();
void setLogFilePath(const QString& path);

#endif // MESSAGEHANDLER_H
