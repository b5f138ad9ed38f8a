// scripts/pg-test-server.sh run as root from inside a folder of mode 0700:
// the server, which runs as the "postgres" user, keeps its cluster in a
// private folder of that user under the system's temporary folder, and the
// stop removes both that folder and the facts folder.

#include "pgtestserver.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

// Runs the script; its output goes to the test log on failure.
bool runScript(const QString &command, const QString &dir)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(PG_TEST_SERVER_SCRIPT), {command, dir});
    const bool done = script.waitForFinished(180000);
    if (!done || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
        qWarning().noquote() << command << "failed:" << script.readAll();
        return false;
    }
    return true;
}

} // namespace

class TestPgTestServerScript : public QObject
{
    Q_OBJECT

private slots:
    void clusterOutsideAClosedClone();
};

void TestPgTestServerScript::clusterOutsideAClosedClone()
{
    // Like /root: owned by root, mode 0700, so the "postgres" user cannot enter.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/korvalin-home-XXXXXX"));
    QVERIFY(home.isValid());
    const QFileInfo homeInfo(home.path());
    QCOMPARE(homeInfo.ownerId(), 0u);
    QCOMPARE(int(homeInfo.permissions() & 0x0077), 0);   // nothing for group or others
    const QString factsDir = home.filePath(QStringLiteral("clone/build/pgtest"));

    QVERIFY(runScript(QStringLiteral("start"), factsDir));
    qputenv("KORVALIN_PG_ENV", QFile::encodeName(factsDir + QStringLiteral("/server.env")));
    QString error;
    QVERIFY2(PgTestServer::load(&error), qPrintable(error));

    const QString cluster = PgTestServer::clusterDirectory();
    const QFileInfo clusterInfo(cluster);
    QVERIFY2(clusterInfo.isDir(), qPrintable(cluster));
    QVERIFY2(!cluster.startsWith(home.path()), qPrintable(cluster));
    QCOMPARE(clusterInfo.owner(), QStringLiteral("postgres"));
    QCOMPARE(int(clusterInfo.permissions() & 0x0077), 0);

    {
        QSqlDatabase db = PgTestServer::openAsSuperuser(QStringLiteral("script-test"));
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SHOW data_directory")) && query.next());
        QCOMPARE(query.value(0).toString(), cluster + QStringLiteral("/data"));
        // The set-up script ran: the internal role is there.
        QVERIFY(query.exec(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = 'vkdsystemuser'")));
        QVERIFY(query.next());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("script-test"));

    QVERIFY(runScript(QStringLiteral("stop"), factsDir));
    QVERIFY(!QFileInfo::exists(cluster));
    QVERIFY(!QFileInfo::exists(factsDir));
    QSqlDatabase gone = PgTestServer::openAsSuperuser(QStringLiteral("script-test-after"));
    QVERIFY(!gone.isOpen());
    gone = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("script-test-after"));
}

int main(int argc, char *argv[])
{
    // As any other user the server runs as that user, who can reach its clone.
    if (geteuid() != 0) {
        std::puts("SKIP: the closed-folder case needs root; skipped.");
        return 77;
    }
    QCoreApplication app(argc, argv);
    TestPgTestServerScript test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pgtestserverscript.moc"
