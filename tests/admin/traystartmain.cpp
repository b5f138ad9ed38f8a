// The management tool as its program starts it, except that the only
// instance it finds is itself: the tray test passes whatever else runs on
// the machine, another tool included.
#include "messagehandler.h"
#include "startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    setLogFileStem(QStringLiteral("kvadmin"));
    qInstallMessageHandler(messageHandler);
    QApplication app(argc, argv);
    return runManagementTool(app,
                             [](const QByteArray&) { return QList<qint64>{ QCoreApplication::applicationPid() }; });
}
