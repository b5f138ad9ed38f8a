#ifndef RESTORESCRIPTFIXTURE_H
#define RESTORESCRIPTFIXTURE_H

// The fixture of the restore script's test programs, each on a throw-away
// server of its own: a backup made by the backup script, the changes made
// since, copies of the backup tampered with, and the server as a run leaves
// it (unchanged, or the backup restored) with the run's last line.

#include "restorescripttestsupport.h"
#include "restoretestsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace RestoreScriptTest {

// The users of the runs. The backup holds restoreplain with its first
// password, restoregone (dropped after the backup) and a large document;
// since the backup, restoreplain has a new password and a group its
// permissions do not give, and a small document was added. restorestray is
// a role without a user row, restorenorole a user row without a role.
const char PlainPassword[] = "Plain-pw-2";
const char GonePassword[] = "Gone-pw-1";
// The mark that a restore's swap leaves on the database it set aside, as any
// owner of a database could also write it.
const char SetAsideMark[] = "korvalin restore 0123456789abcdef: set aside by a restore, open before it";

// The documents with the digests of their raw data, read as the superuser.
inline QString documentsDigest()
{
    const QString name = QStringLiteral("documents-probe");
    QString value;
    {
        QSqlDatabase db = PgTestServer::openAsSuperuser(name);
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("SELECT string_agg(docId || ' ' || batch || ' ' || md5(lo_get(contentId)), ', ' "
                                      "ORDER BY docId) FROM Documents"))
            && query.next())
            value = query.value(0).toString();
        else
            value = QStringLiteral("(failed: %1)").arg(query.lastError().text());
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

// Waits until the server holds the state that the given test says is final.
inline bool settles(const std::function<bool()>& settled)
{
    return QTest::qWaitFor(settled, 60000);
}

inline bool copyFolder(const QString& from, const QString& to)
{
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), from, to});
    return copy.waitForFinished(60000) && copy.exitCode() == 0;
}

inline bool editFile(const QString& path, const std::function<QByteArray(QByteArray)>& edit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = edit(file.readAll());
    file.close();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text) == text.size();
}

inline bool signsIn(const QString& login, const QString& password, QString* why)
{
    if (opensDatabase(login, password, QStringLiteral("korvalin")))
        return true;
    *why += QStringLiteral("%1 cannot sign in; ").arg(login);
    return false;
}

// The shell left no notice of a program that a stop ended ("Terminated").
inline bool noNotice(const ScriptRun& run)
{
    return !run.lines.contains(QStringLiteral("Terminated"))
           && !run.errors.contains(QRegularExpression(QStringLiteral("(^|\n)Terminated\n")));
}

class ScriptRuns
{
public:
    // The server of the test program, named after it.
    QString start(const QString& name)
    {
        QString error;
        serverDir = RestoreTest::startServer(name, store, &error);
        return error;
    }
    void stop() { RestoreTest::stopServer(serverDir); }

    // The users, the backup and the changes since, once.
    bool prepare()
    {
        if (!genuine.isEmpty())
            return true;
        QString error;
        if (!PgTestServer::openAsSuperuser(QStringLiteral("superuser")).isOpen()
            || PgTestServer::createUser(QStringLiteral("restoreplain"), QStringLiteral("Plain-pw-1"), 0, &error) < 1
            || PgTestServer::createUser(QStringLiteral("restoregone"), QLatin1String(GonePassword), 1, &error) < 1
            || PgTestServer::createUser(QStringLiteral("restorenorole"), QStringLiteral("No-pw-1"), 0, &error) < 1
            || !AccountTest::superExec(QStringLiteral("DROP ROLE restorenorole"))
            || !AccountTest::superExec(QStringLiteral("CREATE ROLE restorestray LOGIN IN ROLE dbrole"))
            || !AccountTest::superExec(QStringLiteral("CREATE ROLE %1 LOGIN CREATEDB PASSWORD '%2'")
                                           .arg(QLatin1String(Creator), QLatin1String(CreatorPassword)))) {
            qWarning().noquote() << error;
            return false;
        }
        // 24 MB that do not compress, so that the restore takes seconds.
        if (!AccountTest::superExec(QStringLiteral(
                "INSERT INTO Documents (batch, chemical, fileName, contentId) "
                "SELECT 'large', 'vanillin', 'large.klv', lo_from_bytea(0, string_agg(sha256(int4send(i)), ''::bytea)) "
                "FROM generate_series(1, 750000) i")))
            return false;
        AdminTest::closeSuperuser();
        backupDigest = documentsDigest();

        const QString folder = backups.path() + QStringLiteral("/genuine");
        QProcess backup;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), PgTestServer::superPassword());
        backup.setProcessEnvironment(environment);
        backup.setProcessChannelMode(QProcess::ForwardedChannels);
        backup.start(QStringLiteral("/bin/sh"), {QStringLiteral(KORVALIN_SCRIPTS_DIR "/ibackup.sh"), folder,
                                                 PgTestServer::host(), QString::number(PgTestServer::port()),
                                                 PgTestServer::superuser()});
        if (!backup.waitForFinished(180000) || backup.exitCode() != 0)
            return false;
        QFile globals(folder + QStringLiteral("/globals.sql"));
        if (!globals.open(QIODevice::ReadOnly) || !globals.readAll().contains("\n\\restrict ")) {
            qWarning("The backup's globals.sql has no \\restrict line");
            return false;
        }
        if (!diverge())
            return false;
        genuine = folder;
        divergedDigest = documentsDigest();
        serverBefore = serverState();
        return divergedDigest != backupDigest && !serverBefore.contains(QStringLiteral("failed"));
    }

    // The changes since the backup, made again after a restore of it.
    bool diverge()
    {
        bool ok = PgTestServer::openAsSuperuser(QStringLiteral("superuser")).isOpen()
                  && AccountTest::superExec(QStringLiteral("DROP ROLE IF EXISTS restoregone"))
                  && AccountTest::superExec(QStringLiteral("ALTER ROLE restoreplain PASSWORD '%1'").arg(QLatin1String(PlainPassword)))
                  && AccountTest::superExec(QStringLiteral("GRANT viewdatarole TO restoreplain"))
                  && AccountTest::superExec(QStringLiteral(
                      "INSERT INTO Documents (batch, chemical, fileName, contentId) "
                      "SELECT 'after-backup', 'vanillin', 'after.klv', lo_from_bytea(0, 'after the backup') "
                      "WHERE NOT EXISTS (SELECT 1 FROM Documents WHERE batch = 'after-backup')"));
        AdminTest::closeSuperuser();
        return ok;
    }

    // The server as before the run: documents, databases, properties and
    // roles as they were, and the users sign in with their current passwords.
    bool unchanged(QString* why)
    {
        const QString state = serverState();
        const QString documents = documentsDigest();
        if (state != serverBefore)
            *why += QStringLiteral("server: %1 instead of %2; ").arg(state, serverBefore);
        if (documents != divergedDigest)
            *why += QStringLiteral("documents: %1; ").arg(documents);
        signsIn(QLatin1String(RestoreTest::Login), QLatin1String(RestoreTest::Password), why);
        signsIn(QStringLiteral("restoreplain"), QLatin1String(PlainPassword), why);
        return why->isEmpty();
    }

    // The backup's documents in the set-up's database; the role that the
    // server lacked comes back, the roles that it had keep their passwords.
    bool restored(QString* why)
    {
        QString expected = serverBefore;
        expected.replace(QStringLiteral(",restoreplain,"), QStringLiteral(",restoregone,restoreplain,"));
        const QString state = serverState();
        const QString documents = documentsDigest();
        if (state != expected)
            *why += QStringLiteral("server: %1 instead of %2; ").arg(state, expected);
        if (documents != backupDigest)
            *why += QStringLiteral("documents: %1; ").arg(documents);
        signsIn(QLatin1String(RestoreTest::Login), QLatin1String(RestoreTest::Password), why);
        signsIn(QStringLiteral("restoreplain"), QLatin1String(PlainPassword), why);
        signsIn(QStringLiteral("restoregone"), QLatin1String(GonePassword), why);
        return why->isEmpty() && diverge();
    }

    // A copy of the genuine backup, changed as the variant says.
    QString backupFolder(const QString& variant)
    {
        if (variant == QLatin1String("genuine"))
            return genuine;
        const QString folder = backups.path() + QLatin1Char('/') + variant;
        if (QFileInfo::exists(folder))
            return folder;
        if (!copyFolder(genuine, folder))
            return QString();
        const QString globals = folder + QStringLiteral("/globals.sql");
        const QByteArray marker = (backups.path() + QStringLiteral("/ran")).toUtf8();
        // Lines put before the roles.
        auto before = [&](const QByteArray& lines) {
            return editFile(globals, [&](QByteArray text) { return text.replace("--\n-- Roles\n", lines + "--\n-- Roles\n"); });
        };
        bool ok = true;
        if (variant == QLatin1String("unrestricted")) {
            ok = editFile(globals, [](const QByteArray& text) {
                return QString::fromUtf8(text)
                    .remove(QRegularExpression(QStringLiteral("^\\\\(un)?restrict [A-Za-z0-9]+\n"),
                                               QRegularExpression::MultilineOption))
                    .toUtf8();
            });
        } else if (variant == QLatin1String("truncated")) {
            // The largest data file loses its second half: pg_restore fails half way.
            QFileInfo largest;
            for (const QFileInfo& info : QDir(folder + QStringLiteral("/korvalin")).entryInfoList(QDir::Files)) {
                if (info.size() > largest.size())
                    largest = info;
            }
            ok = QFile::resize(largest.filePath(), largest.size() / 2);
        } else if (variant == QLatin1String("badrole")) {
            ok = editFile(globals, [](QByteArray text) {
                const int at = text.indexOf("ALTER ROLE restoregone WITH");
                return text.replace(text.indexOf(";\n", at), 1, " VALID UNTIL 'not a time';");
            });
        } else if (variant == QLatin1String("metacommand")) {
            ok = before("\\! touch " + marker + "\n");
        } else if (variant == QLatin1String("copyprogram")) {
            ok = before("COPY (SELECT 1) TO PROGRAM 'touch " + marker + "';\n");
        } else if (variant == QLatin1String("superuser")) {
            ok = before("CREATE ROLE restoreintruder;\n"
                        "ALTER ROLE restoreintruder WITH SUPERUSER INHERIT LOGIN PASSWORD 'intruder';\n");
        } else if (variant == QLatin1String("writable")) {
            ok = QFile::setPermissions(globals, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::WriteGroup);
        }
        return ok ? folder : QString();
    }

    // How a run ended: its last line begins with lastLine (when given), its
    // exit code and its one "ERROR: Stopped:" line fit it, the shell left no
    // notice of a program that a stop ended, and the server settles as the
    // outcome says ("restored", or else unchanged).
    void checkEnd(const ScriptRun& run, const QString& lastLine, const QString& outcome)
    {
        const QString output = run.output();
        QVERIFY2(noNotice(run), qPrintable(output));
        if (!lastLine.isEmpty()) {
            QVERIFY2(run.lines.value(run.lines.size() - 1).startsWith(lastLine), qPrintable(output));
            QCOMPARE(run.exitCode() == 0, lastLine.startsWith(QLatin1String("***SUCCESS")));
            QCOMPARE(run.lines.filter(QRegularExpression(QStringLiteral("^ERROR: Stopped:"))).size(),
                     lastLine.startsWith(QLatin1String("ERROR: Stopped:")) ? 1 : 0);
        }
        QString why;
        if (outcome == QLatin1String("restored")) {
            QVERIFY2(settles([&] { why.clear(); return restored(&why); }), qPrintable(why + output));
        } else {
            QVERIFY2(settles([&] { why.clear(); return unchanged(&why); }), qPrintable(why + output));
        }
        // The server as it was includes its restore lock: free for the next
        // restore, also once a killed run's guard has finished its undo.
        QVERIFY2(lockSessionEnds(), qPrintable(QStringLiteral("The restore lock is still held.\n") + output));
    }

    // The backup, and the server and documents after the changes made since.
    QString genuine;
    QString backupDigest;
    QString divergedDigest;
    QString serverBefore;
    QTemporaryDir backups;

private:
    QString serverDir;
    QTemporaryDir store;
};

} // namespace RestoreScriptTest

#endif // RESTORESCRIPTFIXTURE_H
