// SPDX-License-Identifier: GPL-3.0-or-later
// The time stamps of a replayed .log file: each line's leading time stamp is
// rewritten as its distance from the first one, so that a replay starts at
// time 1 whenever the recording was made.
#pragma once
#include <cstdint>

constexpr int32_t REPLAY_LINE_SIZE = 260;  // a line keeps at most 259 characters
constexpr uint32_t REPLAY_READ_BUFFER = 64 * 1024;

namespace zor {

// One replay's time base: the first non-zero time stamp minus 1, taken from
// the first line that has one. A replay builds a fresh one.
class ReplayBase {
public:
    // Rewrites the time stamp at the start of line (NUL-terminated, in place)
    // as its distance from the base, keeping the field's width.
    void rebaseTimestamp(char* line);

private:
    bool set_ = false;
    uint32_t value_ = 0;
};

}  // namespace zor
