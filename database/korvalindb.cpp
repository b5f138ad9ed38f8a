/*
 * Implements the shared, non-virtual part of the database interface: accessors for connection
 * state and sign-in data, locale-based date and time formats with text conversion, day-number
 * conversion for calibration dates, and detection of a lost connection. A failed statement is
 * passed to noteConnectionLoss, which checks the server's error code and libpq's view of the
 * connections. It then calls setConnectionLost, which sets m_connectionLost once, logs the
 * driver's reason and calls the listener. checkConnectionLost does the same for statements run
 * outside the library and also sets lastError(). The format strings start from m_locale in the
 * constructor and can be replaced by the setters.
 */
#include "korvalindb.h"
#include "timeutil.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>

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
    // The result is whether m_db is still open, not whether the query succeeded. A failed query
    // only matters through noteConnectionLoss, which may mark the loss and call the listener.
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT 1")))
        noteConnectionLoss(query.lastError());
    return m_db.isOpen();
}

bool Korvalindb::signoutRecorded() const
{
    return m_signoutRecorded;
}

bool Korvalindb::isConnectionLost() const
{
    return m_connectionLost;
}

void Korvalindb::setConnectionLostListener(const ConnectionLostListener &listener)
{
    m_connectionLostListener = listener;
}

bool Korvalindb::checkConnectionLost(const QSqlError &error)
{
    if (!noteConnectionLoss(error))
        return false;
    // m_lastError changes only when the failure was a loss; for an ordinary failure it keeps its
    // previous text.
    m_lastError = connectionLostText();
    return true;
}

QString Korvalindb::connectionLostText()
{
    return tr("The connection to the database was closed, for example by a restore or a server "
              "restart. Please sign in again.");
}

bool Korvalindb::noteConnectionLoss(const QSqlError &error, const QSqlDatabase &other)
{
    // Once a loss is marked, every later error also counts as a loss, without another log entry or
    // listener call.
    if (m_connectionLost)
        return true;
    // The server's own word that it ends the session: an administrator's
    // command (a restore ends every session this way) or its shutdown.
    const QString code = error.nativeErrorCode();
    const bool ended = code == QLatin1String("57P01") || code == QLatin1String("57P02");
    // A default other has no libpq handle, so only the error code and m_db decide the result.
    if (!ended && !isBroken(m_db) && !isBroken(other))
        return false;
    setConnectionLost(error.text());
    return true;
}

void Korvalindb::setConnectionLost(const QString &driverText)
{
    // This guard means the listener runs at most once per loss, even when several failing
    // statements report the same loss.
    if (m_connectionLost)
        return;
    m_connectionLost = true;
    qCritical().noquote() << "The server closed the database connection:"
                          << (driverText.trimmed().isEmpty() ? QStringLiteral("(no reason given)")
                                                             : driverText.trimmed());
    // The listener is optional; with none set, the loss is still marked and logged.
    if (m_connectionLostListener)
        m_connectionLostListener();
}

bool Korvalindb::isBroken(const QSqlDatabase &db)
{
    // The driver drops its handle when the connection is closed on purpose;
    // one it still holds that libpq reports bad was ended from the other side.
    PGconn *connection = driverConnection(db);
    return connection && PQstatus(connection) == CONNECTION_BAD;
}

PGconn *Korvalindb::driverConnection(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The handle is dereferenced only when the driver names its type "PGconn*". Any other driver,
    // or none, gives null, so isBroken is false.
    return handle.isValid() && qstrcmp(handle.typeName(), "PGconn*") == 0
        ? *static_cast<PGconn *const *>(handle.constData())
        : nullptr;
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
    // Gives -1 whenever a subclass does not override this.
    return -1;
}

QString Korvalindb::lastError()
{
    return m_lastError;
}

bool Korvalindb::systemUserHasDocAuditCommentPrivileges()
{
    // Gives false unless a subclass overrides it with a real privilege check.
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
    // For example, host "localhost" and port 5432 give "localhost:5432".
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
    // Audit times combine the short date with the long time.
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
    // ShortDateLongTime selects the short date and every other format selects the long date. The
    // time is always in the long format.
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
    // For example, 730135 gives 2000-01-02. Any number below 730134, including a negative one, is
    // clamped to 2000-01-01.
    if (dayNumber < FirstDayNumber)
        return firstDay();
    return firstDay().addDays(dayNumber - FirstDayNumber);
}

uint Korvalindb::fromQDate(const QDate &date)
{
    // An invalid date maps to 730134, the same number as 2000-01-01.
    if (!date.isValid())
        return FirstDayNumber;
    const qint64 days = firstDay().daysTo(date);
    // Dates before 2000 are clamped to 0 days, so 1999-12-31 also gives 730134. For 2000-03-01 the
    // difference is 60 days (2000 is a leap year), giving 730194.
    return uint(FirstDayNumber + qMax<qint64>(days, 0));
}
