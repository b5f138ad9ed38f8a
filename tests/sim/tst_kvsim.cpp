// The kvsim program as a shell user runs it.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTest>

// TestKvsim runs the built kvsim executable at KVSIM_PATH as a separate process and judges it only
// from outside: exit code, standard output and error, a serial link and a TCP socket.
class TestKvsim : public QObject
{
    Q_OBJECT

private slots:
    void help();
    void badOptions_data();
    void badOptions();
    void ptyWithLink();
    void tcpLogin();
};

// Passes only if --help exits with code 0 within five seconds and its output names each listed
// option and the password environment variable; QVERIFY2 reports the first one missing.
void TestKvsim::help()
{
    QProcess kvsim;
    kvsim.start(QStringLiteral(KVSIM_PATH), {QStringLiteral("--help")});
    QVERIFY(kvsim.waitForFinished(5000));
    QCOMPARE(kvsim.exitCode(), 0);
    const QString text = QString::fromLocal8Bit(kvsim.readAllStandardOutput());
    for (const char* option : {"--pty", "--link", "--tcp", "--port", "--address", "--user", "--password", "KVSIM_PASSWORD",
                               "--time-scale", "--line-rate", "--verbose"})
        QVERIFY2(text.contains(QLatin1String(option)), option);
}

// Each row is an argument list kvsim must reject: no transport, TCP without a password, a
// positional argument after --pty, a zero time scale and a port above 65535.
void TestKvsim::badOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no transport") << QStringList();
    QTest::newRow("tcp without password") << QStringList{"--tcp", "--port", "0", "--user", "lab"};
    QTest::newRow("stray argument") << QStringList{"--pty", "818"};
    QTest::newRow("bad scale") << QStringList{"--pty", "--time-scale", "0"};
    QTest::newRow("bad port") << QStringList{"--tcp", "--port", "70000", "--user", "lab", "--password", "x"};
}

void TestKvsim::badOptions()
{
    QFETCH(QStringList, arguments);
    QProcess kvsim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing the password variable keeps the "tcp without password" row from picking one up from
    // the shell that runs the tests.
    env.remove(QStringLiteral("KVSIM_PASSWORD"));
    kvsim.setProcessEnvironment(env);
    kvsim.start(QStringLiteral(KVSIM_PATH), arguments);
    QVERIFY(kvsim.waitForFinished(5000));
    // Every row expects exit code 2 together with some message on standard error.
    QCOMPARE(kvsim.exitCode(), 2);
    QVERIFY(!kvsim.readAllStandardError().isEmpty());
}

void TestKvsim::ptyWithLink()
{
    // The process id in the name keeps concurrent test runs from sharing one path in the temp
    // directory.
    const QString link = QDir::temp().filePath(QStringLiteral("kvsim-link-%1").arg(QCoreApplication::applicationPid()));
    QProcess kvsim;
    kvsim.start(QStringLiteral(KVSIM_PATH), {"--pty", "--link", link, "--verbose"});
    QVERIFY(kvsim.waitForStarted(5000));
    // Waiting for a whole line keeps the check below from seeing only part of the announced
    // pseudo-terminal path.
    QVERIFY(QTest::qWaitFor([&] { return kvsim.canReadLine(); }, 5000));
    const QByteArray first = kvsim.readLine();
    QVERIFY2(first.startsWith("pty: /dev/pts/"), first.constData());
    QVERIFY(QFileInfo(link).isSymLink());

    QSerialPort port(link);
    QVERIFY(port.open(QIODevice::ReadWrite));
    port.write("*IDN?\n");
    QByteArray reply;
    // The reply can arrive in several chunks, so reads are appended until the buffer ends with a
    // newline.
    QVERIFY(QTest::qWaitFor([&] { reply += port.readAll(); return reply.endsWith('\n'); }, 5000));
    QVERIFY(reply.contains("KALVETOR"));
    // With --verbose, kvsim logs each received line on standard output with a "< " prefix.
    QVERIFY(QTest::qWaitFor([&] { return kvsim.readAllStandardOutput().contains("< *IDN?"); }, 5000));
    port.close();

    // After the termination request kvsim is expected to exit normally and to have removed its
    // symlink.
    kvsim.terminate();
    QVERIFY(kvsim.waitForFinished(5000));
    QCOMPARE(kvsim.exitStatus(), QProcess::NormalExit);
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TestKvsim::tcpLogin()
{
    QProcess kvsim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KVSIM_PASSWORD"), QStringLiteral("melt-secret"));
    kvsim.setProcessEnvironment(env);
    // Port 0 lets kvsim choose a free port, which it reports on its first output line.
    kvsim.start(QStringLiteral(KVSIM_PATH), {"--tcp", "--port", "0", "--user", "lab", "--verbose"});
    QVERIFY(QTest::qWaitFor([&] { return kvsim.canReadLine(); }, 5000));
    const QByteArray first = kvsim.readLine().trimmed();
    QVERIFY2(first.startsWith("tcp: 127.0.0.1:"), first.constData());
    const quint16 port = quint16(first.mid(first.lastIndexOf(':') + 1).toUInt());
    QVERIFY(port != 0);

    QTcpSocket socket;
    QByteArray got;
    // Data is appended to got on each poll, so each wait sees everything since the last clear, not
    // just newly arrived bytes.
    const auto waitFor = [&](const QByteArray& text) {
        return QTest::qWaitFor([&] { got += socket.readAll(); return got.contains(text); }, 5000);
    };
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(waitFor("Name: "));
    socket.write("lab\n");
    QVERIFY(waitFor("Password: "));
    socket.write("melt-secret\n");
    QVERIFY(waitFor("\n\r\n\r"));
    // Clearing after the greeting keeps its text out of the check on the id? reply.
    got.clear();
    socket.write("id?\r");
    QVERIFY(waitFor("\n"));
    QVERIFY(got.contains("KALVETOR"));

    kvsim.terminate();
    QVERIFY(kvsim.waitForFinished(5000));
    // readAll reads the process's current read channel, standard output by default, which holds
    // the verbose log.
    const QByteArray output = kvsim.readAll();
    QVERIFY(output.contains("< id?"));
    QVERIFY(!output.contains("melt-secret"));   // the login is never echoed
}

QTEST_GUILESS_MAIN(TestKvsim)
#include "tst_kvsim.moc"
