// The restore script killed in its swap, run as the tool runs it on a
// throw-away server of this test's own: the swap's own process killed at each
// of its statements, and everything of a run killed at once (as by a power
// cut) there, while the backup is restored and while a failure is undone;
// the next restore repairs what it left, says so, and succeeds.
#include "restorescriptfixture.h"

#include <QtTest>

#include <memory>

#include <signal.h>
#include <unistd.h>

using namespace AdminTest;
using namespace RestoreScriptTest;
using namespace RestoreTest;

class TestRestoreRepair : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void killedInTheSwap_data();
    void killedInTheSwap();
    void repairAfterPowerCut_data();
    void repairAfterPowerCut();

private:
    void cutThePower(RestoreScriptTest::ScriptRun& run, bool inUndo);
    ScriptRuns runs;
};

void TestRestoreRepair::initTestCase()
{
    const QString error = runs.start(QStringLiteral("restorerepair"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestRestoreRepair::cleanupTestCase()
{
    runs.stop();
}

void TestRestoreRepair::killedInTheSwap_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("lastLine");

    const QString none;
    // The swap's own process killed at each of its statements: the script's
    // undo, or the guard's when the script is killed too, puts the database
    // in use back or finishes the swap, from what the server holds.
    const QString same = QStringLiteral("unchanged");
    const QString back = QStringLiteral("restored");
    const QString putBack = QStringLiteral("ERROR: Swapping the restored database into place failed. The database "
                                           "\"korvalin\" is as it was before the restore and is open.");
    const QString done = QStringLiteral("***SUCCESS: Database restored from ");
    const char* statements[] = {"setting korvalin aside", "renaming the staging database in", "removing the mark"};
    for (int statement = 1; statement <= 3; ++statement)
        QTest::newRow(qPrintable(QStringLiteral("swap killed %1").arg(QLatin1String(statements[statement - 1]))))
            << QStringLiteral("kill the swap at %1").arg(statement)
            << (statement <= 2 ? same : back) << (statement <= 2 ? putBack : done);
    QTest::newRow("swap and script killed removing the mark")
        << QStringLiteral("kill everything at 3") << back << none;
    // Script, swap and guard killed at once at each statement of the swap;
    // the next restore repairs what they left, says so, and succeeds.
    for (int statement = 1; statement <= 3; ++statement)
        QTest::newRow(qPrintable(QStringLiteral("power cut %1").arg(QLatin1String(statements[statement - 1]))))
            << QStringLiteral("cut the power at %1").arg(statement)
            << back << done;
}

// The locks of the test keep the swap at the statement that the row names,
// and its server process waits there when the swap's process group is
// killed, alone or with the script, or when everything of the run is.
void TestRestoreRepair::killedInTheSwap()
{
    QFETCH(QString, action);
    QFETCH(QString, outcome);
    QFETCH(QString, lastLine);
    QVERIFY(runs.prepare());
    ScriptRun script;
    script.run(runs.genuine);
    QVERIFY(script.waitForStarted());
    QVERIFY2(script.waitForLine(QStringLiteral("Comparing the users")), qPrintable(script.output()));
    QStringList repairs;
    ScriptRun next;
    ScriptRun* last = &script;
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
    QVERIFY2(script.finish(), qPrintable(script.output()));
    if (last != &script) {
        // The restore after: it repairs what the first run left and goes on.
        next.run(runs.genuine);
        QVERIFY2(next.finish(), qPrintable(script.output() + QStringLiteral("\n--- next run:\n") + next.output()));
    }
    for (const QString& line : qAsConst(repairs))
        QVERIFY2(last->lines.contains(line), qPrintable(line + QStringLiteral("\n") + last->output()));
    runs.checkEnd(*last, lastLine, outcome);
}

void TestRestoreRepair::repairAfterPowerCut_data()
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
void TestRestoreRepair::cutThePower(ScriptRun& run, bool inUndo)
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
void TestRestoreRepair::repairAfterPowerCut()
{
    QFETCH(QString, when);
    QVERIFY(runs.prepare());
    const QString comment = QStringLiteral("The laboratory's database\nsince 2021");
    QVERIFY(onServer(QStringLiteral("COMMENT ON DATABASE korvalin IS $$%1$$").arg(comment)));

    const bool marked = when == QLatin1String("marked");
    ScriptRun first;
    if (marked) {
        QVERIFY(onServer(QStringLiteral("COMMENT ON DATABASE korvalin IS $$korvalin restore 0123456789abcdef: closed by a "
                                        "restore\n%1$$")
                             .arg(comment)));
    } else {
        first.run(runs.backupFolder(when == QLatin1String("undo") ? QStringLiteral("truncated") : QStringLiteral("genuine")));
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
    next.run(runs.backupFolder(inUse ? QStringLiteral("genuine") : QStringLiteral("truncated")));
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
    last.run(runs.genuine);
    QVERIFY2(last.finish(), qPrintable(last.output()));
    QVERIFY2(last.lines.value(last.lines.size() - 1).startsWith(QStringLiteral("***SUCCESS: ")), qPrintable(last.output()));
    QString why;
    QVERIFY2(runs.restored(&why), qPrintable(why + last.output()));
}

QTEST_MAIN(TestRestoreRepair)
#include "tst_restorerepair.moc"
