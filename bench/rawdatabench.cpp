// Times the import and export of raw data files through the library against
// psql's \lo_import and \lo_export of the same files on the same server, and
// prints both times and their ratio. Each figure is the best of a few rounds,
// and every round starts a connection of its own, as both sides do in use.

#include "accounttestsupport.h"
#include "pgtestserver.h"
#include "postgresqldb.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

constexpr int rounds = 5;
constexpr qint64 megabyte = 1024 * 1024;

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

bool fail(const QString &message)
{
    QTextStream(stderr) << message << '\n';
    return false;
}

bool writeRandomFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray chunk(int(megabyte), Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += chunk.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(chunk.data()),
                                              chunk.size() / 4);
        if (file.write(chunk.constData(), qMin<qint64>(chunk.size(), size - written)) < 0)
            return false;
    }
    return true;
}

QByteArray digest(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}

// The signed-in user's psql: one meta-command or statement, its output on success.
class Psql
{
public:
    Psql(const QString &login, const QString &password)
        : m_login(login)
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("PGPASSWORD"), password);
    }

    bool run(const QString &command, QString *output)
    {
        QProcess psql;
        psql.setProcessEnvironment(m_environment);
        psql.start(QStringLiteral("psql"),
                   { QStringLiteral("-X"), QStringLiteral("-h"),
                     PgTestServer::host(), QStringLiteral("-p"),
                     QString::number(PgTestServer::port()), QStringLiteral("-U"), m_login,
                     QStringLiteral("-d"), PgTestServer::databaseName(),
                     QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"),
                     command });
        if (!psql.waitForFinished(-1) || psql.exitStatus() != QProcess::NormalExit
            || psql.exitCode() != 0)
            return fail(QStringLiteral("psql %1 failed: %2%3")
                            .arg(command, psql.errorString(),
                                 QString::fromLocal8Bit(psql.readAllStandardError())));
        *output = QString::fromLocal8Bit(psql.readAllStandardOutput());
        return true;
    }

private:
    QString m_login;
    QProcessEnvironment m_environment;
};

// A round times its operation alone, checks and clears up after it, and
// answers -1 when something failed.
using Round = std::function<double()>;

// The best time of each side over a few rounds. The sides take turns, so that
// the server's background work (checkpoints) falls on both alike.
bool bestOfRounds(const Round &library, const Round &psql, double *libraryBest, double *psqlBest)
{
    *libraryBest = *psqlBest = -1.0;
    for (int i = 0; i < rounds; ++i) {
        for (const auto &side : { qMakePair(&library, libraryBest), qMakePair(&psql, psqlBest) }) {
            const double elapsed = (*side.first)();
            if (elapsed < 0)
                return false;
            *side.second = *side.second < 0 ? elapsed : std::min(*side.second, elapsed);
        }
    }
    return true;
}

double seconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e9;
}

void report(const QString &what, qint64 size, double library, double psql)
{
    out() << QStringLiteral("%1 %2 MB: library %3 s, psql %4 s, ratio %5\n")
                 .arg(what, -6)
                 .arg(size / megabyte, 3)
                 .arg(library, 0, 'f', 3)
                 .arg(psql, 0, 'f', 3)
                 .arg(library / psql, 0, 'f', 2);
    out().flush();
}

bool benchmark(PostgreSQLdb &db, Psql &psql, const QString &dir, qint64 size)
{
    const QString source = dir + QStringLiteral("/source.klv");
    if (!writeRandomFile(source, size))
        return fail(QStringLiteral("Cannot write %1").arg(source));
    const QByteArray sourceDigest = digest(source);
    QString output;
    auto dropObject = [&psql, &output](uint oid) {
        return psql.run(QStringLiteral("SELECT lo_unlink(%1)").arg(oid), &output);
    };

    const Round libraryImport = [&] {
        QElapsedTimer timer;
        timer.start();
        const uint oid = db.importDocRawData(source);
        const double elapsed = seconds(timer);
        if (oid == 0)
            fail(db.lastError());
        return oid != 0 && dropObject(oid) ? elapsed : -1.0;
    };
    const QRegularExpression importReply(QStringLiteral("lo_import (\\d+)"));
    const Round psqlImport = [&] {
        QElapsedTimer timer;
        timer.start();
        const bool ok = psql.run(QStringLiteral("\\lo_import '%1'").arg(source), &output);
        const double elapsed = seconds(timer);
        if (!ok)
            return -1.0;
        const QRegularExpressionMatch reply = importReply.match(output);
        if (!reply.hasMatch()) {
            fail(QStringLiteral("psql answered %1").arg(output));
            return -1.0;
        }
        return dropObject(reply.captured(1).toUInt()) ? elapsed : -1.0;
    };
    double libraryImportTime = 0;
    double psqlImportTime = 0;
    if (!bestOfRounds(libraryImport, psqlImport, &libraryImportTime, &psqlImportTime))
        return false;

    // Both export the same object, stored once by the library.
    const uint oid = db.importDocRawData(source);
    if (oid == 0)
        return fail(db.lastError());
    QString target = dir + QStringLiteral("/target.klv");
    auto exported = [&target, &sourceDigest] {
        const bool same = digest(target) == sourceDigest;
        QFile::remove(target);
        return same || fail(QStringLiteral("The exported file differs from the source."));
    };
    const Round libraryExport = [&] {
        QElapsedTimer timer;
        timer.start();
        const bool ok = db.exportDocRawData(oid, target);
        const double elapsed = seconds(timer);
        return (ok || fail(db.lastError())) && exported() ? elapsed : -1.0;
    };
    const Round psqlExport = [&] {
        QElapsedTimer timer;
        timer.start();
        const bool ok = psql.run(QStringLiteral("\\lo_export %1 '%2'").arg(oid).arg(target),
                                 &output);
        const double elapsed = seconds(timer);
        return ok && exported() ? elapsed : -1.0;
    };
    double libraryExportTime = 0;
    double psqlExportTime = 0;
    const bool exportsRan = bestOfRounds(libraryExport, psqlExport, &libraryExportTime,
                                         &psqlExportTime);
    dropObject(oid);
    QFile::remove(source);
    if (!exportsRan)
        return false;

    report(QStringLiteral("import"), size, libraryImportTime, psqlImportTime);
    report(QStringLiteral("export"), size, libraryExportTime, psqlExportTime);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString error;
    if (!PgTestServer::load(&error))
        {
        fail(error);
        return 1;
    }
    AccountTest::configureSystemPassword();

    // A login of its own, so that a server used before serves again.
    const QString login = QStringLiteral("bench_%1").arg(QRandomGenerator::global()->generate(), 8,
                                                         16, QLatin1Char('0'));
    const QString password = QStringLiteral("Bench-%1").arg(QRandomGenerator::global()->generate64());
    if (PgTestServer::createUser(login, password, PermViewData | PermOperate, &error) < 1)
        {
        fail(error);
        return 1;
    }

    PostgreSQLdb db(QStringLiteral("Korvalin"));
    if (!db.connect(PgTestServer::host(), PgTestServer::port())
        || !db.signin(login, password, QStringLiteral("benchmark")))
        {
        fail(db.lastError());
        return 1;
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        {
        fail(dir.errorString());
        return 1;
    }
    Psql psql(login, password);
    out() << QStringLiteral("Raw data files, best of %1 rounds; the library should stay within "
                            "1.25 of psql.\n").arg(rounds);
    bool ok = true;
    for (qint64 size : { 20 * megabyte, 200 * megabyte })
        ok = ok && benchmark(db, psql, dir.path(), size);
    db.signout(QStringLiteral("benchmark"));
    db.disconnect();
    return ok ? 0 : 1;
}
