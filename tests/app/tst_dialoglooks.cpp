// What a person sees of each instrument settings dialog, filled from the
// simulated instrument. Each picture is kept with the build's test output
// (tests/app/screenshots) to be looked at; here it is checked to start at its
// form's size and to be drawn whole.
#include "dialogtestsupport.h"

#include "cameraautoaligndialog.h"
#include "detectorsettingdialog.h"
#include "eventwait.h"
#include "exposuredialog.h"
#include "imagesettingdialog.h"
#include "ovencaldialog.h"
#include "ovensettingdialog.h"
#include "samplesettingdialog.h"
#include "systemnamesettingdialog.h"
#include "thresholdsettingdialog.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLayout>
#include <QSet>
#include <QtTest>

#include <functional>
#include <memory>

using DialogMaker = std::function<QDialog*(Kalvetor*)>;
// Registering the function type lets it serve as a data column.
Q_DECLARE_METATYPE(DialogMaker)

class TestDialogLooks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void grab_data();
    void grab();

private:
    DialogRig rig;
};

void TestDialogLooks::initTestCase()
{
    // As the program shows them.
    QApplication::setStyle(QStringLiteral("fusion"));
    // One connection serves every row; each dialog is built on the same device.
    QVERIFY(rig.connect());
}

void TestDialogLooks::grab_data()
{
    QTest::addColumn<DialogMaker>("make");
    QTest::addColumn<QSize>("size");
    // The second column is the size the dialog's form starts at, checked before it is shown.
    QTest::newRow("exposure") << DialogMaker([](Kalvetor* d) { return new ExposureDialog(d->camera()); })
                              << QSize(272, 219);
    QTest::newRow("imagesetting") << DialogMaker([](Kalvetor* d) { return new ImageSettingDialog(d->camera()); })
                                  << QSize(262, 146);
    QTest::newRow("detectorsetting")
        << DialogMaker([](Kalvetor* d) { return new DetectorSettingDialog(d->camera()); }) << QSize(260, 249);
    QTest::newRow("cameraautoalign") << DialogMaker([](Kalvetor* d) { return new CameraAutoAlignDialog(d); })
                                     << QSize(262, 206);
    QTest::newRow("ovensetting") << DialogMaker([](Kalvetor* d) { return new OvenSettingDialog(d); })
                                 << QSize(176, 188);
    QTest::newRow("thresholdsetting") << DialogMaker([](Kalvetor* d) { return new ThresholdSettingDialog(d); })
                                      << QSize(176, 222);
    QTest::newRow("samplesetting") << DialogMaker([](Kalvetor* d) { return new SampleSettingDialog(d); })
                                   << QSize(261, 288);
    QTest::newRow("systemnamesetting") << DialogMaker([](Kalvetor* d) { return new SystemNameSettingDialog(d); })
                                       << QSize(222, 123);
    QTest::newRow("ovencal") << DialogMaker([](Kalvetor* d) { return new OvenCalDialog(d); }) << QSize(245, 261);
}

void TestDialogLooks::grab()
{
    QFETCH(DialogMaker, make);
    QFETCH(QSize, size);
    // Owned here, so each row's dialog is destroyed at the row's end.
    std::unique_ptr<QDialog> dialog(make(&rig.device));
    QCOMPARE(dialog->size(), size);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // The rig's answers and the queued events are handled before the grab, so the picture shows
    // the instrument's values.
    QVERIFY(answered(rig));
    QVERIFY(handleQueuedEvents());

    const QImage image = dialog->grab().toImage();
    // The file is named after the row's tag, as exposure.png for the first row.
    const QString path = QStringLiteral(SCREENSHOT_DIR "/%1.png").arg(QLatin1String(QTest::currentDataTag()));
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    QVERIFY(image.save(path, "PNG"));
    qInfo().noquote() << "Screenshot:" << path;
    // Shown whole: the dialog grows where this system's fonts need more room.
    const QSize needed = dialog->layout()->minimumSize();
    // The grab must be at least as large as the layout's minimum, so no part is cut off.
    QVERIFY(needed.width() <= image.width() && needed.height() <= image.height());
    QSet<QRgb> colors;
    // Every second pixel across and down is sampled; more than 10 distinct colours means the
    // dialog was drawn rather than left blank.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colors.insert(image.pixel(x, y));
    }
    QVERIFY2(colors.size() > 10, qPrintable(QStringLiteral("%1 colours").arg(colors.size())));
    dialog->reject();
}

QTEST_MAIN(TestDialogLooks)
#include "tst_dialoglooks.moc"
