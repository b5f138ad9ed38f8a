// Raw data files kept as large objects. Qt's driver cannot reach them, so each
// operation opens its own libpq connection as the signed-in user.

#include "postgresqldb.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>

#include <libpq-fe.h>
#include <libpq/libpq-fs.h>

#ifdef Q_OS_WIN
#include <QDir>
#include <qt_windows.h>
#else
#include <cerrno>
#include <cstdio>
#endif

namespace {

QString connectionError(PGconn *connection)
{
    return QString::fromLocal8Bit(PQerrorMessage(connection)).trimmed();
}

// Runs a statement that returns no rows; false with libpq's message in *error.
bool execCommand(PGconn *connection, const char *statement, const char *expectedTag,
                 QString *error)
{
    PGresult *result = PQexec(connection, statement);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK
        // An aborted transaction answers COMMIT with ROLLBACK.
        && qstrcmp(PQcmdStatus(result), expectedTag) == 0;
    if (!ok) {
        *error = connectionError(connection);
        if (error->isEmpty())
            *error = QStringLiteral("%1 answered %2")
                         .arg(QLatin1String(statement), QLatin1String(PQcmdStatus(result)));
    }
    PQclear(result);
    return ok;
}

bool begin(PGconn *connection, QString *error)
{
    return execCommand(connection, "BEGIN", "BEGIN", error);
}

bool commit(PGconn *connection, QString *error)
{
    return execCommand(connection, "COMMIT", "COMMIT", error);
}

void rollback(PGconn *connection)
{
    PQclear(PQexec(connection, "ROLLBACK"));
}

// A new, empty import of the signed-in user's; InvalidOid on failure.
Oid createRawData(PGconn *connection, QString *error)
{
    PGresult *result = PQexec(connection, "SELECT public.createRawData()");
    Oid oid = InvalidOid;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
        oid = Oid(QByteArray(PQgetvalue(result, 0, 0)).toUInt());
    else
        *error = connectionError(connection);
    PQclear(result);
    return oid;
}

// The server ends an import at 2 GiB, far beyond what a run makes and as far
// as the piecewise operations' int positions reach; a larger file is refused
// before a byte of it travels.
constexpr qint64 RawDataSizeLimit = qint64(1) << 31;

// Raw data travels in chunks large enough that the round trips do not count,
// as binary, so that nothing is encoded on the way.
constexpr int RawDataChunkSize = 1024 * 1024;

bool writeRawData(PGconn *connection, Oid oid, QFile &file, QString *error)
{
    const QByteArray contentId = QByteArray::number(oid);
    QByteArray chunk;
    qint64 position = 0;
    while (!file.atEnd()) {
        chunk = file.read(RawDataChunkSize);
        if (chunk.isEmpty()) {
            *error = file.errorString();
            return false;
        }
        const QByteArray start = QByteArray::number(position);
        const char *values[] = { contentId.constData(), start.constData(), chunk.constData() };
        const int lengths[] = { 0, 0, int(chunk.size()) };
        const int formats[] = { 0, 0, 1 };
        PGresult *result = PQexecParams(connection,
                                        "SELECT public.writeRawData($1::oid, $2::bigint, $3::bytea)",
                                        3, nullptr, values, lengths, formats, 0);
        const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
        if (!ok) {
            *error = connectionError(connection);
            return false;
        }
        position += chunk.size();
    }
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool readRawData(PGconn *connection, Oid oid, QFile &file, QString *error)
{
    const int fd = lo_open(connection, oid, INV_READ);
    if (fd < 0) {
        *error = connectionError(connection);
        return false;
    }
    QByteArray chunk(RawDataChunkSize, Qt::Uninitialized);
    for (;;) {
        const int size = lo_read(connection, fd, chunk.data(), size_t(chunk.size()));
        if (size < 0) {
            *error = connectionError(connection);
            return false;
        }
        if (size == 0)
            return true;
        if (file.write(chunk.constData(), size) != size) {
            *error = file.errorString();
            return false;
        }
    }
}

// Moves from onto to in one step, replacing a file that is there.
bool replaceFile(const QString &from, const QString &to, QString *error)
{
#ifdef Q_OS_WIN
    // The C library's rename refuses an existing target here.
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *error = qt_error_string(int(GetLastError()));
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *error = qt_error_string(errno);
#endif
    return false;
}

QString logTag(const char *operation)
{
    return QStringLiteral("PostgreSQLdb::") + QLatin1String(operation);
}

} // namespace

PGconn *PostgreSQLdb::connectViaClient()
{
    // Login and password in the very encoding Qt's driver used for the user
    // connection, so that a password works on both or on neither.
    const QByteArray host = m_host.toLocal8Bit();
    const QByteArray port = QByteArray::number(m_port);
    const QByteArray database = m_databaseName.toLocal8Bit();
    const QByteArray login = m_currentLoginName.toLocal8Bit();
    const QByteArray password = m_currentPassword.toLocal8Bit();
    PGconn *connection = PQsetdbLogin(host.constData(), port.constData(), nullptr, nullptr,
                                      database.constData(), login.constData(),
                                      password.constData());
    if (PQstatus(connection) != CONNECTION_OK) {
        m_lastError = tr("Connection to database failed: %1")
                          .arg(connectionError(connection));
        qCritical() << m_lastError << "PostgreSQLdb::connectViaClient";
        PQfinish(connection);
        return nullptr;
    }

    // For the whole session: nothing on this connection resolves through
    // schemas that users can write.
    PGresult *result = PQexec(connection, "SELECT pg_catalog.set_config('search_path', '', false)");
    const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
    PQclear(result);
    if (!ok) {
        m_lastError = QStringLiteral("SET search_path failed: %1")
                          .arg(connectionError(connection));
        qCritical() << m_lastError << "PostgreSQLdb::connectViaClient";
        PQfinish(connection);
        return nullptr;
    }
    return connection;
}

uint PostgreSQLdb::importBLOB(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        m_lastError = tr("Failed to import file %1. File does not exist.").arg(path);
        qCritical() << m_lastError << "PostgreSQLdb::importBLOB";
        return 0;
    }
    if (info.size() == 0) {
        m_lastError = tr("Failed to import file %1. File is empty.").arg(path);
        qCritical() << m_lastError << "PostgreSQLdb::importBLOB";
        return 0;
    }
    if (info.size() > RawDataSizeLimit) {
        m_lastError = QStringLiteral("%1 %2.\n%3")
                          .arg(tr("Failed to import file"), path,
                               tr("A raw data file can be 2 GiB (%1 bytes) at most.")
                                   .arg(RawDataSizeLimit));
        qCritical() << m_lastError << "PostgreSQLdb::importBLOB";
        return 0;
    }
    PGconn *connection = connectViaClient();
    if (!connection)
        return 0;

    // The server makes the object and writes it on the user's behalf: the
    // user never holds a descriptor that could write it, now or once a
    // document has taken it. One transaction, so a failure leaves nothing.
    QString error;
    Oid oid = InvalidOid;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else if (begin(connection, &error)) {
        oid = createRawData(connection, &error);
        if (oid != InvalidOid && !(writeRawData(connection, oid, file, &error)
                                   && commit(connection, &error)))
            oid = InvalidOid;
    }
    if (oid == InvalidOid) {
        noteClientLoss(connection);
        rollback(connection);
        m_lastError = QStringLiteral("%1 %2.\n%3").arg(tr("Failed to import file"), path, error);
        qCritical() << m_lastError << "PostgreSQLdb::importBLOB";
    }
    PQfinish(connection);
    return oid;
}

bool PostgreSQLdb::exportBLOB(uint oid, QString &path)
{
    if (oid == 0) {
        m_lastError = QStringLiteral("Invalid oid (%1)").arg(oid);
        qCritical() << m_lastError << "PostgreSQLdb::exportBLOB";
        return false;
    }
    PGconn *connection = connectViaClient();
    if (!connection)
        return false;

    // The export goes to a new file beside the target, which it replaces only
    // when complete: a failed export leaves an existing file as it was. The
    // name is only reserved here; the file is made anew with the usual rights.
    QString part;
    QString error;
    {
        QTemporaryFile reserved(path + QStringLiteral(".XXXXXX"));
        if (reserved.open())
            part = reserved.fileName();
        else
            error = reserved.errorString();
    }
    bool ok = !part.isEmpty() && begin(connection, &error);
    if (ok) {
        QFile file(part);
        ok = file.open(QIODevice::WriteOnly) && readRawData(connection, oid, file, &error);
        if (ok && !file.flush())
            ok = false;
        if (!ok && error.isEmpty())
            error = file.errorString();
        file.close();
        rollback(connection);  // the export only read
    }
    if (ok) {
        // A replaced file keeps its rights.
        if (QFile::exists(path))
            QFile::setPermissions(part, QFile::permissions(path));
        ok = replaceFile(part, path, &error);
    }
    if (!ok && !part.isEmpty())
        QFile::remove(part);
    if (!ok)
        noteClientLoss(connection);
    PQfinish(connection);
    if (!ok) {
        m_lastError = QStringLiteral("%1 %2.\n%3").arg(tr("Failed to export to file"), path, error);
        qCritical() << m_lastError << "PostgreSQLdb::exportBLOB";
    }
    return ok;
}

void PostgreSQLdb::noteClientLoss(PGconn *connection)
{
    if (connection && PQstatus(connection) == CONNECTION_BAD)
        setConnectionLost(connectionError(connection));
}

bool PostgreSQLdb::unlinkBLOB(uint oid)
{
    // The caller's failure is the one to report; this one goes to the log only.
    const QString callerError = m_lastError;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT discardRawData(:contentId)"));
    query.bindValue(QStringLiteral(":contentId"), oid);
    const bool ok = query.exec();
    if (!ok)
        qCritical() << "Large object" << oid << "was left behind:" << query.lastError().text()
                    << "PostgreSQLdb::unlinkBLOB";
    m_lastError = callerError;
    return ok;
}

uint PostgreSQLdb::importDocRawData(const QString &path)
{
    return importBLOB(path);
}

bool PostgreSQLdb::exportDocRawData(uint contentId, QString &path)
{
    return exportBLOB(contentId, path);
}

bool PostgreSQLdb::exportDocRawData(int docId, QString &path)
{
    DocRecord record;
    if (!getDocument(docId, record))
        return false;
    return exportBLOB(record.contentId, path);
}

void PostgreSQLdb::endRawDataAccess(const char *operation)
{
    if (!m_loConn)
        return;
    QString error;
    if (!commit(m_loConn, &error))
        qCritical().noquote() << "Closing the earlier raw data failed:" << error
                              << logTag(operation);
    PQfinish(m_loConn);
    m_loConn = nullptr;
}

int PostgreSQLdb::openDocRawData(int docId, int mode)
{
    DocRecord record;
    if (!getDocument(docId, record))
        return -1;
    if (record.contentId == 0) {
        m_lastError = tr("Measurement %1 has no raw data file.").arg(docId);
        qCritical() << m_lastError << "PostgreSQLdb::openDocRawData";
        return -1;
    }

    // One object at a time: opening another ends the earlier one.
    endRawDataAccess("openDocRawData");

    PGconn *connection = connectViaClient();
    if (!connection)
        return -1;
    const int flags = ((mode & 2) ? INV_READ : 0) | ((mode & 4) ? INV_WRITE : 0);
    QString error;
    int fd = -1;
    if (begin(connection, &error)) {
        fd = lo_open(connection, record.contentId, flags);
        if (fd < 0)
            error = connectionError(connection);
    }
    if (fd < 0) {
        noteClientLoss(connection);
        rollback(connection);
        PQfinish(connection);
        m_lastError = tr("Failed to open the raw data of measurement %1.\n%2").arg(docId).arg(error);
        qCritical() << m_lastError << "PostgreSQLdb::openDocRawData";
        return -1;
    }
    m_loConn = connection;
    return fd;
}

// The piecewise operations below answer -1 unless openDocRawData left a
// connection with an open descriptor.

bool PostgreSQLdb::checkRawDataAccess(int fd, const char *operation)
{
    if (m_loConn && fd >= 0)
        return true;
    m_lastError = tr("No raw data file is open.");
    qCritical().noquote() << m_lastError << logTag(operation);
    return false;
}

int PostgreSQLdb::rawDataResult(int result, const char *operation)
{
    if (result < 0) {
        noteClientLoss(m_loConn);
        m_lastError = tr("Raw data access failed: %1")
                          .arg(connectionError(m_loConn));
        qCritical().noquote() << m_lastError << logTag(operation);
    }
    return result;
}

int PostgreSQLdb::readDocRawData(int fd, char *buffer, int length)
{
    if (!checkRawDataAccess(fd, "readDocRawData"))
        return -1;
    return rawDataResult(lo_read(m_loConn, fd, buffer, size_t(qMax(length, 0))), "readDocRawData");
}

int PostgreSQLdb::writeDocRawData(int fd, const char *buffer, int length)
{
    if (!checkRawDataAccess(fd, "writeDocRawData"))
        return -1;
    return rawDataResult(lo_write(m_loConn, fd, buffer, size_t(qMax(length, 0))),
                         "writeDocRawData");
}

int PostgreSQLdb::lseekDocRawData(int fd, int offset, int whence)
{
    if (!checkRawDataAccess(fd, "lseekDocRawData"))
        return -1;
    static const int origins[] = { SEEK_SET, SEEK_CUR, SEEK_END };
    if (whence < 0 || whence > 2) {
        m_lastError = tr("Invalid seek origin %1.").arg(whence);
        qCritical() << m_lastError << "PostgreSQLdb::lseekDocRawData";
        return -1;
    }
    return rawDataResult(lo_lseek(m_loConn, fd, offset, origins[whence]), "lseekDocRawData");
}

int PostgreSQLdb::tellPosDocRawData(int fd)
{
    if (!checkRawDataAccess(fd, "tellPosDocRawData"))
        return -1;
    return rawDataResult(lo_tell(m_loConn, fd), "tellPosDocRawData");
}

int PostgreSQLdb::closeDocRawData(int fd)
{
    if (!checkRawDataAccess(fd, "closeDocRawData"))
        return -1;
    int result = rawDataResult(lo_close(m_loConn, fd), "closeDocRawData");
    QString error;
    if (result < 0) {
        rollback(m_loConn);
    } else if (!commit(m_loConn, &error)) {
        // What was written is lost: say so rather than report success.
        noteClientLoss(m_loConn);
        m_lastError = tr("Raw data access failed: %1").arg(error);
        qCritical() << m_lastError << "PostgreSQLdb::closeDocRawData";
        result = -1;
    }
    PQfinish(m_loConn);
    m_loConn = nullptr;
    return result;
}
