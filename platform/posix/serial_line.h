// SPDX-License-Identifier: GPL-3.0-or-later
// Line settings of an open tty through the kernel's termios2 interface, which
// takes any baud rate exactly (250000 is not one of the classic B-rates). The
// kernel header that declares termios2 clashes with the C library's
// <termios.h>, so these live in a source file of their own. Each returns 0 on
// success or the errno of the failed ioctl.
#pragma once
#include <cstdint>

namespace platform::posix {

// Raw bytes in both directions: no echo, no line editing, no character
// translation, no signals, reads return what is there (VMIN 0, VTIME 0).
int setRawLine(int fd);
int setLineBaud(int fd, uint32_t baud);
// dataBits 5..8; stopBits 0 = one, 2 = two; parity 0 none, 1 odd, 2 even.
int setLineCharacteristics(int fd, int dataBits, int stopBits, int parity);
// 0 none, 1 RTS/CTS; other modes are not offered.
int setLineFlowControl(int fd, int mode);
// The baud rate in force (0 when it cannot be read).
uint32_t lineBaud(int fd);

}  // namespace platform::posix
