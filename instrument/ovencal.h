#ifndef OVENCAL_H
#define OVENCAL_H

#include "instvalue.h"

#include <QVector>

// The oven calibration: calibration and expiry date (day numbers), the
// calibration interval in days and the three calibration points.
class OvenCal : public InstValue
{
    Q_OBJECT

public:
    static constexpr int PointCount = 3;

    explicit OvenCal(MessageProxy* link, QObject* parent = nullptr);

    bool requestValue() override;

    uint getCalDate() const;
    uint getCalExpiredDate() const;
    uint getCalInterval() const;
    // Also keeps both as the cached copy.
    bool getCalPoints(QVector<float>& nominal, QVector<float>& measured);

    bool setCalDate(uint day);
    bool setCalExpiredDate(uint day);
    bool setCalInterval(uint days);
    // The measured values of the three points; the instrument then builds its
    // calibration curve from them.
    bool setCalPoints(const QVector<float>& measured);

private slots:
    void handleReplyAvailable(const QByteArray& cmd, int index, const QByteArray& reply) override;

private:
    uint storedDay(const char* mnemonic) const;

    QVector<float> nominal;
    QVector<float> measured;
};

#endif // OVENCAL_H
