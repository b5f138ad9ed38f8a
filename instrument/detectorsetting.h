#ifndef DETECTORSETTING_H
#define DETECTORSETTING_H

#include "instvalue.h"

#include <QRect>
#include <QVector>

class Camera;
class QPainter;

// The three detector rectangles in the camera image, one per capillary. The
// instrument holds their edges in sensor coordinates; here they are relative
// to the camera window, so they only mean something together with it.
class DetectorSetting : public InstValue
{
    Q_OBJECT

public:
    static constexpr int DetectorCount = 3;

    // The camera is the parent; its window places the rectangles.
    DetectorSetting(MessageProxy* link, Camera* camera);

    bool requestValue() override;
    bool getDetectorRects(QVector<QRect>& rects) const;
    // Refuses rectangles that fail validate(); writeFlash keeps them over a
    // power cycle.
    bool setDetectorRects(const QVector<QRect>& rects, bool writeFlash);
    void drawDetectorRects(QPainter& painter);

    // Three rectangles sharing top and bottom, left to right without
    // touching, the first away from the window's top and left edge.
    static bool validate(const QVector<QRect>& rects);

private slots:
    void handleReplyAvailable(const QByteArray& cmd, int index, const QByteArray& reply) override;

private:
    bool cameraWindow(QRect& window) const;

    Camera* const camera;
    QVector<QRect> rects{DetectorCount};
};

#endif // DETECTORSETTING_H
