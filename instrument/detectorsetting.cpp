/*
 * Keeps the three detector rectangles in step with the edges the instrument stores. requestValue
 * asks for every edge, getDetectorRects turns the stored sensor coordinates into rectangles
 * relative to the camera window, and setDetectorRects writes them back shifted by that window.
 * Both conversions need the image setting's window, so neither works without it.
 */
#include "detectorsetting.h"

#include "camera.h"
#include "imagesetting.h"

#include <QDebug>
#include <QPainter>

DetectorSetting::DetectorSetting(MessageProxy* link, Camera* camera)
    : InstValue(link, camera), camera(camera)
{
}

bool DetectorSetting::requestValue()
{
    return sendDiagnosisGroup({"$CXT?0", "$CXB?0", "$CXT?1", "$CXB?1", "$CXT?2", "$CXB?2",
                               "$CYT?", "$CYB?", "$CCD?"});
}

bool DetectorSetting::cameraWindow(QRect& window) const
{
    return camera->imageSetting()->getImageWindow(window);
}

bool DetectorSetting::getDetectorRects(QVector<QRect>& rects) const
{
    QRect window;
    if (!cameraWindow(window))
        return false;
    rects.clear();
    // Example: a window top of 40 and a stored $CYT of 55 give a rectangle top of 15; the left
    // edges subtract the window's left in the same way.
    const int top = storedInt("$CYT") - window.top();
    const int bottom = storedInt("$CYB") - window.top();
    for (int i = 0; i < DetectorCount; ++i) {
        rects.append(QRect(QPoint(storedInt("$CXT", i) - window.left(), top),
                           QPoint(storedInt("$CXB", i) - window.left(), bottom)));
    }
    // The rectangles stay filled when validation fails, and handleReplyAvailable still takes them.
    if (!validate(rects)) {
        qDebug() << "DetectorSetting validation failed after getting";
        return false;
    }
    return true;
}

bool DetectorSetting::setDetectorRects(const QVector<QRect>& rects, bool writeFlash)
{
    QRect window;
    if (!cameraWindow(window))
        return false;
    if (!validate(rects)) {
        qDebug() << "DetectorSetting validation failed before setting";
        return false;
    }
    QList<QByteArray> commands;
    for (int i = 0; i < DetectorCount; ++i) {
        const QByteArray index = QByteArray::number(i);
        commands << "$CXT " + index + ", " + QByteArray::number(window.left() + rects.at(i).left())
                 << "$CXB " + index + ", " + QByteArray::number(window.left() + rects.at(i).right());
    }
    // Top and bottom come from the first rectangle only, because validate has made all three share
    // them.
    commands << "$CYT " + QByteArray::number(window.top() + rects.at(0).top())
             << "$CYB " + QByteArray::number(window.top() + rects.at(0).bottom());
    if (writeFlash)
        commands << "$SCF";
    return sendDiagnosisGroup(commands);
}

void DetectorSetting::drawDetectorRects(QPainter& painter)
{
    // Without a camera window, the rectangles held from before are drawn.
    getDetectorRects(rects);
    for (const QRect& rect : qAsConst(rects))
        painter.drawRect(rect);
}

bool DetectorSetting::validate(const QVector<QRect>& rects)
{
    if (rects.size() != DetectorCount)
        return false;
    if (rects.at(0).top() <= 0 || rects.at(0).left() <= 0)
        return false;
    for (const QRect& rect : rects) {
        if (rect.top() != rects.at(0).top() || rect.bottom() != rects.at(0).bottom())
            return false;
    }
    for (const QRect& rect : rects) {
        if (rect.right() < rect.left())
            return false;
    }
    // The comparisons are strict, so neighbours may not touch: a first right edge of 20 with a
    // second left edge of 20 fails.
    return rects.at(0).right() < rects.at(1).left() && rects.at(1).right() < rects.at(2).left();
}

void DetectorSetting::handleReplyAvailable(const QByteArray& cmd, int, const QByteArray&)
{
    // $CYB is the last edge queried in requestValue's group, so its reply stands for the whole set
    // of edges.
    if (cmd != "$CYB")
        return;
    emit valueAvailable();
    QVector<QRect> current;
    getDetectorRects(current);   // a failed validation has been logged; the edges still count
    if (current.size() != DetectorCount || current == rects)
        return;
    rects = current;
    emit valueChanged();
}
