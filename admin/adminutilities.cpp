/*
 * Small helpers for the management tool's pages. They check addresses and e-mail text, quote path
 * parts for script command lines, format the backup countdown, colour headings and status lines,
 * and give the documents folder.
 */
#include "adminutilities.h"

#include "adminconstants.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPalette>
#include <QStandardPaths>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QObject>
#include <QPalette>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

bool isLocalAddress(const QString& address)
{
    QHostAddress parsed;
    // setAddress fails for host names and malformed text, so those return false without looking at
    // any interface.
    if (!parsed.setAddress(address))
        return false;
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress& local : addresses) {
        // Only IPv4 interface addresses are compared, so a parsed IPv6 address never matches.
        if (local.protocol() == QAbstractSocket::IPv4Protocol && local == parsed)
            return true;
    }
    return false;
}

bool isValidEmail(const QString& text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("\\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,4}\\b")),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

void quotePathComponents(QString& path)
{
    // One backslash anywhere makes it the separator, so "C:\Program Files\x" becomes C:\"Program
    // Files"\x.
    const QChar separator = path.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    QStringList components = path.split(separator);
    for (QString& component : components) {
        if (component.contains(QLatin1Char(' ')))
            component = QLatin1Char('"') + component + QLatin1Char('"');
    }
    path = components.join(separator);
}

QString formatRemainingTime(int seconds)
{
    const int secondsPerDay = 86400;
    QString text;
    // Example: 90061 seconds gives one day with 3661 left over, hence "1 day 01:01:01 hrs"; under
    // a day there is no day part, so 59 gives "00:00:59 hrs".
    if (seconds >= secondsPerDay) {
        const int days = seconds / secondsPerDay;
        seconds %= secondsPerDay;
        text = QString::number(days) + QLatin1Char(' ')
            + (days == 1 ? QObject::tr("day") : QObject::tr("days")) + QLatin1Char(' ');
    }
    const int hours = seconds / 3600;
    const int minutes = seconds % 3600 / 60;
    const auto twoDigits = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return text
        + QObject::tr("%1:%2:%3 hrs").arg(twoDigits(hours), twoDigits(minutes), twoDigits(seconds % 60));
}

void setHeadingColor(QWidget* heading)
{
    QPalette palette = heading->palette();
    const QBrush brush{QColor(QLatin1String(AdminConstants::HeadingColor)), Qt::SolidPattern};
    // Only the active and inactive groups are set; the disabled colour stays as the palette had
    // it.
    palette.setBrush(QPalette::Active, QPalette::WindowText, brush);
    palette.setBrush(QPalette::Inactive, QPalette::WindowText, brush);
    heading->setPalette(palette);
}

void colourStatusLine(QLabel* line)
{
    QPalette palette = line->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(255, 0, 0));
    palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(255, 0, 0));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    line->setPalette(palette);
}

QString documentsFolder()
{
    // The static is filled on the first call and returned unchanged after that.
    static const QString folder
        = QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    return folder;
}
