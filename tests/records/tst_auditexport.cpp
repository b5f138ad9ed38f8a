// The audit trail panel's export on the throw-away server: CSV bytes and
// fields, the PDF report read back, failures that must not pass as saved,
// and no signature key in anything exported.

#include "audittrailtestsupport.h"
#include "crypto.h"
#include "csvtestsupport.h"
#include "filesizelimit.h"
#include "pdfreader.h"
#include "settingstestsupport.h"
#include "urlrecorder.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

using namespace AuditTest;
using namespace AuditTrailTest;
using namespace DocumentTest;

namespace {

// The quote, semicolon and dashes put characters special to SQL into the password used by every
// sign-in here.
const QString password = QStringLiteral("Export'pw;--");
// Views audit logs and manages users; sees audit tables of its own.
const QString exporterLogin = QStringLiteral("tae_exporter");
// Made only in noSignatureKey, after dropLeftovers clears one left over from a previous run.
const QString keyholderLogin = QStringLiteral("tae_keyholder");
// The text the error box must show for every failed export, whatever the cause.
const QString failed = QStringLiteral("Failed to export audit logs");

// Writes a login row into the exporter's own audit table.
int loginRow(const QString &login, const QString &source, const QString &time, bool successful,
             int failedAttempts)
{
    // Writes into the exporter's own copy of the table, set up by isolateTables, and returns the
    // new auditId.
    return insertReturning(
        QStringLiteral("INSERT INTO %1.Logins_audit (loginName, source, action, eventTime, "
                       "successful, failedAttempts) VALUES (?, ?, 'Log-in', ?, ?, ?) "
                       "RETURNING auditId").arg(exporterLogin),
        {login, source, time, successful, failedAttempts});
}

// And a maintenance row.
int maintenanceRow(const QString &login, const QString &target, const QString &time)
{
    // Flag and file location are fixed, so maintenance rows differ only in user, target and time.
    return insertReturning(
        QStringLiteral("INSERT INTO %1.Maintenance_audit (loginName, action, target, eventTime, "
                       "flag, fileLocation) VALUES (?, 'Backup-End', ?, ?, 0, '/backups/kv.dump') "
                       "RETURNING auditId").arg(exporterLogin),
        {login, target, time});
}

// Runs as superuser with a fixed commenter, so every comment shows one author in the exported
// text; true on success.
bool comment(const QString &table, int auditId, const QString &time, const QString &text)
{
    return AccountTest::superExec(
        QStringLiteral("INSERT INTO %1.AuditComments (auditTable, auditId, commentedBy, "
                       "commentedTime, comments) VALUES (?, ?, 'anna', ?, ?)")
            .arg(exporterLogin),
        {table, auditId, time, text});
}

// The library whose user cannot be read.
class NoUserDb : public PostgreSQLdb
{
public:
    NoUserDb()
        : PostgreSQLdb(QStringLiteral("Korvalin"))
    {
    }
    using PostgreSQLdb::getUser;
    // The using declaration keeps the base class's other getUser overloads visible, since this
    // override would otherwise hide them.
    bool getUser(const QString &, UserRecord &) override { return false; }
};

} // namespace

// Tests share one signed-in connection and the rows written in initTestCase, and each gets a fresh
// panel from init. ModalHelper answers dialogs in advance through chooseNextFile, answerNext and
// onNext, and cleanup checks that every queued answer was used.
class TestAuditExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void csvBytes();
    void csvEmptyTable();
    void csvFieldsReadBack();
    void pdfReport();
    void proposedFile();
    void openAfterSaving();
    void failures_data();
    void failures();
    void cancelledWritesNothing();
    void unreadableUser();
    void noSignatureKey();

private:
    void showOnly(const char *box);

    // Connection signed in as the exporter; unreadableUser signs it out and back in.
    std::unique_ptr<PostgreSQLdb> m_db;
    // Holds the user store, the home folder given to the panel, and every exported file.
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsFixture> m_settings;
    // Parented to the test object, so it lives for the whole run and is cleared in init.
    ModalHelper *m_modals = nullptr;
    AuditTrailPanel *m_panel = nullptr;
    // Documents folder under the temporary home, which the save dialog falls back to when the
    // stored save folder does not exist.
    QString m_documents;
    // auditIds of the commented login row and of the maintenance row whose fields carry quotes,
    // commas and newlines.
    int m_annaRow = -1;
    int m_oddRow = -1;
};

void TestAuditExport::initTestCase()
{
    redirectUserStore(m_dir);
    // A home of its own, whose Documents folder exists.
    qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
    // Read after HOME is changed; the checks below make sure it resolves inside the temporary
    // folder, so no real Documents folder is touched.
    m_documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(m_documents.startsWith(m_dir.path()));
    QVERIFY(QDir().mkpath(m_documents));
    m_settings = std::make_unique<SettingsFixture>();
    // Captures log output, so failures can later be counted through AccountTest::logLines.
    AccountTest::captureLog();
    QString error;
    QVERIFY2(setUpServer(&error), qPrintable(error));
    QVERIFY2(createUser(exporterLogin, password, PermViewAudit | PermManageUsers, &error) > 0,
             qPrintable(error));
    // Gives the exporter private copies of the three tables, so exports contain only the rows
    // inserted below.
    QVERIFY2(isolateTables(exporterLogin,
                           {QStringLiteral("Logins_audit"), QStringLiteral("Maintenance_audit"),
                            QStringLiteral("AuditComments")},
                           &error),
             qPrintable(error));

    m_annaRow = loginRow(QStringLiteral("anna"), QStringLiteral("Korvalin"),
                         QStringLiteral("2026-03-14 09:26:53"), true, 0);
    QVERIFY(loginRow(QStringLiteral("bert"), QStringLiteral("Korvalin"),
                     QStringLiteral("2026-03-14 09:40:00"), false, 3) > 0);
    const QString logins = QStringLiteral("Logins_audit");
    QVERIFY(comment(logins, m_annaRow, QStringLiteral("2026-03-14 09:30:00"), QStringLiteral("first")));
    // The tab must come out as a space, since csvBytes expects "second part" in the CSV.
    QVERIFY(comment(logins, m_annaRow, QStringLiteral("2026-03-14 09:31:00"),
                    QStringLiteral("second\tpart")));

    const QString maintenance = QStringLiteral("Maintenance_audit");
    // User and target carry a quote, a comma and a newline, so csvFieldsReadBack can check the CSV
    // quoting field by field.
    m_oddRow = maintenanceRow(QStringLiteral("o\"neil, jr"), QStringLiteral("Lab, \"West\"\nWing"),
                              QStringLiteral("2026-03-14 10:00:00"));
    QVERIFY(comment(maintenance, m_oddRow, QStringLiteral("2026-03-14 10:01:00"),
                    QStringLiteral("a, \"b\"\r\nc")));
    QVERIFY(comment(maintenance, m_oddRow, QStringLiteral("2026-03-14 10:02:00"), QStringLiteral("d")));

    // Three maintenance rows; the first two get markup as a comment, and the empty string leaves
    // the third without one, so the PDF shows two COMMENTS: blocks.
    const QStringList hostile{QStringLiteral("<!-- x"),
                              QStringLiteral("<img src=\"file:///etc/hostname\">"), QString()};
    for (int i = 0; i < hostile.size(); ++i) {
        // Targets Source1..Source3 at minutes 00..02 of one hour, so newest first reads 3, 2, 1.
        const int row = maintenanceRow(QStringLiteral("pdfuser"), QStringLiteral("Source%1").arg(i + 1),
                                       QStringLiteral("2026-03-15 11:0%1:00").arg(i));
        QVERIFY(row > 0);
        if (!hostile.at(i).isEmpty())
            QVERIFY(comment(maintenance, row, QStringLiteral("2026-03-15 12:00:00"), hostile.at(i)));
    }

    m_db = pinnedDb();
    // The connection opens only after every fixture row exists, so the first panel already sees
    // them all.
    QVERIFY2(signIn(*m_db, exporterLogin, password), qPrintable(m_db->lastError()));
    m_modals = new ModalHelper(this);
}

void TestAuditExport::cleanupTestCase()
{
    // Only when set-up got as far as opening the connection.
    if (m_db)
        AccountTest::finish(*m_db);
}

void TestAuditExport::init()
{
    m_modals->clear();
    // A new panel for each test, so checkbox and filter choices never carry over; the measurements
    // box starts as the only one checked, which showOnly and csvEmptyTable rely on.
    m_panel = new AuditTrailPanel(m_db.get(), nullptr);
    m_panel->show();
    settle();
}

void TestAuditExport::cleanup()
{
    delete m_panel;
    m_panel = nullptr;
    // An unused answer means a dialog the test expected never opened.
    QCOMPARE(m_modals->pendingAnswers(), 0);
    // A busy cursor still set would mean an export path did not restore it.
    QVERIFY(!QApplication::overrideCursor());
}

// Turns off the default measurements group and turns on box alone; settle lets the table reload
// before the export.
void TestAuditExport::showOnly(const char *box)
{
    child<QCheckBox>(m_panel, "measurementsCheckBox")->setChecked(false);
    child<QCheckBox>(m_panel, box)->setChecked(true);
    settle();
}

void TestAuditExport::csvBytes()
{
    showOnly("loginsCheckBox");
    const QString file = m_dir.filePath(QStringLiteral("fixture.csv"));
    m_modals->chooseNextFile(file);
    child<QToolButton>(m_panel, "exportCSV")->click();
    // The success box gives the path after a newline.
    QCOMPARE(m_modals->lastBox().title, QStringLiteral("Information"));
    QCOMPARE(m_modals->lastBox().text,
             QStringLiteral("The audit logs have been successfully saved to\n") + file);
    // The full expected bytes: a header line, commas, LF line ends and no BOM. Details and
    // Comments are quoted, and comments are joined by "; ", each with its time, UTC and author.
    // The tab has become a space, and the row without comments ends with an empty field after the
    // last comma.
    const QByteArray expected = QByteArrayLiteral(
        "Event Date/Time,User,Action,Target,Alert,Details,Comments\n"
        "2026-03-14 09:26:53,anna,Log-in,Korvalin,Comments added,\"User anna logs in on Korvalin "
        "application on 14 March 2026 09:26:53 UTC. Operation status: Successful.\",\"2026-03-14 "
        "09:30:00 UTC (by anna) - first; 2026-03-14 09:31:00 UTC (by anna) - second part\"\n"
        "2026-03-14 09:40:00,bert,Log-in,Korvalin,Failed attempt 3,\"User bert logs in on Korvalin "
        "application on 14 March 2026 09:40:00 UTC. Operation status: Failed. Failed attempts: "
        "3.\",\n");
    QCOMPARE(readFile(file), expected);
}

void TestAuditExport::csvEmptyTable()
{
    child<QCheckBox>(m_panel, "measurementsCheckBox")->setChecked(false);
    settle();
    // With no group checked the table is empty, yet the export still writes the header line.
    QCOMPARE(table(m_panel)->model()->rowCount(), 0);
    const QString file = m_dir.filePath(QStringLiteral("empty.csv"));
    m_modals->chooseNextFile(file);
    child<QToolButton>(m_panel, "exportCSV")->click();
    QCOMPARE(readFile(file),
             QByteArrayLiteral("Event Date/Time,User,Action,Target,Alert,Details,Comments\n"));
}

void TestAuditExport::csvFieldsReadBack()
{
    showOnly("maintenanceCheckBox");
    // Part of the user name is enough for the filter to match the one odd row.
    filterByUser(*m_modals, m_panel, QStringLiteral("neil"));
    QCOMPARE(table(m_panel)->model()->rowCount(), 1);
    const QString file = m_dir.filePath(QStringLiteral("odd.csv"));
    m_modals->chooseNextFile(file);
    child<QToolButton>(m_panel, "exportCSV")->click();

    const QByteArray bytes = readFile(file);
    // No UTF-8 byte order mark at the start.
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    // Header plus the one filtered row.
    const QList<QStringList> records = CsvTest::parse(QString::fromUtf8(bytes));
    QCOMPARE(records.size(), 2);
    // The server's details text holds a newline, which the CSV carries as a space.
    QString details = m_db->getAuditText(QStringLiteral("Maintenance_audit"), m_oddRow);
    QVERIFY(details.contains(QLatin1Char('\n')));
    details.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString comments = m_db->getAuditComments(QStringLiteral("Maintenance_audit"), m_oddRow);
    comments.replace(QLatin1Char('\n'), QLatin1String("; "));
    // Only the newline becomes "; "; the carriage return before it stays in the field.
    QVERIFY(comments.contains(QLatin1String("a, \"b\"\r; c")));
    // The user and target come back with quote, comma and newline intact, so the CSV quoting can
    // be undone exactly.
    QCOMPARE(records.at(1),
             (QStringList{QStringLiteral("2026-03-14 10:00:00"), QStringLiteral("o\"neil, jr"),
                          QStringLiteral("Backup-End"), QStringLiteral("Lab, \"West\"\nWing"),
                          QStringLiteral("Comments added"), details, comments}));
}

void TestAuditExport::pdfReport()
{
    showOnly("maintenanceCheckBox");
    filterByUser(*m_modals, m_panel, QStringLiteral("pdfuser"));
    // Newest first checks that the numbering follows the shown order rather than the stored one.
    table(m_panel)->sortByColumn(0, Qt::DescendingOrder);
    const QString file = m_dir.filePath(QStringLiteral("report.pdf"));
    m_modals->chooseNextFile(file);
    child<QToolButton>(m_panel, "exportPDF")->click();
    QCOMPARE(m_modals->lastBox().title, QStringLiteral("Information"));

    const PdfReader reader(file);
    const QString text = reader.pages().join(QLatin1Char('\n'));
    // When this variable names a folder, the pages are also written there as PNG for a look by
    // eye; the test passes either way.
    const QString folder = qEnvironmentVariable("KORVALIN_PICTURE_DIR");
    if (!folder.isEmpty())
        reader.writePngPages(QDir(folder).filePath(QStringLiteral("auditexport")));
    QVERIFY2(text.contains(QLatin1String("VKD Korvalin Audit Trail Report")), qPrintable(text));
    QVERIFY(text.contains(QLatin1String("Database server: ") + PgTestServer::host()));
    QVERIFY(text.contains(QLatin1String("Printed on: ")));
    QVERIFY(text.contains(QLatin1String("Printed by: Test ") + exporterLogin));
    // Rows numbered in the shown order, newest first here.
    QRegularExpression rows(QStringLiteral("^\\s*(\\d)\\s+2026-03-15\\s+pdfuser\\s+"
                                           "Backup-End\\s+Source(\\d)"),
                            QRegularExpression::MultilineOption);
    // Each match gives "row number:source digit", so "1:3" means the first printed row is Source3.
    QStringList numbered;
    for (auto it = rows.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        numbered << match.captured(1) + QLatin1Char(':') + match.captured(2);
    }
    QVERIFY2(numbered == (QStringList{QStringLiteral("1:3"), QStringLiteral("2:2"), QStringLiteral("3:1")}),
             qPrintable(text));
    // Typed markup stays text, and the rows after it are all there.
    QVERIFY(text.contains(QLatin1String("- <!-- x")));
    QVERIFY(text.contains(QLatin1String("<img src=\"file:///etc/hostname\">")));
    // The unclosed markup comment must not swallow what follows: its text comes before the end
    // marker.
    QVERIFY(text.indexOf(QLatin1String("<!-- x")) < text.indexOf(QLatin1String("[End of Audit Trail]")));
    // Two, because only two of the three rows have comments.
    QCOMPARE(text.count(QLatin1String("COMMENTS:")), 2);
    // The img tag stays text, so no picture is pulled into the PDF.
    QVERIFY(reader.images().isEmpty());
}

void TestAuditExport::proposedFile()
{
    // The folder, the name and the filter the dialog starts with.
    QString proposed;
    // Writes "title|folder/name|filters", then rejects, so selectExportFile returns an empty
    // string.
    const auto record = [&proposed](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        proposed = files->windowTitle() + QLatin1Char('|') + files->directory().absolutePath()
            + QLatin1Char('/') + files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text()
            + QLatin1Char('|') + files->nameFilters().join(QLatin1Char(';'));
        files->reject();
    };
    const auto pattern = [](const QString &folder, const QString &extension, const QString &filter) {
        // The proposed name is AuditLog- plus eight digits, a dash and six digits; escaping keeps
        // dots in paths and filters literal.
        return QRegularExpression(QStringLiteral("^Save File As\\|%1/AuditLog-\\d{8}-\\d{6}%2\\|%3$")
                                      .arg(QRegularExpression::escape(folder),
                                           QRegularExpression::escape(extension),
                                           QRegularExpression::escape(filter)));
    };
    const QString saveFolder = m_dir.filePath(QStringLiteral("saved"));
    QDir().mkpath(saveFolder);
    Settings::setStoredValue(QStringLiteral("File/Data Save Directory"), saveFolder);
    m_modals->onNext(record);
    // Kind 1 asks for PDF and 0 for CSV; another kind such as 7 gets no extension and the *.*
    // filter.
    QCOMPARE(m_panel->selectExportFile(1), QString());
    QVERIFY2(pattern(saveFolder, QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)")).match(proposed).hasMatch(),
             qPrintable(proposed));

    // A save folder that is gone gives the Documents folder.
    Settings::setStoredValue(QStringLiteral("File/Data Save Directory"), m_dir.filePath(QStringLiteral("gone")));
    // The stored folder does not exist, so the dialog must open in the Documents folder.
    m_modals->onNext(record);
    QCOMPARE(m_panel->selectExportFile(0), QString());
    QVERIFY2(pattern(m_documents, QStringLiteral(".csv"), QStringLiteral("CSV (*.csv)")).match(proposed).hasMatch(),
             qPrintable(proposed));
    m_modals->onNext(record);
    QCOMPARE(m_panel->selectExportFile(7), QString());
    QVERIFY2(pattern(m_documents, QString(), QStringLiteral("*.*")).match(proposed).hasMatch(),
             qPrintable(proposed));
}

void TestAuditExport::openAfterSaving()
{
    // Records the URLs the panel asks to open instead of opening them.
    UrlRecorder recorder;
    const QString file = m_dir.filePath(QStringLiteral("opened.csv"));
    // Builds a dialog handler that clicks the button with that text, or rejects when none matches,
    // so a missing button shows up as a failed comparison.
    const auto pressButton = [](const QString &text) {
        return [text](QDialog *dialog) {
            for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
                if (button->text() == text) {
                    button->click();
                    return;
                }
            }
            dialog->reject();
        };
    };
    m_modals->onNext(pressButton(QStringLiteral("OK")));
    // OK closes the box without opening the file.
    m_panel->showExportResult(true, file);
    QVERIFY(recorder.urls.isEmpty());
    m_modals->onNext(pressButton(QStringLiteral("Open")));
    m_panel->showExportResult(true, file);
    QCOMPARE(recorder.urls, (QList<QUrl>{QUrl::fromLocalFile(file)}));
}

void TestAuditExport::failures_data()
{
    // Each row pairs a format with one way for writing to fail and the log line it must leave.
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("deviceFull");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("csv, device full") << "exportCSV" << true
                                      << "Failed to export audit logs to CSV file";
    QTest::newRow("csv, file size limit") << "exportCSV" << false
                                          << "Failed to export audit logs to CSV file";
    QTest::newRow("pdf, device full") << "exportPDF" << true
                                      << "Failed to export audit logs to PDF file";
    QTest::newRow("pdf, file size limit") << "exportPDF" << false
                                          << "Failed to export audit logs to PDF file";
}

void TestAuditExport::failures()
{
    QFETCH(QString, button);
    QFETCH(bool, deviceFull);
    QFETCH(QString, logLine);

    showOnly("loginsCheckBox");
    // /dev/full fails every write; otherwise a FileSizeLimit of 200 cuts the write to the
    // temporary file short.
    const QString file = deviceFull ? QStringLiteral("/dev/full") : m_dir.filePath(QStringLiteral("limited"));
    AccountTest::logLines().clear();
    m_modals->chooseNextFile(file);
    // The file dialog asks before replacing a file that is there.
    if (deviceFull)
        m_modals->answerNext(QMessageBox::Yes);
    {
        // The limit lives only for the click, so ending the block lifts it before the checks and
        // the next test.
        std::unique_ptr<FileSizeLimit> limit;
        if (!deviceFull)
            limit = std::make_unique<FileSizeLimit>(200);
        child<QToolButton>(m_panel, qPrintable(button))->click();
    }
    // With /dev/full the replace question comes before the error, hence two boxes.
    QCOMPARE(m_modals->boxes().size(), deviceFull ? 2 : 1);
    QCOMPARE(m_modals->lastBox().title, QStringLiteral("Error"));
    QCOMPARE(m_modals->lastBox().text, failed);
    // The failure is logged exactly once, naming the format.
    QVERIFY(AccountTest::logLines().filter(logLine).size() == 1);
    // Nothing cut off is left behind.
    if (!deviceFull)
        QVERIFY(!QFile::exists(file));
}

void TestAuditExport::cancelledWritesNothing()
{
    // A fresh empty folder whose contents are checked after both cancelled exports.
    const QString folder = m_dir.filePath(QStringLiteral("cancelled"));
    QDir().mkpath(folder);
    for (const char *button : {"exportCSV", "exportPDF"}) {
        m_modals->chooseNextFile(QString());
        child<QToolButton>(m_panel, button)->click();
    }
    QVERIFY(m_modals->boxes().isEmpty());
    // Only the two file dialogs opened, and no message box.
    QCOMPARE(m_modals->dialogClasses(), (QStringList{QStringLiteral("QFileDialog"), QStringLiteral("QFileDialog")}));
    QVERIFY(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestAuditExport::unreadableUser()
{
    // The panel and the shared connection are closed before the same login signs in on NoUserDb;
    // the shared one signs in again at the end for the later tests.
    delete m_panel;
    m_panel = nullptr;
    m_db->signout(QString());
    m_db->disconnect();
    {
        NoUserDb db;
        QVERIFY2(signIn(db, exporterLogin, password), qPrintable(db.lastError()));
        AuditTrailPanel panel(&db, nullptr);
        const QString file = m_dir.filePath(QStringLiteral("aborted.pdf"));
        m_modals->chooseNextFile(file);
        // Export must stop with one error box before any file is created.
        child<QToolButton>(&panel, "exportPDF")->click();
        QCOMPARE(m_modals->boxes().size(), 1);
        QCOMPARE(m_modals->lastBox().title, QStringLiteral("Error"));
        QCOMPARE(m_modals->lastBox().text,
                 QStringLiteral("Failed to get current user information. Export is aborted."));
        QVERIFY(!QFile::exists(file));
        db.signout(QString());
        db.disconnect();
    }
    QVERIFY2(signIn(*m_db, exporterLogin, password), qPrintable(m_db->lastError()));
}

void TestAuditExport::noSignatureKey()
{
    QString error;
    // Removes a keyholder user still there, so addUser can create it anew.
    QVERIFY2(dropLeftovers(keyholderLogin, &error), qPrintable(error));
    UserRecord user;
    user.loginName = keyholderLogin;
    user.firstName = QStringLiteral("Kim");
    user.lastName = QStringLiteral("Keyholder");
    user.permissions = PermSign;
    QVERIFY2(m_db->addUser(user), qPrintable(m_db->lastError()));
    // addUser fills the stored key; the decoded form is checked as well, so neither form may
    // appear in any output.
    const QString stored = user.signatureKey;
    const QString decoded = Crypto::decodeKey(stored);
    QCOMPARE(stored.size(), 32);
    QVERIFY(!decoded.isEmpty());
    // The Create row that Users_audit holds for the new user.
    const QList<int> auditIds{auditIdOf(QStringLiteral("Users_audit"), QStringLiteral("userId"),
                                        user.userId, QStringLiteral("Create"))};
    QVERIFY(auditIds.first() > 0);

    child<QCheckBox>(m_panel, "measurementsCheckBox")->setChecked(false);
    child<QCheckBox>(m_panel, "usersCheckBox")->setChecked(true);
    settle();
    filterByUser(*m_modals, m_panel, exporterLogin);
    // Selecting the row fills the details label, which must name the user but not the key.
    QVERIFY(selectAuditRow(m_panel, QStringLiteral("Users_audit"), auditIds.first()));
    const QString details = child<QLabel>(m_panel, "detailsLabel")->text();
    QVERIFY2(details.contains(keyholderLogin), qPrintable(details));

    const QString csv = m_dir.filePath(QStringLiteral("users.csv"));
    m_modals->chooseNextFile(csv);
    child<QToolButton>(m_panel, "exportCSV")->click();
    const QString pdf = m_dir.filePath(QStringLiteral("users.pdf"));
    m_modals->chooseNextFile(pdf);
    child<QToolButton>(m_panel, "exportPDF")->click();
    const QString csvText = QString::fromUtf8(readFile(csv));
    const QString pdfText = PdfReader(pdf).pages().join(QLatin1Char('\n'));
    QVERIFY(csvText.contains(keyholderLogin));
    QVERIFY(pdfText.contains(keyholderLogin));
    // Neither key form may appear in the details, the CSV or the PDF.
    for (const QString &key : {stored, decoded}) {
        QVERIFY(!details.contains(key));
        QVERIFY(!csvText.contains(key));
        QVERIFY(!pdfText.contains(key));
    }
}

QTEST_MAIN(TestAuditExport)
#include "tst_auditexport.moc"
