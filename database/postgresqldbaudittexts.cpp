// Audit texts: one audit row told in words, as the audit trail viewers and the
// audit-log export show it. Texts are built on demand and never stored. The
// texts of calibrations, documents and signatures are in postgresqldbauditdocuments.cpp.

#include "postgresqldb.h"
#include "auditrow.h"
#include "enumutil.h"

#include <QDebug>
#include <QHash>
#include <QSqlQuery>

QString PostgreSQLdb::getAuditText(const QString &auditTable, int auditId)
{
    using Reader = QString (PostgreSQLdb::*)(int);
    // Built once, on the first call, and shared by every later call. Each entry maps an exact,
    // case-sensitive table name to a member that takes the audit ID and returns the whole text.
    static const QHash<QString, Reader> readers{
        { QStringLiteral("Users_audit"), &PostgreSQLdb::getUserAuditText },
        { QStringLiteral("Calibrations_audit"), &PostgreSQLdb::getCalibrationAuditText },
        { QStringLiteral("Methods_audit"), &PostgreSQLdb::getMethodAuditText },
        { QStringLiteral("Documents_audit"), &PostgreSQLdb::getDocumentAuditText },
        { QStringLiteral("SignedDocuments_audit"), &PostgreSQLdb::getSignedDocumentAuditText },
        { QStringLiteral("SigningReasons_audit"), &PostgreSQLdb::getSigningReasonsAuditText },
        { QStringLiteral("Logins_audit"), &PostgreSQLdb::getLoginAuditText },
        { QStringLiteral("SystemConfig_audit"), &PostgreSQLdb::getSystemAuditText },
        { QStringLiteral("Maintenance_audit"), &PostgreSQLdb::getMaintenanceAuditText },
    };
    // The builder runs its own query, so every known table costs at least one statement per call.
    const auto reader = readers.constFind(auditTable);
    // An unknown table gets a readable placeholder instead of an empty string. No query runs, so
    // m_lastError is left as it was.
    if (reader == readers.constEnd())
        return tr("No information is available.");
    // Calls the chosen member on this object. An empty result means the row could not be read, or
    // that its action was none of create, modify and delete.
    return (this->*reader.value())(auditId);
}

QByteArray PostgreSQLdb::getAuditBytes(const QString &auditTable, const QString &column,
                                       int auditId)
{
    // Audit rows are keyed by auditId, so only the table and column vary. getByteArray refuses
    // every pair but the one it allows.
    return getByteArray(auditTable, column, QStringLiteral("auditId"), auditId);
}

QByteArray PostgreSQLdb::getByteArray(const QString &table, const QString &column,
                                      const QString &keyColumn, int keyValue)
{
    // Logged with each error, so that the log tells which reader failed.
    const char *tag = "PostgreSQLdb::getByteArray";
    // Checked before the name test, so a closed connection reports the lost-connection or not-open
    // text that logDbNotOpen puts in m_lastError, not a refused column.
    if (!m_db.isOpen()) {
        logDbNotOpen();
        return QByteArray();
    }
    // The names go into the statement, so only the one binary audit column
    // that the viewers show is accepted.
    if (table != QLatin1String("SystemConfig_audit") || column != QLatin1String("companyLogo")
        || keyColumn != QLatin1String("auditId")) {
        // The refusal is reported like a failed statement, naming the column, table and key, and
        // no statement is sent to the server.
        m_lastError = tr("Failed to execute SQL to get table record.") + QLatin1Char('\n')
            + tr("Column %1 of table %2 by %3 cannot be read.").arg(column, table, keyColumn);
        qCritical().noquote() << m_lastError << tag;
        return QByteArray();
    }
    QSqlQuery query;
    // execOneRowQuery clears m_lastError, binds the key and steps to the first row. A missing
    // record and a failed statement both end here with an empty array and a message in
    // m_lastError.
    if (!execOneRowQuery(
            m_db, query,
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :keyValue").arg(column, table, keyColumn),
            { { QStringLiteral(":keyValue"), keyValue } },
            tr("Failed to execute SQL to get table record."),
            tr("Failed to find record %1 of table %2").arg(QString::number(keyValue), table), tag))
        return QByteArray();
    // The statement selects a single column, so the value sits at index 0.
    const QVariant value = query.value(0);
    // A NULL value comes back empty, as a failure does. The two differ only in m_lastError, which
    // stays empty after a successful read.
    return value.isNull() ? QByteArray() : value.toByteArray();
}

// Shared by every audit text reader: it runs one bound statement on the given connection and
// leaves the query on its first row for the caller to read. Any later rows are ignored.
bool PostgreSQLdb::execOneRowQuery(QSqlDatabase &db, QSqlQuery &query, const QString &statement,
                                   const QVariantMap &bindValues, const QString &failure,
                                   const QString &notFound, const char *tag)
{
    // Cleared, so that a row without lines is told from a failure.
    m_lastError.clear();
    // logDbNotOpen fills m_lastError, so a false return here also comes with a message.
    if (!db.isOpen()) {
        logDbNotOpen();
        return false;
    }
    // A fresh query bound to the given connection replaces whatever the caller passed in, so the
    // caller's object needs no set-up.
    query = QSqlQuery(db);
    // setLastError appends the reason from the query. That reason is a value refused before
    // running, a lock time-out (SQLSTATE 55P03) told in plain words, or the driver's text. A
    // statement that ran but gave no row gets the notFound message instead.
    if (!execBound(query, statement, bindValues))
        setLastError(failure, &query);
    else if (!query.next())
        setLastError(notFound, &query);
    else
        return true;
    // The logged statement shows placeholders only, not the bound values.
    qCritical().noquote() << m_lastError << statement << tag;
    return false;
}

// Reads one Users_audit row and tells it as a create, modify or delete text. It returns a null
// string when the row cannot be read, with m_lastError set by execOneRowQuery.
QString PostgreSQLdb::getUserAuditText(int auditId)
{
    QSqlQuery query;
    // The cast copy of eventTime comes first in the row, ahead of the raw column that * also
    // returns.
    if (!execOneRowQuery(
            m_db, query,
            QStringLiteral(
                "SELECT eventTime::timestamptz, * FROM Users_audit WHERE auditId = :auditId"),
            AuditRow::key(auditId), tr("Failed to execute SQL to get user audit record."),
            tr("Failed to find user audit record %1.").arg(auditId),
            "PostgreSQLdb::getUserAuditText"))
        return QString();

    // AuditRow wraps the query already on its row, and the fields below are read from it by column
    // name.
    const AuditRow row(query);
    UserRecord user;
    // Numbers are read with -1 as the second argument. The modify branch lists locked, active,
    // temporary password, permissions, signing permissions and groups only at 0 or above, so -1
    // marks a field left out.
    user.userId = row.integer("userId", -1);
    user.employeeId = row.text("employeeId");
    user.firstName = row.text("firstName");
    user.lastName = row.text("lastName");
    user.middleName = row.text("middleName");
    user.email = row.text("email");
    user.loginName = row.text("loginName");
    user.jobTitle = row.text("jobTitle");
    user.notes = row.text("notes");
    user.signatureKey = row.text("signatureKey");
    user.active = row.integer("active", -1);
    user.locked = row.integer("locked", -1);
    user.tempPassword = row.integer("tempPassword", -1);
    user.passwordExpiredDate = row.date("passwordExpiredDate");
    user.permissions = row.integer("permissions", -1);
    user.signingPermissions = row.integer("signingPermissions", -1);
    // Groups are kept outside the record and appear only in a modify text, as the raw number.
    const int groups = row.integer("uGroups", -1);
    // The header carries the action, the modifier's login and the event time used by every branch
    // below.
    const AuditRecord header = row.header();
    const QString when = toText(header.eventTime, LongDate);

    QStringList lines;
    // Any other action leaves the list empty, and the join then gives an empty string without
    // setting m_lastError.
    if (header.action == QLatin1String("create")) {
        // A create row lists every field. Empty texts are shown through orNotAvailable instead of
        // being dropped. Temporary password is yes at 1 or more here, while the modify text takes
        // any non-zero value.
        lines << tr("New user was created by '%1' on %2.").arg(header.modifierLogin, when)
              << tr("User record ID: %1").arg(user.userId)
              << tr("Employee ID: %1.").arg(AuditRow::orNotAvailable(user.employeeId))
              << tr("Name: %1 %2 %3.").arg(user.firstName, user.middleName, user.lastName)
              << tr("Username: %1.").arg(user.loginName)
              << tr("Email: %1.").arg(AuditRow::orNotAvailable(user.email))
              << tr("Job title: %1.").arg(AuditRow::orNotAvailable(user.jobTitle))
              << tr("Notes: %1.").arg(AuditRow::orNotAvailable(user.notes))
              << tr("Active: %1.").arg(AuditRow::yesNo(user.active != 0))
              << tr("Locked: %1.").arg(AuditRow::yesNo(user.locked != 0))
              << tr("Temporary password: %1.").arg(AuditRow::yesNo(user.tempPassword >= 1))
              << tr("Password expired date: %1").arg(toText(user.passwordExpiredDate, ShortDate))
              << tr("Permissions: %1").arg(EnumUtil::permissionsText(user.permissions))
              << tr("Permitted signing: %1").arg(getSigningReasonsText(user.signingPermissions));
    } else if (header.action == QLatin1String("modify")) {
        // The row holds no login name unless it changed: the heading names the current one.
        const QString currentLogin
            = getUserValue(user.userId, QStringLiteral("loginName")).toString();
        // The current login comes from the Users table over the user connection. If that lookup
        // fails, the name is empty and m_lastError keeps the lookup error even though a text is
        // still returned.
        lines << tr("User record # %1, user '%2' was modified by '%3' on %4.")
                     .arg(QString::number(user.userId), currentLogin, header.modifierLogin, when)
              << DbTexts::NewValues
              << AuditRow::presentLines({
                     { !user.employeeId.isEmpty(), tr("Employee ID: %1.").arg(user.employeeId) },
                     { !user.firstName.isEmpty(), tr("First name: %1.").arg(user.firstName) },
                     { !user.lastName.isEmpty(), tr("Last name: %1.").arg(user.lastName) },
                     { !user.middleName.isEmpty(), tr("Middle name: %1.").arg(user.middleName) },
                     { !user.email.isEmpty(), tr("Email: %1.").arg(user.email) },
                     { !user.loginName.isEmpty(), tr("Username: %1.").arg(user.loginName) },
                     { !user.jobTitle.isEmpty(), tr("Job title: %1.").arg(user.jobTitle) },
                     { !user.notes.isEmpty(), tr("Notes: %1.").arg(user.notes) },
                     { user.locked >= 0, tr("Locked: %1.").arg(AuditRow::yesNo(user.locked != 0)) },
                     { !user.signatureKey.isEmpty(),
                       QStringLiteral("Key: %1.").arg(user.signatureKey) },
                     { user.active >= 0, tr("Active: %1.").arg(AuditRow::yesNo(user.active != 0)) },
                     { user.tempPassword >= 0,
                       tr("Temporary password: %1.").arg(AuditRow::yesNo(user.tempPassword != 0)) },
                     { user.passwordExpiredDate.isValid(),
                       tr("Password expired date: %1.")
                           .arg(toText(user.passwordExpiredDate, LongDate)) },
                     { user.permissions >= 0,
                       tr("Permissions: %1.").arg(EnumUtil::permissionsText(user.permissions)) },
                 });
        // Kept out of the list above, because every text in it is built before presentLines sees
        // its flag. Here getSigningReasonsText runs only for a value of 0 or above.
        if (user.signingPermissions >= 0)
            lines
                << tr("Permitted signing: %1.").arg(getSigningReasonsText(user.signingPermissions));
        if (groups >= 0)
            lines << tr("Groups: %1.").arg(groups);
        // The restriction lines come last, after all new values, and are taken from the header.
        AuditRow::appendChangeRestriction(lines, header);
    } else if (header.action == QLatin1String("delete")) {
        // A delete names the login stored in the audit row, then adds the fixed restriction
        // notice.
        lines << tr("User '%1' was deleted by '%2' on %3.")
                     .arg(user.loginName, header.modifierLogin, when)
              << DbTexts::DeleteRestrictionViolated;
    }
    // Lines are joined with single newlines and no trailing one.
    return lines.join(QLatin1Char('\n'));
}

QString PostgreSQLdb::getMethodAuditText(int auditId)
{
    QSqlQuery query;
    if (!execOneRowQuery(
            m_db, query,
            QStringLiteral(
                "SELECT eventTime::timestamptz, * FROM Methods_audit WHERE auditId = :auditId"),
            AuditRow::key(auditId), tr("Failed to execute SQL to get method audit record."),
            tr("Failed to find method audit record %1.").arg(auditId),
            "PostgreSQLdb::getMethodAuditText"))
        return QString();

    const AuditRow row(query);
    MethodRecord method;
    // Thresholds and temperatures are read without a fallback and tested with AuditRow::present in
    // the modify branch; only the active flag is read with -1.
    method.methodId = row.integer("methodId");
    method.methodName = row.text("methodName");
    method.onsetThreshold = row.integer("onsetThreshold");
    method.singleThreshold = row.integer("singleThreshold");
    method.clearThreshold = row.integer("clearThreshold");
    method.startTemperature = row.real("startTemperature");
    method.stopTemperature = row.real("stopTemperature");
    method.heatingRate = row.real("heatingRate");
    method.active = row.integer("active", -1);
    const AuditRecord header = row.header();
    const QString when = toText(header.eventTime, LongDate);
    // Floats are widened to double and printed in the locale's format with six significant digits.
    // For example, 2.5 gives "2.5", 0.1f gives "0.1" instead of its double expansion, and 1234567
    // gives "1.23457e+06".
    const auto number = [this](float value) { return m_locale.toString(double(value), 'g', 6); };
    // Plain digits, so the ID never gets the group separators that m_locale.toString may add.
    const QString id = QString::number(method.methodId);

    QStringList lines;
    if (header.action == QLatin1String("create")) {
        // Thresholds are integers printed through m_locale, so a value such as 1000 may carry the
        // locale's group separator.
        lines << tr("New method was created by '%1' on %2.").arg(header.modifierLogin, when)
              << tr("Method record ID: %1").arg(id) << tr("Name: %1.").arg(method.methodName)
              << tr("Thresholds: Onset %1%, Single %2%, Clear %3%.")
                     .arg(m_locale.toString(method.onsetThreshold),
                          m_locale.toString(method.singleThreshold),
                          m_locale.toString(method.clearThreshold))
              << tr("Temperatures: Start %1 C, Stop %2 C.")
                     .arg(number(method.startTemperature), number(method.stopTemperature))
              << tr("Heating rate: %1 C/min.").arg(number(method.heatingRate));
    } else if (header.action == QLatin1String("modify")) {
        // Only fields present in the row are listed. The active status is printed as its number,
        // not as yes or no.
        lines
            << tr("Measuring configuration record # %1 was modified by '%3' on %4.")
                   .arg(id, header.modifierLogin, when)
            << DbTexts::NewValues
            << AuditRow::presentLines({
                   { !method.methodName.isEmpty(), tr("Name: %1.").arg(method.methodName) },
                   { AuditRow::present(method.onsetThreshold),
                     tr("Onset threshold: %1%.").arg(m_locale.toString(method.onsetThreshold)) },
                   { AuditRow::present(method.singleThreshold),
                     tr("Single threshold: %1%.").arg(m_locale.toString(method.singleThreshold)) },
                   { AuditRow::present(method.clearThreshold),
                     tr("Clear threshold: %1%.").arg(m_locale.toString(method.clearThreshold)) },
                   { AuditRow::present(method.startTemperature),
                     tr("Start temperature: %1 C.").arg(number(method.startTemperature)) },
                   { AuditRow::present(method.stopTemperature),
                     tr("Stop temperature: %1 C.").arg(number(method.stopTemperature)) },
                   { AuditRow::present(method.heatingRate),
                     tr("Heating rate: %1 C/min.").arg(number(method.heatingRate)) },
                   { method.active >= 0, tr("Active status: %1.").arg(method.active) },
               });
        AuditRow::appendChangeRestriction(lines, header);
    } else if (header.action == QLatin1String("delete")) {
        // A deleted method is named by its ID only.
        lines << tr("Measuring configuration record '%1' was deleted by '%2' on %3.")
                     .arg(id, header.modifierLogin, when)
              << DbTexts::DeleteRestrictionViolated;
    }
    return lines.join(QLatin1Char('\n'));
}

QString PostgreSQLdb::getSigningReasonsAuditText(int auditId)
{
    QSqlQuery query;
    if (!execOneRowQuery(m_db, query,
                         QStringLiteral("SELECT eventTime::timestamptz, * FROM "
                                        "SigningReasons_audit WHERE auditId = :auditId"),
                         AuditRow::key(auditId),
                         tr("Failed to execute SQL to get signing reason audit record."),
                         tr("Failed to find signing reason audit record %1.").arg(auditId),
                         "PostgreSQLdb::getSigningReasonsAuditText"))
        return QString();

    const AuditRow row(query);
    SigningReasonRecord reason;
    // All four numbers are read without a fallback. Both the create and modify texts show active
    // as yes at 1 or more.
    reason.reasonId = row.integer("reasonId");
    reason.name = row.text("name");
    reason.iOrder = row.integer("iOrder");
    reason.active = row.integer("active");
    reason.iValue = row.integer("iValue");
    const AuditRecord header = row.header();
    const QString when = toText(header.eventTime, LongDate);
    const QString id = QString::number(reason.reasonId);

    QStringList lines;
    if (header.action == QLatin1String("create")) {
        lines << tr("New signing reason was added by '%1' on %2.").arg(header.modifierLogin, when)
              << tr("Signing reason record ID: %1.").arg(id) << tr("Name: %1.").arg(reason.name)
              << tr("Order: %1.").arg(reason.iOrder)
              << tr("Active: %1.").arg(AuditRow::yesNo(reason.active >= 1))
              << tr("Internal value: %1.").arg(reason.iValue);
    } else if (header.action == QLatin1String("modify")) {
        // The modify text lists only the fields present in the row, then the restriction lines.
        lines << tr("Signing reason record # %1, was modified by '%3' on %4.")
                     .arg(id, header.modifierLogin, when)
              << DbTexts::NewValues
              << AuditRow::presentLines({
                     { !reason.name.isEmpty(), tr("Signing reason: %1.").arg(reason.name) },
                     { AuditRow::present(reason.iOrder), tr("Order: %1.").arg(reason.iOrder) },
                     { AuditRow::present(reason.active),
                       tr("Active: %1.").arg(AuditRow::yesNo(reason.active >= 1)) },
                     { AuditRow::present(reason.iValue),
                       tr("Internal value: %1.").arg(reason.iValue) },
                 });
        AuditRow::appendChangeRestriction(lines, header);
    } else if (header.action == QLatin1String("delete")) {
        // A delete names the reason both by ID and by the name stored in the audit row.
        lines << tr("Signing reason record # %1 (%2) was deleted by '%3' on %4.")
                     .arg(id, reason.name, header.modifierLogin, when)
              << DbTexts::DeleteRestrictionViolated;
    }
    return lines.join(QLatin1Char('\n'));
}

QString PostgreSQLdb::getSystemAuditText(int auditId)
{
    // The server digests the logo, so that the image itself is not fetched for a text.
    QSqlQuery query;
    // The columns are named one by one, so that md5 can stand in for the logo under the same
    // column name. md5 gives 32 hexadecimal characters, and a NULL logo stays NULL.
    if (!execOneRowQuery(
            m_db, query,
            QStringLiteral(
                "SELECT systemCfgId, schemaRevision, companyName, countryRegion, "
                "md5(companyLogo) as companyLogo, minUsernameLen, pwdStrength, "
                "pwdExpiredAfter, maxLoginAttempt, inactivityTimeout, reportShowCompany, "
                "reportShowCountry, reportShowLogo, reportShowPrintedBy, "
                "reportShowPrintedTimestamp, action, modifierLogin, flag, "
                "eventTime::timestamptz FROM SystemConfig_audit WHERE auditId = :auditId"),
            AuditRow::key(auditId),
            tr("Failed to execute SQL to get system configuration audit record."),
            tr("Failed to find system configuration audit record %1.").arg(auditId),
            "PostgreSQLdb::getSystemAuditText"))
        return QString();

    const AuditRow row(query);
    SystemCfgRecord config;
    // Read with -1 as the second argument, so that systemCfgAuditLines can drop counts that are
    // not above 0 and report switches below 0.
    config.systemCfgId = row.integer("systemCfgId", -1);
    config.schemaRevision = row.integer("schemaRevision", -1);
    config.companyName = row.text("companyName");
    config.countryRegion = row.text("countryRegion");
    // What reaches companyLogo is the digest text, not the image.
    config.companyLogo = row.bytes("companyLogo");
    config.minUsernameLen = row.integer("minUsernameLen", -1);
    config.pwdStrength = row.integer("pwdStrength", -1);
    config.pwdExpiredAfter = row.integer("pwdExpiredAfter", -1);
    config.maxLoginAttempt = row.integer("maxLoginAttempt", -1);
    config.inactivityTimeout = row.integer("inactivityTimeout", -1);
    config.reportShowCompany = row.integer("reportShowCompany", -1);
    config.reportShowCountry = row.integer("reportShowCountry", -1);
    config.reportShowLogo = row.integer("reportShowLogo", -1);
    config.reportShowPrintedBy = row.integer("reportShowPrintedBy", -1);
    config.reportShowPrintedTimestamp = row.integer("reportShowPrintedTimestamp", -1);
    const AuditRecord header = row.header();
    const QString when = toText(header.eventTime, LongDate);
    const QString id = QString::number(config.systemCfgId);

    QStringList lines;
    if (header.action == QLatin1String("create")) {
        lines << tr("New system configuration was created by '%1' on %2.")
                     .arg(header.modifierLogin, when);
        // The ID line appears only for a positive ID, and it is not passed through tr like the
        // heading.
        if (config.systemCfgId > 0)
            lines << QStringLiteral("SystemConfig record ID: %1.").arg(id);
        // Create, modify and delete all use systemCfgAuditLines, so each lists the same fields
        // under the same tests; delete puts them after the deleted-values heading.
        lines << systemCfgAuditLines(config);
    } else if (header.action == QLatin1String("modify")) {
        lines << tr("System configuration record # %1 was modified by '%2' on %3")
                     .arg(id, header.modifierLogin, when)
              << DbTexts::NewValues << systemCfgAuditLines(config);
        AuditRow::appendChangeRestriction(lines, header);
    } else if (header.action == QLatin1String("delete")) {
        lines << tr("SystemConfig record '%1' was deleted by '%2' on %3.")
                     .arg(id, header.modifierLogin, when)
              << DbTexts::DeleteRestrictionViolated << DbTexts::DeletedValues
              << systemCfgAuditLines(config);
    }
    return lines.join(QLatin1Char('\n'));
}

// Pairs each configuration field's English line with the test that decides whether it is shown, in
// a fixed field order.
QStringList PostgreSQLdb::systemCfgAuditLines(const SystemCfgRecord &record)
{
    // The report switches are 0 or 1, so a 0 must still print, and their test is 0 or above. The
    // counts and limits need a value above 0. A reportShowLogo of 0 gives "Show logo on report: 0.
    // (0: No, 1: Yes)", but a minUsernameLen of 0 gives no line.
    const auto flagLine
        = [](const QString &format, int value) { return qMakePair(value >= 0, format.arg(value)); };
    // Each pair holds the test first and the finished text second. All texts are formatted before
    // presentLines reads the tests.
    return AuditRow::presentLines({
        { record.schemaRevision > 0,
          QStringLiteral("DB schema version: %1.").arg(record.schemaRevision) },
        { !record.companyName.isEmpty(),
          QStringLiteral("Company name: %1.").arg(record.companyName) },
        { !record.countryRegion.isEmpty(),
          QStringLiteral("Country region: %1.").arg(record.countryRegion) },
        { record.minUsernameLen > 0,
          QStringLiteral("Minimum username length: %1.").arg(record.minUsernameLen) },
        { record.pwdStrength > 0,
          QStringLiteral("Password strength: %1. (1: Weak, 2: Medium, 3: Strong)")
              .arg(record.pwdStrength) },
        { record.pwdExpiredAfter > 0,
          QStringLiteral("Password expired after (days): %1.").arg(record.pwdExpiredAfter) },
        { record.maxLoginAttempt > 0,
          QStringLiteral("Maximum login attempts: %1.").arg(record.maxLoginAttempt) },
        { record.inactivityTimeout > 0,
          QStringLiteral("Inactivity timeout (minutes): %1.").arg(record.inactivityTimeout) },
        flagLine(QStringLiteral("Show company name on report: %1. (0: No, 1: Yes)"),
                 record.reportShowCompany),
        flagLine(QStringLiteral("Show country name on report: %1. (0: No, 1: Yes)"),
                 record.reportShowCountry),
        flagLine(QStringLiteral("Show logo on report: %1. (0: No, 1: Yes)"), record.reportShowLogo),
        flagLine(QStringLiteral("Show Printed_By on report: %1. (0: No, 1: Yes)"),
                 record.reportShowPrintedBy),
        flagLine(QStringLiteral("Show printed timestamp on report: %1. (0: No, 1: Yes)"),
                 record.reportShowPrintedTimestamp),
        // The digest is hexadecimal text; a zero byte would end it.
        { !record.companyLogo.isEmpty(),
          QStringLiteral("Company logo (hash of binary data): %1.")
              .arg(QString::fromLatin1(record.companyLogo.constData())) },
    });
}

QString PostgreSQLdb::getLoginAuditText(int auditId)
{
    QSqlQuery query;
    // Only the needed columns are read. No header is built from the row, so this text has no
    // modifier and no create, modify or delete branch.
    if (!execOneRowQuery(m_db, query,
                         QStringLiteral("SELECT source, loginName, action, eventTime::timestamptz, "
                                        "successful,  failedAttempts, comments FROM Logins_audit "
                                        "WHERE auditId = :auditId"),
                         AuditRow::key(auditId),
                         tr("Failed to execute SQL to get login audit record."),
                         tr("Failed to find login audit record %1.").arg(auditId),
                         "PostgreSQLdb::getLoginAuditText"))
        return QString();

    const AuditRow row(query);
    const QString loginName = row.text("loginName");
    const QString action = row.text("action");
    const QString source = row.text("source");
    const QString comments = row.text("comments");
    // Taken from the cast eventTime that the statement selects.
    const QDateTime eventTime = row.dateTime("eventTime");
    // A NULL value reads as false, so the status then shows as failed.
    const bool successful = row.value("successful").toBool();
    // With 0 as the fallback, a missing count and a zero count both leave out the failed-attempts
    // line.
    const int failedAttempts = row.integer("failedAttempts", 0);

    // Actions other than the log-in and log-out constants are shown as stored, giving "User
    // <login> <action> <source> application on <time>."
    QString actionWords = action;
    if (action == DbConstants::LogIn)
        actionWords = tr("logs in on");
    else if (action == DbConstants::LogOut)
        actionWords = tr("logs out from");

    // Every login text has at least these two lines, the sentence and the status.
    QStringList lines{
        tr("User %1 %2 %3 application on %4.")
            .arg(loginName, actionWords, source, toText(eventTime, LongDate)),
        tr("Operation status: %1.")
            .arg(successful ? QStringLiteral("Successful") : QStringLiteral("Failed")),
    };
    if (failedAttempts > 0)
        lines << tr("Failed attempts: %1.").arg(failedAttempts);
    // Comments are added only when not empty.
    if (!comments.isEmpty())
        lines << tr("Additional information: %1.").arg(comments);
    return lines.join(QLatin1Char('\n'));
}

QString PostgreSQLdb::getMaintenanceAuditText(int auditId)
{
    QSqlQuery query;
    if (!execOneRowQuery(
            m_db, query,
            QStringLiteral(
                "SELECT eventTime::timestamptz, * FROM Maintenance_audit WHERE auditId = :auditId"),
            AuditRow::key(auditId), tr("Failed to execute SQL to get maintenance audit record."),
            tr("Failed to find maintenance audit record %1.").arg(auditId),
            "PostgreSQLdb::getMaintenanceAuditText"))
        return QString();

    const AuditRow row(query);
    MaintenanceAuditRecord record;
    record.loginName = row.text("loginName");
    record.action = row.text("action");
    record.target = row.text("target");
    record.notes = row.text("notes");
    record.eventTime = row.dateTime("eventTime");
    // A missing flag reads as 0 and so adds no status line.
    record.flag = row.integer("flag", 0);
    record.fileLocation = row.text("fileLocation");

    // A start and an end action map to the same word, so the text does not say which of the two
    // the row records. Any other action shows as unknown.
    QString operation = tr("Unknown Operation");
    if (record.action == DbConstants::BackupStart || record.action == DbConstants::BackupEnd)
        operation = QStringLiteral("Backup");
    else if (record.action == DbConstants::RestoreStart || record.action == DbConstants::RestoreEnd)
        operation = QStringLiteral("Restoring");

    // The file location line is always present, even when the stored text is empty.
    QStringList lines{
        tr("User %1 performs %2 of database server %3 on %4.")
            .arg(record.loginName, operation, record.target, toText(record.eventTime, LongDate)),
        tr("File location: %1.").arg(record.fileLocation),
    };
    // Only flag values 10001 and 10002 add a status line, as successful and failed; any other
    // value adds none.
    if (record.flag == 10001)
        lines << tr("Operation status: %1.").arg(tr("Successful"));
    else if (record.flag == 10002)
        lines << tr("Operation status: %1.").arg(tr("Failed"));
    // Notes are added only when not empty.
    if (!record.notes.isEmpty())
        lines << tr("Additional information: %1.").arg(record.notes);
    // Lines are joined with newlines; a row read without error always gives at least two lines.
    return lines.join(QLatin1Char('\n'));
}
