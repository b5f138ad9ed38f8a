// The management tool's start: its log, the task list it reads on other
// systems, the scan of this system's processes, and the start up to the
// window. This program is itself named "admin", so it is in the scan as the
// tool would be; a copy of "sleep" named "admin" stands for a second
// instance. Other programs named "admin" may run on the machine meanwhile:
// the checks look only at the processes the test knows, and the start that
// must find no other instance is handed a list of its own.
#include "mainwindow.h"
#include "messagehandler.h"
#include "modalhelper.h"
#include "startup.h"
#include "tasklist.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void logEntries();
    void taskListOutput_data();
    void taskListOutput();
    void processScan();
    void secondInstance();
    void noSystemTray_data();
    void noSystemTray();

private:
    // Runs a copy of "sleep" named "admin" until stopped.
    bool startOtherInstance(QProcess& process, const QTemporaryDir& folder);
};

void TestStartup::logEntries()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    setLogFileStem(QStringLiteral("kvadmin"));
    setLogFilePath(QString());
    const QtMessageHandler before = qInstallMessageHandler(messageHandler);
    qDebug("a debug trace");
    const QString afterDebug = logFilePath();
    qInfo("Database schema version: 2");
    const QString path = logFilePath();
    qInstallMessageHandler(before);
    setLogFilePath(QString());

    QVERIFY(afterDebug.isEmpty());
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files).size(), 1);
    QCOMPARE(path, QStringLiteral("%1/kvadmin-%2-pid%3.log")
                       .arg(tmp.path(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))
                       .arg(QCoreApplication::applicationPid()));
    QFile log(path);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^INFO: \\d\\d:\\d\\d::\\d\\d\\.\\d{3} - Database schema version: 2\\n\\n$"))
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
    QCOMPARE(log.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
}

void TestStartup::taskListOutput_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("one task")
        << QByteArray("\"admin.exe\",\"4412\",\"Console\",\"1\",\"21,836 K\"\r\n") << QList<qint64>{ 4412 };
    QTest::newRow("two tasks in their order")
        << QByteArray("\"admin.exe\",\"9120\",\"Console\",\"1\",\"1,204,512 K\"\r\n"
                      "\"admin.exe\",\"372\",\"Console\",\"1\",\"812 K\"\r\n")
        << QList<qint64>{ 9120, 372 };
    QTest::newRow("no task") << QByteArray("INFO: No tasks are running which match the specified criteria.\r\n")
                             << QList<qint64>{};
    QTest::newRow("id 0, text, negative")
        << QByteArray("\"admin.exe\",\"0\",\"Services\",\"0\",\"8 K\"\r\n"
                      "\"admin.exe\",\"N/A\",\"Console\",\"1\",\"8 K\"\r\n"
                      "\"admin.exe\",\"-5\",\"Console\",\"1\",\"8 K\"\r\n")
        << QList<qint64>{};
    QTest::newRow("other letter case and other programs")
        << QByteArray("\"Admin.exe\",\"51\",\"Console\",\"1\",\"8 K\"\r\n"
                      "\"admin.exe.bak\",\"52\",\"Console\",\"1\",\"8 K\"\r\n"
                      "\"korvalin.exe\",\"53\",\"Console\",\"1\",\"8 K\"\r\n")
        << QList<qint64>{};
    QTest::newRow("empty") << QByteArray() << QList<qint64>{};
}

void TestStartup::taskListOutput()
{
    QFETCH(QByteArray, output);
    QFETCH(QList<qint64>, ids);
    QCOMPARE(parseTaskList(output, "admin.exe"), ids);
}

bool TestStartup::startOtherInstance(QProcess& process, const QTemporaryDir& folder)
{
    const QString copy = folder.filePath(QStringLiteral("admin"));
    if (!QFile::copy(QStringLiteral("/bin/sleep"), copy)
        || !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    process.start(copy, { QStringLiteral("60") });
    return process.waitForStarted(10000);
}

void TestStartup::processScan()
{
    const qint64 own = QCoreApplication::applicationPid();
    QCOMPARE(QFileInfo(QCoreApplication::applicationFilePath()).fileName(), QStringLiteral("admin"));
    QTemporaryDir folder;
    QProcess other;
    QVERIFY(startOtherInstance(other, folder));

    const QList<qint64> ids = findProcessIds("admin");
    QCOMPARE(ids.count(own), 1);
    QCOMPARE(ids.count(other.processId()), 1);
    // Another name, or another letter case, is another program.
    for (const QByteArray& name : { QByteArray("Admin"), QByteArray("adm") }) {
        const QList<qint64> others = findProcessIds(name);
        QVERIFY(!others.contains(own));
        QVERIFY(!others.contains(other.processId()));
    }
    other.kill();
    other.waitForFinished();
    QVERIFY(!findProcessIds("admin").contains(other.processId()));
}

void TestStartup::secondInstance()
{
    QTemporaryDir folder;
    QProcess other;
    QVERIFY(startOtherInstance(other, folder));
    ModalHelper modals;
    const int result = runManagementTool(*qApp);
    other.kill();
    other.waitForFinished();

    QCOMPARE(result, 0);
    QCOMPARE(modals.titles(), QStringList{ QStringLiteral("App Running") });
    QCOMPARE(modals.lastBox().text,
             QStringLiteral("Another VKD Korvalin-Admin instance is running. You can open it from the system tray."));
    QCOMPARE(modals.lastBox().icon, QMessageBox::Information);
    QVERIFY(!MainWindow::instance());
}

void TestStartup::noSystemTray_data()
{
    QTest::addColumn<bool>("listed");
    QTest::newRow("only this process") << true;
    QTest::newRow("list unreadable") << false;
}

void TestStartup::noSystemTray()
{
    // This program's own entry is taken out, and a list that cannot be read
    // finds no other instance: the start goes on to the tray check, which
    // fails off-screen.
    QFETCH(bool, listed);
    const QList<qint64> processes =
        listed ? QList<qint64>{ QCoreApplication::applicationPid() } : QList<qint64>{};
    ModalHelper modals;
    QCOMPARE(runManagementTool(*qApp, [&](const QByteArray&) { return processes; }), 1);
    QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Missing System Tray") });
    QCOMPARE(modals.lastBox().text, QStringLiteral("System tray is not detected on this system."));
    QCOMPARE(modals.lastBox().icon, QMessageBox::Critical);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
