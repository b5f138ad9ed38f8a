#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "hostcontext.h"

#include <QDateTime>
#include <QMainWindow>

class Korvalindb;

// The main program's window. It hosts the instrument code, which reaches the
// window's clock and mode through HostContext.
class MainWindow : public QMainWindow, public HostContext
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The application's main window, found once among the top-level widgets
    // and remembered until it is destroyed; null when there is none.
    static MainWindow* instance();

    // The database server's clock in database mode, else (or when the server
    // cannot be asked) the computer's.
    QDateTime currentDateTime();

    // Set at construction from the "Database/UseDatabase" switch.
    bool databaseMode = false;

    bool isDatabaseMode() const override { return databaseMode; }
    QDateTime hostDateTime() override { return currentDateTime(); }

private:
    Korvalindb* db = nullptr;
};

#endif // MAINWINDOW_H
