// meltdriver: runs one scripted melt through the main program's own window
// and actions, for a machine without a user at the screen. It connects
// through the connection dialog to the first instrument found, starts a
// melt, grabs the window while it melts and once the automatically saved run
// is shown, and prints where the pictures and the saved file are.
#include "datamanager.h"
#include "kalvetor.h"
#include "mainwindow.h"
#include "messagehandler.h"
#include "messageproxy.h"
#include "serialconnection.h"
#include "settingkeys.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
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
        : window(window), output(output), timeoutMs(timeoutSeconds * 1000)
    {
        clock.start();
        auto* tick = new QTimer(this);
        connect(tick, &QTimer::timeout, this, &MeltDriver::step);
        tick->start(100);
    }

    int result = 1;

private:
    enum Stage { Connecting, Starting, Melting, Saving, Done };

    void step()
    {
        if (clock.elapsed() > timeoutMs) {
            out() << "meltdriver: gave up after " << timeoutMs / 1000 << " s, still "
                  << stageNames[stage] << Qt::endl;
            finish(1);
            return;
        }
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
                start->trigger();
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
        out() << "meltdriver: connecting to " << table->item(0, 0)->text() << Qt::endl;
        table->selectRow(0);
        connectButton->click();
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
        window->close();
        QCoreApplication::exit(code);
    }

    const char* const stageNames[5] = { "connecting", "starting", "melting", "saving", "done" };
    MainWindow* window;
    QDir output;
    int timeoutMs;
    QElapsedTimer clock;
    Stage stage = Connecting;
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
        "two screenshots and the saved run in the output folder."));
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
