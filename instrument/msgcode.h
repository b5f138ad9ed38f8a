#ifndef MSGCODE_H
#define MSGCODE_H

#include <QMetaType>

// Message codes of the instrument link, the data files and acquisition. They
// travel with a detail text through the error signals; 0 is success.
enum class MsgCode : int {
    Success = 0,

    SerialPortNotOpened = 100,
    TcpConnectionRefused = 101,
    RemoteHostClosed = 102,
    HostNotFound = 103,
    SocketError = 104,
    ReplyTimeoutIdle = 106,
    LoginRefused = 107,
    NoIdentification = 108,
    CommandRefused = 109,
    MultipleTimeouts = 110,

    FileOpenFailed = 200,
    TempFileNotCreated = 201,
    UnknownExtension = 202,
    BadHeader = 203,
    EmptyFileName = 204,
    CorruptFile = 206,
    FrameIndexBeyondFile = 208,

    AcquisitionAborted = 300,

    // A run may not start without them (the start check).
    EmptyChemicalName = 400,
    EmptyBatchNumber = 401
};

Q_DECLARE_METATYPE(MsgCode)

#endif // MSGCODE_H
