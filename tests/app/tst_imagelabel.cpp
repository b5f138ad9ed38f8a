// The camera image: how a frame is fitted into the label, the logo, and the
// export of the full-size frame from the context menu.
#include "imagelabel.h"
#include "modalhelper.h"
#include "picturesupport.h"
#include "settingkeys.h"
#include "settingstestsupport.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A frame whose every pixel differs from its neighbours, so that any scaling
// shows.
QImage patternFrame(int width, int height)
{
    // Red steps by 7 per column, green by 11 per row and blue by the product, each taken modulo
    // 256.
    QImage frame(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            frame.setPixel(x, y, qRgb((x * 7) % 256, (y * 11) % 256, (x * y) % 256));
    }
    return frame;
}

} // namespace

class TestImageLabel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fit_data();
    void fit();
    void logo();
    void exportWritesTheFullFrame();
    void exportFailureIsReported();

private:
    // One directory takes the user's settings store, the other serves as the data save directory
    // the export proposes.
    QTemporaryDir store;
    QTemporaryDir folder;
    std::unique_ptr<SettingsFixture> settings;
    ModalHelper modals;
};

void TestImageLabel::initTestCase()
{
    redirectUserStore(store);
    setDatabaseMode(false);
    settings = std::make_unique<SettingsFixture>();
    // The export's file dialog starts in this folder, as exportWritesTheFullFrame checks.
    Settings::setValue(QLatin1String(SettingKeys::DataSaveDirectory), folder.path());
}

void TestImageLabel::fit_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("label");
    QTest::addColumn<QSize>("shown");
    // Room: the label less 12 across and 9 down.
    QTest::newRow("height limits") << QSize(640, 480) << QSize(412, 309) << QSize(400, 300);
    // 400 / 640 = 0.625 limits the width, and 240 x 0.625 gives 150.
    QTest::newRow("width limits") << QSize(640, 240) << QSize(412, 309) << QSize(400, 150);
    // A 4 x 8 frame counts as 10 x 10: a square target, which the frame fills
    // in height only.
    QTest::newRow("frame under 10 px") << QSize(4, 8) << QSize(100, 300) << QSize(44, 88);
    // A 40 x 40 label leaves only 28 x 31, under a room of 48 x 36; a 100 x 50 frame fits that at
    // 48 x 24.
    QTest::newRow("small label keeps 48 wide") << QSize(100, 50) << QSize(40, 40) << QSize(48, 24);
    // In the same 48 x 36 room a 50 x 100 frame is limited by height, giving 18 x 36.
    QTest::newRow("small label keeps 36 high") << QSize(50, 100) << QSize(40, 40) << QSize(18, 36);
}

void TestImageLabel::fit()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, label);
    QFETCH(QSize, shown);
    ImageLabel view;
    view.resize(label);
    view.show();
    view.setImage(patternFrame(frame.width(), frame.height()));
    QVERIFY(view.isImageShown());
    QCOMPARE(view.pixmap().size(), shown);

    // A new size fits the stored frame again.
    view.resize(label * 2);
    // Doubling the label must enlarge the shown pixmap in at least one direction.
    QVERIFY(view.pixmap().width() > shown.width() || view.pixmap().height() > shown.height());
}

void TestImageLabel::logo()
{
    ImageLabel view;
    view.resize(400, 300);
    view.show();
    QVERIFY(!view.isImageShown());
    // Without a frame there is nothing to export, so the action starts disabled.
    QVERIFY(!view.exportAction()->isEnabled());
    // The logo at half the label's size, its shape kept.
    QVERIFY(view.pixmap().width() <= 200 && view.pixmap().height() <= 150);
    // One side of the logo reaches half the label: 200 across or 150 down.
    QVERIFY(view.pixmap().width() == 200 || view.pixmap().height() == 150);
    QCOMPARE(view.alignment(), Qt::AlignCenter);
    QCOMPARE(view.maximumWidth(), 800);
    savePicture(&view, QStringLiteral("imagelabel-logo"));

    view.setImage(patternFrame(320, 240));
    savePicture(&view, QStringLiteral("imagelabel-frame"));
    view.showLogo();
    QVERIFY(!view.isImageShown());
    QVERIFY(view.pixmap().width() <= 200 && view.pixmap().height() <= 150);
    // The frame is kept while the logo is shown, so the export stays enabled.
    QVERIFY(view.exportAction()->isEnabled());

    // The context menu, once the label filters its own events.
    view.installEventFilter(&view);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), view.mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(&view, &event);
    // Waits, since the menu may become visible only after the event is handled.
    QTRY_VERIFY(view.contextMenu()->isVisible());
    // The menu holds the export action and nothing else.
    QCOMPARE(view.contextMenu()->actions(), QList<QAction*>{ view.exportAction() });
    QCOMPARE(view.exportAction()->text(), QStringLiteral("Export current image..."));
    view.contextMenu()->hide();
}

void TestImageLabel::exportWritesTheFullFrame()
{
    ImageLabel view;
    view.resize(200, 150);
    const QImage frame = patternFrame(640, 480);
    view.setImage(frame);
    // Shown is the logo, exported is the frame.
    view.showLogo();

    const QString target = folder.filePath(QStringLiteral("frame.png"));
    QString proposed;
    QString title;
    // Records the file dialog's title and proposed path before choosing the target.
    modals.onNext([&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        title = dialog->windowTitle();
        if (files) {
            proposed = files->directory().filePath(
                files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text());
            QCOMPARE(files->nameFilters(), QStringList{ QStringLiteral("*.png") });
        }
        ModalHelper::chooseFile(dialog, target);
    });
    view.exportAction()->trigger();
    QCOMPARE(title, QStringLiteral("Save Image"));
    // The proposed name is untitled.png in the data save directory.
    QCOMPARE(proposed, folder.filePath(QStringLiteral("untitled.png")));

    QImage written(target, "PNG");
    QCOMPARE(written.size(), frame.size());
    // Pixel for pixel the frame given to setImage, not the label's scaled pixmap.
    QCOMPARE(written.convertToFormat(QImage::Format_RGB32), frame);
    QVERIFY(modals.boxes().isEmpty());

    // A cancelled dialog writes nothing.
    QVERIFY(QFile::remove(target));
    // An empty choice stands for a cancelled dialog.
    modals.chooseNextFile(QString());
    view.saveImage();
    QVERIFY(!QFile::exists(target));
}

void TestImageLabel::exportFailureIsReported()
{
    ImageLabel view;
    view.setImage(patternFrame(64, 48));
    // The folders do not exist, so writing fails and an error box naming the path is shown.
    const QString target = folder.filePath(QStringLiteral("missing/folder/frame.png"));
    modals.chooseNextFile(target);
    view.saveImage();
    QVERIFY(modals.waitForBoxes(0));
    QCOMPARE(modals.lastBox().title, QStringLiteral("Error"));
    QVERIFY2(modals.lastBox().text.contains(target), qPrintable(modals.lastBox().text));
    QVERIFY(!QFile::exists(target));
}

QTEST_MAIN(TestImageLabel)
#include "tst_imagelabel.moc"
