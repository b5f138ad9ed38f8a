#ifndef MPASTATE_H
#define MPASTATE_H

#include <QMetaType>

// The state that the device object follows and the main window shows; its value
// indexes the status texts. OvenOff..Busy are the instrument's own run states
// ("MPST?" 0..8) plus 5. As a requested run state, Busy (13) means no request.
// LoggedOut..Initialize are never the device's: the main window shows them
// for the user's session and its own start.
enum class MpaState : int {
    None = 0,
    ViewingSavedData = 1,
    ViewingNewData = 2,
    Disconnected = 3,
    Connecting = 4,
    OvenOff = 5,
    HeatingUp = 6,
    Ready = 7,
    Stabilizing = 8,
    Melting = 9,
    CoolingDown = 10,
    CoolingOff = 11,
    Stabilizing2 = 12,
    Busy = 13,
    CommError = 14,
    LoggedOut = 15,
    LoggedIn = 16,
    StandAlone = 17,
    Initialize = 18
};

// Offset between an instrument run state ("MPST?") and its MpaState.
constexpr int MpstStateOffset = 5;
// The highest run state that the instrument reports.
constexpr int MaxMpst = 8;

Q_DECLARE_METATYPE(MpaState)

#endif // MPASTATE_H
