/*
 * Runs the help viewer as a child process on demand and drives it with command lines written to
 * its standard input. ensureRunning creates the process object once and restarts the viewer
 * whenever it has ended, clearing the remembered identifier. activateIdentifier and showPage start
 * the viewer when needed, while activateIdentifierOnFocus only talks to a running one. lastHelpId
 * is the shared state that suppresses sending the same identifier twice, and showPage clears it so
 * that the next identifier is always sent.
 */
#include "assistant.h"

#include "commonconstants.h"
#include "settingkeys.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>
#include <QProcess>

Assistant::Assistant(const HelpCollection &collection, QObject *parent)
    : QObject(parent)
    , collection(collection)
{
}

Assistant::~Assistant()
{
    if (isRunning()) {
        // terminate only asks the viewer to close; waiting at most StopTimeoutMs keeps shutdown
        // from hanging, and deleting a QProcess that is still running kills it.
        process->terminate();
        process->waitForFinished(StopTimeoutMs);
    }
    delete process;
}

QString Assistant::programPath() const
{
    return QCoreApplication::applicationDirPath() + QLatin1String("/assistant");
}

bool Assistant::isRunning() const
{
    return process && process->state() == QProcess::Running;
}

bool Assistant::ensureRunning()
{
    if (!process) {
        // Created once and reused across restarts; it has no Qt parent, so the destructor deletes
        // it.
        process = new QProcess;
        // The viewer's own messages go where the program's go; nothing is
        // read back from it.
        process->setProcessChannelMode(QProcess::ForwardedChannels);
    }
    if (process->state() == QProcess::Running)
        return true;

    const QString program = programPath();
    const QString collectionPath = QCoreApplication::applicationDirPath() + QLatin1Char('/')
        + QLatin1String(CommonConstants::HelpFolder) + QLatin1Char('/') + collection.fileName;
    // -enableRemoteControl makes the viewer take commands on standard input, which is why the
    // process is opened for writing.
    process->start(program,
                   { QStringLiteral("-collectionFile"), collectionPath,
                     QStringLiteral("-enableRemoteControl") },
                   QIODevice::ReadWrite);
    // Blocks the caller for up to StartTimeoutMs; on failure the process object stays, so a later
    // call tries again.
    if (!process->waitForStarted(StartTimeoutMs)) {
        qWarning().noquote() << "Help viewer did not start:" << program << process->errorString();
        QMessageBox::critical(nullptr, tr("Korvalin Documentation"),
                              tr("Unable to launch Assistant (%1)").arg(program));
        return false;
    }
    // A new viewer shows no topic yet, whatever the previous one showed.
    lastHelpId.clear();
    return true;
}

void Assistant::activateIdentifier(const QString &id)
{
    // A repeated identifier is skipped: two calls with the same id send one command until showPage
    // or a restart clears lastHelpId.
    if (!ensureRunning() || id == lastHelpId)
        return;
    lastHelpId = id;
    writeLine(QStringLiteral("activateIdentifier ") + id);
}

void Assistant::activateIdentifierOnFocus(const QString &id)
{
    if (!isRunning() || id == lastHelpId)
        return;
    // Only collections that follow the setting consult it; for the others focus changes always go
    // through.
    if (collection.followsContextSetting
        && !Settings::value(QLatin1String(SettingKeys::ContextSensitiveHelp)).toBool())
        return;
    lastHelpId = id;
    qDebug().noquote() << "Help identifier on focus:" << id;
    writeLine(QStringLiteral("activateIdentifier ") + id);
}

void Assistant::showPage(const QString &page)
{
    if (!ensureRunning())
        return;
    lastHelpId.clear();
    writeLine(QStringLiteral("SetSource qthelp://") + collection.helpNamespace
              + QLatin1Char('/') + QLatin1String(CommonConstants::HelpFolder) + QLatin1Char('/') + page);
}

void Assistant::writeLine(const QString &line)
{
    // A viewer that has ended meanwhile takes nothing; that is no error.
    process->write(line.toLocal8Bit() + '\n');
}
