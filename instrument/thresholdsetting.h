/*
 * Declares an InstValue holding the onset, single and clear thresholds in three int fields that
 * start at 0, beside a cached flag that starts false; getThresholds and setThresholds move all
 * three at once.
 */
#ifndef THRESHOLDSETTING_H
#define THRESHOLDSETTING_H

#include "instvalue.h"

// The detection thresholds in percent: onset, single and clear point.
class ThresholdSetting : public InstValue
{
    Q_OBJECT

public:
    explicit ThresholdSetting(MessageProxy* link, QObject* parent = nullptr);

    bool requestValue() override;
    bool getThresholds(int& onset, int& single, int& clear) const;
    bool setThresholds(int onset, int single, int clear);

private slots:
    void handleReplyAvailable(const QByteArray& cmd, int index, const QByteArray& reply) override;

private:
    int onsetThreshold = 0;
    int singleThreshold = 0;
    int clearThreshold = 0;
    bool cached = false;
};

#endif // THRESHOLDSETTING_H
