#ifndef SAMPLESETTING_H
#define SAMPLESETTING_H

#include "instvalue.h"

#include <QString>

// The sample names: batch and chemical, kept on the instrument, and notes,
// kept here only and carried into the run record.
class SampleSetting : public InstValue
{
    Q_OBJECT

public:
    explicit SampleSetting(MessageProxy* link, QObject* parent = nullptr);

    bool requestValue() override;
    bool getSample(QByteArray& chemical, QByteArray& batch, QString& notes) const;
    bool setSample(const QByteArray& chemical, const QByteArray& batch, const QString& notes);

private slots:
    void handleReplyAvailable(const QByteArray& cmd, int index, const QByteArray& reply) override;

private:
    QByteArray batch;
    QByteArray chemical;
    QString notes;
};

#endif // SAMPLESETTING_H
