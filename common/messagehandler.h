#ifndef MESSAGEHANDLER_H
#define MESSAGEHANDLER_H

#include <QString>
#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

// The process's log: every message but debug ones becomes one entry of a
// file per day and process in the temporary folder, "<stem>-<date>-pid<pid>.log",
// and then goes on to the handler that was in place before (Qt's own, which
// prints it).
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The start of the file names: "kv" (the main program, and the default) or
// "kvadmin" (the management tool). Set before the handler is installed.
void setLogFileStem(const QString& stem);

// The file of the latest entry; empty until the first one.
QString logFilePath();
void setLogFilePath(const QString& path);

// Opens the file of the latest entry with the desktop's handler for local
// files, or tells the user that there is none yet, or where it is when
// nothing opens it.
void showLogFile(QWidget* parent);

// The first lines of each program's log: the locale's formats and the system.
void logPlatform();

#endif // MESSAGEHANDLER_H
