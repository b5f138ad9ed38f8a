#include "mainwindow.h"

#include "postgresqldb.h"
#include "settings.h"

#include <QApplication>

namespace {

MainWindow* foundWindow = nullptr;

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    databaseMode = Settings::useDatabase();
    if (databaseMode)
        db = new PostgreSQLdb(QStringLiteral("Korvalin"));
    HostContext::install(this);
}

MainWindow::~MainWindow()
{
    // Cleared here rather than when QObject goes, so that children destroyed
    // with the window no longer reach it.
    if (foundWindow == this)
        foundWindow = nullptr;
    HostContext::remove(this);
    delete db;
}

MainWindow* MainWindow::instance()
{
    if (foundWindow)
        return foundWindow;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (auto* window = qobject_cast<MainWindow*>(widget)) {
            foundWindow = window;
            break;
        }
    }
    return foundWindow;
}

QDateTime MainWindow::currentDateTime()
{
    if (db) {
        const QDateTime serverTime = db->currentDateTime();
        if (serverTime.isValid())
            return serverTime;
    }
    return QDateTime::currentDateTime();
}
