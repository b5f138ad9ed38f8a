// The main program's kept sign-out rows when two programs of one account
// reach them at once, each a process of its own on the test server: a keep
// and a store are each one step under the lock file beside the kept file, so
// a row is stored once and none is lost, whichever step comes first; a
// killed program's lock is taken over, a running one's never, and a program
// that cannot wait longer stores nothing and leaves the rows for the next
// sign-in. The test holds a program inside its step: a store as it stores a
// row, until the test tells it to go on; a keep where it reads the kept
// file, for which the test puts a pipe that gives the rows only when the
// test writes them.
#include "../database/accounttestsupport.h"
#include "filetestsupport.h"
#include "keptsignoutaudit.h"
#include "settingkeys.h"
#include "settingstestsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace AccountTest;

namespace {

// Each wait for a program is bounded by this; none decides an outcome.
const int StepBoundMs = 60000;
// A program that must wait for the other, however slow the machine.
const int PatientMs = 300000;
// A program that gives up soon: its holder lets go only when the test says.
const int ImpatientMs = 200;

QString lockPath()
{
    return KeptSignOutAudit::filePath() + QStringLiteral(".lock");
}

// The process that the lock file names, 0 when there is none.
qint64 lockHolder()
{
    qint64 pid = 0;
    QString host;
    QString program;
    return QLockFile(lockPath()).getLockInfo(&pid, &host, &program) ? pid : 0;
}

// The logins of the rows in the kept file, oldest first.
QStringList keptLogins()
{
    QStringList logins;
    const QJsonArray rows = QJsonDocument::fromJson(FileTest::readFile(KeptSignOutAudit::filePath())).array();
    for (const QJsonValue& row : rows)
        logins << row.toObject().value(QLatin1String("login")).toString();
    return logins;
}

// The logins of the "Log-out" rows after the given audit row.
QStringList logoutLoginsSince(int auditId)
{
    QStringList logins;
    for (const QString& row : loginAuditSince(auditId)) {
        const QStringList words = row.split(QLatin1Char(' '));
        if (words.value(0) == QLatin1String("Log-out"))
            logins << words.value(1);
    }
    return logins;
}

// Writes the kept rows into the pipe once a program has opened it to read
// them; false when none did in time.
bool feedPipe(const QByteArray& rows)
{
    const QByteArray path = QFile::encodeName(KeptSignOutAudit::filePath());
    int fd = -1;
    // Without a reader the open fails at once rather than waiting.
    if (!QTest::qWaitFor([&] { return (fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK)) >= 0; },
                         StepBoundMs))
        return false;
    const bool written = ::write(fd, rows.constData(), size_t(rows.size())) == rows.size();
    ::close(fd);
    return written;
}

} // namespace

class TestKeptSignOutRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void twoPrograms_data();
    void twoPrograms();
    void killedHolderTakenOver();
    void runningHolderKeepsItsLock();

private:
    // Keeps the row of "ks_kept" as the program does.
    bool keepRow();
    // Keeps it, then puts a pipe in the file's place; the row's text, for
    // feedPipe.
    QByteArray pipeInPlaceOfKeptRow();
    // A second program whose step is "keep LOGIN", "store" or "store-held".
    std::unique_ptr<QProcess> startProgram(const QStringList& step, int lockWaitMs);
    // Until the program named in the lock file is this one: it is in its step.
    bool holdsLock(const QProcess& program);
    bool printed(QProcess& program, const QByteArray& line);
    bool endedWell(QProcess& program);

    QTemporaryDir store;
    PostgreSQLdb db{ QStringLiteral("tst_keptsignoutrows") };
    // What each program of the case printed so far.
    QMap<const QProcess*, QByteArray> output;
};

void TestKeptSignOutRows::initTestCase()
{
    QVERIFY(store.isValid());
    redirectUserStore(store);
    QCoreApplication::setOrganizationName(QString::fromLatin1(SettingKeys::OrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(SettingKeys::ApplicationName));
    captureLog();
    QString error;
    QVERIFY2(PgTestServer::load(&error), qPrintable(error));
    // The programs beside this one read the internal role's password here too.
    configureSystemPassword();
    QVERIFY(PgTestServer::openAsSuperuser(QStringLiteral("superuser")).isOpen());
    QVERIFY2(db.connect(PgTestServer::host(), PgTestServer::port()), qPrintable(db.lastError()));
}

void TestKeptSignOutRows::init()
{
    QFile::remove(KeptSignOutAudit::filePath());
    QFile::remove(lockPath());
    // A new program may take the place of one that has gone.
    output.clear();
}

void TestKeptSignOutRows::cleanupTestCase()
{
    finish(db);
}

bool TestKeptSignOutRows::keepRow()
{
    return KeptSignOutAudit(&db).keep(QStringLiteral("ks_kept"), QString(), QDateTime::currentDateTime());
}

QByteArray TestKeptSignOutRows::pipeInPlaceOfKeptRow()
{
    const QString path = KeptSignOutAudit::filePath();
    if (!keepRow())
        return QByteArray();
    const QByteArray rows = FileTest::readFile(path);
    if (!QFile::remove(path) || ::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        return QByteArray();
    return rows;
}

std::unique_ptr<QProcess> TestKeptSignOutRows::startProgram(const QStringList& step, int lockWaitMs)
{
    auto program = std::make_unique<QProcess>();
    // Its log shows among the test's.
    program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program->start(QStringLiteral(KEPTSIGNOUTHELPER_PATH),
                   QStringList{ store.path(), PgTestServer::host(), QString::number(PgTestServer::port()),
                                QString::number(lockWaitMs) }
                       + step);
    if (!program->waitForStarted(StepBoundMs))
        qWarning().noquote() << "The second program did not start:" << program->errorString();
    return program;
}

bool TestKeptSignOutRows::holdsLock(const QProcess& program)
{
    return QTest::qWaitFor([&] { return lockHolder() == program.processId(); }, StepBoundMs);
}

bool TestKeptSignOutRows::printed(QProcess& program, const QByteArray& line)
{
    return QTest::qWaitFor(
        [&] {
            output[&program] += program.readAllStandardOutput();
            return output[&program].split('\n').contains(line);
        },
        StepBoundMs);
}

bool TestKeptSignOutRows::endedWell(QProcess& program)
{
    if (!program.waitForFinished(StepBoundMs) || program.exitStatus() != QProcess::NormalExit
        || program.exitCode() != 0)
        return false;
    return printed(program, "done");
}

void TestKeptSignOutRows::twoPrograms_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("left");
    const QStringList heldStore{ QStringLiteral("store-held") };
    const QStringList store{ QStringLiteral("store") };
    const QStringList keepFirst{ QStringLiteral("keep"), QStringLiteral("ks_first") };
    const QStringList keepSecond{ QStringLiteral("keep"), QStringLiteral("ks_second") };
    // Two sign-ins at once: one "Log-out" row.
    QTest::newRow("store, a store waiting") << heldStore << store << QStringList{ "ks_kept" } << QStringList();
    // The row kept meanwhile is not written over by the store's rewrite.
    QTest::newRow("store, a keep waiting") << heldStore << keepSecond << QStringList{ "ks_kept" }
                                           << QStringList{ "ks_second" };
    // The store takes the row kept before it, and stores each once.
    QTest::newRow("keep, a store waiting") << keepFirst << store << QStringList{ "ks_kept", "ks_first" }
                                           << QStringList();
    QTest::newRow("keep, a keep waiting") << keepFirst << keepSecond << QStringList()
                                          << QStringList{ "ks_kept", "ks_first", "ks_second" };
}

void TestKeptSignOutRows::twoPrograms()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, left);
    const int before = lastLoginAuditId();
    const bool firstStores = first.first() == QLatin1String("store-held");
    QByteArray kept;
    if (firstStores)
        QVERIFY(keepRow());
    else
        QVERIFY(!(kept = pipeInPlaceOfKeptRow()).isEmpty());

    const auto holder = startProgram(first, PatientMs);
    QVERIFY2(firstStores ? printed(*holder, "storing") : holdsLock(*holder), "the first program is not in its step");
    QCOMPARE(lockHolder(), holder->processId());
    const auto waiter = startProgram(second, PatientMs);
    QVERIFY(printed(*waiter, "stepping"));
    // The second program is at its step (or about to be): it cannot begin
    // it while the first, held inside its own, holds the lock.
    QCOMPARE(lockHolder(), holder->processId());
    if (firstStores)
        QCOMPARE(holder->write("go\n"), qint64(3));
    else
        QVERIFY(feedPipe(kept));
    QVERIFY(endedWell(*holder));
    QVERIFY(endedWell(*waiter));

    QCOMPARE(logoutLoginsSince(before), stored);
    QCOMPARE(keptLogins(), left);
    QVERIFY(!QFile::exists(lockPath()));
}

void TestKeptSignOutRows::killedHolderTakenOver()
{
    const int before = lastLoginAuditId();
    QVERIFY(keepRow());
    // Killed as it was about to store the row.
    const auto holder = startProgram({ QStringLiteral("store-held") }, PatientMs);
    QVERIFY(printed(*holder, "storing"));
    const qint64 killed = holder->processId();
    QCOMPARE(lockHolder(), killed);
    holder->kill();
    QVERIFY(holder->waitForFinished(StepBoundMs));
    // Its lock file stays behind, naming a process that has gone.
    QCOMPARE(lockHolder(), killed);

    // The next sign-in need not wait: the lock is taken over at once.
    KeptSignOutAudit(&db, ImpatientMs).storeKept();
    QCOMPARE(logoutLoginsSince(before), QStringList{ "ks_kept" });
    QVERIFY(!QFile::exists(KeptSignOutAudit::filePath()));
    QVERIFY(!QFile::exists(lockPath()));
}

void TestKeptSignOutRows::runningHolderKeepsItsLock()
{
    const int before = lastLoginAuditId();
    const QByteArray kept = pipeInPlaceOfKeptRow();
    QVERIFY(!kept.isEmpty());
    const auto holder = startProgram({ QStringLiteral("keep"), QStringLiteral("ks_first") }, PatientMs);
    QVERIFY(holdsLock(*holder));
    // However old its lock file looks, a running holder is only slow.
    QFile lock(lockPath());
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    lock.close();

    // A sign-in that cannot wait longer stores nothing.
    const auto late = startProgram({ QStringLiteral("store") }, ImpatientMs);
    QVERIFY(endedWell(*late));
    QCOMPARE(logoutLoginsSince(before), QStringList());
    // A keep that cannot wait longer says so, and the row is in the log.
    logLines().clear();
    QVERIFY(!KeptSignOutAudit(&db, ImpatientMs).keep(QStringLiteral("ks_late"), QString(),
                                                      QDateTime::currentDateTime()));
    QVERIFY(logLines().filter(QStringLiteral("Audit row not kept")).join(QString()).contains("ks_late"));
    QCOMPARE(lockHolder(), holder->processId());

    // The holder's step ends; the rows wait for the next sign-in, which
    // stores each once.
    QVERIFY(feedPipe(kept));
    QVERIFY(endedWell(*holder));
    QCOMPARE(keptLogins(), (QStringList{ "ks_kept", "ks_first" }));
    KeptSignOutAudit(&db).storeKept();
    QCOMPARE(logoutLoginsSince(before), (QStringList{ "ks_kept", "ks_first" }));
    QVERIFY(!QFile::exists(KeptSignOutAudit::filePath()));
}

QTEST_GUILESS_MAIN(TestKeptSignOutRows)
#include "tst_keptsignoutrows.moc"
