// SPDX-License-Identifier: GPL-3.0-or-later
// The status channel: the only way background work reports to the main
// window. Debug lines go to the debug list, one status text to the status
// field, one progress text to the progress field. Posting returns at once;
// sendDebugValue waits until its line is in the list.
#pragma once
#include <cstdint>

constexpr int32_t POST_DEBUG_LINE = 1;
constexpr int32_t POST_STATUS_TEXT = 2;
constexpr int32_t POST_PROGRESS_TEXT = 3;
constexpr int STATUS_TEXT_SIZE = 260;  // 259 characters and the terminator
constexpr int DEBUG_RING_SLOTS = 10;

// Any thread.
void postDebugLine(const char* text);
void postStatusText(const char* text);
void postProgressText(const char* text);
void postPercent(int32_t value);
// A job's percentage, posted (as postPercent) only when that changes what the
// progress field shows: a value other than the last one it posted, or the
// same value after another progress text. A job that reports after every line
// or frame then wakes the window about a hundred times, not once a line. One
// per job, on the job's thread.
class PercentProgress {
public:
    void post(int32_t value);

private:
    int32_t last_ = -1;
    uint64_t postsSeen_ = 0;  // progress texts posted by then, this one included
};
void sendDebugValue(const char* text, int32_t value);
// printf-style form of postDebugLine (the line is cut at 259 characters).
void postDebugLineF(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Window thread only.
int32_t handleStatusPost(int32_t kind, intptr_t textAddress);
void appendDebugLine(const char* text);
void appendCountLine(int32_t count);

// Clears the ring, the buffers and what waits in them (tests).
void resetStatusChannel();
