#ifndef SIMTYPES_H
#define SIMTYPES_H

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

// Value types the simulator hands to tests and to kvsim.

// Line settings of the pseudo-terminal as the client last left them.
// On TCP every field stays at its default (baudRate 0).
struct SimLineSettings
{
    qint32 baudRate = 0;      // bits per second, 0 when unknown or TCP
    int dataBits = 0;         // 5..8
    int stopBits = 0;         // 1 or 2
    bool parity = false;      // parity bit enabled
    bool hardwareFlow = false; // RTS/CTS
    bool softwareFlow = false; // XON/XOFF on input or output
};

enum class SimTransport { Pty, Tcp };

// One line received from a client, after the login on TCP.
struct SimReceivedLine
{
    QByteArray line;             // without its terminator; empty lines (keep-alive) are not logged
    SimTransport transport = SimTransport::Pty;
    SimLineSettings settings;    // pty line settings at the moment the line arrived
    qint64 msecsSinceStart = 0;  // real time since the simulator was constructed
};

// A protocol violation seen by the simulator's own parser.
struct SimViolation
{
    enum Kind {
        UnknownMnemonic,   // not in the instrument's vocabulary
        Malformed,         // wrong form: query of a set-only, set of a query-only, missing/extra index, bad number
        OutOfRange,        // index or value outside the instrument's range
        OutsideDiagnosis   // a "$" command outside "$DIA1" ... "$DIA0" (other than "$RCI", "$RID", "$DIA")
    };
    Kind kind = Malformed;
    QByteArray line;
    QString detail;
};

// One change of the instrument's run state (the value "MPST?" reports, 0..8).
struct SimStateChange
{
    int state = 0;
    double temperature = 0.0;   // oven temperature at the change, degrees C
    qint64 simMsecs = 0;        // simulated time since start
};

// The results of one melt as the instrument reports them on "AOPT?i", "ASPT?i",
// "ACPT?i": integers in 1/4096 degree C; -200 * 4096 means no result.
struct SimMeltResult
{
    qint32 onset[3] = {0, 0, 0};
    qint32 single[3] = {0, 0, 0};
    qint32 clear[3] = {0, 0, 0};
    qint32 reportId = 0;        // "$RID" of the run
    bool halted = false;        // the melt was halted before the final temperature
};

// Faults of the TCP login dialogue.
enum class SimLoginFault {
    None,
    Refuse,          // answers "Bye" whatever the credentials
    RepromptOnce,    // after the password, prompts "Name: " once more, then accepts
    StallNoPrompt,   // accepts the connection and never says anything
    StallGreeting,   // sends "Welcome" but never the closing "\n\r\n\r"
    Flood            // sends text without a prompt, without end
};

// Faults of the TCP connection itself.
enum class SimTcpFault {
    None,
    Refuse,            // the listening socket is closed: connects are refused
    CloseAfterAccept,  // every new connection is closed at once
    CloseMidPacket     // the next camera packet is cut in half and the connection closed
};

// Faults of the binary camera reply.
enum class SimCameraFault {
    None,
    Truncated,     // header announces the full length, only half of the payload follows
    SplitDelayed,  // the packet goes out in chunks with a pause between them
    WrongMarker,   // bytes 0-1 are not 0xF245
    AbsurdLength,  // the header announces about 2 GB of payload; nothing follows
    EmptyPayload,  // a header with payload length 0 and nothing after it
    Trickle        // the first chunkSize bytes at once, then one byte every chunkDelayMs
};

Q_DECLARE_METATYPE(SimTransport)
Q_DECLARE_METATYPE(SimViolation)
Q_DECLARE_METATYPE(SimMeltResult)

#endif // SIMTYPES_H
