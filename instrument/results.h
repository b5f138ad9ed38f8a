#ifndef RESULTS_H
#define RESULTS_H

#include "instvalue.h"

// The run's results: report id and the onset, single and clear point of each
// capillary. The device object reads them from the value store itself.
class Results : public InstValue
{
    Q_OBJECT

public:
    explicit Results(MessageProxy* link, QObject* parent = nullptr);

    bool requestValue() override;

private slots:
    void handleReplyAvailable(const QByteArray& cmd, int index, const QByteArray& reply) override;
};

#endif // RESULTS_H
