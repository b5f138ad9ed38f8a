// Times the import and export of raw data files through the library against
// psql's \lo_import and \lo_export of the same files on the same server, and
// prints both times and their ratio. Every library operation opens a
// connection of its own, as in use; psql starts a process for each, so a
// psql run that does nothing, timed in the same round, is taken off its
// time. The figures are the medians of the rounds and of each round's ratio.

#include "accounttestsupport.h"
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

#include <algorithm>
#include <functional>

namespace {

constexpr int rounds = 7;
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

// A round times its operation alone, checks and clears up after it, and
// answers -1 when something failed.
using Round = std::function<double()>;

// Each side's time in every round. The sides take turns, so that the
// server's background work (checkpoints) falls on both alike.
bool pairedRounds(const Round &library, const Round &psql, QVector<double> *libraryTimes,
                  QVector<double> *psqlTimes)
{
    for (int i = 0; i < rounds; ++i) {
        const double libraryTime = library();
        const double psqlTime = libraryTime < 0 ? -1.0 : psql();
        if (psqlTime < 0)
            return false;
        *libraryTimes << libraryTime;
        *psqlTimes << psqlTime;
    }
    return true;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    const int n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double seconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e9;
}

void report(const QString &what, qint64 size, const QVector<double> &library,
            const QVector<double> &psql)
{
    QVector<double> ratios;
    for (int i = 0; i < library.size(); ++i)
        ratios << library[i] / psql[i];
    out() << QStringLiteral("%1 %2 MB: library %3 s, psql %4 s, ratio %5\n")
                 .arg(what, -6)
                 .arg(size / megabyte, 3)
                 .arg(median(library), 0, 'f', 3)
                 .arg(median(psql), 0, 'f', 3)
                 .arg(median(ratios), 0, 'f', 2);
    out().flush();
}

bool benchmark(PostgreSQLdb &db, Psql &psql, const QString &dir, qint64 size)
{
    const QString source = dir + QStringLiteral("/source.klv");
    if (!writeRandomFile(source, size))
        return fail(QStringLiteral("Cannot write %1").arg(source));
    const QByteArray sourceDigest = digest(source);
    QString output;
    // psql's objects are the user's own; the library's imports are the
    // server's, which their importer may only discard.
    auto dropObject = [&psql, &output](uint oid) {
        return psql.run(QStringLiteral("SELECT lo_unlink(%1)").arg(oid), &output);
    };
    auto discardImport = [&psql, &output](uint oid) {
        return psql.run(QStringLiteral("SELECT discardRawData(%1)").arg(oid), &output);
    };

    const Round libraryImport = [&] {
        QElapsedTimer timer;
        timer.start();
        const uint oid = db.importDocRawData(source);
        const double elapsed = seconds(timer);
        if (oid == 0)
            fail(db.lastError());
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
            fail(QStringLiteral("psql answered %1").arg(output));
            return -1.0;
        }
        return dropObject(reply.captured(1).toUInt()) ? elapsed : -1.0;
    };
    QVector<double> libraryImportTimes;
    QVector<double> psqlImportTimes;
    if (!pairedRounds(libraryImport, psqlImport, &libraryImportTimes, &psqlImportTimes))
        return false;

    // Both export the same object, imported once by the library: its importer reads it.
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
        const double startUp = psql.startUp();
        QElapsedTimer timer;
        timer.start();
        const bool ok = psql.run(QStringLiteral("\\lo_export %1 '%2'").arg(oid).arg(target),
                                 &output);
        const double elapsed = seconds(timer) - startUp;
        return ok && startUp >= 0 && exported() ? elapsed : -1.0;
    };
    QVector<double> libraryExportTimes;
    QVector<double> psqlExportTimes;
    const bool exportsRan = pairedRounds(libraryExport, psqlExport, &libraryExportTimes,
                                         &psqlExportTimes);
    discardImport(oid);
    QFile::remove(source);
    if (!exportsRan)
        return false;

    report(QStringLiteral("import"), size, libraryImportTimes, psqlImportTimes);
    report(QStringLiteral("export"), size, libraryExportTimes, psqlExportTimes);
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
    out() << QStringLiteral("Raw data files, medians of %1 paired rounds (psql less its own "
                            "start-up); the library should stay within 1.3 of psql.\n").arg(rounds);
    bool ok = true;
    for (qint64 size : { 20 * megabyte, 200 * megabyte })
        ok = ok && benchmark(db, psql, dir.path(), size);
    db.signout(QStringLiteral("benchmark"));
    db.disconnect();
    return ok ? 0 : 1;
}
