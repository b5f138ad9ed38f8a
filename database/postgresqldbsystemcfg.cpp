// The site-wide configuration: the newest SystemConfig row.

#include "postgresqldb.h"

#include <QDebug>
#include <QSqlQuery>

// Reads schemaRevision from the newest SystemConfig row, the one with the highest systemCfgId,
// through m_systemDb rather than m_db; returns -1 when that connection is closed, the query fails,
// no row exists or the value is not an integer.
int PostgreSQLdb::schemaVersion()
{
    if (!m_systemDb.isOpen()) {
        logDbNotOpen();
        return -1;
    }
    const QString statement = QStringLiteral(
        "SELECT schemaRevision FROM SystemConfig ORDER BY systemCfgId DESC LIMIT 1");
    QSqlQuery query(m_systemDb);
    if (!query.exec(statement)) {
        setLastError(tr("Failed to execute SQL to get schema version."), &query);
        qCritical().noquote() << m_lastError << statement << "PostgreSQLdb::schemaVersion";
        return -1;
    }
    // An empty table sets an error but logs nothing, unlike a failed query.
    if (!query.next()) {
        setLastError(tr("Failed to find schema version."), &query);
        return -1;
    }
    bool ok = false;
    const int revision = query.value(0).toInt(&ok);
    return ok ? revision : -1;
}

// Clears m_lastError first, so a true return leaves it empty; fills record from the newest row
// only and leaves record untouched when no row is found.
bool PostgreSQLdb::getSystemCfg(SystemCfgRecord &record)
{
    m_lastError.clear();
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    const QString statement = QStringLiteral(
        "SELECT systemCfgId, schemaRevision, companyLogo, minUsernameLen, pwdStrength, "
        "pwdExpiredAfter, maxLoginAttempt, inactivityTimeout, reportShowCompany, "
        "reportShowCountry, reportShowLogo, reportShowPrintedBy, reportShowPrintedTimestamp "
        "FROM SystemConfig ORDER BY systemCfgId DESC LIMIT 1");
    QSqlQuery query(m_db);
    if (!query.exec(statement)) {
        setLastError(tr("Failed to execute SQL to get system configuration record."), &query);
        qCritical().noquote() << m_lastError << statement << "PostgreSQLdb::getSystemCfg";
        return false;
    }
    if (!query.next()) {
        setLastError(tr("Failed to find system configuration."), &query);
        return false;
    }
    const auto value = [&query](const char *column) {
        return query.value(QLatin1String(column));
    };
    record.systemCfgId = value("systemCfgId").toInt();
    record.schemaRevision = value("schemaRevision").toInt();
    record.companyLogo = value("companyLogo").toByteArray();
    record.minUsernameLen = value("minUsernameLen").toInt();
    record.pwdStrength = value("pwdStrength").toInt();
    record.pwdExpiredAfter = value("pwdExpiredAfter").toInt();
    record.maxLoginAttempt = value("maxLoginAttempt").toInt();
    record.inactivityTimeout = value("inactivityTimeout").toInt();
    record.reportShowCompany = value("reportShowCompany").toInt();
    record.reportShowCountry = value("reportShowCountry").toInt();
    record.reportShowLogo = value("reportShowLogo").toInt();
    record.reportShowPrintedBy = value("reportShowPrintedBy").toInt();
    record.reportShowPrintedTimestamp = value("reportShowPrintedTimestamp").toInt();
    return true;
}

bool PostgreSQLdb::updateSystemCfg(const SystemCfgRecord &record)
{
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    // The current newest row is the baseline for finding changes, and its systemCfgId chooses the
    // row to update.
    SystemCfgRecord stored;
    if (!getSystemCfg(stored))
        return false;
    if (stored.systemCfgId <= 0)
        return false;

    // Only values that differ from the stored row are collected, so an unchanged record issues no
    // UPDATE at all; an empty companyLogo keeps the stored logo.
    QVariantMap values;
    if (!record.companyLogo.isEmpty())
        values.insert(QStringLiteral(":companyLogo"), record.companyLogo);
    // Policy values are never set to 0 or below; report flags may be 0.
    const QList<QPair<QString, QPair<int, int>>> policies{
        { QStringLiteral(":minUsernameLen"), { record.minUsernameLen, stored.minUsernameLen } },
        { QStringLiteral(":pwdStrength"), { record.pwdStrength, stored.pwdStrength } },
        { QStringLiteral(":pwdExpiredAfter"), { record.pwdExpiredAfter, stored.pwdExpiredAfter } },
        { QStringLiteral(":maxLoginAttempt"), { record.maxLoginAttempt, stored.maxLoginAttempt } },
        { QStringLiteral(":inactivityTimeout"),
          { record.inactivityTimeout, stored.inactivityTimeout } } };
    for (const auto &entry : policies) {
        // Example: a minUsernameLen of 0 or -1 is skipped, 8 against a stored 6 is written, and 6
        // against 6 is skipped.
        if (entry.second.first > 0 && entry.second.first != entry.second.second)
            values.insert(entry.first, entry.second.first);
    }
    const QList<QPair<QString, QPair<int, int>>> flags{
        { QStringLiteral(":reportShowCompany"),
          { record.reportShowCompany, stored.reportShowCompany } },
        { QStringLiteral(":reportShowCountry"),
          { record.reportShowCountry, stored.reportShowCountry } },
        { QStringLiteral(":reportShowLogo"), { record.reportShowLogo, stored.reportShowLogo } },
        { QStringLiteral(":reportShowPrintedBy"),
          { record.reportShowPrintedBy, stored.reportShowPrintedBy } },
        { QStringLiteral(":reportShowPrintedTimestamp"),
          { record.reportShowPrintedTimestamp, stored.reportShowPrintedTimestamp } } };
    for (const auto &entry : flags) {
        // A negative flag is skipped, so -1 leaves the stored flag as it is, while 0 is written
        // like any other changed value.
        if (entry.second.first >= 0 && entry.second.first != entry.second.second)
            values.insert(entry.first, entry.second.first);
    }
    if (values.isEmpty())
        return true;

    // One column as "column = :column", several as "(columns) = (placeholders)".
    const QString assignment = values.size() == 1 ? QStringLiteral("%1 = %2")
                                                  : QStringLiteral("(%1) = (%2)");
    // execRowInsert fills %1 with the column names and %2 with the placeholders, for example
    // "(pwdStrength, reportShowLogo) = (:pwdStrength, :reportShowLogo)"; PostgreSQL accepts the
    // parenthesized form for a single column only with ROW(), so that case uses the plain form,
    // and only the newest row is updated.
    const QString statement = QStringLiteral("UPDATE SystemConfig SET ") + assignment
        + QStringLiteral(" WHERE systemCfgId = ") + QString::number(stored.systemCfgId);
    QSqlQuery query(m_db);
    // binaryBytes is true, so the logo's QByteArray is bound as binary.
    if (!execRowInsert(query, statement, values, true)) {
        setLastError(tr("Failed to execute SQL to update system configuration."), &query);
        qCritical().noquote() << m_lastError << query.lastQuery() << "PostgreSQLdb::updateSystemCfg";
        return false;
    }
    return true;
}
