// SPDX-License-Identifier: GPL-3.0-or-later
// The FT232R between the line and the host. What the unit sends collects in
// the chip and reaches the host in USB packets of at most 62 data bytes. A
// packet leaves as soon as 62 bytes wait, or when the chip's latency timer
// runs out; the timer starts again whenever a packet leaves. With nothing to
// pass on, the chip still sends its two status bytes when the timer runs
// out, so on a quiet line the timer beats steadily and a byte that arrives
// waits for the next beat: on average half the timer, at most all of it.
//
// Latency 0 stands for no chip at all (a pseudo-terminal, or the ideal
// adapter): each byte is passed on the moment it has crossed the line.
//
// Times are microseconds on the transport's own clock. Bytes are added in the
// order they cross the line, with times that never go back; a packet's moment
// is final once the time has passed it, so a transport adds each byte as
// soon as the line schedule knows it and takes what has left by now.
#pragma once
#include "line_schedule.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace vantrel {

class FtdiChip {
public:
    static constexpr size_t PACKET_DATA_BYTES = 62;
    static constexpr uint32_t PLUG_IN_LATENCY_MS = 16;  // the chip's timer after plugging in

    explicit FtdiChip(uint32_t latencyMs = 0) : latencyUs_(latencyMs * 1000ull) {}

    // A new timer, in force from nowUs on (the beat starts there).
    void setLatency(uint32_t ms, uint64_t nowUs);
    uint32_t latencyMs() const { return static_cast<uint32_t>(latencyUs_ / 1000); }

    void add(const TimedByte& b) { in_.push_back(b); }
    void add(const std::vector<TimedByte>& bytes) { in_.insert(in_.end(), bytes.begin(), bytes.end()); }
    // The bytes whose packet has reached the host by nowUs, in order.
    std::vector<uint8_t> takeDue(uint64_t nowUs);
    // When the next packet leaves, from what the chip holds now; UINT64_MAX
    // when it holds nothing.
    uint64_t nextDueUs() const;
    // When the last byte held has crossed the line; UINT64_MAX when none.
    uint64_t lastArrivalUs() const { return in_.empty() ? UINT64_MAX : in_.back().dueUs; }
    bool empty() const { return in_.empty(); }
    // Data packets sent so far (latency 0: bytes passed on).
    uint64_t packets() const { return packets_; }

private:
    // Bytes in the next packet when it leaves at the moment nextDueUs().
    size_t nextPacketSize(uint64_t leavesUs) const;

    std::deque<TimedByte> in_;
    uint64_t latencyUs_;
    uint64_t beatUs_ = 0;  // the timer last started then
    uint64_t packets_ = 0;
};

}  // namespace vantrel
