#ifndef SETTINGSTESTSUPPORT_H
#define SETTINGSTESTSUPPORT_H

#include "settings.h"
#include "settingmodel.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Each test program that changes the mode lives in a folder of its own, so it may write
// "kvcfg.ini" beside itself without other tests seeing it.
inline void setDatabaseMode(bool database)
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/kvcfg.ini");
    QFile::remove(path);
    if (database) {
        QSettings config(path, QSettings::IniFormat);
        config.setValue(QStringLiteral("Database/UseDatabase"), true);
    }
}

// Points the per-user store at a folder, as a test's helper programs do to
// share the test's store.
inline void redirectUserStore(const QString &folder)
{
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, folder + QStringLiteral("/user"));
        QSettings::setPath(format, QSettings::SystemScope, folder + QStringLiteral("/system"));
    }
}

// Points the per-user store at a temporary folder.
inline void redirectUserStore(const QTemporaryDir &dir)
{
    redirectUserStore(dir.path());
}

// The per-user store as the program sees it, for preparing and checking it.
inline std::unique_ptr<QSettings> userStore()
{
    return std::make_unique<QSettings>(QStringLiteral("Vaskerundorlemquistabylon"),
                                       QStringLiteral("Korvalin2"));
}

// The settings store with its tree handed to a model, as the main window does.
struct SettingsFixture
{
    Settings settings;
    SettingModel model{QStringList()};

    SettingsFixture() { model.setRoot(Settings::root()); }
};

#endif // SETTINGSTESTSUPPORT_H
