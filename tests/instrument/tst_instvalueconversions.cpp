// Conversions of the camera groups that need no instrument: exposure bytes,
// camera registers and window, and the detector rectangle rules.
#include "detectorsetting.h"
#include "exposure.h"
#include "imagesetting.h"

#include <QTest>

class TestInstValueConversions : public QObject
{
    Q_OBJECT

private slots:
    void exposureBytes_data();
    void exposureBytes();
    void windowRegisters_data();
    void windowRegisters();
    void detectorValidation_data();
    void detectorValidation();
};

// Each row is one exposure and its two register bytes, and every row holds exposure = low + 256 ×
// high: for example, 300 = 44 + 256 × 1.
void TestInstValueConversions::exposureBytes_data()
{
    QTest::addColumn<int>("exposure");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");

    QTest::newRow("largest accepted") << 100 << 100 << 0;
    QTest::newRow("zero") << 0 << 0 << 0;
    QTest::newRow("two bytes") << 300 << 44 << 1;
    QTest::newRow("both bytes full") << 65535 << 255 << 255;
}

// The conversion is checked in both directions, so splitting and joining must stay inverse for
// every row.
void TestInstValueConversions::exposureBytes()
{
    QFETCH(int, exposure);
    QFETCH(int, low);
    QFETCH(int, high);

    QCOMPARE(Exposure::toRegisters(exposure), qMakePair(low, high));
    QCOMPARE(Exposure::fromRegisters(low, high), exposure);
}

// In every row the read-back follows from the registers: left (r11 − 7) × 4, top (r10 − 2) × 4,
// width (r13 − r11 + 1) × 4 and height (r12 − r10 + 1) × 4. For the full frame, (167 − 8 + 1) × 4
// = 640.
void TestInstValueConversions::windowRegisters_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QVector<int>>("registers");   // 10, 11, 12, 13
    QTest::addColumn<QRect>("readBack");

    QTest::newRow("full frame") << QRect(4, 0, 640, 480) << QVector<int>{2, 8, 121, 167} << QRect(4, 0, 640, 480);
    // Left 5 reads back as 4, top 3 as 0, width 41 as 40 and height 22 as 24, so every read-back
    // lies on a four-pixel grid.
    QTest::newRow("off the grid") << QRect(5, 3, 41, 22) << QVector<int>{2, 8, 7, 17} << QRect(4, 0, 40, 24);
    // Parts outside the sensor and sizes under 8 come back as at least one 8-pixel step: here left
    // 0 and width (8 − 7 + 1) × 4 = 8.
    QTest::newRow("narrow, left of the sensor") << QRect(-3, 0, 5, 480) << QVector<int>{2, 7, 121, 8} << QRect(0, 0, 8, 480);
    QTest::newRow("low, above the sensor") << QRect(4, -9, 640, 3) << QVector<int>{2, 8, 3, 167} << QRect(4, 0, 640, 8);
    QTest::newRow("exactly the minimum") << QRect(0, 0, 10, 10) << QVector<int>{2, 7, 3, 8} << QRect(0, 0, 8, 8);
    // A null QRect gets the same minimum registers as a 10 × 10 window at the origin.
    QTest::newRow("empty rectangle") << QRect() << QVector<int>{2, 7, 3, 8} << QRect(0, 0, 8, 8);
}

void TestInstValueConversions::windowRegisters()
{
    QFETCH(QRect, window);
    QFETCH(QVector<int>, registers);
    QFETCH(QRect, readBack);

    QCOMPARE(ImageSetting::registersFromWindow(window), registers);
    QCOMPARE(ImageSetting::windowFromRegisters(registers[0], registers[1], registers[2], registers[3]), readBack);
}

// Together the rows set the rule: exactly three rectangles, left and top above 0, one shared top
// and bottom, left not past right, and each left beyond the previous right.
void TestInstValueConversions::detectorValidation_data()
{
    QTest::addColumn<QVector<QRect>>("rects");
    QTest::addColumn<bool>("valid");

    // The rectangle is built from corner points, so right and bottom are inclusive, and area(90,
    // 70) gives a right edge before the left.
    const auto area = [](int left, int right, int top = 20, int bottom = 76) {
        return QRect(QPoint(left, top), QPoint(right, bottom));
    };
    QTest::newRow("apart") << QVector<QRect>{area(30, 50), area(70, 90), area(110, 130)} << true;
    // Single columns 1, 2 and 3 pass, so a rectangle may start right after the previous one ends.
    // Only a shared column, as in the next two rows, fails.
    QTest::newRow("one pixel wide, one apart") << QVector<QRect>{area(1, 1), area(2, 2), area(3, 3)} << true;
    QTest::newRow("touching 0 and 1") << QVector<QRect>{area(30, 50), area(50, 90), area(110, 130)} << false;
    QTest::newRow("touching 1 and 2") << QVector<QRect>{area(30, 50), area(70, 110), area(110, 130)} << false;
    QTest::newRow("out of order") << QVector<QRect>{area(70, 90), area(30, 50), area(110, 130)} << false;
    QTest::newRow("top 0") << QVector<QRect>{area(30, 50, 0), area(70, 90, 0), area(110, 130, 0)} << false;
    QTest::newRow("left 0") << QVector<QRect>{area(0, 50), area(70, 90), area(110, 130)} << false;
    QTest::newRow("tops differ") << QVector<QRect>{area(30, 50), area(70, 90, 21), area(110, 130)} << false;
    QTest::newRow("bottoms differ") << QVector<QRect>{area(30, 50), area(70, 90), area(110, 130, 20, 75)} << false;
    QTest::newRow("right before left") << QVector<QRect>{area(30, 50), area(90, 70), area(110, 130)} << false;
    QTest::newRow("two rectangles") << QVector<QRect>{area(30, 50), area(70, 90)} << false;
    QTest::newRow("four rectangles") << QVector<QRect>{area(30, 50), area(70, 90), area(110, 130), area(150, 160)} << false;
    QTest::newRow("none") << QVector<QRect>() << false;
}

void TestInstValueConversions::detectorValidation()
{
    QFETCH(QVector<QRect>, rects);
    QFETCH(bool, valid);

    QCOMPARE(DetectorSetting::validate(rects), valid);
}

QTEST_APPLESS_MAIN(TestInstValueConversions)
#include "tst_instvalueconversions.moc"
