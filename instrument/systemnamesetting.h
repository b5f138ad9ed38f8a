#ifndef SYSTEMNAMESETTING_H
#define SYSTEMNAMESETTING_H

#include "instvalue.h"

#include <QString>

// The instrument's system name.
class SystemNameSetting : public InstValue
{
    Q_OBJECT

public:
    explicit SystemNameSetting(MessageProxy* link, QObject* parent = nullptr);

    bool requestValue() override;
    bool getName(QByteArray& name) const;
    bool setName(const QByteArray& name);

signals:
    // Emitted by the system name dialog after it changed the name.
    void nameModified(const QString& comments = QString());

private slots:
    void handleReplyAvailable(const QByteArray& cmd, int index, const QByteArray& reply) override;

private:
    QByteArray name;
};

#endif // SYSTEMNAMESETTING_H
