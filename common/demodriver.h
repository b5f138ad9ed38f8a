#ifndef DEMODRIVER_H
#define DEMODRIVER_H

#include <QDir>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

QT_BEGIN_NAMESPACE
class QCoreApplication;
class QDialog;
class QMessageBox;
class QTextStream;
class QWidget;
QT_END_NAMESPACE

// Drives a program's window through a scripted run where nobody sits at the
// screen (the headless demos). Every 100 ms the next step looks at the window
// and posts what it does, so that the boxes the window opens in answer run
// their event loops outside the step and later steps still come. A box with
// one button only informs and is pressed; a box that asks stays open. After
// the time-out the driver gives up whatever is open: it says what was open,
// leaves a picture of the window ("gave-up.png") and ends every event loop.
class DemoDriver : public QObject
{
public:
    // Messages start with the program's name; pictures go to the output folder.
    DemoDriver(const QString& program, QWidget* window, const QDir& output, int timeoutSeconds);

    // 0 when the run was done, 1 when it gave up.
    int result() const { return exitCode; }

    // The drivers' report goes to standard output.
    static QTextStream& out();

    // The options every driver takes, after its description: --output, the
    // folder for the pictures (required, made when missing), and --timeout,
    // the seconds before it gives up. False, having said why, when they do
    // not do.
    struct Options
    {
        QDir output;
        int timeoutSeconds = 0;
    };
    static bool readOptions(const QCoreApplication& app, const QString& program, const QString& description,
                            int defaultTimeoutSeconds, Options* options);

protected:
    // The next step; not called while a box that informs is being pressed.
    virtual void step() = 0;
    // Where the run is, for the give-up's message.
    virtual QString stageName() const = 0;

    // "program: text" on standard output.
    void say(const QString& text) const;
    // Saves a picture of the window in the output folder and returns its path.
    QString grab(const QString& name) const;
    // Ends the program with the code. The event loops end first: a box the
    // window's closing may open then returns at once.
    void finish(int code);
    bool isDone() const { return done; }
    const QDir& outputDir() const { return output; }

private:
    void tick();
    bool acknowledgeBox();
    void giveUp();
    static QString describe(QDialog* dialog);

    const QString program;
    QWidget* const window;
    const QDir output;
    const int timeoutSeconds;
    bool done = false;
    int exitCode = 1;
    QList<QPointer<QMessageBox>> acknowledged;
};

#endif // DEMODRIVER_H
