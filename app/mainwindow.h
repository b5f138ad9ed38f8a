#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QDateTime>
#include <QMainWindow>

class Korvalindb;

// The main program's window. The device object reaches the window's clock and
// mode through instance(); without a window it runs stand-alone on the
// computer's clock.
class MainWindow : public QMainWindow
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

private:
    Korvalindb* db = nullptr;
};

#endif // MAINWINDOW_H
