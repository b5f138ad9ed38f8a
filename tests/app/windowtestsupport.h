#ifndef WINDOWTESTSUPPORT_H
#define WINDOWTESTSUPPORT_H

#include "filemanagerrig.h"
#include "mainwindow.h"
#include "modalhelper.h"
#include "settingstestsupport.h"

#include <QAction>
#include <QByteArrayList>
#include <QCoreApplication>
#include <QMenu>
#include <QVector>

#include <memory>

// The main window as main makes it, with the program's path and the given
// arguments; in database mode on the given database object, when there is one.
inline std::unique_ptr<MainWindow> makeWindow(const QStringList& arguments = QStringList(),
                                              Korvalindb* database = nullptr)
{
    QByteArrayList storage{ QCoreApplication::applicationFilePath().toLocal8Bit() };
    for (const QString& argument : arguments)
        storage << argument.toLocal8Bit();
    QVector<char*> argv;
    for (QByteArray& argument : storage)
        argv << argument.data();
    argv << nullptr;
    return std::make_unique<MainWindow>(int(storage.size()), argv.data(), nullptr, database);
}

// A stand-alone window whose start-up connection dialog is closed unused.
inline std::unique_ptr<MainWindow> makeStandAloneWindow(ModalHelper& modals)
{
    setDatabaseMode(false);
    modals.rejectNext();
    auto window = makeWindow();
    if (!QTest::qWaitFor([&] { return modals.pendingAnswers() == 0; }, 5000))
        qWarning("The start-up connection dialog did not show");
    return window;
}

// A database-mode window whose sign-in dialog (100 ms after start) is closed
// unused.
inline std::unique_ptr<MainWindow> makeDatabaseWindow(ModalHelper& modals)
{
    setDatabaseMode(true);
    modals.rejectNext();
    auto window = makeWindow();
    if (!QTest::qWaitFor([&] { return modals.pendingAnswers() == 0; }, 5000))
        qWarning("The sign-in dialog did not show");
    return window;
}

// A saved run of the given frames in the folder, written by the file manager
// (no window may exist meanwhile: it holds the one settings store); its path.
inline QString writeDataFile(const QString& folder, int frames = 20)
{
    Kalvetor device;
    FileManagerRig rig(device, folder, false, true);
    rig.record(frames);
    const float results[9] = { 42.0f, 43.0f, 44.0f, 45.0f, 46.0f, 47.0f, 43.5f, 44.5f, 45.5f };
    rig.finish(results);
    const QStringList saved = QDir(folder).entryList({ QStringLiteral("*.klv") }, QDir::Files, QDir::Time);
    return saved.isEmpty() ? QString() : QDir(folder).filePath(saved.first());
}

// The window's actions, menus (through their menu actions) and widgets by
// object name.
inline QAction* actionNamed(const QWidget* window, const QString& name)
{
    if (auto* menu = window->findChild<QMenu*>(name))
        return menu->menuAction();
    return window->findChild<QAction*>(name);
}

#endif // WINDOWTESTSUPPORT_H
