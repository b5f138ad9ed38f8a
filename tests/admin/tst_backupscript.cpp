// The real backup script on the test server, run as the tool runs it and
// stopped in each of its long steps. A lock the test holds keeps the step's
// program waiting (the server's roles, then a table of the database), and
// the stop comes once the server shows it waiting, so it lands in that step
// whatever the timing. The clean-up after a stop is
// held for longer than the 3 s grace stops used to have, and the script's
// group is even killed meanwhile: the partial folder goes all the same. A
// failing step says which and leaves nothing either.
#include "maintenancetestsupport.h"
#include "eventwait.h"
#include "pgtestserver.h"
#include "scriptprocess.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <unistd.h>

using namespace MaintenanceTest;

namespace {

QString processName(pid_t pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : QString();
}

// The first descendant of the script named so, in the script's session or
// in one of its own; 0 while there is none.
pid_t running(pid_t script, const QString& name, bool ownSession)
{
    for (pid_t pid : descendants(script)) {
        if (processName(pid) == name && (::getsid(pid) != ::getsid(script)) == ownSession)
            return pid;
    }
    return 0;
}

} // namespace

class TestBackupScript : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void stopsAndFailures_data();
    void stopsAndFailures();

private:
    QTemporaryDir base;
};

void TestBackupScript::initTestCase()
{
    QString error;
    QVERIFY2(PgTestServer::load(&error), qPrintable(error));
    QVERIFY(PgTestServer::openAsSuperuser(QStringLiteral("locker")).isOpen());
}

void TestBackupScript::cleanupTestCase()
{
    QSqlDatabase::database(QStringLiteral("locker")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
}

void TestBackupScript::stopsAndFailures_data()
{
    QTest::addColumn<QString>("lockedTable");
    QTest::addColumn<QString>("stepLine");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("slowCleanup");
    QTest::addColumn<bool>("groupKilled");
    QTest::addColumn<QString>("password");
    // %1 is the backup's folder; empty when the script cannot say anything.
    QTest::addColumn<QString>("errorLine");

    const QString stopped = QStringLiteral("ERROR: Stopped: Nothing of the backup was kept; %1 was not created.");
    const QString roles = QStringLiteral("Backing up the server's roles...");
    const QString database = QStringLiteral("Backing up the database \"korvalin\"...");
    QTest::newRow("stop while the roles are copied")
        << "pg_authid" << roles << "pg_dumpall" << false << false << QString() << stopped;
    QTest::newRow("stop while the database is copied")
        << "documents" << database << "pg_dump" << false << false << QString() << stopped;
    QTest::newRow("stop, clean-up slower than 3 s")
        << "documents" << database << "pg_dump" << true << false << QString() << stopped;
    QTest::newRow("stop, group killed during the clean-up")
        << "documents" << database << "pg_dump" << true << true << QString() << QString();
    QTest::newRow("roles step fails")
        << QString() << QString() << QString() << false << false << "wrong-password"
        << "ERROR: Backing up the server's roles failed. Nothing of the backup was kept.";
}

void TestBackupScript::stopsAndFailures()
{
    QFETCH(QString, lockedTable);
    QFETCH(QString, stepLine);
    QFETCH(QString, program);
    QFETCH(bool, slowCleanup);
    QFETCH(bool, groupKilled);
    QFETCH(QString, password);
    QFETCH(QString, errorLine);

    // Backslashes and percent signs reach every message as they are.
    const QString location = base.filePath(QStringLiteral("back\\slash %s"));
    const QString target = location + QStringLiteral("/Nightly-20240306-010000");
    QSqlDatabase locker = QSqlDatabase::database(QStringLiteral("locker"));
    if (!lockedTable.isEmpty()) {
        QVERIFY(locker.transaction());
        QSqlQuery lock(locker);
        QVERIFY2(lock.exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(lockedTable)),
                 qPrintable(lock.lastError().text()));
    }

    ScriptProcess process;
    QSignalSpy finished(&process, &ScriptProcess::runFinished);
    QVERIFY(process.startScript(QStringLiteral(KORVALIN_SCRIPTS_DIR "/ibackup.sh"),
                                {target, PgTestServer::host(), QString::number(PgTestServer::port()),
                                 PgTestServer::superuser()},
                                password.isEmpty() ? PgTestServer::superPassword() : password));
    const pid_t script = pid_t(process.processId());
    if (!stepLine.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(process.lines().contains(stepLine), 20000);
        QTRY_VERIFY(running(script, program, false) > 0);
        // Past its start (which runs other programs), waiting on the lock.
        QSqlQuery waiting(locker);
        QTRY_VERIFY(waiting.exec(QStringLiteral("SELECT 1 FROM pg_locks WHERE NOT granted AND relation = '%1'::regclass")
                                     .arg(lockedTable))
                    && waiting.next());
        const QStringList partial = QDir(location).entryList({QStringLiteral(".Nightly-*")},
                                                             QDir::Dirs | QDir::Hidden);
        QCOMPARE(partial.size(), 1);
        const QString work = location + QLatin1Char('/') + partial.first();
        if (slowCleanup) {
            // Enough for the clean-up to be caught at work.
            for (int i = 0; i < 30000; ++i)
                QFile(QStringLiteral("%1/f%2").arg(work).arg(i)).open(QIODevice::WriteOnly);
        }
        process.stop();
        if (slowCleanup) {
            QElapsedTimer clock;
            clock.start();
            pid_t cleanup = 0;
            while (!cleanup && clock.elapsed() < 20000)
                cleanup = running(script, QStringLiteral("rm"), true);
            QVERIFY(cleanup > 0);
            QCOMPARE(::kill(cleanup, SIGSTOP), 0);
            QVERIFY(handleTimersDueWithin(3500));
            QCOMPARE(process.state(), QProcess::Running);
            QVERIFY(QFileInfo::exists(work));
            // Another stop meanwhile only marks itself.
            QCOMPARE(::kill(-script, SIGTERM), 0);
            if (groupKilled) {
                QCOMPARE(::kill(-script, SIGKILL), 0);
                QTRY_COMPARE(finished.size(), 1);
            }
            QTest::qWait(200);
            QCOMPARE(::kill(cleanup, SIGCONT), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        QTRY_VERIFY(!QFileInfo::exists(work));
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    if (!lockedTable.isEmpty())
        QVERIFY(locker.rollback());

    QCOMPARE(QDir(location).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(liveInGroup(script), 0);
    QStringList errors;
    for (const QString& line : process.lines()) {
        if (line.startsWith(QLatin1String("ERROR:")))
            errors << line;
    }
    const QString all = process.lines().join(QLatin1Char('\n'));
    if (groupKilled) {
        QCOMPARE(errors, QStringList());
        QCOMPARE(finished.at(0).at(1).value<QProcess::ExitStatus>(), QProcess::CrashExit);
    } else {
        QVERIFY2(errors == QStringList{errorLine.arg(target)}, qPrintable(all));
        QCOMPARE(process.lines().last(), errorLine.arg(target));
        QCOMPARE(finished.at(0).at(1).value<QProcess::ExitStatus>(), QProcess::NormalExit);
        QVERIFY(finished.at(0).at(0).toInt() != 0);
    }
    if (!stepLine.isEmpty())
        QVERIFY2(process.lines().contains(stepLine), qPrintable(all));
}

QTEST_GUILESS_MAIN(TestBackupScript)
#include "tst_backupscript.moc"
