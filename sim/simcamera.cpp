/*
 * Builds one camera frame from the simulator's register values and the melt state. It reads the 29
 * "$CRV" registers, derives the frame window from four of them, and fills the header with the
 * marker, payload length, time and scaled temperature. It then paints each capillary's detector
 * rectangle with a grey that moves from the solid level toward the melt level as that sample's
 * melted fraction grows. Every other pixel keeps the background value.
 */
#include "simcamera.h"

#include "simvaluestore.h"

#include <QtEndian>

namespace {

constexpr int MaxSide = 1024;     // registers are bytes: 4 * 256 pixels at most
constexpr quint8 Background = 24;
constexpr quint8 Capillary = 70;  // solid sample
constexpr quint8 Melted = 235;    // clear melt

void putLe32(QByteArray& data, int offset, qint32 value)
{
    qToLittleEndian<qint32>(value, reinterpret_cast<uchar*>(data.data() + offset));
}

} // namespace

QByteArray SimCamera::packet(const SimValueStore& store, quint32 timeOfDayMs, double temperature,
                             const double meltedFraction[3])
{
    // Each register is masked to one byte, so a stored 300 is sent and used as 44.
    int reg[29];
    for (int i = 0; i < 29; ++i)
        reg[i] = store.value("$CRV", i).toInt() & 0xFF;
    // Window origin in pixels, in steps of 4: r11 = 10 gives left 12, and r10 = 5 gives top 12.
    const int left = 4 * reg[11] - 28;
    const int top = 4 * reg[10] - 8;
    int width = 4 * (reg[13] - reg[11] + 1);
    int height = 4 * (reg[12] - reg[10] + 1);
    // With r11 = 10 and r13 = 9 the width is 0, so both sides are zeroed and only the header and
    // registers are sent.
    if (width <= 0 || height <= 0 || width > MaxSide || height > MaxSide)
        width = height = 0;   // a window the registers cannot describe: no pixels

    QByteArray data(PixelOffset + width * height, char(Background));
    std::fill(data.begin(), data.begin() + PixelOffset, char(0));
    qToLittleEndian<quint16>(Marker, reinterpret_cast<uchar*>(data.data()));
    putLe32(data, 4, data.size() - HeaderSize);
    putLe32(data, 8, qint32(timeOfDayMs));
    putLe32(data, 16, qint32(qRound(temperature * 4096.0)));
    for (int i = 0; i < 29; ++i)
        data[24 + i] = char(reg[i]);

    // Detector areas in frame coordinates, clipped to the frame.
    const int yTop = qMax(0, store.value("$CYT").toInt() - top);
    // Rows are shared by all three capillaries. With height 0, yBottom is -1 and no row is
    // painted. A detector lying outside the window also leaves the bounds crossed, so it paints
    // nothing.
    const int yBottom = qMin(height - 1, store.value("$CYB").toInt() - top);
    for (int cap = 0; cap < 3; ++cap) {
        const int xLeft = qMax(0, store.value("$CXT", cap).toInt() - left);
        const int xRight = qMin(width - 1, store.value("$CXB", cap).toInt() - left);
        const double f = qBound(0.0, meltedFraction[cap], 1.0);
        // With f = 0.5 the grey is 70 + 0.5 * 165 = 152.5, which qRound makes 153.
        const char grey = char(qRound(Capillary + f * (Melted - Capillary)));
        for (int y = yTop; y <= yBottom; ++y) {
            char* row = data.data() + PixelOffset + y * width;
            for (int x = xLeft; x <= xRight; ++x)
                row[x] = grey;
        }
    }
    return data;
}
