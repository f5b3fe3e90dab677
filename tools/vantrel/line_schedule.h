// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the unit's transmissions into bytes with the moment each one has
// crossed the line, on one absolute time line: the line carries one byte at
// a time, so a reply that is due while an earlier one is still going out
// follows it. Times are microseconds on the transport's own clock.
#pragma once
#include "unit.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace vantrel {

struct TimedByte {
    uint64_t dueUs;  // the byte has arrived at the tool's end by then
    uint8_t byte;
};

class LineSchedule {
public:
    // The tool's bytes take line time too: a request of count bytes that
    // starts arriving at nowUs is complete this much later. Returns the
    // moment the request's last byte has arrived.
    uint64_t requestArrives(uint64_t nowUs, size_t count);
    // Adds a transmission that begins (after its first delay) at fromUs.
    void add(uint64_t fromUs, const Transmission& t);
    // Bytes due by nowUs, taken from the queue.
    std::vector<uint8_t> takeDue(uint64_t nowUs);
    // Takes every queued byte with its time.
    std::vector<TimedByte> takeAll();
    bool empty() const { return queue_.empty(); }
    uint64_t nextDueUs() const { return queue_.empty() ? UINT64_MAX : queue_.front().dueUs; }

private:
    std::deque<TimedByte> queue_;
    uint64_t txFreeUs_ = 0;  // the unit's sending side is free from then on
    uint64_t rxFreeUs_ = 0;  // the unit's receiving side is free from then on
};

}  // namespace vantrel
