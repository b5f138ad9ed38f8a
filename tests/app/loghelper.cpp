// Logs through the program's message handler, as korvalin does, and prints
// the log file path before and after: a debug message, then "App:".
#include "messagehandler.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    qInstallMessageHandler(messageHandler);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out << "before:" << logFilePath() << '\n';
    qDebug("a debug trace");
    out << "after debug:" << logFilePath() << '\n';
    qInfo("App:");
    out << "after:" << logFilePath() << '\n';
    return 0;
}
