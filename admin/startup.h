#ifndef STARTUP_H
#define STARTUP_H

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QApplication;
QT_END_NAMESPACE

// The management tool once its application object exists: it refuses to
// run beside another instance of the user's (0, after telling so) and
// without a system tray (1), and otherwise lives in the tray with its main
// window until that quits. Returns the process's exit code.
int runManagementTool(QApplication& app);

#endif // STARTUP_H
