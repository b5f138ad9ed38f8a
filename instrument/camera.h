#ifndef CAMERA_H
#define CAMERA_H

#include "imagestruct.h"

#include <QObject>
#include <QString>
#include <QVector>

class DetectorSetting;
class Exposure;
class ImageSetting;
class MessageProxy;

// Turns the instrument's binary camera replies into frames: header fields,
// oven temperature, camera registers and window, grey pixels, and the mean
// intensity of the three detector areas. Two frame buffers alternate, so a
// frame stays valid until the next-but-one packet.
class Camera : public QObject
{
    Q_OBJECT

public:
    static constexpr int PacketHeaderSize = 54;
    static constexpr int RegisterCount = 29;

    explicit Camera(MessageProxy* link, QObject* parent = nullptr);
    ~Camera() override;

    // Mean intensity (0 to 1) of detector areas 0, 1, 2 in the last frame.
    QVector<double> detectorMeans() const { return means; }

    Exposure* exposure() const { return exposureSetting; }
    ImageSetting* imageSetting() const { return windowSetting; }
    DetectorSetting* detectorSetting() const { return detectorAreas; }

public slots:
    void processImageData(QByteArray& data);

signals:
    void newImageAvailable(ImageStruct* imageBuffer);
    // Emitted by the camera calibration dialogs after a new calibration was written.
    void cameraCalibrated(const QString& comments);

private:
    bool decode(const QByteArray& data, ImageStruct& frame) const;
    void computeDetectorMeans(const ImageStruct& frame);

    Exposure* const exposureSetting;
    ImageSetting* const windowSetting;
    DetectorSetting* const detectorAreas;
    ImageStruct buffers[2];
    ImageStruct* current = &buffers[1];
    QVector<double> means = QVector<double>(3, 0.0);
};

#endif // CAMERA_H
