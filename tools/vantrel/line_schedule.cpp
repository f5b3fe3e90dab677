// SPDX-License-Identifier: GPL-3.0-or-later
#include "line_schedule.h"

#include <algorithm>

namespace vantrel {

uint64_t LineSchedule::requestArrives(uint64_t nowUs, size_t count) {
    uint64_t start = std::max(nowUs, rxFreeUs_);
    rxFreeUs_ = start + count * BYTE_TIME_US;
    return rxFreeUs_;
}

void LineSchedule::add(uint64_t fromUs, const Transmission& t) {
    uint64_t at = fromUs;
    for (const Segment& s : t) {
        at += s.delayUs;
        uint32_t gap = std::max(s.gapUs, BYTE_TIME_US);
        for (size_t k = 0; k < s.bytes.size(); ++k) {
            // The first byte needs one byte time on the line; the next ones
            // follow one gap apart. The line never carries two bytes at once.
            uint64_t due = std::max(k == 0 ? at + BYTE_TIME_US : at + gap, txFreeUs_ + BYTE_TIME_US);
            queue_.push_back({due, s.bytes[k]});
            txFreeUs_ = due;
            at = due;
        }
    }
}

std::vector<uint8_t> LineSchedule::takeDue(uint64_t nowUs) {
    std::vector<uint8_t> out;
    while (!queue_.empty() && queue_.front().dueUs <= nowUs) {
        out.push_back(queue_.front().byte);
        queue_.pop_front();
    }
    return out;
}

std::vector<TimedByte> LineSchedule::takeAll() {
    std::vector<TimedByte> out(queue_.begin(), queue_.end());
    queue_.clear();
    return out;
}

}  // namespace vantrel
