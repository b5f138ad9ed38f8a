// The camera frame decoder on hand-built packets, with the detector areas
// taken from a value store that the simulated instrument filled.
#include "camera.h"
#include "detectorsetting.h"
#include "readylink.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

namespace {

// A window of 40 x 20 pixels at (4, 0) on the sensor, and three detector
// areas in it: columns 2-5, 10-13 and 20-29, rows 4-9.
const int WindowLeft = 4;
// Pixels per row and rows of the test frame; testPixels addresses pixel (column, row) at row *
// Width + column.
const int Width = 40;
const int Height = 20;

// Builds a camera packet: a 54-byte header laid out by bytes(), followed by the raw pixels.
struct Packet
{
    // The marker the decoder accepts; the byte-swapped 0x45F2 is among the dropped packets.
    quint16 marker = 0xF245;
    // Register bytes 10 to 13. The geometry rows fit left = 4·(r11−7), top = 4·(r10−2), width =
    // 4·(r13−r11+1), height = 4·(r12−r10+1); with these defaults that is (4, 0, 40, 20).
    quint8 r10 = 2, r11 = 8, r12 = 6, r13 = 17;
    // Fixed point at 4096 per degree, so 25.5 is stored as 104448.
    qint32 temperature = qint32(25.5 * 4096);
    qint32 timeOfDay = 45296789;
    QByteArray pixels;

    // Offsets: marker at 0, the reserved word 258 at 2, the length at 4, time of day at 8, spare
    // −7 at 12, temperature at 16, 29 register bytes at 24 to 52 (each 100 + i unless set), bytes
    // 20–23 and 53 zero, pixels from 54.
    QByteArray bytes() const
    {
        QByteArray data(54, '\0');
        auto* p = reinterpret_cast<uchar*>(data.data());
        qToLittleEndian<quint16>(marker, p);
        qToLittleEndian<qint16>(258, p + 2);
        qToLittleEndian<qint32>(timeOfDay, p + 8);
        qToLittleEndian<qint32>(-7, p + 12);
        qToLittleEndian<qint32>(temperature, p + 16);
        for (int i = 0; i < 29; ++i)
            p[24 + i] = uchar(100 + i);
        p[24 + 10] = r10;
        p[24 + 11] = r11;
        p[24 + 12] = r12;
        p[24 + 13] = r13;
        data += pixels;
        // The pointer is taken again because appending the pixels may reallocate the array. The
        // length excludes the first 8 bytes: with 800 pixels it is 846.
        qToLittleEndian<qint32>(data.size() - 8, reinterpret_cast<uchar*>(data.data()) + 4);
        return data;
    }
};

// Area 0 white, area 1 at a fifth, area 2 white in its upper half; the rest
// of the frame is grey that no area may count.
QByteArray testPixels()
{
    // Background value 77 lies outside every area, so a mean that counted it would not come out
    // 1.0, 0.2 or 0.5.
    QByteArray pixels(Width * Height, char(77));
    const auto fill = [&](int left, int right, int top, int bottom, uchar value) {
        for (int row = top; row <= bottom; ++row)
            for (int column = left; column <= right; ++column)
                pixels[row * Width + column] = char(value);
    };
    // Area 0 is all 255, area 1 all 51 (255/5), and area 2 is 255 in rows 4–6 and 0 in rows 7–9,
    // giving means 1.0, 0.2 and 0.5.
    fill(2, 5, 4, 9, 255);
    fill(10, 13, 4, 9, 51);
    fill(20, 29, 4, 6, 255);
    fill(20, 29, 7, 9, 0);
    return pixels;
}

// Sets the simulator's registers to match Packet's defaults and its detector columns to sensor
// columns, i.e. the frame columns plus WindowLeft (area 2 becomes 24 to 33). All this happens
// before connecting, so the full status read picks the values up.
bool connectWithAreas(Simulator& sim, MessageProxy& proxy)
{
    sim.setValue("$CRV", 10, "2");
    sim.setValue("$CRV", 11, "8");
    sim.setValue("$CRV", 12, "6");
    sim.setValue("$CRV", 13, "17");
    const int columns[3][2] = {{2, 5}, {10, 13}, {20, 29}};
    for (int i = 0; i < 3; ++i) {
        sim.setValue("$CXT", i, QByteArray::number(WindowLeft + columns[i][0]));
        sim.setValue("$CXB", i, QByteArray::number(WindowLeft + columns[i][1]));
    }
    sim.setValue("$CYT", "4");
    sim.setValue("$CYB", "9");
    return ReadyLink::connectReady(sim, proxy);
}

// The spy exists before processImageData, so a synchronous emission is caught. nullptr means the
// packet was dropped; a non-null result points into the camera's own buffers.
ImageStruct* decode(Camera& camera, const Packet& packet)
{
    QSignalSpy frames(&camera, &Camera::newImageAvailable);
    QByteArray data = packet.bytes();
    camera.processImageData(data);
    return frames.isEmpty() ? nullptr : frames.at(0).at(0).value<ImageStruct*>();
}

} // namespace

// Lets QVariant hold the frame pointer, which the spies' value<ImageStruct*>() needs.
Q_DECLARE_METATYPE(ImageStruct*)

class TestCamera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void geometry_data();
    void geometry();
    void headerAndTemperature_data();
    void headerAndTemperature();
    void detectorMeans();
    void alternatingBuffers();
    void malformedPacketsDropped_data();
    void malformedPacketsDropped();
    void framesFromTheInstrument();
    void drawsDetectorAreas();

private:
    Simulator sim;
    MessageProxy proxy;
    // Declared after proxy, so it is built after the proxy it takes.
    Camera camera{&proxy};
};

void TestCamera::initTestCase()
{
    qRegisterMetaType<ImageStruct*>();
    // One connection for the whole class; every test relies on the detector areas read here.
    QVERIFY(connectWithAreas(sim, proxy));
}

void TestCamera::geometry_data()
{
    QTest::addColumn<int>("r10");
    QTest::addColumn<int>("r11");
    QTest::addColumn<int>("r12");
    QTest::addColumn<int>("r13");
    QTest::addColumn<QRect>("window");

    QTest::newRow("40 x 20 at (4, 0)") << 2 << 8 << 6 << 17 << QRect(4, 0, 40, 20);
    QTest::newRow("one register row is 4 rows") << 2 << 8 << 2 << 17 << QRect(4, 0, 40, 4);
    // With r11 121 and r13 167, width is 4·(167−121+1) = 188, which holds only if bytes above 127
    // are read unsigned.
    QTest::newRow("register bytes are unsigned") << 2 << 121 << 6 << 167 << QRect(456, 0, 188, 20);
    QTest::newRow("largest registers") << 255 << 255 << 255 << 255 << QRect(992, 1012, 4, 4);
}

void TestCamera::geometry()
{
    QFETCH(int, r10);
    QFETCH(int, r11);
    QFETCH(int, r12);
    QFETCH(int, r13);
    QFETCH(QRect, window);

    Packet packet;
    packet.r10 = quint8(r10);
    packet.r11 = quint8(r11);
    packet.r12 = quint8(r12);
    packet.r13 = quint8(r13);
    packet.pixels = testPixels();
    const ImageStruct* frame = decode(camera, packet);
    QVERIFY(frame);
    QCOMPARE(QRect(frame->left, frame->top, frame->width, frame->height), window);
    QCOMPARE(frame->registers.size(), 29);
    QCOMPARE(quint8(frame->registers.at(11)), quint8(r11));
    QCOMPARE(quint8(frame->registers.at(13)), quint8(r13));
    // Register 28 keeps bytes()'s default 100 + 28 = 128.
    QCOMPARE(quint8(frame->registers.at(28)), quint8(128));
}

void TestCamera::headerAndTemperature_data()
{
    QTest::addColumn<qint32>("raw");
    QTest::addColumn<double>("celsius");

    QTest::newRow("room") << qint32(25.5 * 4096) << 25.5;
    QTest::newRow("top of the range") << qint32(400 * 4096) << 400.0;
    QTest::newRow("zero") << qint32(0) << 0.0;
    // Raw −21504, i.e. −5.25 × 4096.
    QTest::newRow("below zero") << qint32(-5.25 * 4096) << -5.25;
}

void TestCamera::headerAndTemperature()
{
    QFETCH(qint32, raw);
    QFETCH(double, celsius);

    Packet packet;
    packet.temperature = raw;
    packet.pixels = testPixels();
    const ImageStruct* frame = decode(camera, packet);
    QVERIFY(frame);
    QCOMPARE(frame->temperature, celsius);
    QCOMPARE(frame->marker, quint16(0xF245));
    QCOMPARE(frame->reserved, qint16(258));
    QCOMPARE(frame->payloadLength, 54 + Width * Height - 8);
    QCOMPARE(frame->timeOfDay, 45296789);
    QCOMPARE(frame->spare, -7);
    QCOMPARE(frame->pixels, packet.pixels);
    QVERIFY(frame->rgb.isEmpty());
}

void TestCamera::detectorMeans()
{
    Packet packet;
    packet.pixels = testPixels();
    QVERIFY(decode(camera, packet));
    // From testPixels: 255/255, 51/255 and half of 255/255.
    QCOMPARE(camera.detectorMeans(), (QVector<double>{1.0, 0.2, 0.5}));

    // A short frame: rows 0-6 and three pixels of row 7. What is missing
    // counts as black, since the whole area divides.
    packet.pixels.truncate(7 * Width + 3);
    // 283 bytes. Area 0 has rows 4–6 (12 white) plus column 2 of row 7, so 13/24. Area 1 has 12 of
    // its 24 pixels at 0.2, giving 0.1. Area 2's white rows 4–6 are all present, giving 0.5.
    QVERIFY(decode(camera, packet));
    QCOMPARE(camera.detectorMeans(), (QVector<double>{13.0 / 24, 0.1, 0.5}));

    // Nothing but the header: a frame without pixels.
    packet.pixels.clear();
    const ImageStruct* frame = decode(camera, packet);
    QVERIFY(frame);
    QVERIFY(frame->pixels.isEmpty());
    QCOMPARE(camera.detectorMeans(), (QVector<double>{0, 0, 0}));

    // Without a ready link there are no areas: the frame still comes, the means are 0.
    MessageProxy idle;
    Camera idleCamera(&idle);
    QCOMPARE(idleCamera.detectorMeans(), (QVector<double>{0, 0, 0}));   // before any frame
    // Must precede the decode; the test fails if this debug message is not logged.
    QTest::ignoreMessage(QtDebugMsg, "Invalid detector areas");
    packet.pixels = testPixels();
    QVERIFY(decode(idleCamera, packet));
    QCOMPARE(idleCamera.detectorMeans(), (QVector<double>{0, 0, 0}));
}

// The camera alternates between two frame buffers. Frame 3 reuses frame 1's buffer, while frame 1
// stays intact as long as frame 2 is the latest. Temperature i × 4096 marks each frame with i
// degrees.
void TestCamera::alternatingBuffers()
{
    Packet packet;
    packet.pixels = testPixels();
    QList<ImageStruct*> frames;
    for (int i = 1; i <= 3; ++i) {
        packet.temperature = i * 4096;
        frames.append(decode(camera, packet));
        QVERIFY(frames.last());
        if (i == 2)
            QCOMPARE(frames.at(0)->temperature, 1.0);   // the previous frame is still whole
    }
    QVERIFY(frames.at(0) != frames.at(1));
    QCOMPARE(frames.at(2), frames.at(0));
    QCOMPARE(frames.at(1)->temperature, 2.0);
    QCOMPARE(frames.at(2)->temperature, 3.0);
}

void TestCamera::malformedPacketsDropped_data()
{
    QTest::addColumn<QByteArray>("data");

    Packet good;
    good.pixels = testPixels();
    Packet wrongMarker = good;
    wrongMarker.marker = 0x45F2;
    Packet noWidth = good;
    // Width 4·(r11−1−r11+1) = 0.
    noWidth.r13 = quint8(good.r11 - 1);
    Packet negativeHeight = good;
    // Height 4·(r10−2−r10+1) = −4.
    negativeHeight.r12 = quint8(good.r10 - 2);

    QTest::newRow("empty") << QByteArray();
    // 53 bytes, one short of the 54-byte header.
    QTest::newRow("one byte short of the header") << good.bytes().left(53);
    QTest::newRow("wrong marker") << wrongMarker.bytes();
    QTest::newRow("width 0") << noWidth.bytes();
    QTest::newRow("negative height") << negativeHeight.bytes();
}

// A good packet first puts known content in one buffer. The bad packet must then emit nothing,
// leave that buffer and the means untouched, and not advance the alternation.
void TestCamera::malformedPacketsDropped()
{
    QFETCH(QByteArray, data);

    Packet good;
    good.pixels = testPixels();
    good.temperature = 11 * 4096;
    ImageStruct* before = decode(camera, good);
    QVERIFY(before);

    QSignalSpy frames(&camera, &Camera::newImageAvailable);
    // Requires the warning; it fails if the drop goes unlogged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Dropped a camera packet"));
    camera.processImageData(data);
    QCOMPARE(frames.count(), 0);
    QCOMPARE(before->temperature, 11.0);
    QCOMPARE(camera.detectorMeans(), (QVector<double>{1.0, 0.2, 0.5}));

    // The next good packet fills the other buffer, as if nothing had come between.
    ImageStruct* after = decode(camera, good);
    QVERIFY(after);
    QVERIFY(after != before);
}

void TestCamera::framesFromTheInstrument()
{
    QSignalSpy frames(&camera, &Camera::newImageAvailable);
    // The frame comes from the simulator through the proxy, so its geometry checks the registers
    // set in connectWithAreas.
    proxy.sendCommand("$RCI?");
    QVERIFY(frames.wait());
    const auto* frame = frames.at(0).at(0).value<ImageStruct*>();
    QCOMPARE(QRect(frame->left, frame->top, frame->width, frame->height), QRect(4, 0, 40, 20));
    QCOMPARE(frame->pixels.size(), Width * Height);
    QCOMPARE(camera.detectorMeans().size(), 3);
}

void TestCamera::drawsDetectorAreas()
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Pen width 0 draws one-pixel lines.
    painter.setPen(QPen(Qt::black, 0));
    camera.detectorSetting()->drawDetectorRects(painter);
    painter.end();

    const QRgb black = qRgb(0, 0, 0);
    // Frame coordinates: (2, 4) is area 0's top-left, (10, 9) area 1's bottom-left and (29, 4)
    // area 2's top-right. The areas were stored in sensor columns, so these show WindowLeft taken
    // back off.
    QCOMPARE(image.pixel(2, 4), black);    // corners of the areas
    QCOMPARE(image.pixel(10, 9), black);
    QCOMPARE(image.pixel(29, 4), black);
    QCOMPARE(image.pixel(3, 5), qRgb(255, 255, 255));   // inside an area
    QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));   // outside every area
}

QTEST_MAIN(TestCamera)
#include "tst_camera.moc"
