#include "postgresqldb.h"

#include <libpq-fe.h>

PostgreSQLdb::PostgreSQLdb(const QString &source)
    : m_source(source)
    , m_databaseName(QStringLiteral("korvalin"))
    , m_systemConnectionName(QStringLiteral("vkdSystemConnection"))
    , m_roleMap{ { PermNone, QStringLiteral("dbrole") },
                 { PermViewData, QStringLiteral("viewdatarole") },
                 { PermOperate, QStringLiteral("operaterole") },
                 { PermSign, QStringLiteral("signrole") },
                 { PermCalibrate, QStringLiteral("calibraterole") },
                 { PermViewAudit, QStringLiteral("viewauditrole") },
                 { PermManageUsers, QStringLiteral("adminrole") },
                 { PermBackUp, QStringLiteral("backuprole") } }
{
    m_host = DbConstants::DefaultHost;
    m_port = DbConstants::DefaultPort;
}

PostgreSQLdb::PostgreSQLdb()
    : PostgreSQLdb(QString())
{
}

// Connections stay as they are (closing them is disconnect()), but a
// large-object connection left open by piecewise access would otherwise leak.
PostgreSQLdb::~PostgreSQLdb()
{
    endRawDataAccess("~PostgreSQLdb");
}

QString PostgreSQLdb::defaultHost()
{
    return DbConstants::DefaultHost;
}

int PostgreSQLdb::defaultPort()
{
    return DbConstants::DefaultPort;
}

// Stored methods and documents are never changed, methods never deactivated,
// and there is no joined document listing in this back end.

bool PostgreSQLdb::updateMethod(MethodRecord &)
{
    m_lastError = tr("Stored methods cannot be changed.");
    return false;
}

bool PostgreSQLdb::deactivateMethod(int)
{
    m_lastError = tr("Stored methods cannot be deactivated.");
    return false;
}

bool PostgreSQLdb::updateDocument(DocRecord &)
{
    m_lastError = tr("Stored measurements cannot be changed.");
    return false;
}

bool PostgreSQLdb::getDocuments(QList<VDocRecord *> &, int, int, const QString &, const QString &)
{
    m_lastError = tr("The joined measurement list is not supported.");
    return false;
}
