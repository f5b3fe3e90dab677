// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/serial_line.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>

// <sys/ioctl.h> drags in the C library's termios definitions; the one
// declaration needed here is ioctl itself.
extern "C" int ioctl(int fd, unsigned long request, ...);

namespace platform::posix {
namespace {

// Gives errno itself, not -1, so 0 means success and a caller can test and pass on the result in
// one step.
int getLine(int fd, struct termios2& t) { return ioctl(fd, TCGETS2, &t) == 0 ? 0 : errno; }
int putLine(int fd, const struct termios2& t) { return ioctl(fd, TCSETS2, &t) == 0 ? 0 : errno; }

}  // namespace

// Reads the settings, changes them and writes them back, so whatever is not named here survives.
// Character size and parity are among those; setLineCharacteristics sets them.
int setRawLine(int fd) {
    struct termios2 t {};
    if (int e = getLine(fd, t)) return e;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                        IXANY | INPCK | IUCLC | IMAXBEL);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    // CREAD turns the receiver on; CLOCAL makes the line ignore modem control signals such as
    // carrier detect.
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return putLine(fd, t);
}

int setLineBaud(int fd, uint32_t baud) {
    struct termios2 t {};
    if (int e = getLine(fd, t)) return e;
    // The rate code is a field of several bits, held once for output and once, shifted by IBSHIFT,
    // for input. Bits left from an old rate would mix with BOTHER into another code.
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    // BOTHER tells the kernel to take the rates from c_ispeed and c_ospeed as plain numbers.
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = baud;
    t.c_ospeed = baud;
    return putLine(fd, t);
}

int setLineCharacteristics(int fd, int dataBits, int stopBits, int parity) {
    struct termios2 t {};
    if (int e = getLine(fd, t)) return e;
    // CSIZE is a field too: CS7 set over a leftover CS8 would still read as CS8. Clearing the rest
    // makes one stop bit and no parity the default.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD);
    switch (dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    case 8: t.c_cflag |= CS8; break;
    // Leaves before putLine, so a refused size changes nothing on the line.
    default: return EINVAL;
    }
    if (stopBits == 2) t.c_cflag |= CSTOPB;
    if (parity == 1) t.c_cflag |= PARENB | PARODD;
    if (parity == 2) t.c_cflag |= PARENB;
    return putLine(fd, t);
}

int setLineFlowControl(int fd, int mode) {
    struct termios2 t {};
    if (int e = getLine(fd, t)) return e;
    // Software flow control goes off in either mode, so XON and XOFF bytes arrive as data.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (mode == 1)
        t.c_cflag |= CRTSCTS;
    else
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    return putLine(fd, t);
}

uint32_t lineBaud(int fd) {
    struct termios2 t {};
    if (getLine(fd, t)) return 0;
    return t.c_ospeed;
}

}  // namespace platform::posix
