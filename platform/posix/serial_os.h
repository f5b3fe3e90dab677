// SPDX-License-Identifier: GPL-3.0-or-later
// The system calls of the kernel-driver serial backend that tests must be
// able to answer otherwise than this machine would (the suite runs as root,
// and its ports are pseudo-terminals): opening the device, writing the FTDI
// driver's latency_timer attribute, and the driver's serial flags
// (TIOCGSERIAL / TIOCSSERIAL). The base class makes the real calls; a test
// derives from it and overrides what it needs.
#pragma once
#include "platform/serial.h"

#include <memory>
#include <string>

namespace platform::posix {

class SerialOs {
public:
    virtual ~SerialOs() = default;
    // A descriptor (read/write, non-blocking, no controlling tty), or -errno.
    virtual int openDevice(const std::string& path);
    // Writes text to a sysfs attribute: 0 or -errno.
    virtual int writeAttribute(const std::string& path, const std::string& text);
    // The port's serial_struct flags: 0 or -errno.
    virtual int getSerialFlags(int fd, int& flags);
    virtual int setSerialFlags(int fd, int flags);
};

// The flag that asks the driver for low latency (the FTDI driver then sets
// its timer to 1 ms); a port's owner may set it without root.
extern const int LOW_LATENCY_FLAG;

// The kernel's driver with other roots for sysfs and /dev and these calls.
std::unique_ptr<SerialSystem> makeSystemSerial(const std::string& sysRoot, const std::string& devRoot, SerialOs& os);

}  // namespace platform::posix
