// meltdriver: runs one scripted melt through the main program's own window
// and actions, for a machine without a user at the screen. It connects
// through the connection dialog to the first instrument found, starts a
// melt, acknowledges the boxes that only inform (such as "Time Changed"),
// grabs the window while it melts and once the automatically saved run is
// shown, and prints where the pictures and the saved file are. It always
// ends: after its time-out it gives up whatever box is open.
#include "datamanager.h"
#include "kalvetor.h"
#include "mainwindow.h"
#include "messagehandler.h"
#include "messageproxy.h"
#include "serialconnection.h"
#include "settingkeys.h"
#include "settings.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Frames recorded before the picture of the running melt is taken.
const int FramesBeforeGrab = 6;

class MeltDriver : public QObject
{
public:
    MeltDriver(MainWindow* window, const QDir& output, int timeoutSeconds)
        : window(window), output(output), timeoutSeconds(timeoutSeconds)
    {
        auto* tick = new QTimer(this);
        connect(tick, &QTimer::timeout, this, &MeltDriver::step);
        tick->start(100);
        // A timer of its own: the step's timer does not fire while a box
        // that a step opened is still running its event loop.
        QTimer::singleShot(timeoutSeconds * 1000, this, &MeltDriver::giveUp);
    }

    int result = 1;

private:
    enum Stage { Connecting, Starting, Melting, Saving, Done };

    // Every step only looks and posts what it does, so that the boxes the
    // window opens in answer run their event loops outside it and the next
    // steps still come.
    void step()
    {
        if (stage == Done)
            return;
        if (acknowledgeBox())
            return;
        Kalvetor* const device = window->device();
        switch (stage) {
        case Connecting:
            if (device->link()->isReady())
                stage = Starting;
            else
                answerConnectionDialog();
            break;
        case Starting:
            if (auto* start = window->findChild<QAction*>(QStringLiteral("actionStart"));
                start && start->isEnabled()) {
                QTimer::singleShot(0, start, &QAction::trigger);
                out() << "meltdriver: melt requested" << Qt::endl;
                stage = Melting;
            }
            break;
        case Melting:
            if (device->state() == MpaState::Melting
                && window->dataManager()->temperatureSeries.size() >= FramesBeforeGrab) {
                meltingPicture = grab(QStringLiteral("korvalin-melting.png"));
                stage = Saving;
            }
            break;
        case Saving: {
            const QStringList saved = output.entryList({ QStringLiteral("*.klv") }, QDir::Files);
            if (!saved.isEmpty() && device->state() == MpaState::ViewingSavedData) {
                savedFile = output.filePath(saved.first());
                const QString viewing = grab(QStringLiteral("korvalin-viewing.png"));
                out() << "Screenshot while melting: " << meltingPicture << Qt::endl
                      << "Screenshot of the saved run: " << viewing << Qt::endl
                      << "Saved run: " << savedFile << Qt::endl
                      << "Log: " << logFilePath() << Qt::endl;
                finish(0);
            }
            break;
        }
        case Done:
            break;
        }
    }

    // A box with one button only informs: it is pressed. A box that asks
    // stays open; the time-out then tells what it asked.
    bool acknowledgeBox()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return false;
        const QList<QAbstractButton*> buttons = box->buttons();
        if (buttons.size() != 1 || acknowledged.contains(box))
            return true;
        acknowledged.append(box);
        out() << "meltdriver: " << describe(box) << ": " << buttons.first()->text() << Qt::endl;
        QTimer::singleShot(0, buttons.first(), &QAbstractButton::click);
        return true;
    }

    static QString describe(QDialog* dialog)
    {
        QString text = QStringLiteral("\"%1\"").arg(dialog->windowTitle());
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            text += QStringLiteral(" box: ") + box->text().simplified();
        else
            text += QStringLiteral(" (") + QString::fromLatin1(dialog->metaObject()->className())
                    + QLatin1Char(')');
        return text;
    }

    // Says what was open, leaves a picture of it, and ends every event loop:
    // the open boxes return unanswered and the program ends.
    void giveUp()
    {
        if (stage == Done)
            return;
        out() << "meltdriver: gave up after " << timeoutSeconds << " s, still " << stageNames[stage]
              << Qt::endl;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog && dialog->isVisible())
                out() << "meltdriver: open: " << describe(dialog) << Qt::endl;
        }
        out() << "Screenshot when giving up: " << grab(QStringLiteral("korvalin-gave-up.png")) << Qt::endl
              << "Log: " << logFilePath() << Qt::endl;
        stage = Done;
        result = 1;
        QCoreApplication::exit(1);
    }

    // The dialog lists what its search found; the first instrument is taken.
    void answerConnectionDialog()
    {
        auto* dialog = qobject_cast<SerialConnection*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        auto* connectButton = dialog->findChild<QPushButton*>(QStringLiteral("connectButton"));
        if (!table || !connectButton || table->rowCount() == 0)
            return;
        if (connectRequested)
            return;
        connectRequested = true;
        out() << "meltdriver: connecting to " << table->item(0, 0)->text() << Qt::endl;
        table->selectRow(0);
        QTimer::singleShot(0, connectButton, &QPushButton::click);
    }

    QString grab(const QString& name)
    {
        const QString path = output.filePath(name);
        window->grab().save(path, "PNG");
        return path;
    }

    void finish(int code)
    {
        stage = Done;
        result = code;
        // Ended first: a box the close may open then returns at once.
        QCoreApplication::exit(code);
        window->close();
    }

    const char* const stageNames[5] = { "connecting", "starting", "melting", "saving", "done" };
    MainWindow* window;
    QDir output;
    int timeoutSeconds;
    Stage stage = Connecting;
    bool connectRequested = false;
    QList<QPointer<QMessageBox>> acknowledged;
    QString meltingPicture;
    QString savedFile;
};

// The driver's own settings store in the output folder, saving every run
// there automatically; the user's settings stay untouched.
void prepareSettings(const QDir& output)
{
    const QString store = output.filePath(QStringLiteral("settings"));
    for (auto format : { QSettings::NativeFormat, QSettings::IniFormat }) {
        QSettings::setPath(format, QSettings::UserScope, store);
        QSettings::setPath(format, QSettings::SystemScope, store);
    }
    QSettings settings(QString::fromLatin1(SettingKeys::OrganizationName),
                       QString::fromLatin1(SettingKeys::ApplicationName));
    settings.setValue(QLatin1String(SettingKeys::DataSaveDirectory), output.absolutePath());
    settings.setValue(QLatin1String(SettingKeys::AutomaticSave), true);
    settings.setValue(QLatin1String(SettingKeys::NotifyExpiredTempCal), false);
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(messageHandler);
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs one melt through the Korvalin main window: connects to the first instrument that\n"
        "the connection dialog finds (see KORVALIN_SERIAL_PORTS), starts a melt, and leaves\n"
        "two screenshots and the saved run in the output folder. Boxes with one button are\n"
        "pressed. Stand-alone mode only. Exit code 0 when done, 1 when it gave up, 2 for\n"
        "wrong arguments, 3 in database mode."));
    parser.addHelpOption();
    const QCommandLineOption outputOption(QStringLiteral("output"), QStringLiteral("Output folder."),
                                          QStringLiteral("folder"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"),
                                           QStringLiteral("Give up after <seconds> (default 300)."),
                                           QStringLiteral("seconds"), QStringLiteral("300"));
    parser.addOption(outputOption);
    parser.addOption(timeoutOption);
    parser.process(app);
    if (!parser.isSet(outputOption)) {
        out() << "meltdriver: --output is required" << Qt::endl;
        return 2;
    }
    const QDir output(QDir(parser.value(outputOption)).absolutePath());
    if (!output.mkpath(QStringLiteral("."))) {
        out() << "meltdriver: cannot create " << output.path() << Qt::endl;
        return 2;
    }
    // In database mode the window would wait for a sign-in that nobody gives.
    if (Settings::useDatabase()) {
        out() << "meltdriver: "
              << QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                          + QLatin1String(SettingKeys::ConfigFileName))
              << " turns database mode on (Database/UseDatabase), and the demo runs stand-alone"
                 " only: move that file aside or set UseDatabase=false in it, then run the demo again."
              << Qt::endl;
        return 3;
    }
    prepareSettings(output);

    char* windowArgs[] = { argv[0], nullptr };
    MainWindow window(1, windowArgs);
    QApplication::setStyle(QStringLiteral("fusion"));
    app.installEventFilter(&window);
    window.show();
    MeltDriver driver(&window, output, parser.value(timeoutOption).toInt());
    app.exec();
    return driver.result;
}
