/*
 * Gives tests the connection facts of the test PostgreSQL server and ways to connect and to create
 * users there. load() reads the facts once, from the KEY='value' file named by KORVALIN_PG_ENV,
 * into the function-local table facts(). Every getter reads that table through fact(), which loads
 * it when needed, and open() builds a named QPSQL connection from the facts. createUser() works as
 * the superuser in one transaction: it creates the login role through executeFormatted(), grants
 * the group roles of the permission bits and inserts the Users row, and it rolls everything back
 * if any step fails.
 */
#include "pgtestserver.h"

#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

QHash<QString, QString>& facts()
{
    // Shared by every call for the life of the program; an empty table means nothing is loaded
    // yet, or the last load failed.
    static QHash<QString, QString> values;
    return values;
}

// Lines of KEY='value' as the server script writes them, where a quote in the
// value is written '\''.
QString unquote(const QString& text)
{
    QString value = text;
    // For 'it'\''s' the outer quotes are removed and '\'' turns back into a single quote, giving
    // it's; a value without both outer quotes keeps its text.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
        value = value.mid(1, value.size() - 2);
    return value.replace(QStringLiteral("'\\''"), QStringLiteral("'"));
}

bool execute(QSqlQuery& query, const QString& statement, QString* error)
{
    if (query.exec(statement))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

// Runs the statement that the server builds with format(), so that the
// identifier and the literal are quoted by the server itself.
QString fact(const char* key)
{
    // Loads on first use, so a getter works without an explicit load(); when loading fails, the
    // value is an empty string.
    PgTestServer::load();
    return facts().value(QLatin1String(key));
}

bool executeFormatted(QSqlDatabase& db, const QString& pattern, const QVariantList& arguments,
                      QString* error)
{
    QSqlQuery build(db);
    QStringList placeholders;
    for (int i = 0; i < arguments.size(); ++i)
        placeholders << QStringLiteral("?::text");
    // For two arguments this prepares SELECT format('PATTERN', ?::text, ?::text). The pattern sits
    // inside a quoted literal, so it must contain no single quote.
    build.prepare(QStringLiteral("SELECT format('%1', %2)").arg(pattern, placeholders.join(QStringLiteral(", "))));
    for (const QVariant& argument : arguments)
        build.addBindValue(argument);
    if (!build.exec() || !build.next()) {
        if (error)
            *error = build.lastError().text();
        return false;
    }
    QSqlQuery run(db);
    // The first query's single value is the finished statement, run on the same connection and so
    // inside any transaction open on it.
    return execute(run, build.value(0).toString(), error);
}

} // namespace

bool PgTestServer::load(QString* error)
{
    // Once filled, the table is kept, so a later change to the file or the variable is not seen; a
    // failed load leaves it empty, and the next call tries again.
    if (!facts().isEmpty())
        return true;
    const QString path = qEnvironmentVariable("KORVALIN_PG_ENV");
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("KORVALIN_PG_ENV is not set: run the test through ctest.");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("No test server facts in %1: %2").arg(path, file.errorString());
        return false;
    }
    QHash<QString, QString> values;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const int equals = line.indexOf(QLatin1Char('='));
        // Blank lines, comment lines and lines whose '=' is missing or comes first are skipped; a
        // repeated key keeps its last value.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || equals < 1)
            continue;
        values.insert(line.left(equals), unquote(line.mid(equals + 1)));
    }
    if (!values.contains(QStringLiteral("KORVALIN_PG_PORT"))) {
        if (error)
            *error = QStringLiteral("%1 holds no port.").arg(path);
        return false;
    }
    // The table is filled only after the port check, so a file without a port never counts as
    // loaded.
    facts() = values;
    return true;
}

QString PgTestServer::host()
{
    return fact("KORVALIN_PG_HOST");
}

int PgTestServer::port()
{
    return fact("KORVALIN_PG_PORT").toInt();
}

QString PgTestServer::databaseName()
{
    return fact("KORVALIN_PG_DATABASE");
}

QString PgTestServer::superuser()
{
    return fact("KORVALIN_PG_SUPERUSER");
}

QString PgTestServer::superPassword()
{
    return fact("KORVALIN_PG_SUPERPASSWORD");
}

QString PgTestServer::adminLogin()
{
    return fact("KORVALIN_PG_ADMINLOGIN");
}

QString PgTestServer::adminPassword()
{
    return fact("KORVALIN_PG_ADMINPASSWORD");
}

QString PgTestServer::systemPassword()
{
    return fact("KORVALIN_PG_SYSTEMPASSWORD");
}

QString PgTestServer::clusterDirectory()
{
    return fact("KORVALIN_PG_CLUSTER_DIR");
}

QSqlDatabase PgTestServer::open(const QString& connectionName, const QString& login,
                                const QString& password)
{
    load();
    // The connection is returned even when opening fails; the caller checks it.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(host());
    db.setPort(port());
    db.setDatabaseName(databaseName());
    db.setUserName(login);
    db.setPassword(password);
    db.open();
    return db;
}

QSqlDatabase PgTestServer::openAsSuperuser(const QString& connectionName)
{
    return open(connectionName, superuser(), superPassword());
}

QString PgTestServer::groupRole(int bit)
{
    switch (bit) {
    case 1: return QStringLiteral("viewdatarole");
    case 2: return QStringLiteral("operaterole");
    case 4: return QStringLiteral("signrole");
    case 8: return QStringLiteral("calibraterole");
    case 16: return QStringLiteral("viewauditrole");
    case 32: return QStringLiteral("adminrole");
    case 64: return QStringLiteral("backuprole");
    // Any value that is not one of the seven single bits, 0 included, gives dbrole.
    default: return QStringLiteral("dbrole");
    }
}

int PgTestServer::createUser(const QString& login, const QString& password, int permissions,
                             QString* error)
{
    static const QRegularExpression loginPattern(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    // The login also goes unquoted into the GRANT statement below, so only lower-case letters,
    // digits and underscores are accepted.
    if (!loginPattern.match(login).hasMatch()) {
        if (error)
            *error = QStringLiteral("Invalid test login %1").arg(login);
        return -1;
    }
    const QString connectionName = QStringLiteral("pgtestserver-createuser");
    int userId = -1;
    {
        QSqlDatabase db = openAsSuperuser(connectionName);
        if (!db.isOpen()) {
            if (error)
                *error = db.lastError().text();
        } else if (db.transaction()) {
            QStringList roles;
            // Permissions 5 grants viewdatarole and signrole; bits above 64 give no role but are
            // still stored in the Users row.
            for (int bit = 1; bit <= 64; bit <<= 1) {
                if (permissions & bit)
                    roles << groupRole(bit);
            }
            if (roles.isEmpty())
                roles << groupRole(0);
            // The login goes in as an identifier and the password as a literal, both quoted by the
            // server.
            bool ok = executeFormatted(db, QStringLiteral("CREATE ROLE %I LOGIN PASSWORD %L"),
                                       {login, password}, error);
            QSqlQuery query(db);
            ok = ok && execute(query, QStringLiteral("GRANT %1 TO %2").arg(roles.join(QStringLiteral(", ")), login), error);
            QString key;
            // Sixteen random bytes, each written as two lower-case hex digits, make a 32-character
            // key.
            for (int i = 0; i < 16; ++i)
                key += QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(256), 2, 16, QLatin1Char('0'));
            if (ok) {
                query.prepare(QStringLiteral(
                    "INSERT INTO Users (firstName, lastName, loginName, signatureKey, permissions, "
                    "signingPermissions, tempPassword, passwordExpiredDate) "
                    "VALUES (:firstName, :lastName, :loginName, :signatureKey, :permissions, 1, 0, "
                    "DATE '9999-12-31') RETURNING userId"));
                query.bindValue(QStringLiteral(":firstName"), QStringLiteral("Test"));
                query.bindValue(QStringLiteral(":lastName"), login);
                query.bindValue(QStringLiteral(":loginName"), login);
                query.bindValue(QStringLiteral(":signatureKey"), key);
                query.bindValue(QStringLiteral(":permissions"), permissions);
                ok = query.exec() && query.next();
                if (ok)
                    userId = query.value(0).toInt();
                else if (error)
                    *error = query.lastError().text();
            }
            if (ok) {
                ok = db.commit();
                if (!ok && error)
                    *error = db.lastError().text();
            }
            // Any failed step rolls back the role, the grant and the row together, and resets the
            // result to -1.
            if (!ok) {
                db.rollback();
                userId = -1;
            }
        } else if (error) {
            *error = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    return userId;
}
