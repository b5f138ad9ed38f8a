// korvalin: the main program.
#include "mainwindow.h"
#include "messagehandler.h"
#include "systemlocale.h"

#include <QApplication>

int main(int argc, char** argv)
{
    pinLocalTimeZone();
    qInstallMessageHandler(messageHandler);
    QApplication app(argc, argv);
    MainWindow window(argc, argv);
    QApplication::setStyle(QStringLiteral("fusion"));
    // The window watches every event of the process for the inactivity lock.
    app.installEventFilter(&window);
    window.show();
    return app.exec();
}
