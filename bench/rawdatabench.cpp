// Times the import and export of raw data files through the library against
// psql's \lo_import and \lo_export of the same files on the same server, and
// prints both times and their ratio. The library works as a signed-in user,
// as in use; psql as the server's superuser, since users may make no large
// objects of their own. Every library operation opens a connection of its
// own; psql starts a process for each, so a psql run that does nothing,
// timed in the same round, is taken off its time. The rounds are paired and
// take turns going first; the figures are the medians of the rounds and of
// each round's ratio, with its range.

#include "accounttestsupport.h"
#include "benchsupport.h"
#include "pgtestserver.h"
#include "postgresqldb.h"
#include "psql.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <functional>

namespace {

const int rounds = roundsToRun(7);
constexpr qint64 megabyte = 1024 * 1024;

constexpr double goal = 1.3;

// Prints the message on the error output; false, for the checks below.
bool failed(const QString &message)
{
    fail(message);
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

// A round times its operation alone, checks and clears up after it, and
// answers -1 when something failed.
using Round = std::function<double()>;

double seconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e9;
}

// "import  200 MB: library 3.012 s, psql 4.301 s: ratio 0.74 (0.70-0.81), goal
// at most 1.3 met"
void report(const QString &what, qint64 size, const Pairs &pairs)
{
    const Spread ratio = pairs.ratio();
    out() << QStringLiteral("%1 %2 MB: library %3 s, psql %4 s: ratio %5, goal at most %6 %7\n")
                 .arg(what, -6)
                 .arg(size / megabyte, 3)
                 .arg(spreadOf(pairs.ours).median, 0, 'f', 3)
                 .arg(spreadOf(pairs.baseline).median, 0, 'f', 3)
                 .arg(spreadText(ratio))
                 .arg(goal)
                 .arg(ratio.median <= goal ? QStringLiteral("met") : QStringLiteral("NOT MET"));
    out().flush();
}

// psql's side runs as the superuser; the user's discards the library's
// imports.
bool benchmark(PostgreSQLdb &db, Psql &psql, Psql &user, const QString &dir, qint64 size)
{
    const QString source = dir + QStringLiteral("/source.klv");
    if (!writeRandomFile(source, size))
        return failed(QStringLiteral("Cannot write %1").arg(source));
    const QByteArray sourceDigest = digest(source);
    QString output;
    // psql's objects are the superuser's own; the library's imports are the
    // server's, which their importer may only discard.
    auto dropObject = [&psql, &output](uint oid) {
        return psql.run(QStringLiteral("SELECT lo_unlink(%1)").arg(oid), &output);
    };
    auto discardImport = [&user, &output](uint oid) {
        return user.run(QStringLiteral("SELECT discardRawData(%1)").arg(oid), &output);
    };

    const Round libraryImport = [&] {
        QElapsedTimer timer;
        timer.start();
        const uint oid = db.importDocRawData(source);
        const double elapsed = seconds(timer);
        if (oid == 0)
            failed(db.lastError());
        return oid != 0 && discardImport(oid) ? elapsed : -1.0;
    };
    const QRegularExpression importReply(QStringLiteral("lo_import (\\d+)"));
    const Round psqlImport = [&] {
        const double startUp = psql.startUp();
        QElapsedTimer timer;
        timer.start();
        const bool ok = psql.run(QStringLiteral("\\lo_import '%1'").arg(source), &output);
        const double elapsed = seconds(timer) - startUp;
        if (!ok || startUp < 0)
            return -1.0;
        const QRegularExpressionMatch reply = importReply.match(output);
        if (!reply.hasMatch()) {
            failed(QStringLiteral("psql answered %1").arg(output));
            return -1.0;
        }
        return dropObject(reply.captured(1).toUInt()) ? elapsed : -1.0;
    };
    Pairs imports;
    if (!pairedRounds(rounds, libraryImport, psqlImport, &imports))
        return false;

    // Both export the same object, imported once by the library.
    const uint oid = db.importDocRawData(source);
    if (oid == 0)
        return failed(db.lastError());
    QString target = dir + QStringLiteral("/target.klv");
    auto exported = [&target, &sourceDigest] {
        const bool same = digest(target) == sourceDigest;
        QFile::remove(target);
        return same || failed(QStringLiteral("The exported file differs from the source."));
    };
    const Round libraryExport = [&] {
        QElapsedTimer timer;
        timer.start();
        const bool ok = db.exportDocRawData(oid, target);
        const double elapsed = seconds(timer);
        return (ok || failed(db.lastError())) && exported() ? elapsed : -1.0;
    };
    const Round psqlExport = [&] {
        const double startUp = psql.startUp();
        QElapsedTimer timer;
        timer.start();
        const bool ok = psql.run(QStringLiteral("\\lo_export %1 '%2'").arg(oid).arg(target),
                                 &output);
        const double elapsed = seconds(timer) - startUp;
        return ok && startUp >= 0 && exported() ? elapsed : -1.0;
    };
    Pairs exports;
    const bool exportsRan = pairedRounds(rounds, libraryExport, psqlExport, &exports);
    discardImport(oid);
    QFile::remove(source);
    if (!exportsRan)
        return false;

    report(QStringLiteral("import"), size, imports);
    report(QStringLiteral("export"), size, exports);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString error;
    if (!PgTestServer::load(&error))
        return fail(error);
    AccountTest::configureSystemPassword();

    // A login of its own, so that a server used before serves again.
    const QString login = QStringLiteral("bench_%1").arg(QRandomGenerator::global()->generate(), 8,
                                                         16, QLatin1Char('0'));
    const QString password = QStringLiteral("Bench-%1").arg(QRandomGenerator::global()->generate64());
    if (PgTestServer::createUser(login, password, PermViewData | PermOperate, &error) < 1)
        return fail(error);

    PostgreSQLdb db(QStringLiteral("Korvalin"));
    if (!db.connect(PgTestServer::host(), PgTestServer::port())
        || !db.signin(login, password, QStringLiteral("benchmark")))
        return fail(db.lastError());

    QTemporaryDir dir;
    if (!dir.isValid())
        return fail(dir.errorString());
    Psql psql(PgTestServer::superuser(), PgTestServer::superPassword());
    Psql user(login, password);
    out() << QStringLiteral("Raw data files, medians of %1 paired rounds taking turns going first "
                            "(psql as the superuser, less its own start-up); ratio median with its range.\n")
                 .arg(rounds);
    bool ok = true;
    for (qint64 size : inputsToRun(QVector<qint64>{ 20 * megabyte, 200 * megabyte }))
        ok = ok && benchmark(db, psql, user, dir.path(), size);
    db.signout(QStringLiteral("benchmark"));
    db.disconnect();
    return ok ? 0 : 1;
}
