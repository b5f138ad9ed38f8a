#ifndef IMAGESETTING_H
#define IMAGESETTING_H

#include "instvalue.h"

#include <QRect>
#include <QVector>

// The camera window: the part of the sensor that the instrument sends. The
// instrument holds it in camera registers 10 to 13 (first and last row, first
// and last column) in units of 4 pixels, offset by 8 rows and 28 columns.
class ImageSetting : public InstValue
{
    Q_OBJECT

public:
    static constexpr int MinimumSize = 10;

    explicit ImageSetting(MessageProxy* link, QObject* parent = nullptr);

    bool requestValue() override;
    bool getImageWindow(QRect& window) const;
    bool setImageWindow(const QRect& window);

    static QRect windowFromRegisters(int r10, int r11, int r12, int r13);
    // Registers 10 to 13 for a window, after raising its width and height to
    // the minimum and moving a negative left or top to 0.
    static QVector<int> registersFromWindow(const QRect& window);

private slots:
    void handleReplyAvailable(const QByteArray& cmd, int index, const QByteArray& reply) override;

private:
    QRect window{0, 0, 1, 1};
};

#endif // IMAGESETTING_H
