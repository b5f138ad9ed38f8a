#include "scriptprocess.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProcessEnvironment>
#include <QTimer>

#include <cstring>

#include <signal.h>
#include <unistd.h>

namespace {

// The system's shell by absolute path: no search of PATH decides what runs.
const QString Shell = QStringLiteral("/bin/sh");
const QString Mask = QStringLiteral("********");

// "5 minutes", or seconds for a bound that is no whole number of minutes.
QString boundText(int ms)
{
    return ms >= 60000 && ms % 60000 == 0 ? ScriptProcess::tr("%1 minutes").arg(ms / 60000)
                                          : ScriptProcess::tr("%1 seconds").arg(ms / 1000);
}

} // namespace

ScriptProcess::ScriptProcess(QObject* parent)
    : QProcess(parent)
    , boundTimer(new QTimer(this))
{
    boundTimer->setSingleShot(true);
    connect(boundTimer, &QTimer::timeout, this, &ScriptProcess::onStopBound);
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
    // script's group may outlive it (what a script must finish runs in a
    // session of its own).
    blockSignals(true);
    if (state() != QProcess::NotRunning) {
        killGroup(SIGKILL);
        waitForFinished(KillWaitMs);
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
    stopping = false;
    killedAtBound = false;
    killLine.clear();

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

void ScriptProcess::stop()
{
    if (state() == QProcess::NotRunning || stopping)
        return;
    stopping = true;
    killGroup(SIGTERM);
    boundTimer->start(stopBoundMs);
}

void ScriptProcess::onStopBound()
{
    if (state() == QProcess::NotRunning)
        return;
    killedAtBound = true;
    killGroup(SIGKILL);
}

QString ScriptProcess::masked(const QString& text) const
{
    if (password.isEmpty() || !text.contains(password))
        return text;
    QString copy = text;
    return copy.replace(password, Mask);
}

void ScriptProcess::emitLine(const QByteArray& bytes, QProcess::ProcessChannel channel)
{
    QByteArray line = bytes;
    if (line.endsWith('\r'))
        line.chop(1);
    const QString text = masked(QString::fromUtf8(line));
    runLines << text;
    emit lineRead(text, channel);
}

int ScriptProcess::pieceEnd(const QByteArray& pending) const
{
    // Not inside a character.
    int cut = LineCapBytes;
    while (cut > 0 && (uchar(pending.at(cut)) & 0xc0) == 0x80)
        --cut;
    if (cut == 0)
        cut = LineCapBytes;
    // Nor inside the password, which would then be masked in neither piece:
    // a cut in it moves to its end, and one in bytes that may yet turn out
    // to be its start waits for more input (0), wherever the reads split it.
    const QByteArray secret = password.toUtf8();
    for (int at = qMax(0, cut - secret.size() + 1); !secret.isEmpty() && at < cut; ++at) {
        const int received = qMin(secret.size(), pending.size() - at);
        if (std::memcmp(pending.constData() + at, secret.constData(), size_t(received)) != 0)
            continue;
        if (received < secret.size())
            return 0;
        cut = at + secret.size();
    }
    return cut;
}

void ScriptProcess::readChannel(QProcess::ProcessChannel channel, bool flush)
{
    setReadChannel(channel);
    QByteArray& pending = channel == QProcess::StandardOutput ? pendingOutput : pendingError;
    pending += readAll();
    // A partial line waits for its end, or for the end of the script; one
    // that grows past the cap goes on in pieces.
    int start = 0;
    for (;;) {
        const int end = pending.indexOf('\n', start);
        if (end >= 0 && end - start <= LineCapBytes) {
            emitLine(pending.mid(start, end - start), channel);
            start = end + 1;
        } else if (pending.size() - start > LineCapBytes) {
            const int cut = pieceEnd(pending.mid(start));
            if (cut == 0)
                break;
            emitLine(pending.mid(start, cut), channel);
            start += cut;
        } else {
            break;
        }
    }
    pending.remove(0, start);
    if (flush && !pending.isEmpty()) {
        emitLine(pending, channel);
        pending.clear();
    }
}

QString ScriptProcess::lastReport() const
{
    for (auto line = runLines.crbegin(); line != runLines.crend(); ++line) {
        if (!line->trimmed().isEmpty())
            return line->trimmed();
    }
    return tr("nothing");
}

void ScriptProcess::reportToolClosing()
{
    const QString line = tr("ERROR: The management tool closed before the script had ended; "
                            "its last report was: %1").arg(lastReport());
    qCritical().noquote() << line;
    runLines << line;
}

void ScriptProcess::onFinished(int exitCode, QProcess::ExitStatus status)
{
    readChannel(QProcess::StandardOutput, true);
    readChannel(QProcess::StandardError, true);
    boundTimer->stop();
    stopping = false;
    if (killedAtBound) {
        killLine = tr("ERROR: The script had not finished %1 after it was stopped and was killed; "
                      "its last report was: %2")
                       .arg(boundText(stopBoundMs), lastReport());
        runLines << killLine;
        emit lineRead(killLine, QProcess::StandardError);
    }
    // Whatever of the group the script left behind goes with it.
    if (groupId > 0 && ::kill(-pid_t(groupId), 0) == 0)
        killGroup(SIGKILL);
    groupId = 0;
    emit runFinished(exitCode, status);
}
