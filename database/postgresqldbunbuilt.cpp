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
