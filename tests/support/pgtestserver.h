#ifndef PGTESTSERVER_H
#define PGTESTSERVER_H

#include <QSqlDatabase>
#include <QString>

// The throw-away PostgreSQL server that ctest starts for the "pg" tests
// (scripts/pg-test-server.sh). Its connection facts come from the file that
// KORVALIN_PG_ENV names.
class PgTestServer
{
public:
    // Reads the facts file once; false, with the reason in *error, when the
    // server is not there.
    static bool load(QString* error = nullptr);

    static QString host();
    static int port();
    static QString databaseName();
    static QString superuser();
    static QString superPassword();
    static QString adminLogin();
    static QString adminPassword();
    static QString systemPassword();
    // The server's private folder (cluster and server log).
    static QString clusterDirectory();

    // Opens a "QPSQL" connection of the given name to the database; check
    // isOpen() and lastError() on the result. The caller closes it and calls
    // QSqlDatabase::removeDatabase(connectionName).
    static QSqlDatabase open(const QString& connectionName, const QString& login,
                             const QString& password);
    static QSqlDatabase openAsSuperuser(const QString& connectionName);

    // Creates a login role with the group roles of the permission bits (dbrole
    // when none) and a Users row whose password need not be changed. Runs as
    // the superuser; returns the new userId, or -1 with *error set.
    static int createUser(const QString& login, const QString& password, int permissions,
                          QString* error = nullptr);

    // The group role of each permission bit, in bit order.
    static QString groupRole(int bit);
};

#endif // PGTESTSERVER_H
