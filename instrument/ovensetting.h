/*
 * Reads and writes the oven programme group through the link's stored replies.
 */
#ifndef OVENSETTING_H
#define OVENSETTING_H

#include "instvalue.h"

// The oven programme: start and stop temperature and heating rate.
class OvenSetting : public InstValue
{
    Q_OBJECT

public:
    explicit OvenSetting(MessageProxy* link, QObject* parent = nullptr);

    bool requestValue() override;
    bool getOvenSetting(float& start, float& stop, float& rate) const;
    bool setOvenSetting(float start, float stop, float rate);

private slots:
    void handleReplyAvailable(const QByteArray& cmd, int index, const QByteArray& reply) override;

private:
    float startTemperature = 0;
    float stopTemperature = 0;
    float heatingRate = 0;
    // Set by the first "FRRA" reply, so the first read always emits valueChanged; after that, only
    // a change in the three cached values does.
    bool cached = false;
};

#endif // OVENSETTING_H
