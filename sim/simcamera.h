#ifndef SIMCAMERA_H
#define SIMCAMERA_H

#include <QByteArray>

class SimValueStore;

// Builds the binary reply to "$RCI?": an 8-byte header (marker 0xF245, payload
// length in bytes 4..7, little-endian) and the payload: time of day in ms at
// offset 8, temperature x 4096 at 16, the 29 camera registers at 24 and the grey
// pixels from 54, W = 4 (r13 - r11 + 1) wide and H = 4 (r12 - r10 + 1) high.
// The detector areas brighten as their samples melt.
class SimCamera
{
public:
    static constexpr quint16 Marker = 0xF245;
    static constexpr int HeaderSize = 8;
    static constexpr int PixelOffset = 54;

    static QByteArray packet(const SimValueStore& store, quint32 timeOfDayMs, double temperature,
                             const double meltedFraction[3]);
};

#endif // SIMCAMERA_H
