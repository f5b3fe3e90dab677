// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated unit on a pseudo-terminal, in real time: the tool opens the
// terminal's path as its serial port. Requests are taken as they come; reply
// bytes go out by an absolute schedule at line rate (byte k of a reply at
// its start + k x 40 microseconds), so the pace does not drift however the
// loop is woken. With an FTDI latency set, the bytes go out as the adapter
// chip would pass them on (ftdi_chip.h), packet by packet.
#pragma once
#include "ftdi_chip.h"
#include "line_schedule.h"
#include "platform/pseudo_terminal.h"
#include "unit.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace vantrel {

class PtyServer {
public:
    explicit PtyServer(Unit& unit) : unit_(unit) {}
    // Makes the pseudo-terminal. False with why when it cannot.
    bool open(std::string& why);
    std::string path() const;
    // Serves until stop becomes true (checked at least every 100 ms).
    // Returns 0, or 1 when the terminal failed. log gets one line per request
    // when set.
    int run(const std::atomic<bool>& stop, const std::function<void(const std::string&)>& log = {});
    // Told after each write to the terminal: the bytes written since the
    // start, and the moment (monotonicMicros) the write returned.
    // The FTDI adapter's latency timer in milliseconds; 0 (the default): no
    // chip, every byte is written when it has crossed the line.
    void setFtdiLatency(uint32_t ms) { ftdiLatencyMs_ = ms; }
    void setWriteObserver(std::function<void(uint64_t totalBytes, uint64_t atUs)> observer) {
        observer_ = std::move(observer);
    }

private:
    Unit& unit_;
    std::unique_ptr<platform::PseudoTerminal> pty_;
    LineSchedule line_;
    FtdiChip chip_;
    uint32_t ftdiLatencyMs_ = 0;
    std::function<void(uint64_t, uint64_t)> observer_;
    uint64_t written_ = 0;
};

}  // namespace vantrel
