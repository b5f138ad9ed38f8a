#ifndef BENCHSUPPORT_H
#define BENCHSUPPORT_H

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTextStream>
#include <QVector>

#include <algorithm>
#include <functional>

// What the benchmarks print with, and what they read of their own process.

// The tests' quick form (KORVALIN_BENCH_QUICK=1): one round on the smallest
// input, only to show that the benchmark still runs to its end; its figures
// mean nothing.
inline bool quickForm()
{
    return qEnvironmentVariableIntValue("KORVALIN_BENCH_QUICK") == 1;
}

// The number of rounds: the full run's, or one in the quick form.
inline int roundsToRun(int fullRun)
{
    return quickForm() ? 1 : fullRun;
}

// The inputs to run, smallest first: all of them, or the smallest in the
// quick form.
template<typename T>
QVector<T> inputsToRun(const QVector<T> &fullRun)
{
    return quickForm() ? fullRun.mid(0, 1) : fullRun;
}

inline QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Prints the message on the error output; the value to leave main with.
inline int fail(const QString &message)
{
    QTextStream(stderr) << message << '\n';
    return 1;
}

// A size line of /proc/self/status, e.g. "VmRSS" (now) or "VmHWM" (the
// peak), in KiB; -1 when it cannot be read.
inline qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The machine's load averages over 1, 5 and 15 minutes, as uptime shows
// them, e.g. "2.10 1.85 1.40"; empty when they cannot be read. Figures that
// depend on the client's share of the processors go with it.
inline QString loadAverages()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromLatin1(file.readLine()).split(QLatin1Char(' ')).mid(0, 3).join(QLatin1Char(' '));
}

// The message handler of a benchmark's child process: critical messages
// only, on the error output, so that the library's notes stay out of the
// figures it prints.
inline void criticalOnly(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        QTextStream(stderr) << message << '\n';
}

// Runs this program again with the arguments in the environment and waits
// for it: its standard output in *output, or false with the reason on the
// error output. The child's error output goes to ours.
inline bool runSelf(const QStringList &arguments, const QProcessEnvironment &environment,
                    QString *output)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    const bool finished = child.waitForFinished(-1);
    *output = QString::fromLatin1(child.readAllStandardOutput());
    if (finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        return true;
    QTextStream(stderr) << QStringLiteral("%1 %2: %3, exit code %4\n")
                               .arg(QCoreApplication::applicationName(),
                                    arguments.join(QLatin1Char(' ')),
                                    finished && child.exitStatus() == QProcess::NormalExit
                                        ? QStringLiteral("failed")
                                        : child.errorString())
                               .arg(child.exitCode());
    return false;
}

// The median of a set of figures and the lowest and highest of them.
struct Spread
{
    double median = 0.0;
    double lowest = 0.0;
    double highest = 0.0;
};

inline Spread spreadOf(QVector<double> values)
{
    Spread spread;
    if (values.isEmpty())
        return spread;
    std::sort(values.begin(), values.end());
    const int n = values.size();
    spread.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    spread.lowest = values.first();
    spread.highest = values.last();
    return spread;
}

// "1.23 (1.10-1.41)": the median and, in brackets, the range.
inline QString spreadText(const Spread &spread, int decimals = 2)
{
    return QStringLiteral("%1 (%2-%3)")
        .arg(spread.median, 0, 'f', decimals)
        .arg(spread.lowest, 0, 'f', decimals)
        .arg(spread.highest, 0, 'f', decimals);
}

// Both sides' figure in each round of a comparison: the program's and the
// baseline's doing the same work.
struct Pairs
{
    QVector<double> ours;
    QVector<double> baseline;

    void add(double oursFigure, double baselineFigure)
    {
        ours << oursFigure;
        baseline << baselineFigure;
    }
    // Ours over the baseline, round by round: each ratio is taken within one
    // round, so a slow moment of the machine weighs on both its sides.
    Spread ratio() const
    {
        QVector<double> ratios;
        for (int i = 0; i < ours.size() && i < baseline.size(); ++i)
            ratios << ours[i] / baseline[i];
        return spreadOf(ratios);
    }
};

// Runs rounds of both sides, the program first in the even rounds and the
// baseline first in the odd ones, so that caches, the server's background
// work and the machine's other load fall on both alike. A side answers its
// figure, or a negative value when it failed; false then.
inline bool pairedRounds(int rounds, const std::function<double()> &ours,
                         const std::function<double()> &baseline, Pairs *pairs)
{
    for (int round = 0; round < rounds; ++round) {
        double oursFigure = -1.0;
        double baselineFigure = -1.0;
        if (round % 2 == 0) {
            oursFigure = ours();
            baselineFigure = oursFigure < 0 ? -1.0 : baseline();
        } else {
            baselineFigure = baseline();
            oursFigure = baselineFigure < 0 ? -1.0 : ours();
        }
        if (oursFigure < 0 || baselineFigure < 0)
            return false;
        pairs->add(oursFigure, baselineFigure);
    }
    return true;
}

#endif // BENCHSUPPORT_H
