#ifndef RESTORETESTSUPPORT_H
#define RESTORETESTSUPPORT_H

// Shared by the restore tests: a throw-away server of the test program's
// own, with the tool's user on it, started and stopped by the test server's
// script.

#include "admintestsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace RestoreTest {

const char Login[] = "e2eadmin";
const char Password[] = "EndToEnd-pw-1";

inline bool serverScript(const QString& command, const QString& dir)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("bash"), {QStringLiteral(KORVALIN_SOURCE_DIR "/scripts/pg-test-server.sh"), command, dir});
    return process.waitForFinished(180000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Starts the server in a folder named after name and this process, points
// the library at it, keeps the user store in store and creates the tool's
// user. Returns the folder, which stopServer() takes even when the start
// failed; *error says why it did.
inline QString startServer(const QString& name, const QTemporaryDir& store, QString* error)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/kv-%1-%2").arg(name).arg(QCoreApplication::applicationPid());
    if (!serverScript(QStringLiteral("start"), dir)) {
        *error = QStringLiteral("The test server did not start in %1").arg(dir);
        return dir;
    }
    qputenv("KORVALIN_PG_ENV", (dir + QStringLiteral("/server.env")).toUtf8());
    redirectUserStore(store);
    *error = AdminTest::prepareServer(QLatin1String(Login), QLatin1String(Password), 32);
    AccountTest::configureSystemPassword();
    return dir;
}

inline void stopServer(const QString& dir)
{
    AdminTest::closeSuperuser();
    serverScript(QStringLiteral("stop"), dir);
}

} // namespace RestoreTest

#endif // RESTORETESTSUPPORT_H
