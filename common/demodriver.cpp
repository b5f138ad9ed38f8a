/*
 * Runs a scripted demo by timer. Every 100 ms tick does nothing once the run is done. If a message
 * box is active, tick presses its single button once; otherwise it calls the subclass's step. A
 * single-shot timer calls giveUp after the time-out. giveUp reports the open dialogs, saves a
 * picture of the window and ends every event loop with code 1. finish ends the run with the code
 * it is given. Both set done, which stops any later tick.
 */
#include "demodriver.h"

#include "messagehandler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

DemoDriver::DemoDriver(const QString& program, QWidget* window, const QDir& output, int timeoutSeconds)
    : program(program), window(window), output(output), timeoutSeconds(timeoutSeconds)
{
    // The ticker is owned by the driver, so it stops when the driver is destroyed.
    auto* ticker = new QTimer(this);
    connect(ticker, &QTimer::timeout, this, &DemoDriver::tick);
    ticker->start(100);
    // A timer of its own: a timer does not fire again while a box that its
    // own slot opened is still running its event loop.
    QTimer::singleShot(timeoutSeconds * 1000, this, &DemoDriver::giveUp);
}

QTextStream& DemoDriver::out()
{
    // One stream is created on first use and shared by every driver.
    static QTextStream stream(stdout);
    return stream;
}

bool DemoDriver::readOptions(const QCoreApplication& app, const QString& program, const QString& description,
                             int defaultTimeoutSeconds, Options* options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    const QCommandLineOption outputOption(QStringLiteral("output"), QStringLiteral("Output folder."),
                                          QStringLiteral("folder"));
    const QCommandLineOption timeoutOption(
        QStringLiteral("timeout"), QStringLiteral("Give up after <seconds> (default %1).").arg(defaultTimeoutSeconds),
        QStringLiteral("seconds"), QString::number(defaultTimeoutSeconds));
    parser.addOption(outputOption);
    parser.addOption(timeoutOption);
    parser.process(app);
    bool number = false;
    options->timeoutSeconds = parser.value(timeoutOption).toInt(&number);
    // A non-numeric timeout, or one of zero or less, is rejected just like a missing --output.
    if (!parser.isSet(outputOption) || !number || options->timeoutSeconds <= 0) {
        out() << program << ": --output is required, and --timeout takes a number of seconds" << Qt::endl;
        return false;
    }
    // The folder is made absolute against the current directory at parse time. mkpath also
    // succeeds when the folder already exists.
    options->output = QDir(QDir(parser.value(outputOption)).absolutePath());
    if (!options->output.mkpath(QStringLiteral("."))) {
        out() << program << ": cannot create " << options->output.path() << Qt::endl;
        return false;
    }
    return true;
}

void DemoDriver::say(const QString& text) const
{
    out() << program << ": " << text << Qt::endl;
}

QString DemoDriver::grab(const QString& name) const
{
    const QString path = output.filePath(name);
    window->grab().save(path, "PNG");
    return path;
}

void DemoDriver::finish(int code)
{
    // done is set first, so a tick or giveUp that is still queued does nothing.
    done = true;
    exitCode = code;
    QCoreApplication::exit(code);
    window->close();
}

void DemoDriver::tick()
{
    if (done || acknowledgeBox())
        return;
    step();
}

bool DemoDriver::acknowledgeBox()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
        return false;
    const QList<QAbstractButton*> buttons = box->buttons();
    // A box with several buttons, or one whose click is already queued, still returns true, so
    // step waits until the box closes.
    if (buttons.size() != 1 || acknowledged.contains(box))
        return true;
    acknowledged.append(box);
    say(describe(box) + QStringLiteral(": ") + buttons.first()->text());
    // The click is queued rather than made here, so the box's event loop handles it and tick
    // returns first.
    QTimer::singleShot(0, buttons.first(), &QAbstractButton::click);
    return true;
}

QString DemoDriver::describe(QDialog* dialog)
{
    QString text = QLatin1Char('"') + dialog->windowTitle() + QLatin1Char('"');
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        return text + QStringLiteral(" box: ") + box->text().simplified();
    // Dialogs other than message boxes are named by their class.
    return text + QStringLiteral(" (") + QString::fromLatin1(dialog->metaObject()->className()) + QLatin1Char(')');
}

void DemoDriver::giveUp()
{
    if (done)
        return;
    say(QStringLiteral("gave up after %1 s, still %2").arg(timeoutSeconds).arg(stageName()));
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible())
            say(QStringLiteral("open: ") + describe(dialog));
    }
    out() << "Screenshot when giving up: " << grab(QStringLiteral("gave-up.png")) << Qt::endl
          << "Log: " << logFilePath() << Qt::endl;
    // done stops the ticks that a loop may still deliver before it ends.
    done = true;
    exitCode = 1;
    // Every event loop ends: the open boxes return unanswered.
    QCoreApplication::exit(1);
}
