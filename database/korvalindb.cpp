#include "korvalindb.h"
#include "timeutil.h"

#include <QSqlQuery>

namespace {
// Day number of 2000-01-01, the earliest day that can be expressed.
constexpr int FirstDayNumber = 730134;

QDate firstDay()
{
    return QDate(2000, 1, 1);
}
}

Korvalindb::Korvalindb()
{
    m_dateShortFormat = m_locale.dateFormat(QLocale::ShortFormat);
    // The long date goes into reports and audit texts without the weekday.
    m_dateLongFormat = m_locale.dateFormat(QLocale::LongFormat).remove(QStringLiteral("dddd, "));
    m_timeShortFormat = m_locale.timeFormat(QLocale::ShortFormat);
    m_timeLongFormat = m_locale.timeFormat(QLocale::LongFormat);
}

Korvalindb::~Korvalindb() = default;

bool Korvalindb::isOpen() const
{
    return m_db.isOpen();
}

bool Korvalindb::isAlive()
{
    QSqlQuery query(m_db);
    query.exec(QStringLiteral("SELECT 1"));
    return m_db.isOpen();
}

QSqlDatabase &Korvalindb::sqlDb()
{
    return m_db;
}

QString Korvalindb::currentLoginName()
{
    return m_currentLoginName;
}

QString Korvalindb::currentPassword()
{
    return m_currentPassword;
}

int Korvalindb::currentPermissions()
{
    return m_currentPermissions;
}

int Korvalindb::schemaVersion()
{
    return -1;
}

QString Korvalindb::lastError()
{
    return m_lastError;
}

bool Korvalindb::systemUserHasDocAuditCommentPrivileges()
{
    return false;
}

bool Korvalindb::systemUserHasCalAuditPrivileges()
{
    return false;
}

bool Korvalindb::systemUserHasAuditCommentPrivileges()
{
    return false;
}

QString Korvalindb::endpoint(const QString &host, int port)
{
    return host + QLatin1Char(':') + QString::number(port);
}

QString Korvalindb::host() const
{
    return m_host;
}

void Korvalindb::setHost(const QString &host)
{
    m_host = host;
}

int Korvalindb::port() const
{
    return m_port;
}

void Korvalindb::setPort(int port)
{
    m_port = port;
}

void Korvalindb::setDateFormat(const QString &shortFormat, const QString &longFormat)
{
    if (!shortFormat.isEmpty())
        m_dateShortFormat = shortFormat;
    if (!longFormat.isEmpty())
        m_dateLongFormat = longFormat;
}

void Korvalindb::setTimeFormat(const QString &shortFormat, const QString &longFormat)
{
    if (!shortFormat.isEmpty())
        m_timeShortFormat = shortFormat;
    if (!longFormat.isEmpty())
        m_timeLongFormat = longFormat;
}

QString Korvalindb::dateShortFormat() const
{
    return m_dateShortFormat;
}

QString Korvalindb::dateLongFormat() const
{
    return m_dateLongFormat;
}

QString Korvalindb::dateTimeShortFormat() const
{
    return QStringLiteral("%1 %2").arg(m_dateShortFormat, m_timeShortFormat);
}

QString Korvalindb::dateTimeLongFormat() const
{
    return QStringLiteral("%1 %2").arg(m_dateLongFormat, m_timeLongFormat);
}

QString Korvalindb::auditDateTimeFormat() const
{
    return QStringLiteral("%1 %2").arg(m_dateShortFormat, m_timeLongFormat);
}

QString Korvalindb::toText(const QDate &date, TimeFormat format) const
{
    if (!date.isValid())
        return QString();
    return m_locale.toString(date, format == ShortDate ? m_dateShortFormat : m_dateLongFormat);
}

QString Korvalindb::toText(const QDateTime &dateTime, TimeFormat format) const
{
    if (!dateTime.isValid())
        return QString();
    const QString pattern = QStringLiteral("%1 %2").arg(
        format == ShortDateLongTime ? m_dateShortFormat : m_dateLongFormat, m_timeLongFormat);
    QString text = m_locale.toString(dateTime, pattern);
    // The zone's own name may be several words; it is replaced by its initials.
    const QString abbreviation = dateTime.timeZoneAbbreviation();
    if (!abbreviation.isEmpty())
        text.remove(abbreviation);
    return text + QLatin1Char(' ') + TimeUtil::timeZoneAbbreviation(dateTime);
}

QDate Korvalindb::toQDate(int dayNumber)
{
    if (dayNumber < FirstDayNumber)
        return firstDay();
    return firstDay().addDays(dayNumber - FirstDayNumber);
}

uint Korvalindb::fromQDate(const QDate &date)
{
    if (!date.isValid())
        return FirstDayNumber;
    const qint64 days = firstDay().daysTo(date);
    return uint(FirstDayNumber + qMax<qint64>(days, 0));
}
