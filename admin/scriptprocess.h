#ifndef SCRIPTPROCESS_H
#define SCRIPTPROCESS_H

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

// One run of a backup or restore script beside the program: "/bin/sh" by its
// absolute path with an argument list (nothing goes through a command line),
// the superuser's password only in the child's environment as PGPASSWORD,
// and a process group of its own, so that a stop reaches every program the
// script started. Output arrives as whole lines per channel, with the
// password masked wherever it shows; a line that does not end is passed on
// in pieces of LineCapBytes, each cut moved back out of a character and on
// past the password, and held back while the bytes at the cut may yet turn
// out to be the password.
//
// A stop sends TERM to the group once and lets the script finish on its own:
// the scripts clean up after a stop, in a session of their own, and end with
// one "ERROR: Stopped: ..." line. Only a script still running StopBoundMs
// after the stop is killed with what is left of its group.
class ScriptProcess : public QProcess
{
    Q_OBJECT

public:
    // How long a stopped script may take to finish before it is killed.
    static constexpr int StopBoundMs = 5 * 60 * 1000;
    static constexpr int StartTimeoutMs = 30000;
    // How long the destructor waits for the killed script to be gone.
    static constexpr int KillWaitMs = 3000;
    static constexpr int LineCapBytes = 16 * 1024;

    explicit ScriptProcess(QObject* parent = nullptr);
    ~ScriptProcess() override;

    // "<program's folder>/scripts/<name>".
    static QString scriptPath(const QString& name);

    // Starts the script with its arguments and waits for it to run; false
    // when it did not start within StartTimeoutMs.
    bool startScript(const QString& script, const QStringList& arguments, const QString& password);
    // TERM to the script's group, once; returns at once. runFinished
    // follows when the script has ended.
    void stop();
    bool isStopping() const { return stopping; }
    // The bound of the next stops (tests shorten it).
    void setStopBound(int ms) { stopBoundMs = ms; }
    // The line added to the run when the script was killed at the bound
    // (it names what the script last reported), else empty.
    const QString& killReport() const { return killLine; }
    // The tool closes while the script runs, and the script ends with this
    // object: adds the line that says so, naming what the script last
    // reported, to the run and the log.
    void reportToolClosing();

    // Every line of the current run so far, masked.
    const QStringList& lines() const { return runLines; }
    // The text with the password replaced.
    QString masked(const QString& text) const;

signals:
    void lineRead(const QString& line, QProcess::ProcessChannel channel);
    // The script has ended and its last lines have been read.
    void runFinished(int exitCode, QProcess::ExitStatus status);

protected:
    void setupChildProcess() override;

private:
    void readChannel(QProcess::ProcessChannel channel, bool flush);
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void killGroup(int signal);
    void emitLine(const QByteArray& bytes, QProcess::ProcessChannel channel);
    // Where the next piece of a line that has not ended may be cut.
    int pieceEnd(const QByteArray& pending) const;
    void onStopBound();
    // The last line the script reported, "nothing" when there is none.
    QString lastReport() const;

    QString password;
    QStringList runLines;
    QByteArray pendingOutput;
    QByteArray pendingError;
    qint64 groupId = 0;
    QTimer* boundTimer;
    int stopBoundMs = StopBoundMs;
    bool stopping = false;
    bool killedAtBound = false;
    QString killLine;
};

#endif // SCRIPTPROCESS_H
