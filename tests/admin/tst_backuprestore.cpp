// One backup and one restore end to end, through the maintenance page with
// the real scripts, on a throw-away server of this test's own: a document
// deleted with its raw data after the backup comes back with its bytes and
// its audit rows, and the database has the set-up's properties again.
#include "admintestsupport.h"
#include "dbbackuppanel.h"
#include "dbrestorepanel.h"
#include "maintenancepanel.h"
#include "maintenancetestsupport.h"
#include "restoretestsupport.h"

#include <QCryptographicHash>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace AdminTest;
using namespace MaintenanceTest;
using namespace RestoreTest;

namespace {

const QString SetupProperties = QStringLiteral("TimeZone=UTC,log_min_error_statement=panic,jit=off");

QString dbTimeZone()
{
    return AccountTest::superValue(QStringLiteral(
                                       "SELECT array_to_string(s.setconfig, ',') FROM pg_db_role_setting s "
                                       "JOIN pg_database d ON d.oid = s.setdatabase "
                                       "WHERE d.datname = 'korvalin' AND s.setrole = 0"))
        .toString();
}

// The functions that create or write large objects, and who besides their
// owner may call them.
const QStringList LargeObjectWriters = {"lo_create(oid)", "lo_creat(integer)", "lo_from_bytea(oid, bytea)",
                                        "lo_put(oid, bigint, bytea)", "lowrite(integer, bytea)",
                                        "lo_truncate(integer, integer)", "lo_truncate64(integer, bigint)"};

QString largeObjectWriters()
{
    return AccountTest::superValue(QStringLiteral(
                                       "SELECT string_agg(p.proname || ' ' || CASE WHEN a.grantee = 0 THEN 'PUBLIC' "
                                       "ELSE a.grantee::regrole::text END, ', ' ORDER BY p.proname, a.grantee) "
                                       "FROM pg_proc p, aclexplode(coalesce(p.proacl, acldefault('f', p.proowner))) a "
                                       "WHERE p.oid IN ('%1'::regprocedure) AND a.grantee <> p.proowner")
                                       .arg(LargeObjectWriters.join(QStringLiteral("'::regprocedure, '"))))
        .toString();
}

// The document's row, its raw data's digest and its audit rows, as one text.
QString documentState(int docId)
{
    return AccountTest::superValue(
               QStringLiteral("SELECT d.batch || ' ' || d.fileName || ' ' || md5(lo_get(d.contentId)) || ' ' || "
                              "(SELECT string_agg(a.action, ',' ORDER BY a.auditId) FROM Documents_audit a "
                              "WHERE a.docId = d.docId) FROM Documents d WHERE d.docId = ?"),
               {docId})
        .toString();
}

} // namespace

class TestBackupRestore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void backUpAndRestore();

private:
    QString serverDir;
    QTemporaryDir store;
    QTemporaryDir backups;
    ModalHelper modals;
};

void TestBackupRestore::initTestCase()
{
    QString error;
    serverDir = startServer(QStringLiteral("backuprestore"), store, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // The scripts the build installs beside the program.
    const QString scripts = QCoreApplication::applicationDirPath() + QStringLiteral("/scripts");
    QDir(scripts).removeRecursively();
    QDir().mkpath(scripts);
    for (const char* name : {"ibackup.sh", "irestore.sh", "irestoreguard.sh", "irestoreroles.sh", "irestorerepair.sh",
                             "korvalin-setup-largeobjects.sql"})
        QVERIFY(QFile::copy(QStringLiteral(KORVALIN_SCRIPTS_DIR "/") + QLatin1String(name),
                            scripts + QLatin1Char('/') + QLatin1String(name)));
}

void TestBackupRestore::cleanupTestCase()
{
    stopServer(serverDir);
}

void TestBackupRestore::backUpAndRestore()
{
    // A document with 300 kB of raw data, and a time zone of the database's own.
    QByteArray raw(300 * 1024, Qt::Uninitialized);
    for (int i = 0; i < raw.size(); ++i)
        raw[i] = char((i * 131 + i / 977) & 0xff);
    const int docId = AccountTest::superValue(
                          QStringLiteral("INSERT INTO Documents (batch, chemical, fileName, contentId) "
                                         "VALUES ('e2e-batch', 'vanillin', 'e2e.klv', lo_from_bytea(0, ?)) "
                                         "RETURNING docId"),
                          {raw})
                          .toInt();
    QVERIFY(docId > 0);
    QVERIFY(AccountTest::superExec(QStringLiteral("ALTER DATABASE korvalin SET timezone TO 'Pacific/Chatham'")));
    const QString document = documentState(docId);
    QVERIFY2(document.startsWith(QStringLiteral("e2e-batch e2e.klv %1 ")
                                     .arg(QString::fromLatin1(QCryptographicHash::hash(raw, QCryptographicHash::Md5).toHex()))),
             qPrintable(document));
    const QString zone = dbTimeZone();
    QVERIFY2(zone.startsWith(QStringLiteral("TimeZone=Pacific/Chatham")), qPrintable(zone));
    // A database set up before users were kept from making large objects:
    // every role may create and write them, and its backup says nothing else.
    const QString writers = LargeObjectWriters.join(QStringLiteral(", "));
    QVERIFY(AccountTest::superExec(QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO PUBLIC").arg(writers)));
    QVERIFY(AccountTest::superExec(QStringLiteral("REVOKE EXECUTE ON FUNCTION %1 FROM rawdatarole").arg(writers)));
    QVERIFY(largeObjectWriters().startsWith(QStringLiteral("lo_creat PUBLIC, lo_create PUBLIC")));

    auto window = windowSignedOut(modals);
    window->show();
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    modals.clear();
    window->findChild<QToolButton*>(QStringLiteral("maintenanceButton"))->click();
    auto* panel = window->findChild<MaintenancePanel*>();
    QVERIFY(panel);

    // Back up.
    DbBackupPanel* backup = panel->backupPanel();
    childNamed<QLineEdit>(backup, "passwordEdit")->setText(PgTestServer::superPassword());
    childNamed<QLineEdit>(backup, "locationEdit")->setText(backups.path());
    childNamed<QRadioButton>(backup, "nowRadioButton")->setChecked(true);
    const int before = lastMaintenanceId();
    childNamed<QPushButton>(backup, "startButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(modals.boxes().size(), 1, 120000);
    QCOMPARE(modals.lastBox().title, QStringLiteral("Success"));
    const QStringList made = QDir(backups.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    QCOMPARE(made.size(), 1);
    const QString folder = backups.path() + QLatin1Char('/') + made.first();
    QCOMPARE(modals.lastBox().text, QStringLiteral("The backup is complete.\nBackup saved to %1").arg(folder));
    QCOMPARE(maintenanceSince(before), (QStringList{QStringLiteral("Backup-Start e2eadmin 0 %1").arg(folder),
                                                    QStringLiteral("Backup-End e2eadmin 10001 %1").arg(folder)}));

    // The superuser deletes the document and its raw data, and the zone.
    QVERIFY(AccountTest::superExec(QStringLiteral("SELECT lo_unlink(contentId) FROM Documents WHERE docId = ?"), {docId}));
    QVERIFY(AccountTest::superExec(QStringLiteral("DELETE FROM Documents WHERE docId = ?"), {docId}));
    QVERIFY(AccountTest::superExec(QStringLiteral("ALTER DATABASE korvalin RESET timezone")));
    QCOMPARE(documentState(docId), QString());
    QVERIFY(!dbTimeZone().contains(QStringLiteral("TimeZone")));
    // The restore ends every session on the database, this one's too.
    closeSuperuser();

    // Restore.
    childNamed<QListWidget>(panel, "itemList")->setCurrentRow(1);
    DbRestorePanel* restore = panel->restorePanel();
    childNamed<QLineEdit>(restore, "passwordEdit")->setText(PgTestServer::superPassword());
    childNamed<QLineEdit>(restore, "locationEdit")->setText(folder);
    modals.answerNext(QMessageBox::Ok); // Continue
    childNamed<QPushButton>(restore, "startButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(modals.boxes().size(), 3, 120000);
    QCOMPARE(modals.lastBox().title, QStringLiteral("Success"));
    QCOMPARE(modals.lastBox().text, QStringLiteral("Restoring is complete.\nDatabase restored from %1").arg(folder));

    QVERIFY(PgTestServer::openAsSuperuser(QStringLiteral("superuser")).isOpen());
    QCOMPARE(documentState(docId), document);
    // The set-up's properties, not the zone set on the database before.
    QCOMPARE(dbTimeZone(), SetupProperties);
    // Only the owner of the raw data creates and writes large objects again.
    QCOMPARE(largeObjectWriters(), QStringLiteral("lo_create rawdatarole, lowrite rawdatarole"));
    // The backup's own end row came after the copy; the restore's rows name
    // the folder it came from, written by the next sign-in.
    QVERIFY(signIn(*window, QLatin1String(Login), QLatin1String(Password)));
    const QStringList rows = maintenanceSince(before);
    QVERIFY2(rows.value(rows.size() - 2).startsWith(QStringLiteral("Restore-Start e2eadmin 0 %1 Kept").arg(folder)),
             qPrintable(rows.join(QLatin1Char('\n'))));
    QVERIFY2(rows.last().startsWith(QStringLiteral("Restore-End e2eadmin 10001 %1 Kept").arg(folder)),
             qPrintable(rows.last()));
    QVERIFY(rows.first().startsWith(QStringLiteral("Backup-Start e2eadmin 0")));
    // Nothing of the database in use before is left behind.
    QCOMPARE(AccountTest::superValue(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname LIKE 'korvalin%'"))
                 .toInt(),
             1);
    endWindow(window);
}

QTEST_MAIN(TestBackupRestore)
#include "tst_backuprestore.moc"
