#ifndef READYLINK_H
#define READYLINK_H

#include "messageproxy.h"
#include "simlink.h"
#include "simulator.h"

#include <QSignalSpy>

// A value store filled from the simulator: the link is connected, the full
// status read is answered and the instrument's log starts afresh.
namespace ReadyLink {

// The send pump paces the full status read at one query per tick; at its real
// 20 ms every connection costs seconds, so here it runs whenever the event
// loop is idle.
const int ShortSendPumpMs = 0;

inline bool connectReady(Simulator& sim, MessageProxy& proxy)
{
    proxy.setIntervalsForTesting(Communication::ReplyTimeoutMs, Communication::HeartBeatMs, ShortSendPumpMs);
    QSignalSpy full(&proxy, &MessageProxy::fullStatusAvailable);
    if (!SimLink::connectSerial(sim, proxy))
        return false;
    if (full.isEmpty() && !full.wait(10000))
        return false;
    if (!SimLink::drain(proxy))
        return false;
    sim.clearObservations();
    return true;
}

// What the instrument received since its log was last cleared, once every
// command sent so far has been written and answered.
inline QByteArrayList received(Simulator& sim, MessageProxy& proxy)
{
    if (!SimLink::drain(proxy))
        return {"<no reply to the drain query>"};
    QByteArrayList lines = sim.receivedCommands();
    lines.removeLast();   // the drain query itself
    return lines;
}

} // namespace ReadyLink

#endif // READYLINK_H
