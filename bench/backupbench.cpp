// Backup and restore of a database holding about 1 GB of raw data files,
// through the maintenance page with the real scripts, against the same
// pg_dumpall, pg_dump, psql and pg_restore commands run by hand. Runs on the
// throw-away server that scripts/bench-backup.sh starts; prints the times and
// their ratios (goal: at most 1.1 each). KORVALIN_BENCH_DOCUMENTS sets the
// number of 20 MB documents (50).
#include "accounttestsupport.h"
#include "dbbackuppanel.h"
#include "dbrestorepanel.h"
#include "maintenancepanel.h"
#include "modalhelper.h"
#include "pgtestserver.h"
#include "postgresqldb.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

const QString Login = QStringLiteral("benchadmin");
const QString Password = QStringLiteral("Bench-pw-1");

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

// One client program by hand, the password in the environment; its seconds.
double run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), PgTestServer::superPassword());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(clientBin() + QLatin1Char('/') + program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        qFatal("%s failed", qPrintable(program));
    return clock.elapsed() / 1000.0;
}

QStringList connection(const QString& database)
{
    return {QStringLiteral("-w"), QStringLiteral("-h"), PgTestServer::host(), QStringLiteral("-p"),
            QString::number(PgTestServer::port()), QStringLiteral("-U"), PgTestServer::superuser(),
            QStringLiteral("-d"), database};
}

double psql(const QString& statement)
{
    return run(QStringLiteral("psql"), QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-c"),
                                                   statement}
                                           + connection(QStringLiteral("postgres")));
}

// Fills the database with the documents' raw data.
void fill(int documents)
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
            qFatal("Filling failed");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vaskerundorlemquistabylon"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvalin2-bench"));
    QString error;
    if (!PgTestServer::load(&error))
        qFatal("%s", qPrintable(error));
    AccountTest::configureSystemPassword();
    if (!PgTestServer::openAsSuperuser(QStringLiteral("superuser")).isOpen()
        || PgTestServer::createUser(Login, Password, 32, &error) < 1)
        qFatal("%s", qPrintable(error));
    const int documents = qEnvironmentVariableIntValue("KORVALIN_BENCH_DOCUMENTS") > 0
        ? qEnvironmentVariableIntValue("KORVALIN_BENCH_DOCUMENTS")
        : 50;
    fill(documents);
    QSqlDatabase::database(QStringLiteral("superuser")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("superuser"));

    // The scripts the build installs beside the programs.
    const QString scripts = QCoreApplication::applicationDirPath() + QStringLiteral("/scripts");
    QDir().mkpath(scripts);
    for (const char* name : {"ibackup.sh", "irestore.sh"}) {
        QFile::remove(scripts + QLatin1Char('/') + QLatin1String(name));
        QFile::copy(QStringLiteral(KORVALIN_SCRIPTS_DIR "/") + QLatin1String(name),
                    scripts + QLatin1Char('/') + QLatin1String(name));
    }

    QTemporaryDir backups;
    ModalHelper modals;
    PostgreSQLdb db(QStringLiteral("Korvalin-Admin"));
    if (!db.connect(PgTestServer::host(), PgTestServer::port()) || !db.signin(Login, Password, QString()))
        qFatal("%s", qPrintable(db.lastError()));
    MaintenancePanel panel(&db);
    panel.updateConnectionState();

    // Through the pages.
    DbBackupPanel* backup = panel.backupPanel();
    backup->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(PgTestServer::superPassword());
    backup->findChild<QLineEdit*>(QStringLiteral("locationEdit"))->setText(backups.path());
    backup->findChild<QRadioButton*>(QStringLiteral("nowRadioButton"))->setChecked(true);
    QSignalSpy backupEnded(backup, &DbBackupPanel::backupEnded);
    QElapsedTimer clock;
    clock.start();
    backup->findChild<QPushButton*>(QStringLiteral("startButton"))->click();
    while (backupEnded.isEmpty())
        backupEnded.wait(1000);
    const double pageBackup = clock.elapsed() / 1000.0;
    const QString folder = backups.path() + QLatin1Char('/')
        + QDir(backups.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);

    DbRestorePanel* restore = panel.restorePanel();
    panel.findChild<QListWidget*>(QStringLiteral("itemList"))->setCurrentRow(1);
    restore->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(PgTestServer::superPassword());
    restore->findChild<QLineEdit*>(QStringLiteral("locationEdit"))->setText(folder);
    QSignalSpy restoreEnded(restore, &DbRestorePanel::restoreEnded);
    modals.answerNext(QMessageBox::Ok);
    clock.restart();
    restore->findChild<QPushButton*>(QStringLiteral("startButton"))->click();
    while (restoreEnded.isEmpty())
        restoreEnded.wait(1000);
    const double pageRestore = clock.elapsed() / 1000.0;
    for (const ModalHelper::Box& box : modals.boxes())
        std::printf("%s: %s\n", qPrintable(box.title), qPrintable(box.text.section(QLatin1Char('\n'), 0, 0)));

    // The same commands by hand.
    const QString hand = backups.path() + QStringLiteral("/by-hand");
    QDir().mkpath(hand);
    const QStringList globals{QStringLiteral("--globals-only"), QStringLiteral("-f"), hand + QStringLiteral("/globals.sql")};
    double handBackup = run(QStringLiteral("pg_dumpall"), globals + connection(QStringLiteral("postgres")).mid(0, 7));
    handBackup += run(QStringLiteral("pg_dump"), QStringList{QStringLiteral("--format=directory"), QStringLiteral("--blobs"),
                                                             QStringLiteral("-f"), hand + QStringLiteral("/korvalin")}
                                                     + connection(QStringLiteral("korvalin")));
    double handRestore = run(QStringLiteral("psql"), QStringList{QStringLiteral("-X"), QStringLiteral("-q"),
                                                                 QStringLiteral("-c"),
                                                                 QStringLiteral("SET client_min_messages = error"),
                                                                 QStringLiteral("-f"), hand + QStringLiteral("/globals.sql")}
                                                         + connection(QStringLiteral("postgres")));
    handRestore += psql(QStringLiteral("ALTER DATABASE korvalin ALLOW_CONNECTIONS false"));
    handRestore += psql(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                       "WHERE datname = 'korvalin' AND pid <> pg_backend_pid()"));
    handRestore += psql(QStringLiteral("ALTER DATABASE korvalin RENAME TO korvalin_before_restore"));
    handRestore += run(QStringLiteral("pg_restore"), QStringList{QStringLiteral("--create"), QStringLiteral("--exit-on-error"),
                                                                 hand + QStringLiteral("/korvalin")}
                                                         + connection(QStringLiteral("postgres")));
    handRestore += psql(QStringLiteral("DROP DATABASE korvalin_before_restore WITH (FORCE)"));

    std::printf("Raw data: %d documents of 20 MB\n", documents);
    std::printf("Backup:  page %.1f s, by hand %.1f s, ratio %.3f\n", pageBackup, handBackup, pageBackup / handBackup);
    std::printf("Restore: page %.1f s, by hand %.1f s, ratio %.3f\n", pageRestore, handRestore, pageRestore / handRestore);
    db.disconnect();
    return 0;
}
