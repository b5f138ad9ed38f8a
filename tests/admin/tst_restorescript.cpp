// The restore script alone, run as the tool runs it on a throw-away server
// of this test's own: stopped at each of its steps, failing in them, killed,
// a second restore beside it, its lock's session ended (also while the swap
// waits) or gone silent, plain logins' locks on its databases, another role
// making a "korvalin" during the swap or keeping a "korvalin_before_restore",
// a wrong password, a refused connection, a server that never answers, a
// file of its own missing, and given tampered backups; and its guard alone,
// letting the lock go at the end of a run. Its swap killed and its power cut
// are tested beside it, in tst_restorerepair.cpp.
#include "restorescriptfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <signal.h>
#include <unistd.h>

using namespace AdminTest;
using namespace RestoreScriptTest;
using namespace RestoreTest;

namespace {

// A port of the loopback address where nothing listens.
int closedPort()
{
    SilentServer server;
    return server.port();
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

private:
    ScriptRuns runs;
};

void TestRestoreScript::initTestCase()
{
    const QString error = runs.start(QStringLiteral("restorescript"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestRestoreScript::cleanupTestCase()
{
    runs.stop();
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
    const QString done = QStringLiteral("***SUCCESS: Database restored from ");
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
    // The lock's session ended by the server during the restore, or while
    // the swap's rename waits for a lock of the test's: the swap checks the
    // lock again before it commits, and rolls back.
    QTest::newRow("the lock lost") << genuine << QStringLiteral("Restoring the backup into")
                                   << QStringLiteral("lock lost") << back << done;
    QTest::newRow("the lock lost while the swap waits")
        << genuine << QStringLiteral("Comparing the users") << QStringLiteral("lock lost in the swap") << back << done;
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
        << QStringLiteral("ERROR: %1/scripts/korvalin-setup-largeobjects.sql is missing; nothing was changed.").arg(runs.backups.path());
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
                                        << QStringLiteral("ERROR: %1/writable holds files that others").arg(runs.backups.path());
}

void TestRestoreScript::restoreScript()
{
    QFETCH(QString, variant);
    QFETCH(QString, trigger);
    QFETCH(QString, action);
    QFETCH(QString, outcome);
    QFETCH(QString, lastLine);
    QVERIFY(runs.prepare());
    const QString folder = runs.backupFolder(variant);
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
        script.scripts = runs.backups.path() + QStringLiteral("/scripts");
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
        } else if (action.startsWith(QLatin1String("lock "))) {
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
                if (action == QLatin1String("lock lost in the swap")) {
                    QVERIFY(hold(QStringLiteral("korvalin")));
                    QVERIFY2(waitingIn(script.processId(),
                                       QStringLiteral("ALTER DATABASE korvalin RENAME TO korvalin_before_restore")) > 0,
                             qPrintable(script.output()));
                    // The old data stays "korvalin", closed by this restore.
                    repairs << QStringLiteral("Repairing: \"korvalin\" was closed by a restore that did not end; "
                                              "opening it again...");
                }
                QVERIFY(onServer(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                                "WHERE application_name = 'korvalin restore lock'")));
                if (action == QLatin1String("lock lost in the swap")) {
                    QVERIFY(lockSessionEnds());
                    release(QStringLiteral("korvalin"));
                }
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
            // it) changes, held until the group is killed while that
            // statement waits for it.
            QVERIFY(hold(QStringLiteral("korvalin")));
            const QString waits = action == QLatin1String("slow swap")
                                      ? QStringLiteral("ALTER DATABASE korvalin RENAME TO korvalin_before_restore")
                                      : QStringLiteral("ALTER DATABASE korvalin ALLOW_CONNECTIONS true");
            if (action == QLatin1String("slow swap"))
                QVERIFY2(waitingIn(script.processId(), waits) > 0, qPrintable(script.output()));
            script.signalGroup(SIGTERM);
            if (action == QLatin1String("slow undo")) {
                QVERIFY2(script.waitForLine(QStringLiteral("Reopening \"korvalin\" as it was")), qPrintable(script.output()));
                QVERIFY2(waitingIn(script.processId(), waits) > 0, qPrintable(script.output()));
            }
            script.signalGroup(SIGKILL);
            QVERIFY(script.finish());
            release(QStringLiteral("korvalin"));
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

    // The first run left no notice of a program that a stop ended either.
    if (last != &script)
        QVERIFY2(noNotice(script), qPrintable(script.output()));
    runs.checkEnd(*last, lastLine, outcome);
    if (QTest::currentTestFailed())
        return;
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
        QVERIFY(!QFileInfo::exists(runs.backups.path() + QStringLiteral("/ran")));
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
    QVERIFY(runs.prepare());
    SilentServer server;
    QVERIFY(server.port() > 0);
    ScriptRun script;
    script.run(runs.genuine, PgTestServer::superPassword(), QStringLiteral("127.0.0.1"), server.port());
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
    QVERIFY2(noNotice(script), qPrintable(script.output()));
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

QTEST_MAIN(TestRestoreScript)
#include "tst_restorescript.moc"
