// The replay control over a measurement recorded the way a run records it:
// playback sequences and speeds, the frame label during and after a run, and
// the states that stop playback or disable the control.
#include "filemanagerrig.h"
#include "moviecontrol.h"
#include "picturesupport.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

class TestMovieControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void playback_data();
    void playback();
    void speeds_data();
    void speeds();
    void frameLabel();
    void liveRun();
    void statesStopPlayback_data();
    void statesStopPlayback();

private:
    // A finished measurement of the given number of frames.
    void loadFrames(int frames);
    // Calls the control's onTimeout slot by name, so a frame advances without waiting out the
    // timer's interval.
    void tick() { QMetaObject::invokeMethod(control.get(), "onTimeout"); }
    QSlider* slider() const { return control->findChild<QSlider*>(QStringLiteral("framSelectSlider")); }
    QSlider* speedSlider() const { return control->findChild<QSlider*>(QStringLiteral("speedSlider")); }
    QPushButton* play() const { return control->findChild<QPushButton*>(QStringLiteral("playButton")); }
    QString label() const { return control->findChild<QLabel*>(QStringLiteral("sliderLabel"))->text(); }
    // The control's playback timer, the first QTimer among its children.
    QTimer* timer() const { return control->findChild<QTimer*>(); }

    // Redirected in initTestCase and kept for the whole class, while folder, device, rig and
    // control are rebuilt for each test.
    QTemporaryDir store;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<Kalvetor> device;
    std::unique_ptr<FileManagerRig> rig;
    std::unique_ptr<MovieControl> control;
};

void TestMovieControl::initTestCase()
{
    redirectUserStore(store);
}

void TestMovieControl::init()
{
    folder = std::make_unique<QTemporaryDir>();
    device = std::make_unique<Kalvetor>();
    rig = std::make_unique<FileManagerRig>(*device, folder->path(), false);
    // The control is built over rig->data, so the rig, and the device the rig is built from, must
    // exist first.
    control = std::make_unique<MovieControl>(&rig->data);
}

void TestMovieControl::cleanup()
{
    // Torn down in the reverse order of init: the control before the rig whose data it uses, the
    // rig before its device; folder is replaced by the next init.
    control.reset();
    rig.reset();
    device.reset();
}

void TestMovieControl::loadFrames(int frames)
{
    rig->record(frames);
    // The recorded frames become a finished measurement once fileDataAvailable is emitted; liveRun
    // shows that recording alone leaves the slider disabled.
    emit rig->data.fileDataAvailable();
}

void TestMovieControl::playback_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QList<int>>("positions");
    // Speed 5 steps one frame (see speeds_data); the slider shows 9, the last index of 10 frames,
    // before wrapping to 0.
    QTest::newRow("10 frames, step 1: the last frame plays too")
        << 10 << 5 << QList<int>{ 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1 };
    // From 8 a step of 2 would reach 10, past the last index 9, so playback goes to 0.
    QTest::newRow("10 frames, step 2") << 10 << 6 << QList<int>{ 2, 4, 6, 8, 0, 2 };
    // A step of 11 exceeds the 10 frames, and playback advances one frame a tick instead.
    QTest::newRow("10 frames, step 11") << 10 << 15 << QList<int>{ 1, 2, 3, 4 };
    // With one frame or none the slider stays at 0 on every tick.
    QTest::newRow("one frame") << 1 << 5 << QList<int>{ 0, 0, 0 };
    QTest::newRow("no frames") << 0 << 15 << QList<int>{ 0, 0 };
}

void TestMovieControl::playback()
{
    QFETCH(int, frames);
    QFETCH(int, speed);
    QFETCH(QList<int>, positions);
    loadFrames(frames);
    speedSlider()->setValue(speed);
    play()->click();
    QVERIFY(timer()->isActive());
    QList<int> seen;
    for (int i = 0; i < positions.size(); ++i) {
        tick();
        seen << slider()->value();
    }
    QCOMPARE(seen, positions);
}

void TestMovieControl::speeds_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("step");
    // Up to speed 4 the interval is 1000/(speed+1) ms, so 2 gives 333; above 4 it stays at 200 ms
    // and the step grows as speed−4, so 6 gives 2 and 15 gives 11.
    QTest::newRow("0") << 0 << 1000 << 1;
    QTest::newRow("2") << 2 << 333 << 1;
    QTest::newRow("4") << 4 << 200 << 1;
    QTest::newRow("5, as 4") << 5 << 200 << 1;
    QTest::newRow("6") << 6 << 200 << 2;
    QTest::newRow("15") << 15 << 200 << 11;
}

void TestMovieControl::speeds()
{
    QFETCH(int, speed);
    QFETCH(int, interval);
    QFETCH(int, step);
    loadFrames(30);
    // QSlider emits valueChanged only when its value changes, so the speed is first set to one
    // that differs from the tested speed.
    speedSlider()->setValue(speed == 0 ? 1 : 0);
    play()->click();
    // A new speed restarts playback from the slider.
    slider()->setValue(3);
    speedSlider()->setValue(speed);
    // The timer takes the new interval at once, and one tick moves the slider from 3 by the step.
    QCOMPARE(timer()->interval(), interval);
    tick();
    QCOMPARE(slider()->value(), 3 + step);
}

void TestMovieControl::frameLabel()
{
    // Before any data the label has no count and the slider is disabled.
    QCOMPARE(label(), QStringLiteral("Frame Selector"));
    QVERIFY(!slider()->isEnabled());
    loadFrames(120);
    QVERIFY(slider()->isEnabled());
    // The label counts frames from 1: slider value 0 shows as 1 / 120.
    QCOMPARE(label(), QStringLiteral("Frame Selector ( 1 / 120 )"));

    QSignalSpy index(control.get(), &MovieControl::indexChanged);
    control->setIndex(2);
    QCOMPARE(label(), QStringLiteral("Frame Selector ( 3 / 120 )"));
    QCOMPARE(index.takeFirst().at(0).toInt(), 2);

    // The step buttons stop at the ends.
    control->setIndex(119);
    control->findChild<QPushButton*>(QStringLiteral("forwardButton"))->click();
    // Forward at the last index 119 leaves it there and emits nothing, so the two signals left are
    // from setIndex(119) and the back step to 118.
    QCOMPARE(slider()->value(), 119);
    control->findChild<QPushButton*>(QStringLiteral("backButton"))->click();
    QCOMPARE(slider()->value(), 118);
    QCOMPARE(index.size(), 2);
    control->resize(control->sizeHint());
    savePicture(control.get(), QStringLiteral("moviecontrol"));
}

void TestMovieControl::liveRun()
{
    loadFrames(5);
    play()->click();
    QStringList labels;
    // Connected after loadFrames, so only the three frames of the live run add labels.
    connect(&rig->data, &DataManager::newDataAvailable, this, [&] { labels << label(); });
    rig->record(3);
    // During the run the label follows the newest frame, its count growing with each.
    QCOMPARE(labels, (QStringList{ QStringLiteral("Frame Selector ( 1 / 1 )"),
                                   QStringLiteral("Frame Selector ( 2 / 2 )"),
                                   QStringLiteral("Frame Selector ( 3 / 3 )") }));
    // The slider stays disabled until the run finishes.
    QVERIFY(!slider()->isEnabled());
    // A new recording does not stop playback.
    QVERIFY(play()->isChecked());

    emit rig->data.dataAcquisitionFinished();
    QVERIFY(slider()->isEnabled());
    // When the run finishes the slider covers the run's three frames, not the five loaded before,
    // and returns to the first.
    QCOMPARE(slider()->maximum(), 2);
    QCOMPARE(slider()->value(), 0);
    QCOMPARE(label(), QStringLiteral("Frame Selector ( 1 / 3 )"));
}

void TestMovieControl::statesStopPlayback_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("stops");
    QTest::addColumn<bool>("enabled");
    // Every state but Ready stops playback; Disconnected and Connecting also disable the control.
    QTest::newRow("ViewingSavedData") << int(MpaState::ViewingSavedData) << true << true;
    QTest::newRow("ViewingNewData") << int(MpaState::ViewingNewData) << true << true;
    QTest::newRow("Disconnected") << int(MpaState::Disconnected) << true << false;
    QTest::newRow("Connecting") << int(MpaState::Connecting) << true << false;
    QTest::newRow("Ready") << int(MpaState::Ready) << false << true;
}

void TestMovieControl::statesStopPlayback()
{
    QFETCH(int, state);
    QFETCH(bool, stops);
    QFETCH(bool, enabled);
    loadFrames(10);
    play()->click();
    // The state is kept as int in the table and cast back to MpaState to emit.
    emit device->stateChanged(MpaState(state));
    QCOMPARE(play()->isChecked(), !stops);
    QCOMPARE(timer()->isActive(), !stops);
    QCOMPARE(control->isEnabled(), enabled);
    // Viewing again enables it.
    emit device->stateChanged(MpaState::ViewingSavedData);
    QVERIFY(control->isEnabled());
}

QTEST_MAIN(TestMovieControl)
#include "tst_moviecontrol.moc"
