#ifndef POSTGRESQLDB_H
#define POSTGRESQLDB_H

#include "korvalindb_global.h"
#include "korvalindb.h"

#include <QMap>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class QSqlError;
class QSqlQuery;

// libpq's connection handle, kept opaque so that users of the library need no libpq headers.
typedef struct pg_conn PGconn;

// The PostgreSQL back end. Ordinary statements go through Qt's "QPSQL"
// driver; raw data files (large objects) go through libpq.
class KORVALINDB_EXPORT PostgreSQLdb : public Korvalindb
{
    Q_DECLARE_TR_FUNCTIONS(PostgreSQLdb)

public:
    // source names the program in every login audit row ("Korvalin", "Korvalin-Admin").
    explicit PostgreSQLdb(const QString &source);
    PostgreSQLdb();
    ~PostgreSQLdb() override;
    Q_DISABLE_COPY_MOVE(PostgreSQLdb)

    QString defaultHost() override;
    int defaultPort() override;
    bool connect(const QString &host, int port) override;
    void disconnect() override;
    bool isAlive() override;
    bool addUser(UserRecord &record) override;
    bool updateUser(UserRecord &record) override;
    bool authenticate(const QString &login, const QString &password) override;
    bool signin(const QString &login, const QString &password, const QString &comment) override;
    bool signout(const QString &comment) override;
    bool addKeptLogoutRecord(const QString &loginName, const QString &comments) override;
    int getUserId(const QString &login) override;
    bool getUser(int userId, UserRecord &record) override;
    bool getUser(const QString &login, UserRecord &record) override;
    QString getFirstName(const QString &login) override;
    bool changePassword(const QString &login, const QString &oldPassword,
                        const QString &newPassword) override;
    bool resetPassword(const QString &login, const QString &newPassword) override;
    int getPermissions(const QString &login) override;
    bool canUserLogin(const QString &login) override;
    QDateTime userValidUntil(const QString &login) override;
    bool setUserValidUntil(const QString &login, QDateTime &validUntil) override;
    bool lockUser(const QString &login) override;
    bool unlockUser(const QString &login) override;
    bool addCalibration(CalibrationRecord &record) override;
    bool getCalibration(CalibrationRecord &record, int calibrationId) override;
    int getMethodId(MethodRecord &record) override;
    bool getMethod(int methodId, MethodRecord &record) override;
    bool addMethod(MethodRecord &record) override;
    bool updateMethod(MethodRecord &record) override;
    bool deactivateMethod(int methodId) override;
    bool addDocument(DocRecord &record) override;
    bool updateDocument(DocRecord &record) override;
    bool getDocument(int docId, DocRecord &record) override;
    bool getDocuments(QList<VDocRecord *> &list, int limit, int offset,
                      const QString &orderBy, const QString &direction) override;
    bool getDocuments(QList<DocRecord *> &list, int limit, int offset,
                      const QString &orderBy, const QString &direction) override;
    bool lockDocument(int docId, bool locked) override;
    bool addSignedDocument(SignedDocRecord &record) override;
    bool getSignedDocuments(int docId, QList<SignedDocRecord *> &list) override;
    bool getSignedDocuments(QList<SignedDocRecord *> &list, int limit, int offset,
                            const QString &orderBy, const QString &direction) override;
    bool getSigningReasons(QList<SigningReasonRecord *> &list) override;
    bool getLastSigningReason(int docId, SigningReasonRecord &record) override;
    bool updateSigningReasons(const QList<SigningReasonRecord *> &reasons) override;
    uint importDocRawData(const QString &path) override;
    bool exportDocRawData(uint contentId, QString &path) override;
    bool exportDocRawData(int docId, QString &path) override;
    int openDocRawData(int docId, int mode) override;
    int readDocRawData(int fd, char *buffer, int length) override;
    int writeDocRawData(int fd, const char *buffer, int length) override;
    int lseekDocRawData(int fd, int offset, int whence) override;
    int tellPosDocRawData(int fd) override;
    int closeDocRawData(int fd) override;
    int schemaVersion() override;
    bool getSystemCfg(SystemCfgRecord &record) override;
    bool updateSystemCfg(const SystemCfgRecord &record) override;
    QString getFileName(int docId) override;
    bool addMaintenanceAudit(MaintenanceAuditRecord &record) override;
    QString getAuditText(const QString &auditTable, int auditId) override;
    QByteArray getAuditBytes(const QString &auditTable, const QString &column,
                             int auditId) override;
    bool getDocumentAuditBy(int docId, AuditRecord &record) override;
    bool getCalibrationAuditBy(int calibrationId, AuditRecord &record) override;
    QString getAuditComments(const QString &auditTable, int auditId) override;
    bool addAuditComments(AuditCommentRecord &record, const QString &commenter) override;
    bool systemUserHasDocAuditCommentPrivileges() override;
    bool systemUserHasCalAuditPrivileges() override;
    bool systemUserHasAuditCommentPrivileges() override;
    QDateTime currentDateTime() override;
    const QTimeZone &serverTimeZone() override;
    Lookup findCalibration(CalibrationRecord &record, int calibrationId) override;

protected:
    // Connection, sign-in and errors.
    void setLastError(const QString &message, const QSqlDatabase *db);
    void setLastError(const QString &message, const QSqlQuery *query);
    // The driver text of query's failure, or why execBound() refused to run it.
    QString failedStatementText(const QSqlQuery &query);
    // The driver's text of error, or that the connection was lost when the
    // failure showed it (the loss is noted then).
    QString failureReason(const QSqlError &error);
    // A libpq connection of the library's own that the server ended counts
    // as the loss of the connection (noted).
    void noteClientLoss(PGconn *connection);
    // Why a statement of the user connection gave up waiting for a lock.
    static QString lockTimeoutText();
    void logDbNotOpen();
    QVariant getPgRolesValue(const QSqlDatabase &db, const QString &roleName,
                             const QString &column);
    bool isUserLockedOnCluster(const QString &login);
    QString signingInUserOnServer();
    bool addLoginsAuditRecord(const QString &loginName, const QString &action, bool successful,
                              const QString &comments);
    QString getLastLoginsAuditHash();

    // Users as database roles. The u_ operations run inside their caller's
    // transaction and leave the error report to it.
    bool setUser(UserRecord &record);
    bool execUserQuery(const QString &statement, UserRecord &record,
                       const QVariantMap &bindValues = QVariantMap());
    QVariant execUserValueQuery(const QString &statement,
                                const QVariantMap &bindValues = QVariantMap());
    QVariant getUserValue(const QString &login, const QString &column);
    QVariant getUserValue(int userId, const QString &column);
    bool updateUserValue(const QString &login, const QString &column, const QVariant &value);
    bool u_updateUserValue(const QString &login, const QString &column, const QVariant &value);
    bool canUserCreateRole(const QString &login);
    bool userExistsOnCluster(const QString &login);
    QStringList reservedRoleNames();
    bool u_createUserOnCluster(const QString &login, bool createRole);
    bool u_recyleUserOnCluster(const QString &login, bool createRole);
    bool u_setPermissionsOnCluster(const QString &login, int permissions);
    bool deleteUserOnCluster(const QString &login);
    QStringList getMemberRoles(const QString &login);
    // A login must be a plain lower-case name of at most MaxLoginBytes bytes
    // (false, with lastError() set, otherwise).
    bool checkLogin(const QString &login);
    // Runs one call of the server's account functions on the user connection.
    // A failure is logged with failure, the driver text, the statement and the
    // tag; the driver text is kept in m_statementError for the caller's report.
    bool execRoleFunction(const QString &statement, const QVariantMap &bindValues,
                          const QString &failure, const char *tag);
    // lastError() becomes message joined with m_statementError.
    void setStatementError(const QString &message);

    // Passwords, locking and account expiry.
    bool changePasswordOnCluster(const QString &login, const QString &oldPassword,
                                 const QString &newPassword);
    bool renewPasswordExpiredDate(const QString &login);
    bool toggleUserLoginOnCluster(const QString &login, bool enable);
    bool setAccountLocked(const QString &login, bool lock);
    // The password's SCRAM verifier, so that the secret itself never reaches a
    // statement; empty, with lastError() set, on failure.
    QString passwordVerifier(const QString &login, const QString &password);
    // Gives the role login the password on the user connection: the signed-in
    // user's own (own, which renews it) or, for a user manager, another's. A
    // failure is logged with tag.
    bool setRolePassword(const QString &login, const QString &password, bool own,
                         const char *tag);

    // The longest login name that the server keeps whole, in UTF-8 bytes.
    static constexpr int MaxLoginBytes = 63;
    // Why the server could not store text as it is (a NUL character, an
    // unpaired UTF-16 surrogate); empty when it can.
    static QString unstorableText(const QString &text);
    // Why the server could not take login whole (too long); empty when it can.
    static QString loginLengthRefusal(const QString &login);
    // Prepares statement on the query's connection, binds every value by name
    // (byte arrays as binary when binaryBytes) and runs it; true when it ran.
    // Text that the server cannot store is refused without running anything:
    // the next setLastError() for a query then names the reason.
    bool execBound(QSqlQuery &query, const QString &statement, const QVariantMap &bindValues,
                   bool binaryBytes = false);
    // Row inserts shared by every table: statement holds "%1" for the columns
    // and "%2" for the placeholders, built from the ":column" keys of values in
    // their ascending order, and run with execBound.
    bool execRowInsert(QSqlQuery &query, const QString &statement, const QVariantMap &values,
                       bool binaryBytes = false);
    // Transactions on db whose failure sets lastError() to the driver text
    // (joined to failure, when given) and is logged with tag; a failed commit
    // is rolled back.
    bool beginTransaction(QSqlDatabase &db, const char *tag);
    bool commitTransaction(QSqlDatabase &db, const char *tag, const QString &failure = QString());

    // Documents.
    QVariant getDocumentValue(int docId, const QString &column);
    int getReturningId(QSqlQuery &query);
    // A column name of table matched without regard to case, in the table's
    // own spelling; empty, with lastError() set, when the table has no such column.
    QString tableColumn(const QString &table, const QString &column);

    // Signatures and signing reasons.
    bool execSignedDocumentsQuery(const QString &sql, QList<SignedDocRecord *> &list,
                                  const QVariantMap &bindValues = QVariantMap());
    bool addSigningReasons(const QList<SigningReasonRecord *> &reasons);
    bool updateSigningReasonStatuses(const QList<SigningReasonRecord *> &reasons);
    QString getSigningReasonsText(int mask);

    // Raw data files as large objects.
    PGconn *connectViaClient();
    uint importBLOB(const QString &path);
    bool exportBLOB(uint oid, QString &path);
    // Discards the signed-in user's own import that no row came to refer to.
    bool unlinkBLOB(uint oid);
    bool checkRawDataAccess(int fd, const char *operation);
    int rawDataResult(int result, const char *operation);
    // Commits and closes the connection of piecewise raw data access, if any: it
    // runs as the user who opened it, so it must not outlive that user's session.
    void endRawDataAccess(const char *operation);

    // Audit texts.
    // Runs statement on db with bindValues and leaves query on its first row.
    // Clears lastError() first; a closed db goes to logDbNotOpen(); a failed
    // statement sets failure and a missing row notFound, each with the driver
    // text, and is logged with tag.
    bool execOneRowQuery(QSqlDatabase &db, QSqlQuery &query, const QString &statement,
                         const QVariantMap &bindValues, const QString &failure,
                         const QString &notFound, const char *tag);
    // Only SystemConfig_audit.companyLogo by auditId can be read: anything else
    // is refused with lastError() set.
    QByteArray getByteArray(const QString &table, const QString &column,
                            const QString &keyColumn, int keyValue);
    QString getUserAuditText(int auditId);
    QString getCalibrationAuditText(int auditId);
    QString getMethodAuditText(int auditId);
    QString getDocumentAuditText(int auditId);
    QString getSignedDocumentAuditText(int auditId);
    QString getSigningReasonsAuditText(int auditId);
    QString getLoginAuditText(int auditId);
    QString getSystemAuditText(int auditId);
    QString getMaintenanceAuditText(int auditId);
    QStringList systemCfgAuditLines(const SystemCfgRecord &record);

    // Audit comments and the system role's privileges.
    bool addAuditCommentsByDb(QSqlDatabase &db, AuditCommentRecord &record);
    bool systemUserHasPrivileges(const QString &tableName, const QString &privilege);

private:
    QString m_source;
    QString m_databaseName;
    PGconn *m_loConn = nullptr;         // large-object connection, open only during piecewise access
    QString m_systemConnectionName;
    QSqlDatabase m_systemDb;            // the internal system role's connection
    QMap<int, QString> m_roleMap;       // permission bit (0 = none) to group role
    QTimeZone m_serverTimeZone;         // invalid until serverTimeZone() reads it
    QString m_serverTimeZoneSource;     // "host:port" of the server the cached zone came from
    QString m_statementError;           // driver text of the last failed statement of a u_ operation
    QString m_textRefusal;              // why execBound() last refused a value, until reported
};

#endif // POSTGRESQLDB_H
