// The script runner's stop and its lines, with small scripts the test
// writes: a stop sends TERM to the group once and returns, the script
// finishes on its own however long that takes short of the bound, and only
// at the bound is it killed with a line naming its last report; a line that
// never ends is passed on in capped pieces, the password masked in them
// however the reads split it.
#include "eventwait.h"
#include "scriptprocess.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

const char Password[] = "pw-Secret-1";

} // namespace

class TestScriptProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stopWaitsForTheScript();
    void killedAtTheBound();
    void longLineInPieces_data();
    void longLineInPieces();
    void passwordSplitAcrossReads_data();
    void passwordSplitAcrossReads();

private:
    QString script(const QByteArray& body);
    // The file "output" that the scripts print.
    bool writeOutput(const QByteArray& bytes);
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

    QTemporaryDir dir;
};

void TestScriptProcess::initTestCase()
{
    qRegisterMetaType<QProcess::ExitStatus>();
    qRegisterMetaType<QProcess::ProcessChannel>();
}

QString TestScriptProcess::script(const QByteArray& body)
{
    QFile file(path("script.sh"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write("OUT='" + dir.path().toUtf8() + "'\n" + body);
    return file.fileName();
}

bool TestScriptProcess::writeOutput(const QByteArray& bytes)
{
    QFile file(path("output"));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void TestScriptProcess::stopWaitsForTheScript()
{
    // Every TERM counted; the clean-up ends when the test allows it.
    const QString name = script("trap 'printf x >> \"$OUT/terms\"; stopped=1' TERM\n"
                                "printf 'Backing up...\\n'\n"
                                "while [ -z \"${stopped:-}\" ]; do sleep 0.05; done\n"
                                "printf 'Removing the partial backup...\\n'\n"
                                "while [ ! -e \"$OUT/release\" ]; do sleep 0.05; done\n"
                                "printf 'ERROR: Stopped: Nothing of the backup was kept.\\n'\n"
                                "exit 143\n");
    ScriptProcess process;
    QSignalSpy finished(&process, &ScriptProcess::runFinished);
    QVERIFY(process.startScript(name, {}, QLatin1String(Password)));
    QTRY_COMPARE(process.lines(), QStringList{QStringLiteral("Backing up...")});

    // The stops return at once: the script cannot end before the test
    // releases it.
    process.stop();
    process.stop();
    QCOMPARE(process.state(), QProcess::Running);
    QVERIFY(process.isStopping());
    QTRY_VERIFY2(process.lines().contains(QStringLiteral("Removing the partial backup...")),
                 qPrintable(process.lines().join(QLatin1Char('|'))));
    // Well past the grace stops used to give: still finishing, never killed.
    QVERIFY(handleTimersDueWithin(4000));
    QCOMPARE(process.state(), QProcess::Running);
    QCOMPARE(finished.size(), 0);
    QFile terms(path("terms"));
    QVERIFY(terms.open(QIODevice::ReadOnly));
    QCOMPARE(terms.readAll(), QByteArray("x"));

    QFile(path("release")).open(QIODevice::WriteOnly);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 143);
    QCOMPARE(finished.at(0).at(1).value<QProcess::ExitStatus>(), QProcess::NormalExit);
    QCOMPARE(process.lines().last(), QStringLiteral("ERROR: Stopped: Nothing of the backup was kept."));
    QVERIFY(process.killReport().isEmpty());
    QVERIFY(!process.isStopping());
    QFile::remove(path("release"));
    QFile::remove(path("terms"));
}

void TestScriptProcess::killedAtTheBound()
{
    const QString name = script("trap '' TERM\n"
                                "printf 'Removing the partial backup...\\n'\n"
                                "printf 'half a line'\n"
                                "while :; do sleep 0.05; done\n");
    ScriptProcess process;
    process.setStopBound(2000);
    QSignalSpy finished(&process, &ScriptProcess::runFinished);
    QSignalSpy lines(&process, &ScriptProcess::lineRead);
    QVERIFY(process.startScript(name, {}, QLatin1String(Password)));
    QTRY_COMPARE(lines.size(), 1);
    process.stop();
    // Half the bound later it still runs: a timer fires before the bound's
    // own, however slow the machine.
    bool runningHalfway = false;
    QTimer::singleShot(1000, Qt::PreciseTimer, &process,
                       [&] { runningHalfway = process.state() == QProcess::Running; });
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QVERIFY(runningHalfway);
    QCOMPARE(finished.at(0).at(1).value<QProcess::ExitStatus>(), QProcess::CrashExit);
    const QString report = QStringLiteral("ERROR: The script had not finished 2 seconds after it was stopped and "
                                          "was killed; its last report was: half a line");
    QCOMPARE(process.killReport(), report);
    QCOMPARE(process.lines(), (QStringList{QStringLiteral("Removing the partial backup..."),
                                           QStringLiteral("half a line"), report}));
    QCOMPARE(lines.last().at(1).value<QProcess::ProcessChannel>(), QProcess::StandardError);
}

void TestScriptProcess::longLineInPieces_data()
{
    const int cap = ScriptProcess::LineCapBytes;
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("pieces");
    // The cut never splits the password (it would be masked in neither
    // piece) nor a character.
    const QByteArray a(cap - 3, 'a');
    QTest::newRow("password across the cap")
        << a + Password + QByteArray(cap, 'b') + "tail"
        << QStringList{QString::fromLatin1(a) + QStringLiteral("********"), QString(cap, QLatin1Char('b'))};
    const QByteArray c(cap - 1, 'c');
    QTest::newRow("character across the cap")
        << c + "\xc3\xa9" + QByteArray(cap, 'd')
        << QStringList{QString::fromLatin1(c), QStringLiteral("\u00e9") + QString(cap - 2, QLatin1Char('d'))};
}

void TestScriptProcess::longLineInPieces()
{
    QFETCH(QByteArray, output);
    QFETCH(QStringList, pieces);
    QVERIFY(writeOutput(output));
    // The line has no end while the script waits: its pieces come before.
    const QString name = script("cat \"$OUT/output\"\n"
                                "while [ ! -e \"$OUT/release\" ]; do sleep 0.05; done\n"
                                "printf '\\nlast\\n'\n");
    ScriptProcess process;
    QSignalSpy finished(&process, &ScriptProcess::runFinished);
    QVERIFY(process.startScript(name, {}, QLatin1String(Password)));
    QTRY_COMPARE(process.lines().size(), pieces.size());
    QCOMPARE(process.lines(), pieces);
    QFile(path("release")).open(QIODevice::WriteOnly);
    QTRY_COMPARE(finished.size(), 1);
    // The rest of the line, then the next one.
    const QString whole = QString::fromUtf8(output).replace(QLatin1String(Password), QStringLiteral("********"));
    QCOMPARE(process.lines().join(QString()), whole + QStringLiteral("last"));
    QCOMPARE(process.lines().last(), QStringLiteral("last"));
    QFile::remove(path("release"));
}

void TestScriptProcess::passwordSplitAcrossReads_data()
{
    QTest::addColumn<int>("passwordAt");
    QTest::addColumn<int>("split");
    // The password across the first cut, the first read ending anywhere
    // from just before it to just after it.
    const int cap = ScriptProcess::LineCapBytes;
    const int length = int(qstrlen(Password));
    for (const int at : {cap - length + 1, cap - 4, cap - 1}) {
        for (int split = at - 1; split <= at + length + 1; ++split)
            QTest::addRow("password at cap%+d, first read %+d", at - cap, split - cap) << at << split;
    }
}

void TestScriptProcess::passwordSplitAcrossReads()
{
    QFETCH(int, passwordAt);
    QFETCH(int, split);
    const int cap = ScriptProcess::LineCapBytes;
    const int size = 40 * 1024;
    const int after = size - passwordAt - int(qstrlen(Password));
    const QByteArray line = QByteArray(passwordAt, 'a') + Password + QByteArray(after, 'b');
    QVERIFY(writeOutput(line));
    // The first part is in the pipe before "sent" exists; the rest follows
    // once the test has read all of it.
    const QString name = script("head -c \"$1\" \"$OUT/output\"\n"
                                "touch \"$OUT/sent\"\n"
                                "while [ ! -e \"$OUT/release\" ]; do sleep 0.05; done\n"
                                "tail -c +$(($1 + 1)) \"$OUT/output\"\n"
                                "printf '\\nlast\\n'\n");
    ScriptProcess process;
    QSignalSpy finished(&process, &ScriptProcess::runFinished);
    QVERIFY(process.startScript(name, {QString::number(split)}, QLatin1String(Password)));
    QTRY_VERIFY(QFile::exists(path("sent")));
    while (process.waitForReadyRead(300)) {
    }
    const QString masked = QString::fromLatin1(line).replace(QLatin1String(Password), QStringLiteral("********"));
    // No piece so far shows any of the password: they are the start of the
    // masked line.
    const QString sofar = process.lines().join(QString());
    QVERIFY2(masked.startsWith(sofar), qPrintable(sofar.right(40)));

    QFile(path("release")).open(QIODevice::WriteOnly);
    QTRY_COMPARE(finished.size(), 1);
    QStringList expected{QString(passwordAt, QLatin1Char('a')) + QStringLiteral("********")};
    for (int left = after; left > 0; left -= cap)
        expected << QString(qMin(left, cap), QLatin1Char('b'));
    expected << QStringLiteral("last");
    QCOMPARE(process.lines(), expected);
    QFile::remove(path("release"));
    QFile::remove(path("sent"));
}

QTEST_GUILESS_MAIN(TestScriptProcess)
#include "tst_scriptprocess.moc"
