/*
 * Small shared helpers: fitting a saved window rectangle onto a screen, storing integer lists as
 * bytes, locating and creating the program-data folders, checking IPv4 text, filtering text for
 * the instrument, and waiting while events keep running. The list writer and reader form a pair:
 * the reader expects the count-then-values layout the writer produces.
 */
#include "utilities.h"

#include "settingkeys.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHostAddress>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

void keepRectOnScreen(const QWidget *widget, QRect &rect)
{
    // A rectangle on any present screen stays there; one left on a removed
    // monitor comes back to the widget's own screen.
    QScreen *screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    // With no screen at all the rectangle is left as it is.
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();

    // Shrinking first guarantees the moves below can fit it; for example, 2000 wide on a 1920
    // screen becomes 1920 wide, then is moved so its left edge is the screen's left edge.
    rect.setWidth(qMin(rect.width(), available.width()));
    rect.setHeight(qMin(rect.height(), available.height()));
    if (rect.right() > available.right())
        rect.moveRight(available.right());
    if (rect.bottom() > available.bottom())
        rect.moveBottom(available.bottom());
    if (rect.left() < available.left())
        rect.moveLeft(available.left());
    if (rect.top() < available.top())
        rect.moveTop(available.top());
}

QByteArray intListToByteArray(const QList<int> &list)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The count is written first as an unsigned 32-bit value, ahead of the values.
    out << quint32(list.size());
    for (int value : list)
        out << qint32(value);
    return bytes;
}

QList<int> intListFromByteArray(const QByteArray &bytes)
{
    QDataStream in(bytes);
    quint32 count = 0;
    in >> count;
    QList<int> list;
    // No reserve: a damaged count must not allocate before the data runs out.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        qint32 value = 0;
        in >> value;
        list.append(value);
    }
    // A stream that ran out partway yields an empty list, never a partial one.
    if (in.status() != QDataStream::Ok)
        return QList<int>();
    return list;
}

namespace {

QString createDirectory(const QString &path, const char *failureMessage)
{
    QDir dir(path);
    // A folder that cannot be created only logs a warning; the path is returned all the same.
    if (!dir.exists() && !dir.mkpath(QStringLiteral(".")))
        qWarning().noquote() << failureMessage << dir.absolutePath();
    return path;
}

} // namespace

QString appDataDirectory()
{
    QString base = qEnvironmentVariable("ProgramData");
    if (base.isEmpty()) {
        // Not the shared temporary folder: another local user could plant
        // export profiles there.
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        qInfo().noquote() << "ProgramData environment variable is not defined, using" << base;
    }
    // The path ends in a slash, so callers append file or folder names directly.
    const QString path = base + QLatin1Char('/') + QLatin1String(SettingKeys::OrganizationName)
                         + QLatin1Char('/') + QLatin1String(SettingKeys::ApplicationName)
                         + QLatin1Char('/');
    return createDirectory(path, "Failed to create program data directory at");
}

QString exportProfileDirectory()
{
    return createDirectory(appDataDirectory() + QStringLiteral("exportprofiles/"),
                           "Failed to create exportprofiles directory at");
}

bool isValidIpAddress(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}")));
    return pattern.match(text).hasMatch() && !QHostAddress(text).isNull();
}

QByteArray sanitizeToLatin1(const QString &text)
{
    static const QRegularExpression disallowed(QStringLiteral("[^a-zA-Z0-9\\.@#\\$%\\^&()\\-]*"));
    // Characters outside the set are removed, not replaced, so "Probe ü-1" becomes "Probe-1".
    return QString(text).remove(disallowed).toLatin1();
}

void waitWithEvents(int msecs)
{
    // Sleeps in the event loop between events instead of polling; the timer
    // wakes the last wait at the deadline.
    QElapsedTimer clock;
    clock.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    // remaining is recomputed after each wake-up, because processEvents also returns when any
    // other event arrives before the timer fires.
    for (qint64 remaining = msecs; remaining > 0; remaining = msecs - clock.elapsed()) {
        deadline.start(int(remaining));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}
