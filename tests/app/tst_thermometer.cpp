// The thermometer as a person sees it: the colours of the top cap, the bulb
// and the tube's column for temperatures around the scale's ends, and the
// value below it.
#include "picturesupport.h"
#include "thermometer.h"

#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QTest>

#include <algorithm>

namespace {

// The data rows store these as int through unary plus, and the test compares them as ints.
enum Shade { Blue, Red };

// Red and blue parts are told apart by their dominant channel.
Shade shadeAt(const QImage& image, double x, double y)
{
    const QColor c = image.pixelColor(int(x), int(y));
    // A tie between red and blue counts as Blue.
    return c.red() > c.blue() ? Red : Blue;
}

} // namespace

class TestThermometer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void colours_data();
    void colours();
    void resetAndSize();
};

void TestThermometer::initTestCase()
{
    // The C locale keeps a decimal point in the label text, e.g. " 50.00".
    QLocale::setDefault(QLocale::c());
}

void TestThermometer::colours_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("temperature");
    QTest::addColumn<int>("cap");
    QTest::addColumn<int>("bulb");
    QTest::addColumn<int>("upperTube");
    QTest::addColumn<int>("lowerTube");
    QTest::addColumn<QString>("value");
    // At exactly the high end the tube is full while the cap stays blue; only a temperature above
    // it turns the cap red.
    QTest::newRow("T = high: full tube, cap still blue") << 40.0 << 50.0 << 50.0 << +Blue << +Red << +Red << +Red << " 50.00";
    QTest::newRow("T > high: cap red") << 40.0 << 50.0 << 50.5 << +Red << +Red << +Red << +Red << " 50.50";
    QTest::newRow("half way") << 40.0 << 50.0 << 45.0 << +Blue << +Red << +Blue << +Red << " 45.00";
    QTest::newRow("T = low - 0.05: bulb red, tube empty") << 40.0 << 50.0 << 39.95 << +Blue << +Red << +Blue << +Blue << " 39.95";
    QTest::newRow("T = low: no column") << 40.0 << 50.0 << 40.0 << +Blue << +Red << +Blue << +Blue << " 40.00";
    QTest::newRow("T below low: all blue") << 40.0 << 50.0 << 12.5 << +Blue << +Blue << +Blue << +Blue << " 12.50";
    QTest::newRow("equal ends, T = high") << 60.0 << 60.0 << 60.0 << +Blue << +Red << +Red << +Red << " 60.00";
    QTest::newRow("equal ends, T just below") << 60.0 << 60.0 << 59.99 << +Blue << +Red << +Blue << +Blue << " 59.99";
    // Values are padded to six characters, " 50.00", so a three-digit value leaves no leading
    // space.
    QTest::newRow("above 100") << 40.0 << 150.0 << 140.0 << +Blue << +Red << +Red << +Red << "140.00";
}

void TestThermometer::colours()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, temperature);
    QFETCH(int, cap);
    QFETCH(int, bulb);
    QFETCH(int, upperTube);
    QFETCH(int, lowerTube);
    QFETCH(QString, value);

    Thermometer thermometer;
    // The size is set and the widget shown before grabbing, so the tube geometry below matches the
    // picture.
    thermometer.resize(220, 420);
    thermometer.show();
    thermometer.setLowTemperature(low);
    thermometer.setHighTemperature(high);
    thermometer.setTemperature(temperature);
    const QImage image = thermometer.grab().toImage();

    // The tube's layout, as the widget makes it from its size and its label.
    const auto* label = thermometer.findChild<QLabel*>();
    QVERIFY(label);
    // With a width of 220 the tube is 22 wide unless the label is wider than 110, when 20% of the
    // label's width wins.
    const double w = std::max(0.1 * thermometer.width(), 0.2 * label->width());
    const double r = 0.5 * w;
    const double cx = 0.25 * thermometer.width();
    const double top = 0.5 * r + 15;
    const double bottom = thermometer.height() - 1.5 * r - 15 - label->height();
    const double length = bottom - top;

    // The cap is sampled half a radius above the tube's top and the bulb half a radius below its
    // bottom; the tube is sampled a quarter of its length in from each end.
    QCOMPARE(int(shadeAt(image, cx, top - 0.5 * r)), cap);
    QCOMPARE(int(shadeAt(image, cx, bottom + 0.5 * r)), bulb);
    QCOMPARE(int(shadeAt(image, cx, top + 0.25 * length)), upperTube);
    QCOMPARE(int(shadeAt(image, cx, bottom - 0.25 * length)), lowerTube);
    QCOMPARE(label->text(), QStringLiteral("<strong><font color=\"#FF4500\">%1</font></strong> \u00B0C ").arg(value));
    // The label stands centred below the bulb.
    QCOMPARE(label->x(), (thermometer.width() - label->width()) / 2);
    QCOMPARE(label->y(), int(1.5 * r + bottom));

    // The picture name is the data tag with its spaces turned into underscores.
    savePicture(&thermometer, QStringLiteral("thermometer-%1").arg(QTest::currentDataTag()).replace(' ', '_'));
}

void TestThermometer::resetAndSize()
{
    Thermometer thermometer;
    // Before any temperature is set, the label holds the widest value, 999.99.
    QCOMPARE(thermometer.findChild<QLabel*>()->text(), QStringLiteral("999.99 \u00B0C "));
    thermometer.setLowTemperature(80.0);
    thermometer.setHighTemperature(120.0);
    thermometer.setTemperature(101.0);
    // reset returns the temperature to 0 and the scale to 40–50, whatever was set before.
    thermometer.reset();
    QCOMPARE(thermometer.temperature(), 0.0);
    QCOMPARE(thermometer.lowTemperature(), 40.0);
    QCOMPARE(thermometer.highTemperature(), 50.0);

    QFont smaller = thermometer.font();
    smaller.setPointSizeF(smaller.pointSizeF() - 1);
    const QFontMetricsF metrics(smaller);
    // The font one point smaller sets every size: five times the width of "999.99" across, and
    // fifteen line heights plus 15 high.
    const QSize expected(int(5 * metrics.horizontalAdvance(QStringLiteral("999.99"))),
                         int(15 * metrics.height() + 15));
    QCOMPARE(thermometer.minimumSize(), expected);
    QCOMPARE(thermometer.sizeHint(), expected);
    QCOMPARE(thermometer.minimumSizeHint(), expected);
    QCOMPARE(thermometer.sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
}

QTEST_MAIN(TestThermometer)
#include "tst_thermometer.moc"
