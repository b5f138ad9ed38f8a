/*
 * Decodes each binary image packet from the link into one of two alternating frame buffers, then
 * computes the mean intensity of the three detector areas and emits the frame. Construction
 * subscribes the exposure, window and detector-area settings on the link, and destruction
 * unsubscribes them. A packet is read at fixed little-endian offsets: header words up to byte 16,
 * the temperature at byte 16, the camera registers from byte 24, and the pixels from
 * PacketHeaderSize on.
 */
#include "camera.h"

#include "detectorsetting.h"
#include "exposure.h"
#include "imagesetting.h"
#include "messageproxy.h"

#include <QDebug>
#include <QRect>
#include <QtEndian>

namespace {

const int TemperatureOffset = 16;
const int RegisterOffset = 24;

} // namespace

Camera::Camera(MessageProxy* link, QObject* parent)
    : QObject(parent),
      exposureSetting(new Exposure(link, this)),
      windowSetting(new ImageSetting(link, this)),
      detectorAreas(new DetectorSetting(link, this))
{
    exposureSetting->subscribe();
    windowSetting->subscribe();
    detectorAreas->subscribe();
    connect(link, &Communication::dataTransferFinished, this, &Camera::processImageData);
}

Camera::~Camera()
{
    exposureSetting->unsubscribe();
    windowSetting->unsubscribe();
    detectorAreas->unsubscribe();
}

void Camera::processImageData(QByteArray& data)
{
    // The buffer that is not current is filled, so the frame last emitted stays untouched. If
    // decoding fails, current does not change and receivers keep the previous frame.
    ImageStruct* next = current == &buffers[0] ? &buffers[1] : &buffers[0];
    if (!decode(data, *next))
        return;
    current = next;
    computeDetectorMeans(*current);
    // This buffer last held the frame from two packets ago; clearing rgb keeps that frame's data
    // from going out with the new one.
    current->rgb.clear();
    emit newImageAvailable(current);
}

// Fills the frame from one packet; false, with the packet logged and
// dropped, when it cannot be an image.
bool Camera::decode(const QByteArray& data, ImageStruct& frame) const
{
    // The header must be complete before any fixed-offset read; 54 bytes covers the temperature
    // and all 29 register bytes.
    if (data.size() < PacketHeaderSize) {
        qWarning() << "Dropped a camera packet of" << data.size() << "bytes, shorter than its header";
        return false;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const quint16 marker = qFromLittleEndian<quint16>(bytes);
    if (marker != Communication::ImageMarker) {
        qWarning() << "Dropped a camera packet with marker" << Qt::hex << marker;
        return false;
    }
    const auto reg = [bytes](int i) { return int(bytes[RegisterOffset + i]); };
    // Camera registers 10 to 13 of this packet give the pixel window, so every frame carries its
    // own size and does not depend on earlier settings.
    const QRect window = ImageSetting::windowFromRegisters(reg(10), reg(11), reg(12), reg(13));
    if (window.width() <= 0 || window.height() <= 0) {
        qWarning() << "Dropped a camera packet whose registers give a window of"
                   << window.width() << "x" << window.height();
        return false;
    }

    frame.marker = marker;
    frame.reserved = qFromLittleEndian<qint16>(bytes + 2);
    frame.payloadLength = qFromLittleEndian<qint32>(bytes + 4);
    frame.timeOfDay = qFromLittleEndian<qint32>(bytes + 8);
    frame.spare = qFromLittleEndian<qint32>(bytes + 12);
    // Signed: the oven may run below 0 degrees.
    frame.temperature = qFromLittleEndian<qint32>(bytes + TemperatureOffset) / 4096.0;
    frame.registers = data.mid(RegisterOffset, RegisterCount);
    frame.left = window.left();
    frame.top = window.top();
    frame.width = window.width();
    frame.height = window.height();
    frame.pixels = data.mid(PacketHeaderSize);
    return true;
}

void Camera::computeDetectorMeans(const ImageStruct& frame)
{
    // The means are reset to three zeros first, so a failed area lookup leaves zeros rather than
    // the last frame's values.
    means.fill(0.0, 3);
    QVector<QRect> areas;
    if (!detectorAreas->getDetectorRects(areas)) {
        qDebug() << "Invalid detector areas";
        return;
    }
    if (areas.size() != means.size()) {
        qDebug() << "Invalid number of Detector areas";
        return;
    }
    const auto* pixels = reinterpret_cast<const uchar*>(frame.pixels.constData());
    const qint64 size = frame.pixels.size();
    for (int i = 0; i < areas.size(); ++i) {
        const QRect& area = areas.at(i);
        qint64 sum = 0;
        for (int row = area.top(); row <= area.bottom(); ++row) {
            for (int column = area.left(); column <= area.right(); ++column) {
                // Pixels are one byte each in row-major order, so with a width of 100, row 2 and
                // column 5 is byte 205.
                const qint64 index = column + qint64(row) * frame.width;
                if (index < size)
                    sum += pixels[index];
            }
        }
        // The full area divides, so pixels missing from a short frame lower the mean.
        means[i] = double(sum) / (double(area.width()) * 255.0 * area.height());
    }
}
