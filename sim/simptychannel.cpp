/*
 * Opens a pseudo-terminal pair, puts the slave into raw mode, and serves the master side through
 * SimChannel. A read notifier feeds the master's bytes into the line splitting, and writeBytes
 * writes to the master without blocking. open must succeed before anything is read or written. Any
 * failure in open closes what was already opened and reports the failing step with the errno text.
 * close does nothing once both descriptors are closed.
 */
#include "simptychannel.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

SimPtyChannel::SimPtyChannel(QObject* parent)
    : SimChannel(SimTransport::Pty, parent)
{
}

SimPtyChannel::~SimPtyChannel()
{
    // If the pair is still open, this also emits closed during destruction.
    close();
}

bool SimPtyChannel::open(QString* error)
{
    // strerror(errno) is evaluated before close() runs, so the message keeps the failing call's
    // error.
    const auto fail = [&](const char* step) {
        *error = QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
        close();
        return false;
    };
    masterFd = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (masterFd < 0)
        return fail("posix_openpt");
    if (::grantpt(masterFd) != 0)
        return fail("grantpt");
    if (::unlockpt(masterFd) != 0)
        return fail("unlockpt");
    const char* name = ::ptsname(masterFd);
    if (!name)
        return fail("ptsname");
    path = QString::fromLocal8Bit(name);
    slaveFd = ::open(name, O_RDWR | O_NOCTTY);
    if (slaveFd < 0)
        return fail("open slave");

    // Raw from the start: the line discipline would otherwise echo, turn CR
    // into LF or swallow XON/XOFF bytes before the client sets its own mode.
    termios tio;
    if (::tcgetattr(slaveFd, &tio) != 0)
        return fail("tcgetattr");
    ::cfmakeraw(&tio);
    if (::tcsetattr(slaveFd, TCSANOW, &tio) != 0)
        return fail("tcsetattr");
    // Only the master is made nonblocking. A write to it then yields EAGAIN instead of stalling
    // the event loop, and the read loop ends on EAGAIN.
    const int flags = ::fcntl(masterFd, F_GETFL);
    if (flags < 0 || ::fcntl(masterFd, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail("fcntl");
    ::fcntl(masterFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(slaveFd, F_SETFD, FD_CLOEXEC);

    readNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    connect(readNotifier, &QSocketNotifier::activated, this, &SimPtyChannel::onReadable);
    return true;
}

QString SimPtyChannel::slavePath() const
{
    return path;
}

SimLineSettings SimPtyChannel::lineSettings() const
{
    // Without an open slave the defaults are returned.
    return slaveFd >= 0 ? readPtyLineSettings(slaveFd) : SimLineSettings();
}

void SimPtyChannel::close()
{
    if (masterFd < 0 && slaveFd < 0)
        return;
    discardOutput();
    // The notifier is deleted before its descriptor is closed, so it never watches a closed
    // descriptor.
    delete readNotifier;
    readNotifier = nullptr;
    if (slaveFd >= 0)
        ::close(slaveFd);
    if (masterFd >= 0)
        ::close(masterFd);
    // Both descriptors are reset before closed is emitted, so a handler that calls close again
    // returns at once.
    slaveFd = masterFd = -1;
    emit closed();
}

qint64 SimPtyChannel::writeBytes(const char* data, qint64 size)
{
    if (masterFd < 0)
        return -1;
    const ssize_t n = ::write(masterFd, data, size_t(size));
    if (n >= 0)
        return n;
    // A full pty buffer (the client is not reading) only holds the rest back.
    return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
}

void SimPtyChannel::onReadable()
{
    char buffer[4096];
    for (;;) {
        // Reads until the master has nothing more. EAGAIN, end of file or any other error ends the
        // loop; only EINTR retries.
        const ssize_t n = ::read(masterFd, buffer, sizeof buffer);
        if (n > 0) {
            receiveBytes(QByteArray(buffer, int(n)));
            // A lineReceived handler may have closed the channel, so reading stops here rather
            // than using a closed descriptor.
            if (masterFd < 0)
                return;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return;
    }
}
