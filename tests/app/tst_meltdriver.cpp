// The headless demo's driver as scripts/run.sh starts it, against the
// simulator on a pseudo-terminal: it ends with its pictures and the saved
// run when the instrument's clock is off (the "Time Changed" box appears),
// gives up on time while the start check is still open, and stops at once,
// saying why, in database mode.
#include "simulator.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

#include <unistd.h>

class TestMeltDriver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void endsWithPicturesWhenTheClockIsOff();
    void givesUpWhileTheStartCheckIsOpen();
    void stopsAtOnceInDatabaseMode();

private:
    struct Run
    {
        bool ended = false;
        int exitCode = -1;
        QString out;
    };
    // Runs the driver, the simulator answering meanwhile, for at most
    // limitMs; a driver still running then is killed.
    Run runDriver(const QString& program, const QStringList& arguments, int limitMs);
    // Runs the action when the instrument is asked for its date by the start
    // check, before it answers: the second query of the connection, not
    // counting those that read back a date just set.
    void atStartCheck(const std::function<void()>& action);

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Simulator> sim;
    QString port;
};

void TestMeltDriver::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    sim = std::make_unique<Simulator>();
    // As the demo runs it: a 10-minute melt takes 5 seconds.
    sim->setTimeScale(120);
    port = dir->filePath(QStringLiteral("kalvetor"));
    QVERIFY2(!sim->startPty(port).isEmpty(), qPrintable(sim->lastError()));
}

void TestMeltDriver::cleanup()
{
    sim.reset();
    dir.reset();
}

void TestMeltDriver::atStartCheck(const std::function<void()>& action)
{
    auto previous = std::make_shared<QByteArray>();
    auto queries = std::make_shared<int>(0);
    connect(sim.get(), &Simulator::lineReceived, this, [=](const QByteArray& line) {
        if (line == "DATE?" && !previous->startsWith("DATE ") && ++*queries == 2)
            action();
        *previous = line;
    });
}

TestMeltDriver::Run TestMeltDriver::runDriver(const QString& program, const QStringList& arguments,
                                              int limitMs)
{
    QProcess driver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVALIN_SERIAL_PORTS"), port);
    environment.insert(QStringLiteral("TMPDIR"), dir->path());
    driver.setProcessEnvironment(environment);
    driver.setProcessChannelMode(QProcess::MergedChannels);
    driver.start(program, arguments);
    Run run;
    if (!driver.waitForStarted(10000))
        return run;
    // The simulator lives in this thread: the wait keeps the event loop going.
    run.ended = QTest::qWaitFor([&] { return driver.state() == QProcess::NotRunning; }, limitMs);
    if (!run.ended) {
        driver.kill();
        driver.waitForFinished(5000);
    }
    run.exitCode = driver.exitStatus() == QProcess::NormalExit ? driver.exitCode() : -1;
    run.out = QString::fromLocal8Bit(driver.readAll());
    return run;
}

void TestMeltDriver::endsWithPicturesWhenTheClockIsOff()
{
    // The start check finds the clock two hours off.
    atStartCheck([this] { sim->setClock(QDateTime::currentDateTime().addSecs(7200)); });
    const QString output = dir->filePath(QStringLiteral("demo"));
    const Run run = runDriver(QStringLiteral(MELTDRIVER_PATH), { QStringLiteral("--output"), output,
                                                                  QStringLiteral("--timeout"), QStringLiteral("90") },
                              120000);
    QVERIFY2(run.ended, qPrintable(run.out));
    QVERIFY2(run.exitCode == 0, qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("meltdriver: \"Time Changed\" box:")), qPrintable(run.out));
    // The box told the truth: the clock was set from the host's.
    bool clockSet = false;
    for (const QByteArray& line : sim->receivedCommands())
        clockSet = clockSet || line.startsWith("TIME ");
    QVERIFY(clockSet);

    for (const char* name : { "korvalin-melting.png", "korvalin-viewing.png" }) {
        const QString path = QDir(output).filePath(QLatin1String(name));
        QVERIFY2(run.out.contains(path), qPrintable(run.out));
        const QImage picture(path);
        QVERIFY2(!picture.isNull() && picture.width() > 400, name);
    }
    const QStringList saved = QDir(output).entryList({ QStringLiteral("*.klv") }, QDir::Files);
    QCOMPARE(saved.size(), 1);
    QVERIFY(QFileInfo(QDir(output).filePath(saved.first())).size() > 0);
    QVERIFY2(run.out.contains(QStringLiteral("Saved run: ") + QDir(output).filePath(saved.first())),
             qPrintable(run.out));
}

// The start check's answer never comes: the check stays open in its own
// event loop, and the give-up still comes on time and names it.
void TestMeltDriver::givesUpWhileTheStartCheckIsOpen()
{
    // The start check's last question, the system name, goes unanswered.
    atStartCheck([this] { sim->delayReply("NAME", 600000); });
    const QString output = dir->filePath(QStringLiteral("demo"));
    const Run run = runDriver(QStringLiteral(MELTDRIVER_PATH), { QStringLiteral("--output"), output,
                                                                  QStringLiteral("--timeout"), QStringLiteral("12") },
                              30000);
    QVERIFY2(run.ended, qPrintable(run.out));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.contains(QStringLiteral("meltdriver: gave up after 12 s, still melting")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("(CheckStartDialog)")), qPrintable(run.out));
    QVERIFY(!QImage(QDir(output).filePath(QStringLiteral("gave-up.png"))).isNull());
    QVERIFY(QDir(output).entryList({ QStringLiteral("*.klv") }, QDir::Files).isEmpty());
}

// The program reads the mode beside itself: a link to the driver in a folder
// of the test's own, with a "kvcfg.ini" that turns database mode on.
void TestMeltDriver::stopsAtOnceInDatabaseMode()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    QTemporaryDir programDir(bin.filePath(QStringLiteral("dbmode-XXXXXX")));
    QVERIFY(programDir.isValid());
    const QString program = programDir.filePath(QStringLiteral("meltdriver"));
    QVERIFY(::link(MELTDRIVER_PATH, QFile::encodeName(program).constData()) == 0
            || QFile::copy(QStringLiteral(MELTDRIVER_PATH), program));
    const QString config = programDir.filePath(QStringLiteral("kvcfg.ini"));
    QSettings(config, QSettings::IniFormat).setValue(QStringLiteral("Database/UseDatabase"), true);

    const QString output = dir->filePath(QStringLiteral("demo"));
    const Run run = runDriver(program, { QStringLiteral("--output"), output }, 20000);
    QVERIFY2(run.ended, qPrintable(run.out));
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.out.contains(config + QStringLiteral(" turns database mode on")), qPrintable(run.out));
    // Nothing was asked of the instrument.
    QVERIFY(sim->receivedCommands().isEmpty());
}

QTEST_GUILESS_MAIN(TestMeltDriver)
#include "tst_meltdriver.moc"
