/*
 * Sends Qt's messages to a log file per day and per process in the temporary folder, then on to
 * the handler that was installed before. Each entry rebuilds the file name from the current date
 * and records it, so logFilePath and showLogFile follow the latest entry, and a new file begins
 * once the date changes. The stem is read on every entry, so it must be set before the first
 * message.
 */
#include "messagehandler.h"

#include "alert.h"
#include "commonconstants.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMap>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTextStream>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

// Installing no handler leaves Qt's default one in force and returns what was
// there before; kept from static initialisation, before main installs ours.
const QtMessageHandler PreviousMessageHandler = qInstallMessageHandler(nullptr);

// Function-local, so the string exists from its first call, whenever the handler first runs.
QString& storedLogFilePath()
{
    static QString path;
    return path;
}

QString& logFileStem()
{
    static QString stem = QStringLiteral("kv");
    return stem;
}

// Opened for this one entry and closed again. A new file is readable by its
// owner only: the temporary folder is shared with other users.
bool openForAppend(QFile& file, const QString& path)
{
#ifdef Q_OS_UNIX
    // Creation, append mode and owner-only permissions happen in one call; O_CLOEXEC keeps the
    // descriptor out of child processes, and the QFile closes it when it is done.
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
    // Debug messages are dropped entirely; they are not passed on to the previous handler either.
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

    // For example, the main program with pid 1234 writes "<temp>/kv-<date>-pid1234.log", with the
    // date as yyyy-MM-dd.
    const QString path = QStringLiteral("%1/%2-%3-pid%4.log")
                             .arg(QStandardPaths::writableLocation(QStandardPaths::TempLocation),
                                  logFileStem(), date,
                                  QString::number(QCoreApplication::applicationPid()));
    setLogFilePath(path);

    QFile file;
    // If the file cannot be opened, only this entry is lost; the message is still forwarded below.
    if (openForAppend(file, path)) {
        QTextStream out(&file);
        out << entry << '\n';
    }
    PreviousMessageHandler(type, context, message);
}

void setLogFileStem(const QString& stem)
{
    logFileStem() = stem;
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

void showLogFile(QWidget* parent)
{
    const QString path = logFilePath();
    // The path stays empty until the first non-debug message has been handled.
    if (path.isEmpty()) {
        Alert::critical(parent, CommonConstants::errorTitle(),
                        QCoreApplication::translate("MainWindow", "No log file is found."));
    } else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        // Without a program for it the user can still go and read it.
        Alert::warning(parent, QCoreApplication::translate("MainWindow", "View Logs"),
                       QCoreApplication::translate("MainWindow",
                                                   "No program is set up to open the log file. The log is "
                                                   "the file\n%1")
                           .arg(QDir::toNativeSeparators(path)));
    }
}

void logPlatform()
{
    const QLocale locale;
    // Sent as info messages, so they pass through the handler into the log like any other entry.
    qInfo().noquote() << "Locale:" << QLocale::countryToString(locale.country())
                      << QLocale::languageToString(locale.language())
                      << "Date format:" << locale.dateFormat(QLocale::ShortFormat)
                      << locale.dateFormat(QLocale::LongFormat)
                      << "Date/Time format:" << locale.dateTimeFormat(QLocale::ShortFormat)
                      << locale.dateTimeFormat(QLocale::LongFormat)
                      << "Decimal separator:" << locale.decimalPoint();
    qInfo().noquote() << "OS:" << QSysInfo::productType() << QSysInfo::productVersion()
                      << "Kernel:" << QSysInfo::kernelType() << QSysInfo::kernelVersion()
                      << "Arch:" << QSysInfo::currentCpuArchitecture();
}
