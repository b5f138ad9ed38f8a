#ifndef SCRIPTPROCESS_H
#define SCRIPTPROCESS_H

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// One run of a backup or restore script beside the program: "/bin/sh" by its
// absolute path with an argument list (nothing goes through a command line),
// the superuser's password only in the child's environment as PGPASSWORD,
// and a process group of its own, so that a stop reaches every program the
// script started. Output arrives as whole lines per channel, with the
// password masked wherever it shows.
class ScriptProcess : public QProcess
{
    Q_OBJECT

public:
    // How long a stop waits for the script to end before it kills the group.
    static constexpr int StopGraceMs = 3000;
    static constexpr int StartTimeoutMs = 30000;

    explicit ScriptProcess(QObject* parent = nullptr);
    ~ScriptProcess() override;

    // "<program's folder>/scripts/<name>".
    static QString scriptPath(const QString& name);

    // Starts the script with its arguments and waits for it to run; false
    // when it did not start within StartTimeoutMs.
    bool startScript(const QString& script, const QStringList& arguments, const QString& password);
    // TERM to the script's group, KILL to whatever of it is left after
    // graceMs; returns once the script has ended (its end reported).
    void stopGroup(int graceMs = StopGraceMs);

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

    QString password;
    QStringList runLines;
    QByteArray pendingOutput;
    QByteArray pendingError;
    qint64 groupId = 0;
};

#endif // SCRIPTPROCESS_H
