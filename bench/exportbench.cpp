// Exports 10,000, 50,000 and 100,000 measurements with all their columns to
// CSV and to XML through the exporter, on a throw-away server seeded by SQL,
// and times psql's \copy of the same measurement query to CSV beside it.
// Each export runs in a fresh process of this program, which reports its time
// and its peak resident size (VmHWM): memory should stay flat as the rows grow
// (the peak at 100,000 rows within 20 MB of the one at 10,000), and the CSV
// export within 2 of psql's \copy.

#include "accounttestsupport.h"
#include "benchsupport.h"
#include "export.h"
#include "exportdatamodel.h"
#include "exporteventsettings.h"
#include "exporter.h"
#include "exportsettings.h"
#include "pgtestserver.h"
#include "postgresqldb.h"
#include "psql.h"
#include "settingstestsupport.h"
#include "systemlocale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <iterator>

namespace {

constexpr int rounds = 3;
constexpr int documentCount = 100000;
const int sizes[] = { 10000, 50000, 100000 };

qint64 lineCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    qint64 lines = 0;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 20);
        lines += chunk.count('\n');
    }
    return lines;
}

QList<int> idRange(int first, int count)
{
    QList<int> ids;
    ids.reserve(count);
    for (int i = 0; i < count; ++i)
        ids << first + i;
    return ids;
}

// One export in this process: "--child csv|xml FIRST COUNT FILE", signed in
// with the login and password from the environment. Prints "seconds peakKb".
void criticalOnly(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        QTextStream(stderr) << message << '\n';
}

int runChild(const QStringList &args)
{
    qInstallMessageHandler(criticalOnly);
    const QString format = args.at(2);
    const int first = args.at(3).toInt();
    const int count = args.at(4).toInt();
    const QString file = args.at(5);

    QTemporaryDir dir;
    redirectUserStore(dir);
    qputenv("ProgramData", dir.filePath(QStringLiteral("programdata")).toUtf8());
    QString error;
    if (!PgTestServer::load(&error))
        return fail(error);
    Settings settings;
    PostgreSQLdb db(QStringLiteral("Korvalin"));
    if (!db.connect(PgTestServer::host(), PgTestServer::port())
        || !db.signin(qEnvironmentVariable("KORVALIN_BENCH_LOGIN"),
                      qEnvironmentVariable("KORVALIN_BENCH_PASSWORD"), QStringLiteral("benchmark")))
        return fail(db.lastError());

    ExportSettings exportSettings;
    ExportEventSettings *event = exportSettings.onDemand();
    for (int c = 0; c < Export::ColumnCount; ++c)
        event->columns() << ExportColumn{ c, QString() };
    Exporter exporter(&db, event);
    const QList<int> ids = idRange(first, count);

    QElapsedTimer timer;
    timer.start();
    const bool ok = format == QLatin1String("xml") ? exporter.exportXml(file, ids, 0)
                                                   : exporter.exportCsv(file, ids, 0);
    const double elapsed = timer.nsecsElapsed() / 1e9;
    db.signout(QStringLiteral("benchmark"));
    db.disconnect();
    if (!ok)
        return fail(QStringLiteral("The export failed."));
    out() << elapsed << ' ' << statusKiB("VmHWM") << '\n';
    return 0;
}

struct Figure
{
    double seconds = -1.0;
    qint64 peakKb = -1;
};

// The best time of a few fresh processes, and the highest peak among them.
bool exportInChild(const QString &format, int first, int count, const QString &file,
                   const QProcessEnvironment &environment, Figure *figure)
{
    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("--child"), format, QString::number(first),
                      QString::number(count), file });
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit
            || child.exitCode() != 0)
            return false;
        const QStringList reply = QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' '));
        if (reply.size() != 2)
            return false;
        const double seconds = reply.at(0).toDouble();
        figure->seconds = figure->seconds < 0 ? seconds : std::min(figure->seconds, seconds);
        figure->peakKb = std::max(figure->peakKb, reply.at(1).trimmed().toLongLong());
    }
    return true;
}

bool copyWithPsql(Psql &psql, const QString &dir, int first, int count, const QString &file,
                  double *best)
{
    // \copy takes its query on one line; the id list makes it too long for a
    // command line, so it goes in a script.
    const QString script = dir + QStringLiteral("/copy.sql");
    QFile scriptFile(script);
    if (!scriptFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    scriptFile.write(QStringLiteral("\\copy (%1) TO '%2' WITH (FORMAT csv, HEADER)\n")
                         .arg(ExportDataModel::statement(ExportDataModel::MeasurementIds,
                                                         idRange(first, count), 0),
                              file)
                         .toUtf8());
    scriptFile.close();
    QString output;
    for (int round = 0; round < rounds; ++round) {
        // The exporter is timed once signed in: psql's own start-up and
        // sign-in come off its time.
        const double startUp = psql.startUp();
        QElapsedTimer timer;
        timer.start();
        if (startUp < 0 || !psql.runFile(script, &output))
            return false;
        const double seconds = timer.nsecsElapsed() / 1e9 - startUp;
        *best = round == 0 ? seconds : std::min(*best, seconds);
    }
    return true;
}

// 100,000 documents of one user with one method and one calibration; every
// third one signed by a second user.
bool seed(int acquirerId, int signerId, int *firstDocId)
{
    // The rows are the benchmark's own: no audit rows or checks on the way in.
    if (!AccountTest::superExec(QStringLiteral("SET session_replication_role = replica")))
        return false;
    const QVariant methodId = AccountTest::superValue(QStringLiteral(
        "INSERT INTO Methods (methodName, onsetThreshold, singleThreshold, clearThreshold, "
        "startTemperature, stopTemperature, heatingRate) "
        "VALUES ('bench', 10, 50, 90, 40, 150, 1.5) RETURNING methodId"));
    const QVariant calibrationId = AccountTest::superValue(QStringLiteral(
        "INSERT INTO Calibrations (deviceSerial, deviceName, c_calDate, t_calDate) "
        "VALUES (1234, 'Kalvetor bench', 739000, 738900) RETURNING calibrationId"));
    if (!methodId.isValid() || !calibrationId.isValid())
        return false;
    const QVariant range = AccountTest::superValue(
        QStringLiteral(
            "WITH added AS (INSERT INTO Documents (dataId, batch, chemical, methodId, calibrationId, "
            "notes, fileName, contentId, acquiredBy, acquiredTime, leftOnset, leftSingle, leftClear, "
            "centerOnset, centerSingle, centerClear, rightOnset, rightSingle, rightClear, hash) "
            "SELECT g, 'B-' || g, 'Chemical ' || g, ?, ?, 'Recrystallised, dried; run ' || g, "
            "'run' || g || '.klv', 0, ?, timestamp '2026-01-01' + g * interval '1 minute', "
            "80 + (g % 50) / 10.0, 100.5, 120.25, "
            "CASE WHEN g % 7 = 0 THEN -200 ELSE 81.5 END, 101.5, 121.75, "
            "82.5, CASE WHEN g % 5 = 0 THEN -200 ELSE 102.5 END, 122.5, 'bench' "
            "FROM generate_series(1, ?) g RETURNING docId) "
            "SELECT min(docId) || ' ' || max(docId) FROM added"),
        { methodId, calibrationId, acquirerId, documentCount });
    const QStringList bounds = range.toString().split(QLatin1Char(' '));
    if (bounds.size() != 2)
        return false;
    *firstDocId = bounds.at(0).toInt();
    // One insert numbers its rows without gaps.
    if (bounds.at(1).toInt() - *firstDocId + 1 != documentCount)
        return false;
    return AccountTest::superExec(
        QStringLiteral("INSERT INTO SignedDocuments (docId, signerId, signerFirstName, "
                       "signerLastName, signingTime, signingReason, comments, docHMAC) "
                       "SELECT docId, ?, 'Sig', 'Ner', acquiredTime + interval '1 hour', "
                       "'Approved', 'Checked', 'ab' FROM Documents "
                       "WHERE docId BETWEEN ? AND ? AND docId % 3 = 0"),
        { signerId, *firstDocId, *firstDocId + documentCount - 1 });
}

QString megabytes(qint64 kb)
{
    return QString::number(kb / 1024.0, 'f', 1);
}

} // namespace

int main(int argc, char *argv[])
{
    // As the program does.
    pinLocalTimeZone();
    QCoreApplication app(argc, argv);
    if (app.arguments().size() == 6 && app.arguments().at(1) == QLatin1String("--child"))
        return runChild(app.arguments());

    QString error;
    if (!PgTestServer::load(&error))
        return fail(error);
    AccountTest::configureSystemPassword();
    if (!PgTestServer::openAsSuperuser(QStringLiteral("superuser")).isOpen())
        return fail(QStringLiteral("No superuser connection."));

    // Logins of their own, so that a server used before serves again.
    const QString suffix = QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                    QLatin1Char('0'));
    const QString login = QStringLiteral("bench_%1").arg(suffix);
    const QString signer = QStringLiteral("bsign_%1").arg(suffix);
    const QString password = QStringLiteral("Bench-%1").arg(QRandomGenerator::global()->generate64());
    const int acquirerId = PgTestServer::createUser(login, password, PermViewData | PermOperate, &error);
    const int signerId = PgTestServer::createUser(signer, password, PermViewData | PermSign, &error);
    if (acquirerId < 1 || signerId < 1)
        return fail(error);

    QElapsedTimer seeding;
    seeding.start();
    int firstDocId = 0;
    if (!seed(acquirerId, signerId, &firstDocId))
        return fail(QStringLiteral("Seeding failed."));
    out() << QStringLiteral("Seeded %1 documents in %2 s.\n")
                 .arg(documentCount)
                 .arg(seeding.nsecsElapsed() / 1e9, 0, 'f', 1);

    QTemporaryDir dir;
    if (!dir.isValid())
        return fail(dir.errorString());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVALIN_BENCH_LOGIN"), login);
    environment.insert(QStringLiteral("KORVALIN_BENCH_PASSWORD"), password);
    Psql psql(login, password);

    out() << QStringLiteral("All 39 columns; best time of %1 fresh processes each, peak resident "
                            "size (VmHWM) of the export's process; psql less its own "
                            "start-up.\n").arg(rounds);
    QMap<int, Figure> csvFigures;
    QMap<int, Figure> xmlFigures;
    for (int count : sizes) {
        const QString csv = dir.filePath(QStringLiteral("export.csv"));
        const QString xml = dir.filePath(QStringLiteral("export.xml"));
        const QString copied = dir.filePath(QStringLiteral("copy.csv"));
        Figure csvFigure;
        Figure xmlFigure;
        double psqlSeconds = 0.0;
        if (!exportInChild(QStringLiteral("csv"), firstDocId, count, csv, environment, &csvFigure)
            || !exportInChild(QStringLiteral("xml"), firstDocId, count, xml, environment, &xmlFigure)
            || !copyWithPsql(psql, dir.path(), firstDocId, count, copied, &psqlSeconds))
            return fail(QStringLiteral("The export of %1 rows failed.").arg(count));
        if (lineCount(csv) != count + 1 || lineCount(copied) != count + 1)
            return fail(QStringLiteral("The CSV files do not hold %1 rows.").arg(count));
        csvFigures.insert(count, csvFigure);
        xmlFigures.insert(count, xmlFigure);
        out() << QStringLiteral("%1 rows: CSV %2 s, peak %3 MB; XML %4 s, peak %5 MB; "
                                "psql \\copy %6 s; CSV/psql ratio %7\n")
                     .arg(count, 6)
                     .arg(csvFigure.seconds, 0, 'f', 3)
                     .arg(megabytes(csvFigure.peakKb))
                     .arg(xmlFigure.seconds, 0, 'f', 3)
                     .arg(megabytes(xmlFigure.peakKb))
                     .arg(psqlSeconds, 0, 'f', 3)
                     .arg(csvFigure.seconds / psqlSeconds, 0, 'f', 2);
        out().flush();
        QFile::remove(csv);
        QFile::remove(xml);
        QFile::remove(copied);
    }
    const int smallest = sizes[0];
    const int largest = sizes[std::size(sizes) - 1];
    out() << QStringLiteral("Peak growth from %1 to %2 rows: CSV %3 MB, XML %4 MB (goal: 20 MB at "
                            "most)\n")
                 .arg(smallest)
                 .arg(largest)
                 .arg(megabytes(csvFigures.value(largest).peakKb - csvFigures.value(smallest).peakKb))
                 .arg(megabytes(xmlFigures.value(largest).peakKb - xmlFigures.value(smallest).peakKb));
    return 0;
}
