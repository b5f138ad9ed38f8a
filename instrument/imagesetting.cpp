/*
 * Converts the camera window between a pixel rectangle and camera registers 10 to 13. It queries
 * and writes those registers as one diagnosis-mode group, and rebuilds the window from the link's
 * store once register 13's reply arrives.
 */
#include "imagesetting.h"

ImageSetting::ImageSetting(MessageProxy* link, QObject* parent)
    : InstValue(link, parent)
{
}

bool ImageSetting::requestValue()
{
    return sendDiagnosisGroup({"$CRV?10", "$CRV?11", "$CRV?12", "$CRV?13", "$CCD?"});
}

QRect ImageSetting::windowFromRegisters(int r10, int r11, int r12, int r13)
{
    return QRect(4 * r11 - 28, 4 * r10 - 8, 4 * (r13 - r11 + 1), 4 * (r12 - r10 + 1));
}

QVector<int> ImageSetting::registersFromWindow(const QRect& window)
{
    const int left = qMax(0, window.left());
    const int top = qMax(0, window.top());
    const int width = qMax(MinimumSize, window.width());
    const int height = qMax(MinimumSize, window.height());
    // Example: left 12, top 12, 40 by 40 gives 5, 10, 14, 19, and windowFromRegisters turns those
    // back into the same rectangle; integer division snaps other edges to the 4-pixel grid, so
    // left 13 also gives 10.
    return {(top + 8) / 4, (left + 28) / 4, (top + height + 8) / 4 - 1, (left + width + 28) / 4 - 1};
}

bool ImageSetting::getImageWindow(QRect& window) const
{
    if (!linkReady())
        return false;
    window = windowFromRegisters(storedInt("$CRV", 10), storedInt("$CRV", 11),
                                 storedInt("$CRV", 12), storedInt("$CRV", 13));
    return true;
}

bool ImageSetting::setImageWindow(const QRect& window)
{
    const QVector<int> registers = registersFromWindow(window);
    QList<QByteArray> commands;
    for (int i = 0; i < registers.size(); ++i)
        commands.append("$CRV " + QByteArray::number(10 + i) + ", " + QByteArray::number(registers.at(i)));
    return sendDiagnosisGroup(commands);
}

void ImageSetting::handleReplyAvailable(const QByteArray& cmd, int index, const QByteArray&)
{
    if (cmd != "$CRV" || index != 13)
        return;
    emit valueAvailable();
    QRect current;
    // valueAvailable fires on every register 13 reply, valueChanged only when the rebuilt window
    // differs from the cached one.
    if (!getImageWindow(current) || current == window)
        return;
    window = current;
    emit valueChanged();
}
