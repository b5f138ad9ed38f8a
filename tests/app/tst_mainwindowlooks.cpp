// What a person sees of the main window on a real (virtual) display, through
// one run against the simulated instrument: disconnected, ready, melting and
// viewing the saved run; and a saved run's results on the Status tab. Each
// picture is kept with the build's test output (tests/app/screenshots) to be
// looked at; here it is only checked to be a picture of the whole window with
// something drawn in it, and the results to be drawn whole.
#include "windowtestsupport.h"
#include "datamanager.h"
#include "eventwait.h"
#include "kalvetor.h"
#include "readylink.h"
#include "settingkeys.h"
#include "simulator.h"
#include "statusmodel.h"
#include "statusview.h"

#include <QImage>
#include <QSet>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

class TestMainWindowLooks : public QObject
{
    Q_OBJECT

private slots:
    void oneRun();
    void statusResultsWhole();

private:
    void grab(MainWindow& window, const QString& name);
};

void TestMainWindowLooks::grab(MainWindow& window, const QString& name)
{
    QVERIFY(handleQueuedEvents());   // the last changes painted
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

// At the window's first size the Status tab shows each result whole: the
// right capillary's column too, not "...".
void TestMainWindowLooks::statusResultsWhole()
{
    QTemporaryDir work;
    redirectUserStore(work);
    const QString data = work.filePath(QStringLiteral("data"));
    userStore()->setValue(QLatin1String(SettingKeys::DataSaveDirectory), data);
    userStore()->setValue(QLatin1String(SettingKeys::NotifyExpiredTempCal), false);
    const QString file = writeDataFile(data);
    QVERIFY(!file.isEmpty());
    setDatabaseMode(false);
    auto window = makeWindow({ file });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(QTest::qWaitFor([&] { return window->device()->state() == MpaState::ViewingSavedData; }, 5000));
    auto* view = window->findChild<StatusView*>();
    window->findChild<QTabWidget*>(QStringLiteral("controlTabWidget"))->setCurrentWidget(view);
    grab(*window, QStringLiteral("status"));

    // As the item view lays a cell out: its text between two margins.
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const QStandardItem* results = view->statusModel()->findItems(QStringLiteral("Results")).value(0);
    QVERIFY(results);
    QCOMPARE(results->rowCount(), 3);
    QModelIndexList cells{ results->index().siblingAtColumn(1) };
    for (int row = 0; row < results->rowCount(); ++row)
        cells << results->child(row, 1)->index();
    for (const QModelIndex& cell : qAsConst(cells)) {
        const QString text = cell.data().toString();
        const int needed = view->fontMetrics().horizontalAdvance(text) + margins;
        QVERIFY2(view->visualRect(cell).width() >= needed,
                 qPrintable(QStringLiteral("\"%1\": %2 of %3 pixels")
                                .arg(text).arg(view->visualRect(cell).width()).arg(needed)));
    }
}

QTEST_MAIN(TestMainWindowLooks)
#include "tst_mainwindowlooks.moc"
