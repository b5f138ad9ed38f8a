// The melt plot's report pictures: the size and format asked for, only the
// chosen capillary drawn (black), and a capillary that barely changes drawn
// flat once normalised.
#include "settingstestsupport.h"
#include "datamanager.h"
#include "meltplot.h"
#include "settingkeys.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The first and last row holding a pixel of the colour, -1 when none. With
// inCanvas only the middle of the canvas counts, away from the axes' ticks
// and labels.
QPair<int, int> rowsOf(const QImage& image, QRgb color, bool inCanvas = false)
{
    const int left = inCanvas ? image.width() / 4 : 0;
    const int right = inCanvas ? image.width() * 3 / 4 : image.width();
    const int height = inCanvas ? image.height() * 85 / 100 : image.height();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = left; x < right; ++x) {
            if (image.pixel(x, y) == color) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    return { top, bottom };
}

bool holdsColor(const QImage& image, QRgb color)
{
    return rowsOf(image, color).first >= 0;
}

} // namespace

class TestMeltPlot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void renderOneCurve_data();
    void renderOneCurve();
    void withoutNormalisationTheCurveKeepsItsScale();

private:
    QImage render(int flags, int width = 640, int height = 480);

    QTemporaryDir store;
    Settings* settings = nullptr;
    DataManager* data = nullptr;
};

void TestMeltPlot::initTestCase()
{
    redirectUserStore(store);
    setDatabaseMode(false);
    settings = new Settings;
    // Pure colours, so that a stray curve is easy to see.
    Settings::setValue(SettingKeys::LeftLineColor, QColor(Qt::green));
    Settings::setValue(SettingKeys::CenterLineColor, QColor(Qt::blue));
    Settings::setValue(SettingKeys::RightLineColor, QColor(Qt::red));

    // Left melts at 45 degrees; centre moves by 0.02 only; right rises evenly.
    data = new DataManager(nullptr);
    data->parameters.initialTemperature = 40.0f;
    data->parameters.finalTemperature = 50.0f;
    for (int i = 0; i <= 100; ++i) {
        const double t = 40.0 + i * 0.1;
        data->temperatureSeries << t;
        data->timeOfDaySeries << i * 0.5;
        data->elapsedSeries << i * 0.5;
        data->detectorSeries[0] << (t < 45.0 ? 0.2 : 0.8);
        data->detectorSeries[1] << 0.5 + 0.02 * i / 100.0;
        data->detectorSeries[2] << i / 100.0;
    }
}

void TestMeltPlot::cleanupTestCase()
{
    delete data;
    delete settings;
}

QImage TestMeltPlot::render(int flags, int width, int height)
{
    MeltPlot plot(data, nullptr, false);
    QByteArray png;
    plot.renderCurveImage(width, height, flags, &png, "PNG");
    QImage image;
    image.loadFromData(png, "PNG");
    return image.convertToFormat(QImage::Format_RGB32);
}

void TestMeltPlot::renderOneCurve_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("flat");
    QTest::newRow("left") << 1 << false;
    QTest::newRow("centre, flat after normalising") << 2 << true;
    QTest::newRow("right") << 4 << false;
}

void TestMeltPlot::renderOneCurve()
{
    QFETCH(int, flags);
    QFETCH(bool, flat);
    Settings::setValue(SettingKeys::IntensityNormalization, true);

    const QImage image = render(flags);
    QCOMPARE(image.size(), QSize(640, 480));
    const QRgb black = qRgb(0, 0, 0);
    QVERIFY(holdsColor(image, black));
    for (QRgb other : { qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 0, 0) })
        QVERIFY(!holdsColor(image, other));
    QCOMPARE(image.pixel(2, 2), qRgb(255, 255, 255));

    // The curve's pen is 6 wide: a flat line covers a band about that high.
    const QPair<int, int> rows = rowsOf(image, black, true);
    const int span = rows.second - rows.first;
    if (flat)
        QVERIFY2(span < 12, qPrintable(QString::number(span)));
    else
        QVERIFY2(span > 200, qPrintable(QString::number(span)));
}

void TestMeltPlot::withoutNormalisationTheCurveKeepsItsScale()
{
    // Unscaled, the centre's small rise fills the autoscaled axis.
    Settings::setValue(SettingKeys::IntensityNormalization, false);
    const QImage image = render(2, 320, 240);
    QCOMPARE(image.size(), QSize(320, 240));
    const QPair<int, int> rows = rowsOf(image, qRgb(0, 0, 0), true);
    QVERIFY2(rows.second - rows.first > 80, qPrintable(QString::number(rows.second - rows.first)));
}

QTEST_MAIN(TestMeltPlot)
#include "tst_meltplot.moc"
