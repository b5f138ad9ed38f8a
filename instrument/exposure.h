#ifndef EXPOSURE_H
#define EXPOSURE_H

#include "instvalue.h"

#include <QPair>

// The camera exposure, held by the instrument in camera registers 19 (low
// byte) and 20 (high byte).
class Exposure : public InstValue
{
    Q_OBJECT

public:
    static constexpr int MaxExposure = 100;

    explicit Exposure(MessageProxy* link, QObject* parent = nullptr);

    bool requestValue() override;
    bool getExposure(int& exposure) const;
    // Accepts 0 to MaxExposure only.
    bool setExposure(int exposure);

    static int fromRegisters(int low, int high);
    static QPair<int, int> toRegisters(int exposure);

private slots:
    void handleReplyAvailable(const QByteArray& cmd, int index, const QByteArray& reply) override;

private:
    int exposure = -1;
};

#endif // EXPOSURE_H
