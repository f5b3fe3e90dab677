// SPDX-License-Identifier: GPL-3.0-or-later
#include "ftdi_chip.h"

#include <algorithm>

namespace vantrel {

// Bytes already held are timed afresh too: nextDueUs() works out the moment on each call, so they
// now wait for beats counted from nowUs.
void FtdiChip::setLatency(uint32_t ms, uint64_t nowUs) {
    latencyUs_ = ms * 1000ull;
    beatUs_ = nowUs;
}

uint64_t FtdiChip::nextDueUs() const {
    if (in_.empty()) return UINT64_MAX;
    const uint64_t first = in_.front().dueUs;
    if (latencyUs_ == 0) return first;
    // The first beat after the first byte has arrived.
    uint64_t beats = first > beatUs_ ? (first - beatUs_ + latencyUs_ - 1) / latencyUs_ : 1;
    // The division above rounds up. With a 16 ms timer started at 0, a byte due at 16000 leaves at
    // 16000, one due at 16001 at 32000.
    uint64_t beat = beatUs_ + std::max<uint64_t>(beats, 1) * latencyUs_;
    // A full packet does not wait for the beat.
    if (in_.size() >= PACKET_DATA_BYTES && in_[PACKET_DATA_BYTES - 1].dueUs <= beat)
        return in_[PACKET_DATA_BYTES - 1].dueUs;
    return beat;
}

size_t FtdiChip::nextPacketSize(uint64_t leavesUs) const {
    if (latencyUs_ == 0) return 1;
    size_t n = 0;
    while (n < in_.size() && n < PACKET_DATA_BYTES && in_[n].dueUs <= leavesUs) ++n;
    return n;
}

std::vector<uint8_t> FtdiChip::takeDue(uint64_t nowUs) {
    std::vector<uint8_t> out;
    for (uint64_t at = nextDueUs(); at <= nowUs && at != UINT64_MAX; at = nextDueUs()) {
        size_t n = nextPacketSize(at);
        for (size_t k = 0; k < n; ++k) out.push_back(in_[k].byte);
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(n));
        // The timer restarts when the packet left, not at nowUs, so one late call cuts the same
        // packets as several punctual ones.
        if (latencyUs_ != 0) beatUs_ = at;
        ++packets_;
    }
    return out;
}

}  // namespace vantrel
