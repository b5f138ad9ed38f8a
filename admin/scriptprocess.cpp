#include "scriptprocess.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <signal.h>
#include <unistd.h>

namespace {

// The system's shell by absolute path: no search of PATH decides what runs.
const QString Shell = QStringLiteral("/bin/sh");
const QString Mask = QStringLiteral("********");

} // namespace

ScriptProcess::ScriptProcess(QObject* parent)
    : QProcess(parent)
{
    connect(this, &QProcess::readyReadStandardOutput, this,
            [this] { readChannel(QProcess::StandardOutput, false); });
    connect(this, &QProcess::readyReadStandardError, this,
            [this] { readChannel(QProcess::StandardError, false); });
    connect(this, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &ScriptProcess::onFinished);
}

ScriptProcess::~ScriptProcess()
{
    // The owner is going: nothing may reach it any more, and nothing of the
    // script may outlive it.
    blockSignals(true);
    if (state() != QProcess::NotRunning) {
        killGroup(SIGKILL);
        waitForFinished(StopGraceMs);
    }
}

QString ScriptProcess::scriptPath(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/scripts/") + name;
}

bool ScriptProcess::startScript(const QString& script, const QStringList& arguments,
                                const QString& scriptPassword)
{
    password = scriptPassword;
    runLines.clear();
    pendingOutput.clear();
    pendingError.clear();
    groupId = 0;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), password);
    // Only the password given here counts.
    environment.remove(QStringLiteral("PGPASSFILE"));
    setProcessEnvironment(environment);
    setProgram(Shell);
    setArguments(QStringList{script} + arguments);
    start(QIODevice::ReadWrite);
    if (!waitForStarted(StartTimeoutMs))
        return false;
    groupId = processId();
    return true;
}

void ScriptProcess::setupChildProcess()
{
    // In the child, before the script runs: a group of its own.
    ::setpgid(0, 0);
}

void ScriptProcess::killGroup(int signal)
{
    if (groupId > 0)
        ::kill(-pid_t(groupId), signal);
}

void ScriptProcess::stopGroup(int graceMs)
{
    if (state() == QProcess::NotRunning)
        return;
    killGroup(SIGTERM);
    waitForFinished(graceMs);
    // The script may have ended and left a program of its group behind.
    if (groupId > 0 && ::kill(-pid_t(groupId), 0) == 0)
        killGroup(SIGKILL);
    if (state() != QProcess::NotRunning)
        waitForFinished(graceMs);
}

QString ScriptProcess::masked(const QString& text) const
{
    if (password.isEmpty() || !text.contains(password))
        return text;
    QString copy = text;
    return copy.replace(password, Mask);
}

void ScriptProcess::readChannel(QProcess::ProcessChannel channel, bool flush)
{
    setReadChannel(channel);
    QByteArray& pending = channel == QProcess::StandardOutput ? pendingOutput : pendingError;
    pending += readAll();
    // A partial line waits for its end, or for the end of the script.
    int start = 0;
    for (;;) {
        const int end = pending.indexOf('\n', start);
        if (end < 0)
            break;
        QByteArray line = pending.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        start = end + 1;
        const QString text = masked(QString::fromUtf8(line));
        runLines << text;
        emit lineRead(text, channel);
    }
    pending.remove(0, start);
    if (flush && !pending.isEmpty()) {
        const QString text = masked(QString::fromUtf8(pending));
        pending.clear();
        runLines << text;
        emit lineRead(text, channel);
    }
}

void ScriptProcess::onFinished(int exitCode, QProcess::ExitStatus status)
{
    readChannel(QProcess::StandardOutput, true);
    readChannel(QProcess::StandardError, true);
    // Whatever of the group the script left behind goes with it.
    if (groupId > 0 && ::kill(-pid_t(groupId), 0) == 0)
        killGroup(SIGKILL);
    groupId = 0;
    emit runFinished(exitCode, status);
}
