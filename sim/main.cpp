// kvsim: the simulated Kalvetor instrument on a pseudo-terminal and/or TCP.
#include "simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Ends the event loop on SIGINT and SIGTERM, so that the symlink is removed.
void quitOnSignals(QCoreApplication* app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, &QCoreApplication::quit);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated Kalvetor melting-point instrument for development and tests.\n"
        "It answers the instrument's text protocol on a pseudo-terminal (the program\n"
        "opens the printed path as its serial port) and/or on TCP with the login\n"
        "dialogue, and runs a simulated oven with three melting samples.\n\n"
        "Examples:\n"
        "  kvsim --pty --link /tmp/kalvetor --time-scale 60\n"
        "  KVSIM_PASSWORD=secret kvsim --tcp --port 8818 --user lab\n\n"
        "The TCP password is sent in clear by the protocol: use it on trusted networks only."));
    parser.addHelpOption();
    const QCommandLineOption ptyOption(QStringLiteral("pty"),
        QStringLiteral("Open a pseudo-terminal and print the path of its client end."));
    const QCommandLineOption linkOption(QStringLiteral("link"),
        QStringLiteral("Also make the pseudo-terminal reachable as <path> (a symlink, removed on exit)."),
        QStringLiteral("path"));
    const QCommandLineOption tcpOption(QStringLiteral("tcp"),
        QStringLiteral("Listen for TCP clients, with the login dialogue."));
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("TCP port (default 818, the instrument's own, which needs root; 0 picks a free one)."),
        QStringLiteral("port"), QStringLiteral("818"));
    const QCommandLineOption addressOption(QStringLiteral("address"),
        QStringLiteral("Address to listen on (default 127.0.0.1; 0.0.0.0 for every interface)."),
        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption userOption(QStringLiteral("user"),
        QStringLiteral("TCP login name."), QStringLiteral("name"));
    const QCommandLineOption passwordOption(QStringLiteral("password"),
        QStringLiteral("TCP login password. Visible to other users in the process list; "
                       "prefer the environment variable KVSIM_PASSWORD."),
        QStringLiteral("password"));
    const QCommandLineOption scaleOption(QStringLiteral("time-scale"),
        QStringLiteral("Run simulated time <factor> times faster than real time (default 1; "
                       "120 makes a 10-minute melt take 5 seconds)."),
        QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption rateOption(QStringLiteral("line-rate"),
        QStringLiteral("Pace output at <bytes> per second, as a real line would (2880 for 28800 baud; "
                       "default 0: unpaced)."),
        QStringLiteral("bytes"), QStringLiteral("0"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
        QStringLiteral("Print every received command, protocol violation and run state change."));
    parser.addOptions({ptyOption, linkOption, tcpOption, portOption, addressOption, userOption, passwordOption,
                       scaleOption, rateOption, verboseOption});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!parser.positionalArguments().isEmpty()) {
        err << "kvsim: unexpected argument " << parser.positionalArguments().constFirst() << " (see --help)." << Qt::endl;
        return 2;
    }
    if (!parser.isSet(ptyOption) && !parser.isSet(tcpOption)) {
        err << "kvsim: give --pty, --tcp or both (see --help)." << Qt::endl;
        return 2;
    }
    bool ok = false;
    const double scale = parser.value(scaleOption).toDouble(&ok);
    if (!ok || scale <= 0) {
        err << "kvsim: --time-scale needs a positive number." << Qt::endl;
        return 2;
    }
    const int rate = parser.value(rateOption).toInt(&ok);
    if (!ok || rate < 0) {
        err << "kvsim: --line-rate needs a number of bytes per second." << Qt::endl;
        return 2;
    }

    Simulator sim;
    sim.setTimeScale(scale);
    sim.setLineRate(rate);

    if (parser.isSet(ptyOption)) {
        const QString path = sim.startPty(parser.value(linkOption));
        if (path.isEmpty()) {
            err << "kvsim: cannot open a pseudo-terminal: " << sim.lastError() << Qt::endl;
            return 1;
        }
        out << "pty: " << path;
        if (parser.isSet(linkOption))
            out << " (also " << parser.value(linkOption) << ")";
        out << Qt::endl;
    }
    if (parser.isSet(tcpOption)) {
        const uint port = parser.value(portOption).toUInt(&ok);
        const QHostAddress address(parser.value(addressOption));
        if (!ok || port > 65535 || address.isNull()) {
            err << "kvsim: --port needs a port number and --address an IP address." << Qt::endl;
            return 2;
        }
        QString password = parser.value(passwordOption);
        if (password.isEmpty())
            password = qEnvironmentVariable("KVSIM_PASSWORD");
        if (!parser.isSet(userOption) || password.isEmpty()) {
            err << "kvsim: TCP needs --user and a password (KVSIM_PASSWORD or --password)." << Qt::endl;
            return 2;
        }
        sim.setCredentials(parser.value(userOption), password);
        const quint16 bound = sim.listenTcp(quint16(port), address);
        if (bound == 0) {
            err << "kvsim: cannot listen on port " << port << ": " << sim.lastError() << Qt::endl;
            return 1;
        }
        out << "tcp: " << address.toString() << ":" << bound << Qt::endl;
    }

    if (parser.isSet(verboseOption)) {
        QObject::connect(&sim, &Simulator::lineReceived, [&out](const QByteArray& line) {
            out << "< " << QString::fromLatin1(line) << Qt::endl;
        });
        QObject::connect(&sim, &Simulator::violationFound, [&out](const SimViolation& v) {
            out << "! " << QString::fromLatin1(v.line) << ": " << v.detail << Qt::endl;
        });
        QObject::connect(&sim, &Simulator::stateChanged, [&out, &sim](int state) {
            out << "state " << state << " at " << QString::number(sim.temperature(), 'f', 2) << " C" << Qt::endl;
        });
    }

    quitOnSignals(&app);
    return app.exec();
}
