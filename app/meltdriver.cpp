// meltdriver: runs one scripted melt through the main program's own window
// and actions, for a machine without a user at the screen. It connects
// through the connection dialog to the first instrument found, starts a
// melt, acknowledges the boxes that only inform (such as "Time Changed"),
// grabs the window while it melts and once the automatically saved run is
// shown, and prints where the pictures and the saved file are. It always
// ends: after its time-out it gives up whatever box is open.
#include "datamanager.h"
#include "demodriver.h"
#include "kalvetor.h"
#include "mainwindow.h"
#include "messagehandler.h"
#include "messageproxy.h"
#include "serialconnection.h"
#include "settingkeys.h"
#include "settings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>

namespace {

// Frames recorded before the picture of the running melt is taken.
const int FramesBeforeGrab = 6;

class MeltDriver : public DemoDriver
{
public:
    MeltDriver(MainWindow* window, const QDir& output, int timeoutSeconds)
        : DemoDriver(QStringLiteral("meltdriver"), window, output, timeoutSeconds), window(window)
    {
        // The melt starts once the values read on connecting are all in, as
        // a user would see them first.
        connect(window->dataManager(), &DataManager::fullStatusAvailable, this, [this] { fullStatus = true; });
    }

private:
    enum Stage { Connecting, Starting, Melting, Saving };

    void step() override
    {
        Kalvetor* const device = window->device();
        switch (stage) {
        case Connecting:
            if (device->link()->isReady() && fullStatus)
                stage = Starting;
            else
                answerConnectionDialog();
            break;
        case Starting:
            if (auto* start = window->findChild<QAction*>(QStringLiteral("actionStart"));
                start && start->isEnabled()) {
                QTimer::singleShot(0, start, &QAction::trigger);
                say(QStringLiteral("melt requested"));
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
            const QStringList saved = outputDir().entryList({ QStringLiteral("*.klv") }, QDir::Files);
            if (!saved.isEmpty() && device->state() == MpaState::ViewingSavedData) {
                const QString viewing = grab(QStringLiteral("korvalin-viewing.png"));
                out() << "Screenshot while melting: " << meltingPicture << Qt::endl
                      << "Screenshot of the saved run: " << viewing << Qt::endl
                      << "Saved run: " << outputDir().filePath(saved.first()) << Qt::endl
                      << "Log: " << logFilePath() << Qt::endl;
                finish(0);
            }
            break;
        }
        }
    }

    QString stageName() const override
    {
        const char* const names[] = { "connecting", "starting", "melting", "saving" };
        return QLatin1String(names[stage]);
    }

    // The dialog lists what its search found; the first instrument is taken.
    void answerConnectionDialog()
    {
        auto* dialog = qobject_cast<SerialConnection*>(QApplication::activeModalWidget());
        if (!dialog || connectRequested)
            return;
        auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        auto* connectButton = dialog->findChild<QPushButton*>(QStringLiteral("connectButton"));
        if (!table || !connectButton || table->rowCount() == 0)
            return;
        connectRequested = true;
        say(QStringLiteral("connecting to ") + table->item(0, 0)->text());
        table->selectRow(0);
        QTimer::singleShot(0, connectButton, &QPushButton::click);
    }

    MainWindow* const window;
    Stage stage = Connecting;
    bool connectRequested = false;
    bool fullStatus = false;
    QString meltingPicture;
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

    DemoDriver::Options options;
    if (!DemoDriver::readOptions(
            app, QStringLiteral("meltdriver"),
            QStringLiteral(
                "Runs one melt through the Korvalin main window: connects to the first instrument that\n"
                "the connection dialog finds (see KORVALIN_SERIAL_PORTS), starts a melt, and leaves\n"
                "two screenshots and the saved run in the output folder. Boxes with one button are\n"
                "pressed. Stand-alone mode only. Exit code 0 when done, 1 when it gave up, 2 for\n"
                "wrong arguments, 3 in database mode."),
            300, &options))
        return 2;
    // In database mode the window would wait for a sign-in that nobody gives.
    if (Settings::useDatabase()) {
        DemoDriver::out() << "meltdriver: "
            << QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                        + QLatin1String(SettingKeys::ConfigFileName))
            << " turns database mode on (Database/UseDatabase), and the demo runs stand-alone"
               " only: move that file aside or set UseDatabase=false in it, then run the demo again."
            << Qt::endl;
        return 3;
    }
    prepareSettings(options.output);

    char* windowArgs[] = { argv[0], nullptr };
    MainWindow window(1, windowArgs);
    QApplication::setStyle(QStringLiteral("fusion"));
    app.installEventFilter(&window);
    window.show();
    MeltDriver driver(&window, options.output, options.timeoutSeconds);
    app.exec();
    return driver.result();
}
