#ifndef DIALOGTESTSUPPORT_H
#define DIALOGTESTSUPPORT_H

#include "eventwait.h"
#include "hostcontext.h"
#include "kalvetor.h"
#include "messageproxy.h"
#include "readylink.h"
#include "simulator.h"

#include <QApplication>
#include <QByteArrayList>
#include <QDialog>
#include <QTest>

// The host's clock shifted from the computer's, installed for the life of
// the object (stand-alone mode).
class ShiftedHost : public HostContext
{
public:
    explicit ShiftedHost(qint64 shiftSecs = 0) : shift(shiftSecs) { install(this); }
    ~ShiftedHost() override { remove(this); }

    bool isDatabaseMode() const override { return false; }
    QDateTime hostDateTime() override { return QDateTime::currentDateTime().addSecs(shift); }

    qint64 shift;
};

// A device read out from the simulator, as the instrument dialogs find it,
// with its state poll held so that the simulator's log holds only what the
// dialogs send.
struct DialogRig
{
    Simulator sim;
    Kalvetor device;

    bool connect()
    {
        // The clock correction after the connection comes at once.
        device.setIntervalsForTesting(24 * 3600 * 1000, 1);
        if (!ReadyLink::connectReady(sim, *device.link()) || !handleTimersDueWithin(100))
            return false;
        if (!SimLink::drain(*device.link()))
            return false;
        sim.clearObservations();
        return true;
    }

    // Every line the instrument received since the last look.
    QByteArrayList lines()
    {
        const QByteArrayList all = ReadyLink::received(sim, *device.link());
        sim.clearObservations();
        return all;
    }

    // The set commands (no queries, the link's read-backs among them) that
    // the instrument received since the last look.
    QByteArrayList sent()
    {
        QByteArrayList set;
        for (const QByteArray& line : lines()) {
            if (!line.contains('?'))
                set.append(line);
        }
        return set;
    }

    // The set commands so far, without waiting for the link or clearing the log.
    QByteArrayList sentSoFar() const
    {
        QByteArrayList set;
        for (const QByteArray& line : sim.receivedCommands()) {
            if (!line.contains('?'))
                set.append(line);
        }
        return set;
    }
};

// Waits until the dialog has answered its value group's request (a reply
// it reads comes after every line sent so far).
inline bool answered(DialogRig& rig)
{
    return SimLink::drain(*rig.device.link());
}

inline bool noOverrideCursor()
{
    return QApplication::overrideCursor() == nullptr;
}

// The lines of the list that start with the prefix.
inline QByteArrayList startingWith(const QByteArrayList& lines, const QByteArray& prefix)
{
    QByteArrayList found;
    for (const QByteArray& line : lines) {
        if (line.startsWith(prefix))
            found.append(line);
    }
    return found;
}

// Whether the lines hold the sequence without anything between.
inline bool holdsInOrder(const QByteArrayList& lines, const QByteArrayList& sequence)
{
    for (int i = 0; i + sequence.size() <= lines.size(); ++i) {
        if (lines.mid(i, sequence.size()) == sequence)
            return true;
    }
    return false;
}

#endif // DIALOGTESTSUPPORT_H
