// The program's log through its real handler, in a helper process: one entry
// per message with its extra line end, debug dropped and not forwarded, the
// path empty until the first entry, a file per process, readable by its
// owner only.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void entriesOfTwoRuns();

private:
    struct Run
    {
        QString out;
        QString err;
    };
    Run runHelper(const QString& tmp);
};

TestLogging::Run TestLogging::runHelper(const QString& tmp)
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    helper.setProcessEnvironment(environment);
    helper.start(QStringLiteral(LOGHELPER_PATH), QStringList());
    if (!helper.waitForFinished(30000) || helper.exitCode() != 0)
        return {};
    return { QString::fromLocal8Bit(helper.readAllStandardOutput()),
             QString::fromLocal8Bit(helper.readAllStandardError()) };
}

void TestLogging::entriesOfTwoRuns()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QStringList files;
    for (int run = 0; run < 2; ++run) {
        const Run result = runHelper(tmp.path());
        const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // Nothing written yet, and a debug message writes nothing.
        QCOMPARE(lines.at(0), QStringLiteral("before:"));
        QCOMPARE(lines.at(1), QStringLiteral("after debug:"));
        const QString path = lines.at(2).mid(int(qstrlen("after:")));
        QVERIFY(QRegularExpression(QStringLiteral("^%1/kv-\\d{4}-\\d\\d-\\d\\d-pid\\d+\\.log$")
                                       .arg(QRegularExpression::escape(tmp.path())))
                    .match(path)
                    .hasMatch());
        files << path;

        QFile log(path);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY2(QRegularExpression(QStringLiteral("^INFO: \\d\\d:\\d\\d::\\d\\d\\.\\d{3} - App:\\n\\n$"))
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
        QCOMPARE(log.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY(log.permissions() & QFile::ReadOwner);

        // Passed on to the handler before it, which prints it; the debug
        // message is not.
        QVERIFY2(result.err.contains(QStringLiteral("App:")), qPrintable(result.err));
        QVERIFY2(!result.err.contains(QStringLiteral("debug trace")), qPrintable(result.err));
    }
    QVERIFY(files.at(0) != files.at(1));
    QCOMPARE(QDir(tmp.path()).entryList({ QStringLiteral("kv-*.log") }).size(), 2);
}

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
