// Exports 10,000, 100,000 and 300,000 measurements with all their columns to
// CSV and to XML through the exporter, on a throw-away server seeded by SQL,
// against psql's \copy of the same measurement query to CSV. Each export runs
// in a fresh process of this program, which reports its time once signed in
// and its peak resident size (VmHWM); psql times its \copy itself (\timing),
// without its start-up and sign-in. The rounds are paired and take turns
// going first; each figure is the median of the rounds' ratios with their
// range. Goals: CSV within 2 of psql's \copy on a quiet machine (the
// exporter does per-cell work on the client, so its ratio grows as the
// machine gets busier: the load averages are printed at the start and the
// end); memory flat as the rows grow (the peak at the most rows within 20 MB
// of the one at the fewest). XML has no like for like in psql: its ratio is
// to the same \copy, for scale.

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

namespace {

const int rounds = roundsToRun(7);
const QVector<int> sizes = inputsToRun(QVector<int>{ 10000, 100000, 300000 });
// Seeded for the largest export.
const int documentCount = sizes.last();
constexpr double csvGoal = 2.0;
constexpr qint64 growthGoalKb = 20 * 1024;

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

// One export in a fresh process: its seconds, or -1 when it failed; the
// highest peak so far in *peakKb.
double exportInChild(const QString &format, int first, int count, const QString &file,
                     const QProcessEnvironment &environment, qint64 *peakKb)
{
    QFile::remove(file);
    QString answer;
    if (!runSelf({ QStringLiteral("--child"), format, QString::number(first), QString::number(count),
                   file },
                 environment, &answer))
        return -1.0;
    const QStringList reply = answer.split(QLatin1Char(' '));
    if (reply.size() != 2)
        return -1.0;
    *peakKb = std::max(*peakKb, reply.at(1).trimmed().toLongLong());
    return reply.at(0).toDouble();
}

// \copy takes its query on one line; the id list makes it too long for a
// command line, so it goes in a script.
bool writeCopyScript(const QString &script, int first, int count, const QString &file)
{
    QFile scriptFile(script);
    if (!scriptFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = QStringLiteral("\\timing on\n\\copy (%1) TO '%2' WITH (FORMAT csv, HEADER)\n")
                                .arg(ExportDataModel::statement(ExportDataModel::MeasurementIds,
                                                                idRange(first, count), 0),
                                     file)
                                .toUtf8();
    return scriptFile.write(text) == text.size() && scriptFile.flush();
}

// One \copy as psql times it; -1 when it failed.
double copyWithPsql(Psql &psql, const QString &script, const QString &file)
{
    QFile::remove(file);
    QVector<double> milliseconds;
    if (!psql.runTimed(script, &milliseconds) || milliseconds.size() != 1)
        return -1.0;
    return milliseconds.first() / 1000.0;
}

// documentCount documents of one user with one method and one
// calibration; every third one signed by a second user.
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

    out() << QStringLiteral("All 39 columns; %1 paired rounds, each export in a fresh process; "
                            "median ratio with its range; peak resident size (VmHWM) of the "
                            "export's processes; load averages at the start %2.\n")
                 .arg(rounds)
                 .arg(loadAverages());
    const QString csv = dir.filePath(QStringLiteral("export.csv"));
    const QString xml = dir.filePath(QStringLiteral("export.xml"));
    const QString copied = dir.filePath(QStringLiteral("copy.csv"));
    const QString script = dir.filePath(QStringLiteral("copy.sql"));
    QMap<int, qint64> csvPeaks;
    QMap<int, qint64> xmlPeaks;
    bool goalsMet = true;
    for (int count : sizes) {
        qint64 csvPeak = -1;
        qint64 xmlPeak = -1;
        Pairs csvPairs;
        Pairs xmlPairs;
        const auto byPsql = [&] { return copyWithPsql(psql, script, copied); };
        if (!writeCopyScript(script, firstDocId, count, copied)
            || !pairedRounds(
                rounds,
                [&] { return exportInChild(QStringLiteral("csv"), firstDocId, count, csv, environment, &csvPeak); },
                byPsql, &csvPairs)
            || !pairedRounds(
                rounds,
                [&] { return exportInChild(QStringLiteral("xml"), firstDocId, count, xml, environment, &xmlPeak); },
                byPsql, &xmlPairs))
            return fail(QStringLiteral("The export of %1 rows failed.").arg(count));
        if (lineCount(csv) != count + 1 || lineCount(copied) != count + 1)
            return fail(QStringLiteral("The CSV files do not hold %1 rows.").arg(count));
        csvPeaks.insert(count, csvPeak);
        xmlPeaks.insert(count, xmlPeak);
        const Spread csvRatio = csvPairs.ratio();
        goalsMet = goalsMet && csvRatio.median <= csvGoal;
        out() << QStringLiteral("%1 rows: CSV %2 s, psql \\copy %3 s, ratio %4%5\n"
                                "             XML %6 s, ratio to psql \\copy %7; peak CSV %8 MB, "
                                "XML %9 MB\n")
                     .arg(count, 6)
                     .arg(spreadOf(csvPairs.ours).median, 0, 'f', 3)
                     .arg(spreadOf(csvPairs.baseline).median, 0, 'f', 3)
                     .arg(spreadText(csvRatio))
                     .arg(csvRatio.median <= csvGoal ? QString()
                                                     : QStringLiteral("  GOAL NOT MET (<= %1 on a quiet machine)").arg(csvGoal))
                     .arg(spreadOf(xmlPairs.ours).median, 0, 'f', 3)
                     .arg(spreadText(xmlPairs.ratio()))
                     .arg(megabytes(csvPeak))
                     .arg(megabytes(xmlPeak));
        out().flush();
    }
    const int smallest = sizes.first();
    const int largest = sizes.last();
    const qint64 csvGrowth = csvPeaks.value(largest) - csvPeaks.value(smallest);
    const qint64 xmlGrowth = xmlPeaks.value(largest) - xmlPeaks.value(smallest);
    const bool flat = csvGrowth <= growthGoalKb && xmlGrowth <= growthGoalKb;
    out() << QStringLiteral("Peak growth from %1 to %2 rows: CSV %3 MB, XML %4 MB (goal: %5 MB at "
                            "most)%6\n")
                 .arg(smallest)
                 .arg(largest)
                 .arg(megabytes(csvGrowth))
                 .arg(megabytes(xmlGrowth))
                 .arg(growthGoalKb / 1024)
                 .arg(flat ? QString() : QStringLiteral("  GOAL NOT MET"));
    out() << QStringLiteral("Load averages at the end: %1.\n").arg(loadAverages());
    out() << (goalsMet && flat ? QStringLiteral("All goals met.\n")
                               : QStringLiteral("Some goals are not met.\n"));
    return 0;
}
