// Kept apart from the other pty code: the kernel's termios2 (which carries any
// baud rate, such as 28800) cannot share a translation unit with <termios.h>.
#include "simptychannel.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

SimLineSettings readPtyLineSettings(int fd)
{
    SimLineSettings settings;
    struct termios2 tio;
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return settings;
    settings.baudRate = qint32(tio.c_ospeed);
    switch (tio.c_cflag & CSIZE) {
    case CS5: settings.dataBits = 5; break;
    case CS6: settings.dataBits = 6; break;
    case CS7: settings.dataBits = 7; break;
    default: settings.dataBits = 8; break;
    }
    settings.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    settings.parity = (tio.c_cflag & PARENB) != 0;
    settings.hardwareFlow = (tio.c_cflag & CRTSCTS) != 0;
    settings.softwareFlow = (tio.c_iflag & (IXON | IXOFF)) != 0;
    return settings;
}
