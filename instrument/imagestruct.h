#ifndef IMAGESTRUCT_H
#define IMAGESTRUCT_H

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

// One camera frame: the packet header fields, the oven temperature, the
// camera registers with the window they give, and the grey pixels.
struct ImageStruct
{
    quint16 marker = 0;        // 0xF245 on image packets
    qint16 reserved = 0;
    qint32 payloadLength = 0;  // bytes after the 8-byte packet header
    qint32 timeOfDay = 0;      // instrument time of day in ms; read it as unsigned
    qint32 spare = 0;
    double temperature = 0.0;  // oven temperature, degrees C
    QByteArray registers;      // camera control registers 0..28
    int left = 0;              // image window on the sensor
    int top = 0;
    int width = 0;
    int height = 0;
    QByteArray pixels;         // 8-bit grey, row by row, width per row
    QVector<quint32> rgb;      // 0xFFRRGGBB, row by row; empty for grey frames
};

#endif // IMAGESTRUCT_H
