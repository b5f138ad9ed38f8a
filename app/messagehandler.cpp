#include "messagehandler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

// Installing no handler leaves Qt's default one in force and returns what was
// there before; kept from static initialisation, before main installs ours.
const QtMessageHandler PreviousMessageHandler = qInstallMessageHandler(nullptr);

QString& storedLogFilePath()
{
    static QString path;
    return path;
}

// Opened for this one entry and closed again. A new file is readable by its
// owner only: the temporary folder is shared with other users.
bool openForAppend(QFile& file, const QString& path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    return file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle);
#else
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
#endif
}

} // namespace

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg)
        return;

    static const QMap<QtMsgType, QString> levelNames = {
        { QtDebugMsg, QStringLiteral("DEBUG") },
        { QtWarningMsg, QStringLiteral("WARNING") },
        { QtCriticalMsg, QStringLiteral("CRITICAL") },
        { QtFatalMsg, QStringLiteral("FATAL") },
        { QtInfoMsg, QStringLiteral("INFO") },
    };
    const QDateTime now = QDateTime::currentDateTime();
    const QString date = now.toString(QStringLiteral("yyyy-MM-dd"));
    const QString time = now.toString(QStringLiteral("HH:mm::ss.zzz"));
    const QString entry = QStringLiteral("%1: %2 - %3\n").arg(levelNames.value(type), time, message);

    const QString path = QStringLiteral("%1/kv-%2-pid%3.log")
                             .arg(QStandardPaths::writableLocation(QStandardPaths::TempLocation), date,
                                  QString::number(QCoreApplication::applicationPid()));
    setLogFilePath(path);

    QFile file;
    if (openForAppend(file, path)) {
        QTextStream out(&file);
        out << entry << '\n';
    }
    PreviousMessageHandler(type, context, message);
}

QString logFilePath()
{
    return storedLogFilePath();
}

void setLogFilePath(const QString& path)
{
    if (storedLogFilePath() != path)
        storedLogFilePath() = path;
}
