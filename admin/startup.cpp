#include "startup.h"

#include "adminconstants.h"
#include "mainwindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include <memory>

int runManagementTool(QApplication& app, const ProcessFinder& findInstances)
{
    QList<qint64> instances = findInstances(QByteArray(AdminConstants::ImageName));
    // Only this process's own entry is taken out.
    instances.removeOne(QCoreApplication::applicationPid());
    if (!instances.isEmpty()) {
        QMessageBox::information(
            nullptr, QObject::tr("App Running"),
            QObject::tr("Another %1 instance is running. You can open it from the system tray.")
                .arg(appDisplayName()),
            QMessageBox::Ok);
        return 0;
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        QMessageBox::critical(nullptr, QObject::tr("Missing System Tray"),
                              QObject::tr("System tray is not detected on this system."), QMessageBox::Ok);
        return 1;
    }

    // The tool lives in the tray: only the main window's exit path ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    auto window = std::make_unique<MainWindow>(nullptr);
    QApplication::setStyle(QStringLiteral("fusion"));
    // The window sees every event of the process for the inactivity lock.
    app.installEventFilter(window.get());
    window->show();
    return app.exec();
}
