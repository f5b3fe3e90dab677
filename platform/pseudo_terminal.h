// SPDX-License-Identifier: GPL-3.0-or-later
// A pseudo-terminal as the far end of a serial line: the simulated unit
// holds the master side and the tool opens the slave side's path as its
// serial port. The slave is kept open here as well, so the line does not
// hang up while the tool closes and reopens it, and it is set to raw bytes.
// Also a microsecond clock and symbolic links, for the programs that pace a
// line in real time and publish its path.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class PseudoTerminal {
public:
    virtual ~PseudoTerminal() = default;
    // The path the tool opens, e.g. /dev/pts/3.
    virtual std::string slavePath() const = 0;
    // What the tool wrote: bytes read (0 when none), -1 on an error. Never blocks.
    virtual long read(uint8_t* buf, size_t count) = 0;
    // Bytes for the tool: bytes written (possibly fewer), -1 on an error. Never blocks.
    virtual long write(const uint8_t* buf, size_t count) = 0;
    // Returns when the tool's bytes wait (true) or after limitUs (false).
    virtual bool waitReadable(uint64_t limitUs) = 0;
};

// nullptr with the reason in why when no pseudo-terminal can be made.
std::unique_ptr<PseudoTerminal> openPseudoTerminal(std::string& why);

// Microseconds of a monotonic clock (pacing in real time).
uint64_t monotonicMicros();
// Asks the system to wake this process's timed waits without the usual slack
// (tens of microseconds), so bytes paced at 40 us leave on time.
void usePreciseTimers();

// Makes link a symbolic link to target. An existing symbolic link at link is
// replaced; any other file there is left alone and the call fails.
bool makeSymlink(const std::string& target, const std::string& link, std::string& why);
// Removes link if it is a symbolic link pointing at target.
void removeSymlink(const std::string& target, const std::string& link);

}  // namespace platform
