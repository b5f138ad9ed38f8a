#ifndef KORVALINDB_H
#define KORVALINDB_H

#include "korvalindb_global.h"
#include "dbconstants.h"
#include "records.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QSqlDatabase>
#include <QString>
#include <QTimeZone>

#include <functional>

// libpq's connection, as PGconn in libpq-fe.h.
struct pg_conn;

class QSqlError;

// The database interface that both programs use. PostgreSQLdb is its only
// implementation. The order of the virtual operations is part of the
// interface that the library and both programs share: keep it.
class KORVALINDB_EXPORT Korvalindb
{
    Q_DECLARE_TR_FUNCTIONS(Korvalindb)

public:
    Korvalindb();
    virtual ~Korvalindb();
    Korvalindb(const Korvalindb &other) = default;
    Korvalindb(Korvalindb &&other) = default;
    Korvalindb &operator=(const Korvalindb &other) = default;
    Korvalindb &operator=(Korvalindb &&other) = default;

    virtual QString defaultHost() = 0;
    virtual int defaultPort() = 0;
    virtual bool connect(const QString &host, int port) = 0;
    virtual void disconnect() = 0;
    virtual bool isOpen() const;
    virtual bool isAlive();
    virtual QSqlDatabase &sqlDb();
    virtual bool addUser(UserRecord &record) = 0;
    virtual bool updateUser(UserRecord &record) = 0;
    virtual bool authenticate(const QString &login, const QString &password) = 0;
    virtual bool signin(const QString &login, const QString &password, const QString &comment) = 0;
    virtual bool signout(const QString &comment) = 0;
    // Whether the last signout stored its log-out row: it signs out whatever
    // the insert did, so a caller may keep a row that was not stored.
    bool signoutRecorded() const;
    // Stores a log-out row that a signout could not store then, for that login
    // and with the given comments; the server stamps and chains it as any row.
    virtual bool addKeptLogoutRecord(const QString &loginName, const QString &comments) = 0;
    virtual QString currentLoginName();
    virtual QString currentPassword();
    virtual int currentPermissions();
    virtual int getUserId(const QString &login) = 0;
    virtual bool getUser(int userId, UserRecord &record) = 0;
    virtual bool getUser(const QString &login, UserRecord &record) = 0;
    virtual QString getFirstName(const QString &login) = 0;
    virtual bool changePassword(const QString &login, const QString &oldPassword,
                                const QString &newPassword) = 0;
    virtual bool resetPassword(const QString &login, const QString &newPassword) = 0;
    virtual int getPermissions(const QString &login) = 0;
    virtual bool canUserLogin(const QString &login) = 0;
    virtual QDateTime userValidUntil(const QString &login) = 0;
    virtual bool setUserValidUntil(const QString &login, QDateTime &validUntil) = 0;
    virtual bool lockUser(const QString &login) = 0;
    virtual bool unlockUser(const QString &login) = 0;
    virtual bool addCalibration(CalibrationRecord &record) = 0;
    virtual bool getCalibration(CalibrationRecord &record, int calibrationId) = 0;
    virtual int getMethodId(MethodRecord &record) = 0;
    virtual bool getMethod(int methodId, MethodRecord &record) = 0;
    virtual bool addMethod(MethodRecord &record) = 0;
    virtual bool updateMethod(MethodRecord &record) = 0;
    virtual bool deactivateMethod(int methodId) = 0;
    virtual bool addDocument(DocRecord &record) = 0;
    virtual bool updateDocument(DocRecord &record) = 0;
    virtual bool getDocument(int docId, DocRecord &record) = 0;
    virtual bool getDocuments(QList<VDocRecord *> &list, int limit, int offset,
                              const QString &orderBy, const QString &direction) = 0;
    virtual bool getDocuments(QList<DocRecord *> &list, int limit, int offset,
                              const QString &orderBy, const QString &direction) = 0;
    virtual bool lockDocument(int docId, bool locked) = 0;
    virtual bool addSignedDocument(SignedDocRecord &record) = 0;
    virtual bool getSignedDocuments(int docId, QList<SignedDocRecord *> &list) = 0;
    virtual bool getSignedDocuments(QList<SignedDocRecord *> &list, int limit, int offset,
                                    const QString &orderBy, const QString &direction) = 0;
    virtual bool getSigningReasons(QList<SigningReasonRecord *> &list) = 0;
    virtual bool getLastSigningReason(int docId, SigningReasonRecord &record) = 0;
    virtual bool updateSigningReasons(const QList<SigningReasonRecord *> &reasons) = 0;
    virtual uint importDocRawData(const QString &path) = 0;
    virtual bool exportDocRawData(uint contentId, QString &path) = 0;
    virtual bool exportDocRawData(int docId, QString &path) = 0;
    virtual int openDocRawData(int docId, int mode) = 0;
    virtual int readDocRawData(int fd, char *buffer, int length) = 0;
    virtual int writeDocRawData(int fd, const char *buffer, int length) = 0;
    virtual int lseekDocRawData(int fd, int offset, int whence) = 0;
    virtual int tellPosDocRawData(int fd) = 0;
    virtual int closeDocRawData(int fd) = 0;
    virtual int schemaVersion();
    virtual bool getSystemCfg(SystemCfgRecord &record) = 0;
    virtual bool updateSystemCfg(const SystemCfgRecord &record) = 0;
    virtual QString getFileName(int docId) = 0;
    virtual QString lastError();
    virtual bool addMaintenanceAudit(MaintenanceAuditRecord &record) = 0;
    virtual QString getAuditText(const QString &auditTable, int auditId) = 0;
    virtual QByteArray getAuditBytes(const QString &auditTable, const QString &column,
                                     int auditId) = 0;
    virtual bool getDocumentAuditBy(int docId, AuditRecord &record) = 0;
    virtual bool getCalibrationAuditBy(int calibrationId, AuditRecord &record) = 0;
    virtual QString getAuditComments(const QString &auditTable, int auditId) = 0;
    virtual bool addAuditComments(AuditCommentRecord &record, const QString &commenter) = 0;
    virtual bool systemUserHasDocAuditCommentPrivileges();
    virtual bool systemUserHasCalAuditPrivileges();
    virtual bool systemUserHasAuditCommentPrivileges();
    virtual QDateTime currentDateTime() = 0;
    virtual const QTimeZone &serverTimeZone() = 0;
    // What getCalibration found: NotFound when no calibration is stored for
    // the serial (or the id), Failed when the query itself failed (the
    // server's reason in lastError).
    enum class Lookup { Found, NotFound, Failed };
    virtual Lookup findCalibration(CalibrationRecord &record, int calibrationId) = 0;

    // A connection of the library that the server ended (a restore, a server
    // restart, an administrator): a failure showed the driver's connection
    // broken, or the server said it was terminating it. A statement that
    // merely failed is no loss. It stays lost until the next connect().
    bool isConnectionLost() const;
    // Told once per loss, from inside the operation that failed: it may only
    // take note and post what it does, never open a box or run an event loop.
    using ConnectionLostListener = std::function<void()>;
    void setConnectionLostListener(const ConnectionLostListener &listener);
    // For a statement run on sqlDb() outside the library: whether its failure
    // was the loss of the connection; lastError() then says so.
    bool checkConnectionLost(const QSqlError &error);
    // What the user is told about a lost connection.
    static QString connectionLostText();

    // "host:port", the server as texts and audit rows name it.
    static QString endpoint(const QString &host, int port);
    QString host() const;
    void setHost(const QString &host);
    int port() const;
    void setPort(int port);

    // An empty argument keeps the stored format of its kind.
    void setDateFormat(const QString &shortFormat, const QString &longFormat);
    void setTimeFormat(const QString &shortFormat, const QString &longFormat);
    QString dateShortFormat() const;
    QString dateLongFormat() const;
    QString dateTimeShortFormat() const;
    QString dateTimeLongFormat() const;
    QString auditDateTimeFormat() const;

    // A date in the short format for ShortDate, else the long one.
    QString toText(const QDate &date, TimeFormat format) const;
    // Short (ShortDateLongTime) or long date, long time, and the zone's initials.
    QString toText(const QDateTime &dateTime, TimeFormat format) const;

    // Calibration dates travel as day numbers: 2000-01-01 is 730134, and
    // nothing earlier can be expressed.
    static QDate toQDate(int dayNumber);
    static uint fromQDate(const QDate &date);

protected:
    // Whether error, or the state of the user connection or of other, shows a
    // connection lost; the first time marks the loss and tells the listener.
    bool noteConnectionLoss(const QSqlError &error, const QSqlDatabase &other = QSqlDatabase());
    // Marks the loss (the driver's reason goes to the log) and tells the
    // listener, once.
    void setConnectionLost(const QString &driverText);
    // A connection that was opened and that libpq now reports broken.
    static bool isBroken(const QSqlDatabase &db);
    // The driver's libpq connection of db; null when it holds none.
    static pg_conn *driverConnection(const QSqlDatabase &db);

    QString m_host;
    int m_port = 0;
    QSqlDatabase m_db;              // the user connection (Qt's default connection)
    QString m_lastError;
    QString m_currentLoginName;
    QString m_currentPassword;
    int m_currentPermissions = 0;
    QLocale m_locale;
    QString m_dateShortFormat;
    QString m_dateLongFormat;
    QString m_timeShortFormat;
    QString m_timeLongFormat;
    bool m_connectionLost = false;
    bool m_signoutRecorded = false;
    ConnectionLostListener m_connectionLostListener;
};

#endif // KORVALINDB_H
