// What a person sees of the main window on a real (virtual) display, through
// one run against the simulated instrument: disconnected, ready, melting and
// viewing the saved run. Each picture is kept with the build's test output
// (tests/app/screenshots) to be looked at; here it is only checked to be a
// picture of the whole window with something drawn in it.
#include "windowtestsupport.h"
#include "datamanager.h"
#include "kalvetor.h"
#include "readylink.h"
#include "settingkeys.h"
#include "simulator.h"

#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

class TestMainWindowLooks : public QObject
{
    Q_OBJECT

private slots:
    void oneRun();

private:
    void grab(MainWindow& window, const QString& name);
};

void TestMainWindowLooks::grab(MainWindow& window, const QString& name)
{
    QTest::qWait(300);   // let the last changes paint
    const QImage image = window.grab().toImage();
    const QString path = QStringLiteral(SCREENSHOT_DIR "/mainwindow-%1.png").arg(name);
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    QVERIFY(image.save(path, "PNG"));
    QCOMPARE(image.size(), window.size() * window.devicePixelRatioF());
    QSet<QRgb> colors;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4)
            colors.insert(image.pixel(x, y));
    }
    QVERIFY2(colors.size() > 20, qPrintable(QStringLiteral("%1: %2 colours").arg(path).arg(colors.size())));
    qInfo().noquote() << "Screenshot:" << path;
}

void TestMainWindowLooks::oneRun()
{
    QTemporaryDir work;
    redirectUserStore(work);
    userStore()->setValue(QLatin1String(SettingKeys::DataSaveDirectory), work.filePath(QStringLiteral("data")));
    userStore()->setValue(QLatin1String(SettingKeys::NotifyExpiredTempCal), false);
    userStore()->setValue(QStringLiteral("Geometry/MainWindow"), QRect(40, 40, 1000, 800));
    Simulator sim;
    // Slow enough that a slow build still samples the melt before it ends;
    // the run is halted after a few samples anyway.
    sim.setTimeScale(40);
    sim.setValue("FRRA", "0.5");
    sim.setTemperature(40.0);

    ModalHelper modals;
    auto window = makeStandAloneWindow(modals);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    grab(*window, QStringLiteral("disconnected"));

    window->device()->setIntervalsForTesting(200, 5);
    QVERIFY(ReadyLink::connectReady(sim, *window->device()->link()));
    actionNamed(window.get(), QStringLiteral("actionHeat"))->trigger();
    QVERIFY(QTest::qWaitFor([&] { return window->windowTitle().startsWith(QLatin1String("Ready")); }, 20000));
    grab(*window, QStringLiteral("ready"));

    actionNamed(window.get(), QStringLiteral("actionStart"))->trigger();
    QVERIFY(QTest::qWaitFor([&] { return window->dataManager()->temperatureSeries.size() > 8; }, 20000));
    grab(*window, QStringLiteral("melting"));

    actionNamed(window.get(), QStringLiteral("actionHalt"))->trigger();
    QVERIFY(QTest::qWaitFor([&] { return window->device()->state() == MpaState::ViewingSavedData; }, 20000));
    grab(*window, QStringLiteral("viewing"));
}

QTEST_MAIN(TestMainWindowLooks)
#include "tst_mainwindowlooks.moc"
