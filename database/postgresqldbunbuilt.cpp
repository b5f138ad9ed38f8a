// Operations of the PostgreSQL back end that this build does not provide yet.
// Each fails and says so in lastError(). Every section is replaced as a whole
// when its subject is built.

#include "postgresqldb.h"

namespace {
QString notAvailable(const char *operation)
{
    return PostgreSQLdb::tr("%1 is not available yet.").arg(QLatin1String(operation));
}
}

// Connection and sign-in.

bool PostgreSQLdb::connect(const QString &, int)
{
    m_lastError = notAvailable("connect");
    return false;
}

void PostgreSQLdb::disconnect()
{
    m_lastError = notAvailable("disconnect");
}

bool PostgreSQLdb::isAlive()
{
    m_lastError = notAvailable("isAlive");
    return false;
}

bool PostgreSQLdb::authenticate(const QString &, const QString &)
{
    m_lastError = notAvailable("authenticate");
    return false;
}

bool PostgreSQLdb::signin(const QString &, const QString &, const QString &)
{
    m_lastError = notAvailable("signin");
    return false;
}

bool PostgreSQLdb::signout(const QString &)
{
    m_lastError = notAvailable("signout");
    return false;
}

bool PostgreSQLdb::canUserLogin(const QString &)
{
    m_lastError = notAvailable("canUserLogin");
    return false;
}

QDateTime PostgreSQLdb::currentDateTime()
{
    m_lastError = notAvailable("currentDateTime");
    return QDateTime();
}

const QTimeZone &PostgreSQLdb::serverTimeZone()
{
    m_lastError = notAvailable("serverTimeZone");
    return m_serverTimeZone;
}

// Users, passwords and locking.

bool PostgreSQLdb::addUser(UserRecord &)
{
    m_lastError = notAvailable("addUser");
    return false;
}

bool PostgreSQLdb::updateUser(UserRecord &)
{
    m_lastError = notAvailable("updateUser");
    return false;
}

int PostgreSQLdb::getUserId(const QString &)
{
    m_lastError = notAvailable("getUserId");
    return -1;
}

bool PostgreSQLdb::getUser(int, UserRecord &)
{
    m_lastError = notAvailable("getUser");
    return false;
}

bool PostgreSQLdb::getUser(const QString &, UserRecord &)
{
    m_lastError = notAvailable("getUser");
    return false;
}

QString PostgreSQLdb::getFirstName(const QString &)
{
    m_lastError = notAvailable("getFirstName");
    return QString();
}

bool PostgreSQLdb::changePassword(const QString &, const QString &, const QString &)
{
    m_lastError = notAvailable("changePassword");
    return false;
}

bool PostgreSQLdb::resetPassword(const QString &, const QString &)
{
    m_lastError = notAvailable("resetPassword");
    return false;
}

int PostgreSQLdb::getPermissions(const QString &)
{
    m_lastError = notAvailable("getPermissions");
    return 0;
}

QDateTime PostgreSQLdb::userValidUntil(const QString &)
{
    m_lastError = notAvailable("userValidUntil");
    return QDateTime();
}

bool PostgreSQLdb::setUserValidUntil(const QString &, QDateTime &)
{
    m_lastError = notAvailable("setUserValidUntil");
    return false;
}

bool PostgreSQLdb::lockUser(const QString &)
{
    m_lastError = notAvailable("lockUser");
    return false;
}

bool PostgreSQLdb::unlockUser(const QString &)
{
    m_lastError = notAvailable("unlockUser");
    return false;
}

// System configuration.

int PostgreSQLdb::schemaVersion()
{
    m_lastError = notAvailable("schemaVersion");
    return -1;
}

bool PostgreSQLdb::getSystemCfg(SystemCfgRecord &)
{
    m_lastError = notAvailable("getSystemCfg");
    return false;
}

bool PostgreSQLdb::updateSystemCfg(const SystemCfgRecord &)
{
    m_lastError = notAvailable("updateSystemCfg");
    return false;
}

// Documents and raw data.

bool PostgreSQLdb::addDocument(DocRecord &)
{
    m_lastError = notAvailable("addDocument");
    return false;
}

bool PostgreSQLdb::getDocument(int, DocRecord &)
{
    m_lastError = notAvailable("getDocument");
    return false;
}

bool PostgreSQLdb::getDocuments(QList<DocRecord *> &, int, int, const QString &, const QString &)
{
    m_lastError = notAvailable("getDocuments");
    return false;
}

bool PostgreSQLdb::lockDocument(int, bool)
{
    m_lastError = notAvailable("lockDocument");
    return false;
}

QString PostgreSQLdb::getFileName(int)
{
    m_lastError = notAvailable("getFileName");
    return QString();
}

uint PostgreSQLdb::importDocRawData(const QString &)
{
    m_lastError = notAvailable("importDocRawData");
    return 0;
}

bool PostgreSQLdb::exportDocRawData(uint, QString &)
{
    m_lastError = notAvailable("exportDocRawData");
    return false;
}

bool PostgreSQLdb::exportDocRawData(int, QString &)
{
    m_lastError = notAvailable("exportDocRawData");
    return false;
}

int PostgreSQLdb::openDocRawData(int, int)
{
    m_lastError = notAvailable("openDocRawData");
    return -1;
}

int PostgreSQLdb::readDocRawData(int, char *, int)
{
    m_lastError = notAvailable("readDocRawData");
    return -1;
}

int PostgreSQLdb::writeDocRawData(int, const char *, int)
{
    m_lastError = notAvailable("writeDocRawData");
    return -1;
}

int PostgreSQLdb::lseekDocRawData(int, int, int)
{
    m_lastError = notAvailable("lseekDocRawData");
    return -1;
}

int PostgreSQLdb::tellPosDocRawData(int)
{
    m_lastError = notAvailable("tellPosDocRawData");
    return -1;
}

int PostgreSQLdb::closeDocRawData(int)
{
    m_lastError = notAvailable("closeDocRawData");
    return -1;
}

// Methods, calibrations, signatures and signing reasons.

bool PostgreSQLdb::addCalibration(CalibrationRecord &)
{
    m_lastError = notAvailable("addCalibration");
    return false;
}

bool PostgreSQLdb::getCalibration(CalibrationRecord &, int)
{
    m_lastError = notAvailable("getCalibration");
    return false;
}

int PostgreSQLdb::getMethodId(MethodRecord &)
{
    m_lastError = notAvailable("getMethodId");
    return -1;
}

bool PostgreSQLdb::getMethod(int, MethodRecord &)
{
    m_lastError = notAvailable("getMethod");
    return false;
}

bool PostgreSQLdb::addMethod(MethodRecord &)
{
    m_lastError = notAvailable("addMethod");
    return false;
}

bool PostgreSQLdb::addSignedDocument(SignedDocRecord &)
{
    m_lastError = notAvailable("addSignedDocument");
    return false;
}

bool PostgreSQLdb::getSignedDocuments(int, QList<SignedDocRecord *> &)
{
    m_lastError = notAvailable("getSignedDocuments");
    return false;
}

bool PostgreSQLdb::getSignedDocuments(QList<SignedDocRecord *> &, int, int, const QString &,
                                      const QString &)
{
    m_lastError = notAvailable("getSignedDocuments");
    return false;
}

bool PostgreSQLdb::getSigningReasons(QList<SigningReasonRecord *> &)
{
    m_lastError = notAvailable("getSigningReasons");
    return false;
}

bool PostgreSQLdb::getLastSigningReason(int, SigningReasonRecord &)
{
    m_lastError = notAvailable("getLastSigningReason");
    return false;
}

bool PostgreSQLdb::updateSigningReasons(const QList<SigningReasonRecord *> &)
{
    m_lastError = notAvailable("updateSigningReasons");
    return false;
}

// Audit texts, comments and privileges.

bool PostgreSQLdb::addMaintenanceAudit(MaintenanceAuditRecord &)
{
    m_lastError = notAvailable("addMaintenanceAudit");
    return false;
}

QString PostgreSQLdb::getAuditText(const QString &, int)
{
    m_lastError = notAvailable("getAuditText");
    return QString();
}

QByteArray PostgreSQLdb::getAuditBytes(const QString &, const QString &, int)
{
    m_lastError = notAvailable("getAuditBytes");
    return QByteArray();
}

bool PostgreSQLdb::getDocumentAuditBy(int, AuditRecord &)
{
    m_lastError = notAvailable("getDocumentAuditBy");
    return false;
}

bool PostgreSQLdb::getCalibrationAuditBy(int, AuditRecord &)
{
    m_lastError = notAvailable("getCalibrationAuditBy");
    return false;
}

QString PostgreSQLdb::getAuditComments(const QString &, int)
{
    m_lastError = notAvailable("getAuditComments");
    return QString();
}

bool PostgreSQLdb::addAuditComments(AuditCommentRecord &, const QString &)
{
    m_lastError = notAvailable("addAuditComments");
    return false;
}

bool PostgreSQLdb::systemUserHasDocAuditCommentPrivileges()
{
    m_lastError = notAvailable("systemUserHasDocAuditCommentPrivileges");
    return false;
}

bool PostgreSQLdb::systemUserHasCalAuditPrivileges()
{
    m_lastError = notAvailable("systemUserHasCalAuditPrivileges");
    return false;
}

bool PostgreSQLdb::systemUserHasAuditCommentPrivileges()
{
    m_lastError = notAvailable("systemUserHasAuditCommentPrivileges");
    return false;
}
