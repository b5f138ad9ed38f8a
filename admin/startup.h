#ifndef STARTUP_H
#define STARTUP_H

#include "tasklist.h"

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QApplication;
QT_END_NAMESPACE

// The management tool once its application object exists: it refuses to
// run beside another instance of the user's (0, after telling so) and
// without a system tray (1), and otherwise lives in the tray with its main
// window until that quits. Returns the process's exit code. The instances
// are those the finder lists: the machine's processes unless a test hands in
// a list of its own.
int runManagementTool(QApplication& app, const ProcessFinder& findInstances = findProcessIds);

#endif // STARTUP_H
