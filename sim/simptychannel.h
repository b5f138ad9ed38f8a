#ifndef SIMPTYCHANNEL_H
#define SIMPTYCHANNEL_H

#include "simchannel.h"

#include <QString>

class QSocketNotifier;

// The simulator's end of a pseudo-terminal pair. The client opens the other end
// (the slave) as its serial port. The simulator keeps its own descriptor of the
// slave open, so a client closing and reopening the port never hangs it up.
class SimPtyChannel : public SimChannel
{
    Q_OBJECT

public:
    explicit SimPtyChannel(QObject* parent);
    ~SimPtyChannel() override;

    bool open(QString* error);
    QString slavePath() const;
    SimLineSettings lineSettings() const override;
    void close() override;

protected:
    qint64 writeBytes(const char* data, qint64 size) override;

private:
    void onReadable();

    int masterFd = -1;
    int slaveFd = -1;
    QSocketNotifier* readNotifier = nullptr;
    QString path;
};

// Reads the line settings that the client set on the slave (simptylinesettings.cpp).
SimLineSettings readPtyLineSettings(int fd);

#endif // SIMPTYCHANNEL_H
