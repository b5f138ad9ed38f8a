// admin: the management tool.
#include "messagehandler.h"
#include "startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    setLogFileStem(QStringLiteral("kvadmin"));
    // Installed before QApplication is built, so messages from its construction go through the
    // handler too.
    qInstallMessageHandler(messageHandler);
    QApplication app(argc, argv);
    return runManagementTool(app);
}
