// Backup and restore of a database holding about 1 GB of raw data files
// through the maintenance page with the real scripts, each against a
// baseline doing the same work by hand with PostgreSQL's client programs:
// the backup against the script's pg_dumpall and pg_dump (goal: at most
// 1.1), the restore against pg_restore into a fresh database (goal: at most
// 1.2 at about 1 GB). The restore's own steps beyond that (roles checked and
// restored, a staging database, the live one's properties, the swap) take
// about the same time at any size, so its ratio grows as the database gets
// smaller. Runs on the throw-away server that scripts/bench-backup.sh
// starts. The rounds are paired and take turns going first; before each side
// the server writes out its dirty pages and the system its files, so that no
// side pays for the other's writing. Each figure is the median of the
// rounds' ratios with their range. KORVALIN_BENCH_DOCUMENTS sets the number
// of 20 MB documents (50; one in the quick form).
#include "accounttestsupport.h"
#include "benchsupport.h"
#include "dbbackuppanel.h"
#include "dbrestorepanel.h"
#include "maintenancepanel.h"
#include "modalhelper.h"
#include "pgtestserver.h"
#include "postgresqldb.h"
#include "settingstestsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

const QString Login = QStringLiteral("benchadmin");
const QString Password = QStringLiteral("Bench-pw-1");
const int rounds = roundsToRun(5);
constexpr double backupGoal = 1.1;
constexpr double freshDatabaseGoal = 1.2;
// The database the fresh restore goes into; dropped after each round.
const QString FreshDatabase = QStringLiteral("korvalin_bench_fresh");

// The newest client programs, as the scripts choose them.
QString clientBin()
{
    QStringList dirs = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(dirs.begin(), dirs.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& dir : dirs) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(dir);
        if (QFile::exists(bin + QStringLiteral("/pg_dump")))
            return bin;
    }
    return QStringLiteral("/usr/bin");
}

// The superuser's password in a client program's environment, as the
// scripts get it.
void givePassword(QProcess* process)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), PgTestServer::superPassword());
    process->setProcessEnvironment(environment);
}

// One client program by hand, the password in its environment: its seconds,
// or -1 when it failed. Its output is dropped; its error output goes to ours.
double run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    givePassword(&process);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(clientBin() + QLatin1Char('/') + program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QTextStream(stderr) << program << " failed: " << process.errorString() << '\n';
        return -1.0;
    }
    return clock.nsecsElapsed() / 1e9;
}

// The server and the superuser, as the scripts connect.
QStringList server()
{
    return {QStringLiteral("-w"), QStringLiteral("-h"), PgTestServer::host(), QStringLiteral("-p"),
            QString::number(PgTestServer::port()), QStringLiteral("-U"), PgTestServer::superuser()};
}

QStringList on(const QString& database)
{
    return server() << QStringLiteral("-d") << database;
}

// One statement on the maintenance database, as the scripts send theirs.
double psql(const QString& statement)
{
    return run(QStringLiteral("psql"),
               QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("-A"),
                           QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), statement}
                   + on(QStringLiteral("postgres")));
}

// The steps' seconds added up; -1 as soon as one fails.
double steps(std::initializer_list<std::function<double()>> list)
{
    double total = 0.0;
    for (const auto& step : list) {
        const double seconds = step();
        if (seconds < 0)
            return -1.0;
        total += seconds;
    }
    return total;
}

// What psql answers to a query, trimmed; empty when it failed.
QString answer(const QString& database, const QString& query)
{
    QProcess process;
    givePassword(&process);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(clientBin() + QStringLiteral("/psql"),
                  QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("-A"),
                              QStringLiteral("-c"), query}
                      + on(database));
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Neither side pays for the writing of the one before: the server's dirty
// pages and the system's written files go to disk first.
bool settle()
{
    if (psql(QStringLiteral("CHECKPOINT")) < 0)
        return false;
    ::sync();
    return true;
}

// True when the database holds the documents, all their raw data included.
bool holds(const QString& database, int documents)
{
    return answer(database, QStringLiteral("SELECT count(*) FROM Documents d JOIN pg_largeobject_metadata m "
                                           "ON m.oid = d.contentId"))
        == QString::number(documents);
}

// Fills the database with the documents' raw data.
bool fill(int documents)
{
    QByteArray raw(20 * 1024 * 1024, Qt::Uninitialized);
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("superuser")));
    query.prepare(QStringLiteral("INSERT INTO Documents (batch, chemical, fileName, contentId) "
                                 "VALUES ('bench', 'x', ?, lo_from_bytea(0, ?))"));
    for (int i = 0; i < documents; ++i) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
        query.addBindValue(QStringLiteral("bench-%1.klv").arg(i));
        query.addBindValue(raw);
        if (!query.exec())
            return false;
    }
    return true;
}

// The script's backup by hand: the roles, then the database.
double backupByHand(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return -1.0;
    return steps({[&] {
                      return run(QStringLiteral("pg_dumpall"),
                                 QStringList{QStringLiteral("--globals-only"), QStringLiteral("-f"),
                                             folder + QStringLiteral("/globals.sql")}
                                     + server());
                  },
                  [&] {
                      return run(QStringLiteral("pg_dump"),
                                 QStringList{QStringLiteral("--format=directory"), QStringLiteral("--blobs"),
                                             QStringLiteral("-f"), folder + QStringLiteral("/korvalin")}
                                     + on(QStringLiteral("korvalin")));
                  }});
}

// pg_restore by hand into a database made for it.
double restoreIntoFreshDatabase(const QString& folder)
{
    return steps({[&] {
                      return run(QStringLiteral("createdb"),
                                 QStringList{QStringLiteral("-T"), QStringLiteral("template0")} + server()
                                     << FreshDatabase);
                  },
                  [&] {
                      return run(QStringLiteral("pg_restore"),
                                 QStringList{QStringLiteral("--exit-on-error"), folder + QStringLiteral("/korvalin")}
                                     + on(FreshDatabase));
                  }});
}

// The maintenance page on a database object signed in as an administrator,
// as the tool shows it; each run timed from the click on Start to the end
// the page reports, its result box answered by the helper.
class Page
{
public:
    Page()
        : db(QStringLiteral("Korvalin-Admin"))
        , panel(&db)
    {
    }

    // Signs in again after a restore, which signs everybody out.
    bool signIn()
    {
        if ((!db.isOpen() && !db.connect(PgTestServer::host(), PgTestServer::port()))
            || !db.signin(Login, Password, QString())) {
            QTextStream(stderr) << "Signing in failed: " << db.lastError() << '\n';
            return false;
        }
        panel.updateConnectionState();
        return true;
    }

    // A backup into a new folder in the location: its seconds and the
    // folder, or -1.
    double backup(const QString& location, QString* folder)
    {
        DbBackupPanel* page = panel.backupPanel();
        page->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(PgTestServer::superPassword());
        page->findChild<QLineEdit*>(QStringLiteral("locationEdit"))->setText(location);
        page->findChild<QRadioButton*>(QStringLiteral("nowRadioButton"))->setChecked(true);
        const double seconds = timed(page, &DbBackupPanel::backupEnded,
                                     page->findChild<QPushButton*>(QStringLiteral("startButton")));
        *folder = location + QLatin1Char('/')
            + QDir(location).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
        return succeeded() && QFile::exists(*folder + QStringLiteral("/korvalin/toc.dat")) ? seconds : -1.0;
    }

    // A restore from the folder, confirmed: its seconds, or -1; signed in
    // again afterwards.
    double restore(const QString& folder)
    {
        DbRestorePanel* page = panel.restorePanel();
        page->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(PgTestServer::superPassword());
        page->findChild<QLineEdit*>(QStringLiteral("locationEdit"))->setText(folder);
        modals.answerNext(QMessageBox::Ok);
        const double seconds = timed(page, &DbRestorePanel::restoreEnded,
                                     page->findChild<QPushButton*>(QStringLiteral("startButton")));
        return succeeded() && signIn() ? seconds : -1.0;
    }

private:
    template<typename Panel>
    double timed(Panel* page, void (Panel::*ended)(), QPushButton* start)
    {
        modals.clear();
        QSignalSpy spy(page, ended);
        double seconds = -1.0;
        QElapsedTimer clock;
        const QMetaObject::Connection stamp = QObject::connect(page, ended, [&] {
            seconds = clock.nsecsElapsed() / 1e9;
        });
        clock.start();
        start->click();
        while (spy.isEmpty())
            spy.wait(1000);
        QObject::disconnect(stamp);
        return seconds;
    }

    // The page's last box says it succeeded; otherwise its boxes go to the
    // error output.
    bool succeeded()
    {
        modals.waitForBoxes(0);
        if (!modals.boxes().isEmpty() && modals.lastBox().icon == QMessageBox::Information)
            return true;
        for (const ModalHelper::Box& box : modals.boxes())
            QTextStream(stderr) << box.title << ": " << box.text << '\n';
        return false;
    }

    ModalHelper modals;
    PostgreSQLdb db;
    MaintenancePanel panel;
};

QString secondsText(const Spread& spread)
{
    return QString::number(spread.median, 'f', 1);
}

// "Restore through the page 21.0 s, <baseline> 19.8 s: ratio 1.06
// (0.98-1.12), goal at most 1.1 met"; false in *met when it is not.
QString verdict(const QString& what, const QString& baseline, const Pairs& pairs, double goal, bool* met)
{
    const Spread ratio = pairs.ratio();
    const bool goalMet = ratio.median <= goal;
    *met = *met && goalMet;
    return QStringLiteral("%1 through the page %2 s, %3 %4 s: ratio %5, goal at most %6 %7\n")
        .arg(what, secondsText(spreadOf(pairs.ours)), baseline, secondsText(spreadOf(pairs.baseline)),
             spreadText(ratio))
        .arg(goal)
        .arg(goalMet ? QStringLiteral("met") : QStringLiteral("NOT MET"));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The scripts' lines stay out of the figures; failures still show.
    qInstallMessageHandler(criticalOnly);
    QTemporaryDir work;
    if (!work.isValid())
        return fail(work.errorString());
    // The tool's settings and kept audit rows go with the run.
    redirectUserStore(work);
    QString error;
    if (!PgTestServer::load(&error))
        return fail(error);
    AccountTest::configureSystemPassword();
    if (!PgTestServer::openAsSuperuser(QStringLiteral("superuser")).isOpen()
        || PgTestServer::createUser(Login, Password, 32, &error) < 1)
        return fail(error);
    const int documents = quickForm() ? 1
        : qEnvironmentVariableIntValue("KORVALIN_BENCH_DOCUMENTS") > 0
        ? qEnvironmentVariableIntValue("KORVALIN_BENCH_DOCUMENTS")
        : 50;
    if (!fill(documents))
        return fail(QStringLiteral("Filling the database failed."));
    QSqlDatabase::database(QStringLiteral("superuser")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("superuser"));

    // The scripts the build installs beside the programs.
    const QString scripts = QCoreApplication::applicationDirPath() + QStringLiteral("/scripts");
    QDir().mkpath(scripts);
    for (const char* name : {"ibackup.sh", "irestore.sh", "irestoreguard.sh", "irestoreroles.sh", "irestorerepair.sh",
                             "korvalin-setup-largeobjects.sql"}) {
        QFile::remove(scripts + QLatin1Char('/') + QLatin1String(name));
        if (!QFile::copy(QStringLiteral(KORVALIN_SCRIPTS_DIR "/") + QLatin1String(name),
                         scripts + QLatin1Char('/') + QLatin1String(name)))
            return fail(QStringLiteral("No %1 in %2.").arg(QLatin1String(name), QStringLiteral(KORVALIN_SCRIPTS_DIR)));
    }

    Page page;
    if (!page.signIn())
        return 1;
    out() << QStringLiteral("%1 raw data files of 20 MB (database %2 MB); %3 paired rounds taking turns going "
                            "first, the server checkpointed and the files synced before each side; median "
                            "ratio with its range.\n")
                 .arg(documents)
                 .arg(answer(QStringLiteral("postgres"), QStringLiteral("SELECT pg_database_size('korvalin') / 1048576")))
                 .arg(rounds);
    out().flush();

    // Backups: each side's folder goes once its round is timed, but for the
    // page's first, which the restores read.
    QString source;
    int backupsMade = 0;
    const QString byHand = work.filePath(QStringLiteral("by-hand"));
    Pairs backups;
    const bool backedUp = pairedRounds(
        rounds,
        [&] {
            const QString location = work.filePath(QStringLiteral("page-%1").arg(++backupsMade));
            QString folder;
            const double seconds = settle() ? page.backup(location, &folder) : -1.0;
            if (source.isEmpty())
                source = folder;
            else
                QDir(location).removeRecursively();
            return seconds;
        },
        [&] {
            const double seconds = settle() ? backupByHand(byHand) : -1.0;
            QDir(byHand).removeRecursively();
            return seconds;
        },
        &backups);
    if (!backedUp)
        return fail(QStringLiteral("A backup failed."));
    bool met = true;
    out() << verdict(QStringLiteral("Backup"), QStringLiteral("the same pg_dumpall and pg_dump by hand"), backups,
                     backupGoal, &met);
    out().flush();

    // Restores, all from the page's first backup; each checked for every
    // document and its raw data.
    Pairs freshDatabase;
    if (!pairedRounds(
            rounds,
            [&] {
                const double seconds = settle() ? page.restore(source) : -1.0;
                return holds(QStringLiteral("korvalin"), documents) ? seconds : -1.0;
            },
            [&] {
                const double seconds = settle() ? restoreIntoFreshDatabase(source) : -1.0;
                const bool whole = holds(FreshDatabase, documents);
                if (psql(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(FreshDatabase)) < 0 || !whole)
                    return -1.0;
                return seconds;
            },
            &freshDatabase))
        return fail(QStringLiteral("A restore failed."));
    out() << verdict(QStringLiteral("Restore"), QStringLiteral("pg_restore by hand into a fresh database"),
                     freshDatabase, freshDatabaseGoal, &met);
    out() << (met ? QStringLiteral("All goals met.\n") : QStringLiteral("Some goals are not met.\n"));
    return 0;
}
