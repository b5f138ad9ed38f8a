// The restore script alone, run as the tool runs it on a throw-away server
// of this test's own: stopped at each of its steps, failing in them, its
// swap killed at each statement, everything of it killed at once there and a
// next restore repairing what it left, a second restore beside it, its
// lock's session ended or gone silent, another role making a "korvalin"
// during the swap, a wrong password, a refused connection, a server that
// never answers, a file of its own missing, and given tampered backups; and
// its guard alone, letting the lock go at the end of a run.
#include "restorescripttestsupport.h"
#include "restoretestsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

#include <signal.h>
#include <unistd.h>

using namespace AdminTest;
using namespace RestoreScriptTest;
using namespace RestoreTest;

namespace {

// The documents with the digests of their raw data, read as the superuser.
QString documentsDigest()
{
    const QString name = QStringLiteral("documents-probe");
    QString value;
    {
        QSqlDatabase db = PgTestServer::openAsSuperuser(name);
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("SELECT string_agg(docId || ' ' || batch || ' ' || md5(lo_get(contentId)), ', ' "
                                      "ORDER BY docId) FROM Documents"))
            && query.next())
            value = query.value(0).toString();
        else
            value = QStringLiteral("(failed: %1)").arg(query.lastError().text());
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

// Waits until the server holds the state that the given test says is final.
bool settles(const std::function<bool()>& settled)
{
    return QTest::qWaitFor(settled, 60000);
}

bool copyFolder(const QString& from, const QString& to)
{
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), from, to});
    return copy.waitForFinished(60000) && copy.exitCode() == 0;
}

// A port of the loopback address where nothing listens.
int closedPort()
{
    SilentServer server;
    return server.port();
}

bool editFile(const QString& path, const std::function<QByteArray(QByteArray)>& edit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = edit(file.readAll());
    file.close();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text) == text.size();
}

} // namespace

class TestRestoreScript : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void restoreScript_data();
    void restoreScript();
    void stopWhileTakingTheLock_data();
    void stopWhileTakingTheLock();
    void guardLetsTheLockGoAfterTheRun();
    void repairAfterPowerCut_data();
    void repairAfterPowerCut();

private:
    bool prepareScriptRuns();
    void cutThePower(RestoreScriptTest::ScriptRun& run, bool inUndo);
    QString backupFolder(const QString& variant);
    bool diverge();
    bool unchanged(QString* why);
    bool restored(QString* why);
    QString serverDir;
    QTemporaryDir store;
    QTemporaryDir backups;
    // The restore script's runs: the backup, and the server and documents
    // after the changes made since it.
    QString genuine;
    QString backupDigest;
    QString divergedDigest;
    QString serverBefore;
};

void TestRestoreScript::initTestCase()
{
    QString error;
    serverDir = startServer(QStringLiteral("restorescript"), store, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestRestoreScript::cleanupTestCase()
{
    stopServer(serverDir);
}

// Users for the restore script's runs. The backup holds restoreplain with
// its first password, restoregone (dropped after the backup) and a large
// document; since the backup, restoreplain has a new password and a group
// its permissions do not give, and a small document was added. restorestray
// is a role without a user row, restorenorole a user row without a role.
const char PlainPassword[] = "Plain-pw-2";
const char GonePassword[] = "Gone-pw-1";
// The mark that a restore's swap leaves on the database it set aside, as any
// owner of a database could also write it.
const char SetAsideMark[] = "korvalin restore 0123456789abcdef: set aside by a restore, open before it";

bool TestRestoreScript::prepareScriptRuns()
{
    if (!genuine.isEmpty())
        return true;
    QString error;
    if (!PgTestServer::openAsSuperuser(QStringLiteral("superuser")).isOpen()
        || PgTestServer::createUser(QStringLiteral("restoreplain"), QStringLiteral("Plain-pw-1"), 0, &error) < 1
        || PgTestServer::createUser(QStringLiteral("restoregone"), QLatin1String(GonePassword), 1, &error) < 1
        || PgTestServer::createUser(QStringLiteral("restorenorole"), QStringLiteral("No-pw-1"), 0, &error) < 1
        || !AccountTest::superExec(QStringLiteral("DROP ROLE restorenorole"))
        || !AccountTest::superExec(QStringLiteral("CREATE ROLE restorestray LOGIN IN ROLE dbrole"))
        || !AccountTest::superExec(QStringLiteral("CREATE ROLE %1 LOGIN CREATEDB PASSWORD '%2'")
                                       .arg(QLatin1String(Creator), QLatin1String(CreatorPassword)))) {
        qWarning().noquote() << error;
        return false;
    }
    // 24 MB that do not compress, so that the restore takes seconds.
    if (!AccountTest::superExec(QStringLiteral(
            "INSERT INTO Documents (batch, chemical, fileName, contentId) "
            "SELECT 'large', 'vanillin', 'large.klv', lo_from_bytea(0, string_agg(sha256(int4send(i)), ''::bytea)) "
            "FROM generate_series(1, 750000) i")))
        return false;
    closeSuperuser();
    backupDigest = documentsDigest();

    genuine = backups.path() + QStringLiteral("/genuine");
    QProcess backup;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), PgTestServer::superPassword());
    backup.setProcessEnvironment(environment);
    backup.setProcessChannelMode(QProcess::ForwardedChannels);
    backup.start(QStringLiteral("/bin/sh"), {QStringLiteral(KORVALIN_SCRIPTS_DIR "/ibackup.sh"), genuine,
                                             PgTestServer::host(), QString::number(PgTestServer::port()),
                                             PgTestServer::superuser()});
    if (!backup.waitForFinished(180000) || backup.exitCode() != 0)
        return false;
    QFile globals(genuine + QStringLiteral("/globals.sql"));
    if (!globals.open(QIODevice::ReadOnly) || !globals.readAll().contains("\n\\restrict ")) {
        qWarning("The backup's globals.sql has no \\restrict line");
        return false;
    }
    if (!diverge())
        return false;
    divergedDigest = documentsDigest();
    serverBefore = serverState();
    return divergedDigest != backupDigest && !serverBefore.contains(QStringLiteral("failed"));
}

// The changes since the backup, made again after a restore of it.
bool TestRestoreScript::diverge()
{
    bool ok = PgTestServer::openAsSuperuser(QStringLiteral("superuser")).isOpen()
              && AccountTest::superExec(QStringLiteral("DROP ROLE IF EXISTS restoregone"))
              && AccountTest::superExec(QStringLiteral("ALTER ROLE restoreplain PASSWORD '%1'").arg(QLatin1String(PlainPassword)))
              && AccountTest::superExec(QStringLiteral("GRANT viewdatarole TO restoreplain"))
              && AccountTest::superExec(QStringLiteral(
                  "INSERT INTO Documents (batch, chemical, fileName, contentId) "
                  "SELECT 'after-backup', 'vanillin', 'after.klv', lo_from_bytea(0, 'after the backup') "
                  "WHERE NOT EXISTS (SELECT 1 FROM Documents WHERE batch = 'after-backup')"));
    closeSuperuser();
    return ok;
}

bool signsIn(const QString& login, const QString& password, QString* why)
{
    if (opensDatabase(login, password, QStringLiteral("korvalin")))
        return true;
    *why += QStringLiteral("%1 cannot sign in; ").arg(login);
    return false;
}

// The server as before the run: documents, databases, properties and roles
// as they were, and the users sign in with their current passwords.
bool TestRestoreScript::unchanged(QString* why)
{
    const QString state = serverState();
    const QString documents = documentsDigest();
    if (state != serverBefore)
        *why += QStringLiteral("server: %1 instead of %2; ").arg(state, serverBefore);
    if (documents != divergedDigest)
        *why += QStringLiteral("documents: %1; ").arg(documents);
    signsIn(QLatin1String(Login), QLatin1String(Password), why);
    signsIn(QStringLiteral("restoreplain"), QLatin1String(PlainPassword), why);
    return why->isEmpty();
}

// The backup's documents in the set-up's database; the role that the server
// lacked comes back, the roles that it had keep their passwords.
bool TestRestoreScript::restored(QString* why)
{
    QString expected = serverBefore;
    expected.replace(QStringLiteral(",restoreplain,"), QStringLiteral(",restoregone,restoreplain,"));
    const QString state = serverState();
    const QString documents = documentsDigest();
    if (state != expected)
        *why += QStringLiteral("server: %1 instead of %2; ").arg(state, expected);
    if (documents != backupDigest)
        *why += QStringLiteral("documents: %1; ").arg(documents);
    signsIn(QLatin1String(Login), QLatin1String(Password), why);
    signsIn(QStringLiteral("restoreplain"), QLatin1String(PlainPassword), why);
    signsIn(QStringLiteral("restoregone"), QLatin1String(GonePassword), why);
    return why->isEmpty() && diverge();
}

// A copy of the genuine backup, changed as the variant says.
QString TestRestoreScript::backupFolder(const QString& variant)
{
    if (variant == QLatin1String("genuine"))
        return genuine;
    const QString folder = backups.path() + QLatin1Char('/') + variant;
    if (QFileInfo::exists(folder))
        return folder;
    if (!copyFolder(genuine, folder))
        return QString();
    const QString globals = folder + QStringLiteral("/globals.sql");
    const QByteArray marker = (backups.path() + QStringLiteral("/ran")).toUtf8();
    // Lines put before the roles.
    auto before = [&](const QByteArray& lines) {
        return editFile(globals, [&](QByteArray text) { return text.replace("--\n-- Roles\n", lines + "--\n-- Roles\n"); });
    };
    bool ok = true;
    if (variant == QLatin1String("unrestricted")) {
        ok = editFile(globals, [](const QByteArray& text) {
            return QString::fromUtf8(text)
                .remove(QRegularExpression(QStringLiteral("^\\\\(un)?restrict [A-Za-z0-9]+\n"),
                                           QRegularExpression::MultilineOption))
                .toUtf8();
        });
    } else if (variant == QLatin1String("truncated")) {
        // The largest data file loses its second half: pg_restore fails half way.
        QFileInfo largest;
        for (const QFileInfo& info : QDir(folder + QStringLiteral("/korvalin")).entryInfoList(QDir::Files)) {
            if (info.size() > largest.size())
                largest = info;
        }
        ok = QFile::resize(largest.filePath(), largest.size() / 2);
    } else if (variant == QLatin1String("badrole")) {
        ok = editFile(globals, [](QByteArray text) {
            const int at = text.indexOf("ALTER ROLE restoregone WITH");
            return text.replace(text.indexOf(";\n", at), 1, " VALID UNTIL 'not a time';");
        });
    } else if (variant == QLatin1String("metacommand")) {
        ok = before("\\! touch " + marker + "\n");
    } else if (variant == QLatin1String("copyprogram")) {
        ok = before("COPY (SELECT 1) TO PROGRAM 'touch " + marker + "';\n");
    } else if (variant == QLatin1String("superuser")) {
        ok = before("CREATE ROLE restoreintruder;\n"
                    "ALTER ROLE restoreintruder WITH SUPERUSER INHERIT LOGIN PASSWORD 'intruder';\n");
    } else if (variant == QLatin1String("writable")) {
        ok = QFile::setPermissions(globals, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::WriteGroup);
    }
    return ok ? folder : QString();
}

void TestRestoreScript::restoreScript_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("lastLine");

    const QString stopped = QStringLiteral("ERROR: Stopped: ");
    const QString complete = QStringLiteral("ERROR: Stopped: the restore was complete when the stop was taken. "
                                            "The database \"korvalin\" holds the backup from ");
    const QString none;
    const QString genuine = QStringLiteral("genuine");
    const QString term = QStringLiteral("term");
    const QString same = QStringLiteral("unchanged");
    const QString back = QStringLiteral("restored");
    const QString refused = QStringLiteral("refused");

    QTest::newRow("restores") << genuine << none << none << back << QStringLiteral("***SUCCESS: Database restored from ");
    QTest::newRow("restores without the restrict pair")
        << QStringLiteral("unrestricted") << none << none << back << QStringLiteral("***SUCCESS: ");
    // A stop at each step before the swap undoes what the run made.
    for (const char* step : {"Checking the backup", "Checking the server", "Creating the roles", "Closing \"korvalin\"",
                             "Ending the sessions", "Creating the staging", "Comparing the users",
                             "Setting the database properties"})
        QTest::newRow(qPrintable(QStringLiteral("stop: %1").arg(QLatin1String(step))))
            << genuine << QString::fromLatin1(step) << term << same << stopped;
    // While the backup is restored, nobody but a superuser gets in.
    QTest::newRow("stop: Restoring the backup into")
        << genuine << QStringLiteral("Restoring the backup into") << QStringLiteral("sign in, term") << same << stopped;
    // A stop in the swap is taken once it is done, and says so.
    for (const char* step : {"Swapping the restored", "Renaming \"korvalin\" to", "Renaming \"korvalin_restoring\"",
                             "Dropping the database in use before", "Removing the restore's mark"})
        QTest::newRow(qPrintable(QStringLiteral("stop in the swap: %1").arg(QLatin1String(step))))
            << genuine << QString::fromLatin1(step) << term << back << complete;
    // The tool gives up waiting and kills the group while an undo or the swap
    // waits on a lock the test holds: they end all the same.
    QTest::newRow("stop and kill in a slow undo")
        << genuine << QStringLiteral("Restoring the backup into") << QStringLiteral("slow undo") << same << none;
    QTest::newRow("stop and kill in a slow swap")
        << genuine << QStringLiteral("Comparing the users") << QStringLiteral("slow swap") << back << none;
    // Killed with no stop first: what the script left is undone, or the swap
    // it started is finished, all the same.
    QTest::newRow("killed while restoring")
        << genuine << QStringLiteral("Restoring the backup into") << QStringLiteral("kill") << same << none;
    QTest::newRow("killed in the swap")
        << genuine << QStringLiteral("Renaming \"korvalin\" to") << QStringLiteral("kill") << back << none;
    // The swap's own process killed at each of its statements: the script's
    // undo, or the guard's when the script is killed too, puts the database
    // in use back or finishes the swap, from what the server holds.
    const QString putBack = QStringLiteral("ERROR: Swapping the restored database into place failed. The database "
                                           "\"korvalin\" is as it was before the restore and is open.");
    const QString done = QStringLiteral("***SUCCESS: Database restored from ");
    const char* statements[] = {"setting korvalin aside", "renaming the staging database in", "removing the mark"};
    for (int statement = 1; statement <= 3; ++statement)
        QTest::newRow(qPrintable(QStringLiteral("swap killed %1").arg(QLatin1String(statements[statement - 1]))))
            << genuine << QStringLiteral("Comparing the users") << QStringLiteral("kill the swap at %1").arg(statement)
            << (statement <= 2 ? same : back) << (statement <= 2 ? putBack : done);
    QTest::newRow("swap and script killed removing the mark")
        << genuine << QStringLiteral("Comparing the users") << QStringLiteral("kill everything at 3") << back << none;
    // Script, swap and guard killed at once at each statement of the swap;
    // the next restore repairs what they left, says so, and succeeds.
    for (int statement = 1; statement <= 3; ++statement)
        QTest::newRow(qPrintable(QStringLiteral("power cut %1").arg(QLatin1String(statements[statement - 1]))))
            << genuine << QStringLiteral("Comparing the users") << QStringLiteral("cut the power at %1").arg(statement)
            << back << done;
    // A plain login's locks on the databases: the restore ends its sessions
    // and goes on. One that takes its lock again once they were ended
    // outlasts the swap's wait, which fails in its bound and names the lock's
    // holder, also when a stop comes meanwhile.
    QTest::newRow("a plain login's locks ended by the swap")
        << genuine << QStringLiteral("Restoring the backup into") << QStringLiteral("plain locks") << back << done;
    QTest::newRow("a plain login's lock on the staging database ended by the undo")
        << genuine << QStringLiteral("Restoring the backup into") << QStringLiteral("plain lock and stop") << same
        << stopped + QStringLiteral("The database \"korvalin\" is as it was before the restore and is open.");
    const QString heldBy = QStringLiteral("A lock on \"korvalin\" was held beyond 10 s by the user \"restoreplain\" "
                                          "(client address %1, application \"korvalin test lock\"). The database "
                                          "\"korvalin\" is as it was before the restore and is open.")
                               .arg(PgTestServer::host());
    QTest::newRow("a plain login's lock taken again outlasts the swap's wait")
        << genuine << QStringLiteral("Comparing the users") << QStringLiteral("plain lock at the swap") << same
        << QStringLiteral("ERROR: Swapping the restored database into place failed. ") + heldBy;
    QTest::newRow("a stop while the swap waits for a plain login's lock")
        << genuine << QStringLiteral("Comparing the users") << QStringLiteral("plain lock at the swap and stop") << same
        << stopped + heldBy;
    // Another login's "korvalin_before_restore", with a restore's mark that
    // its owner wrote: left as it is, its owner named.
    QTest::newRow("another login's korvalin_before_restore beside korvalin")
        << genuine << none << QStringLiteral("foreign set-aside") << same
        << QStringLiteral("ERROR: A database \"korvalin_before_restore\" (owner \"%1\", no restore's mark) is beside "
                          "\"korvalin\" (owner \"%2\", no restore's mark), and a restore needs that name to set "
                          "\"korvalin\" aside. Keep the one that should be \"korvalin\" under that name, and rename or "
                          "drop the other. Nothing was changed.")
               .arg(QLatin1String(Creator), PgTestServer::superuser());
    QTest::newRow("another login's korvalin_before_restore and no korvalin")
        << genuine << none << QStringLiteral("foreign set-aside without korvalin") << same
        << QStringLiteral("ERROR: There is no database \"korvalin\", and the database \"korvalin_before_restore\" "
                          "(owner \"%1\") was not set aside by a restore, so it is left as it is. If it is the database "
                          "that was in use, put it back by hand (ALTER DATABASE korvalin_before_restore RENAME TO "
                          "korvalin; ALTER DATABASE korvalin ALLOW_CONNECTIONS true); otherwise rename or drop it. Then "
                          "restore again. Nothing was changed.")
               .arg(QLatin1String(Creator));
    // A "korvalin_before_restore" that a restore set aside, and no "korvalin".
    QTest::newRow("korvalin left set aside")
        << genuine << none << QStringLiteral("left set aside") << back << done;
    // Another role makes a "korvalin" while the swap is under way.
    QTest::newRow("a foreign korvalin during the swap")
        << genuine << QStringLiteral("Comparing the users") << QStringLiteral("foreign korvalin") << back << done;
    // The lock's session ended by the server during the restore.
    QTest::newRow("the lock lost") << genuine << QStringLiteral("Restoring the backup into")
                                   << QStringLiteral("lock lost") << back << done;
    // The lock's session goes silent (the server or the path to it no longer
    // answers) while the run waits in creating its roles: the guard takes the
    // lock as lost after its bound and ends the session; the run stops at its
    // next check, nothing of it is left, and the next restore goes through.
    QTest::newRow("the lock's session silent") << genuine << QStringLiteral("Creating the roles")
                                               << QStringLiteral("lock silent") << back << done;
    // The server's own reason for a refused sign-in; the client library's
    // own for a refused connection, whatever language the caller's
    // environment asks for.
    QTest::newRow("a wrong password") << genuine << none << QStringLiteral("wrong password") << same
                                      << QStringLiteral("ERROR: The restore lock could not be taken: connection to server at ");
    QTest::newRow("a refused connection")
        << genuine << none << QStringLiteral("refused connection") << same
        << QStringLiteral("ERROR: The server could not be reached to take its restore lock: connection to server at "
                          "\"127.0.0.1\", port ");
    // A file that the restore loads is missing beside it: it says so before
    // it does anything.
    QTest::newRow("a missing set-up file")
        << genuine << none << QStringLiteral("missing set-up file") << same
        << QStringLiteral("ERROR: %1/scripts/korvalin-setup-largeobjects.sql is missing; nothing was changed.").arg(backups.path());
    // A second restore on the server refuses and touches nothing.
    QTest::newRow("a second restore") << genuine << QStringLiteral("Restoring the backup into")
                                      << QStringLiteral("second restore") << back << done;
    // Failing steps.
    QTest::newRow("pg_restore fails") << QStringLiteral("truncated") << none << none << same
                                      << QStringLiteral("ERROR: The database \"korvalin\" is as it was before the restore and is open.");
    // A "korvalin" closed by other means than a restore stays closed; the last
    // line says how to open it.
    QTest::newRow("pg_restore fails beside a closed korvalin")
        << QStringLiteral("truncated") << none << QStringLiteral("closed before") << same
        << QStringLiteral("ERROR: The database \"korvalin\" is as it was before the restore; it is closed to connections, "
                          "as it was (ALTER DATABASE korvalin ALLOW_CONNECTIONS true opens it).");
    QTest::newRow("a stop while a failure is undone")
        << QStringLiteral("truncated") << QStringLiteral("Dropping the staging database") << term << same << stopped;
    QTest::newRow("creating a role fails") << QStringLiteral("badrole") << none << none << same
                                           << QStringLiteral("ERROR: Creating the roles that the server lacks failed; nothing was changed.");
    QTest::newRow("the swap's first statement fails")
        << genuine << QStringLiteral("Restoring the backup into") << QStringLiteral("decoy") << same
        << QStringLiteral("ERROR: Swapping the restored database into place failed. The database \"korvalin\" is as it "
                          "was before the restore and is open.");
    // Tampered backups: nothing is run.
    QTest::newRow("a meta-command") << QStringLiteral("metacommand") << none << none << refused
                                    << QStringLiteral("ERROR: The backup was refused: globals.sql, line 12: a meta-command;");
    QTest::newRow("COPY TO PROGRAM") << QStringLiteral("copyprogram") << none << none << refused
                                     << QStringLiteral("ERROR: The backup was refused: globals.sql, line 12: ");
    QTest::newRow("a new superuser") << QStringLiteral("superuser") << none << none << refused
                                     << QStringLiteral("ERROR: The backup's roles were refused; nothing was changed.");
    QTest::newRow("writable by others") << QStringLiteral("writable") << none << none << refused
                                        << QStringLiteral("ERROR: %1/writable holds files that others").arg(backups.path());
}

void TestRestoreScript::restoreScript()
{
    QFETCH(QString, variant);
    QFETCH(QString, trigger);
    QFETCH(QString, action);
    QFETCH(QString, outcome);
    QFETCH(QString, lastLine);
    QVERIFY(prepareScriptRuns());
    const QString folder = backupFolder(variant);
    QVERIFY(!folder.isEmpty());

    QStringList repairs;
    if (action == QLatin1String("left set aside")) {
        QVERIFY(onServer(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = 'korvalin'")));
        QVERIFY(onServer(QStringLiteral("ALTER DATABASE korvalin RENAME TO korvalin_before_restore")));
        QVERIFY(onServer(QStringLiteral("COMMENT ON DATABASE korvalin_before_restore IS '%1'").arg(QLatin1String(SetAsideMark))));
        repairs << QStringLiteral("Repairing: there is no \"korvalin\" but a \"korvalin_before_restore\" that a restore "
                                  "which did not end set aside...")
                << QStringLiteral("Putting the database in use before the restore back as \"korvalin\"...");
    }
    if (action == QLatin1String("closed before"))
        QVERIFY(onServer(QStringLiteral("ALTER DATABASE korvalin ALLOW_CONNECTIONS false")));
    const bool foreign = action.startsWith(QLatin1String("foreign set-aside"));
    if (foreign) {
        if (action.endsWith(QLatin1String("without korvalin"))) {
            QVERIFY(onServer(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = 'korvalin'")));
            QVERIFY(onServer(QStringLiteral("ALTER DATABASE korvalin RENAME TO korvalin_elsewhere")));
        }
        QString error;
        QVERIFY2(asCreator(QStringLiteral("CREATE DATABASE korvalin_before_restore"), &error), qPrintable(error));
        QVERIFY2(asCreator(QStringLiteral("COMMENT ON DATABASE korvalin_before_restore IS '%1'").arg(QLatin1String(SetAsideMark)),
                           &error),
                 qPrintable(error));
    }
    ScriptRun script;
    QString host = PgTestServer::host();
    int port = PgTestServer::port();
    // A lock the test holds on the server, let go however the row ends.
    const QString holder = QStringLiteral("lock-holder");
    struct Release
    {
        QString name;
        ~Release()
        {
            {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                if (db.isOpen())
                    db.rollback();
            }
            QSqlDatabase::removeDatabase(name);
        }
    } letGo {holder};
    std::unique_ptr<SilencingProxy> proxy;
    if (action == QLatin1String("refused connection")) {
        host = QStringLiteral("127.0.0.1");
        port = closedPort();
        script.extraEnvironment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
    } else if (action == QLatin1String("missing set-up file")) {
        script.scripts = backups.path() + QStringLiteral("/scripts");
        QVERIFY(QFileInfo::exists(script.scripts)
                || (copyFolder(QStringLiteral(KORVALIN_SCRIPTS_DIR), script.scripts)
                    && QFile::remove(script.scripts + QStringLiteral("/korvalin-setup-largeobjects.sql"))));
    } else if (action == QLatin1String("lock silent")) {
        // The run reaches the server through the proxy, and its roles wait for
        // this lock once the run has checked that it holds its own.
        proxy.reset(new SilencingProxy);
        QVERIFY(proxy->port() > 0);
        host = QStringLiteral("127.0.0.1");
        port = proxy->port();
        script.extraEnvironment.insert(QStringLiteral("KORVALIN_RESTORE_SILENCE"), QStringLiteral("10"));
        QSqlDatabase db = serverConnection(holder);
        QVERIFY(db.transaction());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("LOCK TABLE pg_catalog.pg_authid IN SHARE MODE")));
    }
    script.run(folder, action == QLatin1String("wrong password") ? QStringLiteral("Wrong-pw-0")
                                                                : PgTestServer::superPassword(),
               host, port);
    QVERIFY(script.waitForStarted());
    // A run that ends as the row says, then, for some rows, a next restore
    // whose output holds the lines of its repair.
    ScriptRun next;
    ScriptRun* last = &script;
    if (!trigger.isEmpty()) {
        QVERIFY2(script.waitForLine(trigger), qPrintable(script.output()));
        if (action.startsWith(QLatin1String("plain lock"))) {
            const QString plainLogin = QStringLiteral("restoreplain");
            const QString plainPassword = QLatin1String(PlainPassword);
            if (action.startsWith(QLatin1String("plain lock at the swap"))) {
                // The marking waits for a lock of the test's; meanwhile the
                // catalogue is locked, which the swap's first rename then
                // waits for once it has ended the sessions that lock
                // "korvalin". Only then does the plain login lock it.
                QVERIFY(lockComment(QStringLiteral("korvalin_restoring")));
                QVERIFY2(waitingIn(script.processId(), QStringLiteral("COMMENT ON DATABASE korvalin_restoring IS")) > 0,
                         qPrintable(script.output()));
                CatalogueLock catalogue;
                QVERIFY(catalogue.taken);
                release(QStringLiteral("korvalin_restoring"));
                const int rename = waitingIn(script.processId(),
                                             QStringLiteral("ALTER DATABASE korvalin RENAME TO korvalin_before_restore"));
                QVERIFY2(rename > 0, qPrintable(script.output()));
                DatabaseLock plain(QStringLiteral("korvalin"), plainLogin, plainPassword);
                QVERIFY(plain.taken);
                catalogue.release();
                if (action.endsWith(QLatin1String("and stop"))) {
                    QVERIFY(blockedBy(rename, plain.backend));
                    script.signalGroup(SIGTERM);
                }
                QVERIFY2(script.finish(), qPrintable(script.output()));
            } else {
                // Locks taken while the backup is restored: ended where the
                // swap or the undo renames or drops their database.
                QList<std::shared_ptr<DatabaseLock>> locks;
                for (const QString& database : action == QLatin1String("plain locks")
                                                   ? QStringList {QStringLiteral("korvalin"), QStringLiteral("korvalin_restoring")}
                                                   : QStringList {QStringLiteral("korvalin_restoring")}) {
                    locks << std::make_shared<DatabaseLock>(database, plainLogin, plainPassword);
                    QVERIFY(locks.last()->taken);
                }
                if (action.endsWith(QLatin1String("and stop")))
                    script.signalGroup(SIGTERM);
                QVERIFY2(script.finish(), qPrintable(script.output()));
                for (const std::shared_ptr<DatabaseLock>& lock : qAsConst(locks))
                    QVERIFY2(sessionEnds(lock->backend), qPrintable(script.output()));
            }
        } else if (action.endsWith(QLatin1String("term"))) {
            if (action.startsWith(QLatin1String("sign in"))) {
                for (const QString& database : {QStringLiteral("korvalin"), QStringLiteral("korvalin_restoring")}) {
                    QVERIFY(!opensDatabase(QLatin1String(Login), QLatin1String(Password), database));
                    QVERIFY(!opensDatabase(QStringLiteral("restoreplain"), QLatin1String(PlainPassword), database));
                }
                QVERIFY2(script.state() == QProcess::Running, "The restore ended before the sign-ins were tried");
            }
            script.signalGroup(SIGTERM);
        } else if (action == QLatin1String("kill")) {
            script.signalGroup(SIGKILL);
        } else if (action.startsWith(QLatin1String("kill ")) || action.startsWith(QLatin1String("cut the power"))) {
            // The locks keep the swap at the statement, and its server
            // process waits there when the swap's process group is killed.
            QStringList holds;
            std::unique_ptr<LaterHold> later;
            int backend = 0;
            for (const QString& step : swapHolds(action.section(QLatin1Char(' '), -1).toInt())) {
                const QString what = step.section(QLatin1Char(' '), 1);
                if (step == QLatin1String("later catalogue")) {
                    later.reset(new LaterHold);
                } else if (step == QLatin1String("later wait")) {
                    QVERIFY(QTest::qWaitFor(
                        [&] {
                            QString count;
                            onServer(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                                    "AND query = 'LOCK TABLE pg_database IN SHARE MODE'"),
                                     &count);
                            return count == QLatin1String("1");
                        },
                        120000));
                } else if (step == QLatin1String("free catalogue")) {
                    later.reset();
                } else if (step.startsWith(QLatin1String("hold "))) {
                    QVERIFY(hold(what));
                    holds << what;
                } else if (step.startsWith(QLatin1String("lock "))) {
                    QVERIFY(lockComment(what));
                    holds << what;
                } else if (step.startsWith(QLatin1String("free "))) {
                    release(what);
                    holds.removeOne(what);
                } else {
                    backend = waitingIn(script.processId(), what);
                    QVERIFY2(backend > 0, qPrintable(what + QLatin1Char('\n') + script.output()));
                }
            }
            const pid_t swap = swapProcess(pid_t(script.processId()));
            QVERIFY(swap > 0);
            const pid_t swapGroup = ::getpgid(swap);
            QVERIFY(swapGroup > 0 && swapGroup != ::getpgid(pid_t(script.processId())));
            if (action.startsWith(QLatin1String("cut the power"))) {
                // Script, swap and guard at once: nobody of the run is left
                // to undo or finish; the next restore must.
                for (const RunProcess& process : runProcesses(pid_t(script.processId())))
                    ::kill(process.pid, SIGKILL);
                // The statement dies with the power too.
                QVERIFY(onServer(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend)));
                QVERIFY2(sessionEnds(backend), qPrintable(script.output()));
                QVERIFY(lockSessionEnds());
                const int statement = action.section(QLatin1Char(' '), -1).toInt();
                if (statement <= 2)
                    repairs << QStringLiteral("Repairing: \"korvalin\" was closed by a restore that did not end; "
                                              "opening it again...");
                else if (statement == 3)
                    repairs << QStringLiteral("Repairing: \"korvalin\" is the restored copy of a restore that did "
                                              "not end; finishing its swap...");
                repairs << QStringLiteral("NOTES: A restore that did not end created the roles \"restoregone\"; "
                                          "they are left as they are.");
                last = &next;
            }
            if (action.startsWith(QLatin1String("kill everything")))
                script.signalGroup(SIGKILL);
            if (action.startsWith(QLatin1String("kill")))
                QVERIFY(::kill(-swapGroup, SIGKILL) == 0);
            // The statement never lands: the undo ends its session first.
            if (last == &script)
                QVERIFY2(sessionEnds(backend), qPrintable(script.output()));
            for (const QString& database : qAsConst(holds))
                release(database);
            later.reset();
        } else if (action == QLatin1String("second restore")) {
            ScriptRun second;
            second.run(folder);
            QVERIFY2(second.finish(), qPrintable(second.output()));
            // The refusal names the session that holds the lock, and the
            // statement it gives ends that session and no other.
            const QRegularExpressionMatch refusal =
                QRegularExpression(QStringLiteral(
                                       "^ERROR: A restore is already running on this server \\(its lock is held by the "
                                       "session [0-9]+ of \"%1\" from 127\\.0\\.0\\.1 since [-0-9]+ [0-9:]+ UTC; if no "
                                       "restore runs there, a superuser ends that session with (SELECT "
                                       "pg_terminate_backend\\(pid\\) FROM pg_stat_activity WHERE pid = [0-9]+ AND "
                                       "backend_start = '[-0-9]+ [0-9:.]+\\+00')\\); nothing was changed\\.$")
                                       .arg(PgTestServer::superuser()))
                    .match(second.lines.value(second.lines.size() - 1));
            QVERIFY2(refusal.hasMatch(), qPrintable(second.output()));
            QString named;
            QVERIFY(onServer(refusal.captured(1).replace(QStringLiteral("pg_terminate_backend(pid)"),
                                                         QStringLiteral("string_agg(application_name, ',')")),
                             &named));
            QCOMPARE(named, QStringLiteral("korvalin restore lock"));
            QCOMPARE(second.exitCode(), 1);
            QVERIFY2(!second.lines.contains(QStringLiteral("Checking the server...")), qPrintable(second.output()));
        } else if (action == QLatin1String("lock lost") || action == QLatin1String("lock silent")) {
            // The lock's session ended by the server, or gone silent while the
            // run waits with its lock checked (the guard ends it once its
            // check has gone unanswered for the bound): the run notices,
            // keeps its role for whoever restores next and drops only its
            // staging database; nothing of it is left, and the next restore
            // goes through.
            if (action == QLatin1String("lock silent"))
                QVERIFY2(waitingIn(script.processId(), QStringLiteral("DO $$")) > 0, qPrintable(script.output()));
            const QList<RunProcess> processes = runProcesses(pid_t(script.processId()));
            if (action == QLatin1String("lock silent")) {
                const int lockPort = lockSessionPort();
                QVERIFY(lockPort > 0);
                proxy->silence(lockPort);
                QVERIFY(lockSessionEnds());
                QVERIFY(QSqlDatabase::database(holder).rollback());
            } else {
                QVERIFY(onServer(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                                "WHERE application_name = 'korvalin restore lock'")));
            }
            QVERIFY2(script.finish(), qPrintable(script.output()));
            const QString end = script.lines.value(script.lines.size() - 1);
            QVERIFY2(end.startsWith(QStringLiteral("ERROR: This restore lost the server's restore lock"))
                         && end.contains(QStringLiteral("kept, as a later restore may rely on them: \"restoregone\".")),
                     qPrintable(script.output()));
            QCOMPARE(script.exitCode(), 1);
            QString staging;
            QVERIFY(onServer(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = 'korvalin_restoring'"),
                             &staging));
            QCOMPARE(staging, QStringLiteral("0"));
            QVERIFY(lockSessionEnds());
            QVERIFY2(processesEnd(processes), qPrintable(script.output()));
            repairs << QStringLiteral("NOTES: A restore that did not end created the roles \"restoregone\"; "
                                      "they are left as they are.");
            last = &next;
        } else if (action == QLatin1String("foreign korvalin")) {
            // The swap waits in its transaction with "korvalin" renamed aside:
            // for everyone else it is still there, so no other "korvalin" can
            // be made.
            QVERIFY(hold(QStringLiteral("korvalin")));
            QVERIFY2(waitingIn(script.processId(), QStringLiteral("ALTER DATABASE korvalin RENAME TO korvalin_before_restore")) > 0,
                     qPrintable(script.output()));
            QVERIFY(hold(QStringLiteral("korvalin_restoring")));
            release(QStringLiteral("korvalin"));
            QVERIFY2(waitingIn(script.processId(), QStringLiteral("ALTER DATABASE korvalin_restoring RENAME TO korvalin")) > 0,
                     qPrintable(script.output()));
            QString error;
            QVERIFY(!asCreator(QStringLiteral("CREATE DATABASE korvalin"), &error));
            QVERIFY2(error.contains(QStringLiteral("already exists")), qPrintable(error));
            release(QStringLiteral("korvalin_restoring"));
        } else if (action == QLatin1String("decoy")) {
            QVERIFY(onServer(QStringLiteral("CREATE DATABASE korvalin_before_restore")));
        } else {
            // The row of "korvalin" in the server's catalogue, which the next
            // statement of the undo (reopening it) or of the swap (renaming
            // it) changes, held longer than the old 3-s grace.
            QSqlDatabase db = serverConnection(holder);
            QVERIFY(db.transaction());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("ALTER DATABASE korvalin CONNECTION LIMIT -1")));
            if (action == QLatin1String("slow swap"))
                QVERIFY2(script.waitForLine(QStringLiteral("Renaming \"korvalin\" to")), qPrintable(script.output()));
            script.signalGroup(SIGTERM);
            if (action == QLatin1String("slow undo"))
                QVERIFY2(script.waitForLine(QStringLiteral("Reopening \"korvalin\" as it was")), qPrintable(script.output()));
            script.signalGroup(SIGKILL);
            QVERIFY(script.finish());
            QTest::qWait(3500);
            QVERIFY(db.rollback());
        }
    }
    QVERIFY2(script.finish(), qPrintable(script.output()));
    if (last != &script) {
        // The restore after: it repairs what the first run left and goes on.
        next.run(folder);
        QVERIFY2(next.finish(), qPrintable(script.output() + QStringLiteral("\n--- next run:\n") + next.output()));
    }
    for (const QString& line : qAsConst(repairs))
        QVERIFY2(last->lines.contains(line), qPrintable(line + QStringLiteral("\n") + last->output()));
    const QString output = last->output();
    if (action == QLatin1String("decoy"))
        QVERIFY(onServer(QStringLiteral("DROP DATABASE korvalin_before_restore")));
    if (action == QLatin1String("closed before")) {
        QString open;
        QVERIFY(onServer(QStringLiteral("SELECT datallowconn FROM pg_database WHERE datname = 'korvalin'"), &open));
        QCOMPARE(open, QStringLiteral("false"));
        QVERIFY(onServer(QStringLiteral("ALTER DATABASE korvalin ALLOW_CONNECTIONS true")));
    }
    if (foreign) {
        // The other login's database is left as it was.
        QString left;
        QVERIFY(onServer(QStringLiteral("SELECT pg_get_userbyid(datdba) || ' ' || shobj_description(oid, 'pg_database') "
                                        "FROM pg_database WHERE datname = 'korvalin_before_restore'"),
                         &left));
        QCOMPARE(left, QLatin1String(Creator) + QLatin1Char(' ') + QLatin1String(SetAsideMark));
        QVERIFY(onServer(QStringLiteral("DROP DATABASE korvalin_before_restore")));
        if (action.endsWith(QLatin1String("without korvalin")))
            QVERIFY(onServer(QStringLiteral("ALTER DATABASE korvalin_elsewhere RENAME TO korvalin")));
    }

    if (!lastLine.isEmpty()) {
        QVERIFY2(last->lines.value(last->lines.size() - 1).startsWith(lastLine), qPrintable(output));
        QCOMPARE(last->exitCode() == 0, lastLine.startsWith(QLatin1String("***SUCCESS")));
        QCOMPARE(last->lines.filter(QRegularExpression(QStringLiteral("^ERROR: Stopped:"))).size(),
                 lastLine.startsWith(QLatin1String("ERROR: Stopped:")) ? 1 : 0);
    }
    QString why;
    if (outcome == QLatin1String("restored")) {
        QVERIFY2(settles([&] { why.clear(); return restored(&why); }), qPrintable(why + output));
    } else {
        QVERIFY2(settles([&] { why.clear(); return unchanged(&why); }), qPrintable(why + output));
    }
    if (variant == QLatin1String("genuine") && trigger.isEmpty() && outcome == QLatin1String("restored")) {
        // Every role created is named, and what the users' rows and the roles
        // disagree on is noted.
        for (const char* line : {"Created the role \"restoregone\" from the backup.",
                                 "NOTES: The role restoreplain is a member of viewdatarole, but the user's permissions do not give it.",
                                 "NOTES: The user restorenorole has no role on this server.",
                                 "NOTES: The role restorestray is a member of the Korvalin groups but has no user row."})
            QVERIFY2(last->lines.contains(QLatin1String(line)), qPrintable(output));
    }
    if (action == QLatin1String("wrong password"))
        QVERIFY2(last->lines.value(last->lines.size() - 1).contains(QStringLiteral("password authentication failed for user")), qPrintable(output));
    if (action == QLatin1String("refused connection"))
        QVERIFY2(last->lines.value(last->lines.size() - 1).contains(QStringLiteral(" failed: Connection refused ")), qPrintable(output));
    if (action == QLatin1String("missing set-up file"))
        QCOMPARE(last->lines.size(), 1);
    if (outcome == QLatin1String("refused")) {
        // A file is refused before the server is asked; a role, before any change.
        QVERIFY2(!last->lines.contains(variant == QLatin1String("superuser")
                                            ? QStringLiteral("Creating the roles that the server lacks...")
                                            : QStringLiteral("Checking the server...")),
                 qPrintable(output));
        QVERIFY(!QFileInfo::exists(backups.path() + QStringLiteral("/ran")));
    }
}

void TestRestoreScript::stopWhileTakingTheLock_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("stopped") << int(SIGTERM);
    QTest::newRow("killed") << int(SIGKILL);
}

// Against a server that accepts and never answers, a stop while the lock is
// being taken ends the script, and nothing of the run is left, well before
// the connection's own time-out (30 s) could have ended it.
void TestRestoreScript::stopWhileTakingTheLock()
{
    QFETCH(int, signal);
    QVERIFY(prepareScriptRuns());
    SilentServer server;
    QVERIFY(server.port() > 0);
    ScriptRun script;
    script.run(genuine, PgTestServer::superPassword(), QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(script.waitForStarted());
    QVERIFY2(script.waitForLine(QStringLiteral("Taking the server's restore lock")), qPrintable(script.output()));
    QVERIFY(server.accepted());
    const QList<RunProcess> processes = runProcesses(pid_t(script.processId()));
    QVERIFY(processes.size() > 2);
    script.signalGroup(signal);
    if (signal == SIGTERM) {
        QVERIFY2(script.waitForFinished(15000), qPrintable(script.output()));
        QVERIFY(script.finish());
        QCOMPARE(script.lines.value(script.lines.size() - 1), QStringLiteral("ERROR: Stopped: nothing was changed."));
        QCOMPARE(script.exitCode(), 143);
    }
    QVERIFY(script.finish());
    // No notice of the shell about a program that the stop ended.
    QVERIFY2(!script.output().contains(QStringLiteral("Terminated")), qPrintable(script.output()));
    QVERIFY(processesEnd(processes, 15000));
}

// The guard alone, as /bin/sh runs it: the run's folder is gone at the end of
// every run, and the guard then lets the lock go, also when its lock's session
// no longer answers: it waits a bounded time, ends its psql and that session
// on the server, and ends after them.
void TestRestoreScript::guardLetsTheLockGoAfterTheRun()
{
    SilencingProxy proxy;
    QVERIFY(proxy.port() > 0);
    QTemporaryDir state;
    QVERIFY(state.isValid());
    QProcess guard;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), PgTestServer::superPassword());
    environment.remove(QStringLiteral("KORVALIN_RESTORE_SILENCE"));
    guard.setProcessEnvironment(environment);
    // The run it guards is this test, which outlives it.
    guard.start(QStringLiteral("/bin/sh"),
                {QStringLiteral(KORVALIN_SCRIPTS_DIR "/irestoreguard.sh"), QStringLiteral("--guard"), state.path(),
                 QStringLiteral("127.0.0.1"), QString::number(proxy.port()), PgTestServer::superuser(),
                 QString::number(QCoreApplication::applicationPid())});
    QVERIFY(guard.waitForStarted());
    QVERIFY(QTest::qWaitFor(
        [&] {
            QFile status(state.path() + QStringLiteral("/lock.status"));
            return status.open(QIODevice::ReadOnly) && status.readAll() == "held\n";
        },
        120000));
    const QList<RunProcess> processes = runProcesses(pid_t(guard.processId()));
    QVERIFY(processes.size() >= 2);
    const int lockPort = lockSessionPort();
    QVERIFY(lockPort > 0);
    proxy.silence(lockPort);
    QVERIFY(state.remove());
    QVERIFY(guard.waitForFinished(120000));
    QCOMPARE(guard.exitStatus(), QProcess::NormalExit);
    QCOMPARE(guard.exitCode(), 0);
    // Gone when the guard is: it waited for them.
    QVERIFY(processesEnd(processes, 0));
    QVERIFY(lockSessionEnds());
}

void TestRestoreScript::repairAfterPowerCut_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("during pg_restore") << QStringLiteral("restoring");
    QTest::newRow("during pg_restore, the staging database in use after") << QStringLiteral("restoring, in use");
    QTest::newRow("during an undo") << QStringLiteral("undo");
    // What a cut between marking "korvalin" and closing it would leave.
    QTest::newRow("the mark on an open korvalin") << QStringLiteral("marked");
}

// Everything of the run killed at once, as by a power cut, once it restores
// the backup; when asked, while pg_restore has failed and the undo waits to
// open "korvalin" again. Its statements on the server end too.
void TestRestoreScript::cutThePower(ScriptRun& run, bool inUndo)
{
    QVERIFY2(run.waitForLine(QStringLiteral("Restoring the backup into")), qPrintable(run.output()));
    if (inUndo) {
        QVERIFY(hold(QStringLiteral("korvalin")));
        QVERIFY2(waitingIn(run.processId(), QStringLiteral("ALTER DATABASE korvalin ALLOW_CONNECTIONS true")) > 0,
                 qPrintable(run.output()));
    }
    for (const RunProcess& process : runProcesses(pid_t(run.processId())))
        ::kill(process.pid, SIGKILL);
    const QString sessions = QStringLiteral("FROM pg_stat_activity WHERE application_name = 'korvalin restore %1'")
                                 .arg(run.processId());
    QVERIFY(onServer(QStringLiteral("SELECT pg_terminate_backend(pid) ") + sessions));
    QVERIFY(QTest::qWaitFor(
        [&] {
            QString count;
            onServer(QStringLiteral("SELECT count(*) ") + sessions, &count);
            return count == QLatin1String("0");
        },
        60000));
    QVERIFY(lockSessionEnds());
    if (inUndo)
        release(QStringLiteral("korvalin"));
    QVERIFY(run.finish());
}

// Everything of a restore killed at once, as by a power cut, while the backup
// is restored or while its failure is undone, leaves "korvalin" closed with
// the mark of the restore that closed it, which keeps the comment it had. The
// next restore opens it again and gives the comment back before anything
// else, says so, and its own failure or refusal says that it left "korvalin"
// as the repair did, not "as it was"; a restore after it succeeds.
void TestRestoreScript::repairAfterPowerCut()
{
    QFETCH(QString, when);
    QVERIFY(prepareScriptRuns());
    const QString comment = QStringLiteral("The laboratory's database\nsince 2021");
    QVERIFY(onServer(QStringLiteral("COMMENT ON DATABASE korvalin IS $$%1$$").arg(comment)));

    const bool marked = when == QLatin1String("marked");
    ScriptRun first;
    if (marked) {
        QVERIFY(onServer(QStringLiteral("COMMENT ON DATABASE korvalin IS $$korvalin restore 0123456789abcdef: closed by a "
                                        "restore\n%1$$")
                             .arg(comment)));
    } else {
        first.run(backupFolder(when == QLatin1String("undo") ? QStringLiteral("truncated") : QStringLiteral("genuine")));
        QVERIFY(first.waitForStarted());
        cutThePower(first, when == QLatin1String("undo"));
        if (QTest::currentTestFailed())
            return;
    }
    const QString korvalin = QStringLiteral("SELECT datallowconn || ' ' || coalesce(shobj_description(oid, 'pg_database'), '') "
                                            "FROM pg_database WHERE datname = 'korvalin'");
    QString left;
    QVERIFY(onServer(korvalin, &left));
    QVERIFY2(left.startsWith(marked ? QStringLiteral("true korvalin restore ") : QStringLiteral("false korvalin restore "))
                 && left.endsWith(QStringLiteral(": closed by a restore\n") + comment),
             qPrintable(left));

    // The next restore: a failing pg_restore, or a refusal beside a staging
    // database that a session of the superuser's is in.
    const bool inUse = when.endsWith(QLatin1String("in use"));
    const QString inStaging = QStringLiteral("in the staging database");
    if (inUse)
        QVERIFY(serverConnection(inStaging, QStringLiteral("korvalin_restoring")).isOpen());
    ScriptRun next;
    next.run(backupFolder(inUse ? QStringLiteral("genuine") : QStringLiteral("truncated")));
    QVERIFY2(next.finish(), qPrintable(next.output()));
    QSqlDatabase::removeDatabase(inStaging);
    QStringList lines;
    if (marked) {
        lines << QStringLiteral("Repairing: \"korvalin\" carries the mark of a restore that did not end and had not closed "
                                "it yet; removing the mark...");
    } else {
        lines << QStringLiteral("Repairing: \"korvalin\" was closed by a restore that did not end; opening it again...")
              << QStringLiteral("NOTES: A restore that did not end created the roles \"restoregone\"; they are left as "
                                "they are.");
    }
    if (!inUse && !marked)
        lines << QStringLiteral("Dropping the staging database \"korvalin_restoring\" left by an earlier restore...");
    for (const QString& line : qAsConst(lines))
        QVERIFY2(next.lines.contains(line), qPrintable(line + QStringLiteral("\n") + next.output()));
    QVERIFY2(next.lines.value(next.lines.size() - 1)
                 .startsWith(inUse ? QStringLiteral("ERROR: The staging database \"korvalin_restoring\" is in use. Nothing "
                                                    "else was changed; what an earlier restore left was repaired as the "
                                                    "lines above say.")
                                   : QStringLiteral("ERROR: The database \"korvalin\" is as the repair above left it and is "
                                                    "open.")),
             qPrintable(next.output()));
    QCOMPARE(next.exitCode(), 1);
    QVERIFY(onServer(korvalin, &left));
    QCOMPARE(left, QStringLiteral("true ") + comment);

    ScriptRun last;
    last.run(genuine);
    QVERIFY2(last.finish(), qPrintable(last.output()));
    QVERIFY2(last.lines.value(last.lines.size() - 1).startsWith(QStringLiteral("***SUCCESS: ")), qPrintable(last.output()));
    QString why;
    QVERIFY2(restored(&why), qPrintable(why + last.output()));
}

QTEST_MAIN(TestRestoreScript)
#include "tst_restorescript.moc"
