// Replay of a telemetry .log file to the viewer: the job ReadFromFile sends
// the file line by line, each line's time stamp rebased so that the replay
// starts at time 1.
#pragma once
#include <cstdint>

struct JobBlock;

constexpr int32_t REPLAY_LINE_SIZE = 260;  // a line keeps at most 259 characters
constexpr uint32_t REPLAY_READ_BUFFER = 64 * 1024;

// The job body (job 105): 0 done, stopped, cancelled or file not opened; 1
// viewer not ready or read error.
int32_t ReadFromFile(JobBlock& job);

// Rewrites the time stamp at the start of line (NUL-terminated, in place) as
// its distance from the replay's base, keeping the field's width.
void rebaseTimestamp(char* line);
// Forgets the base: the next line with a non-zero time stamp sets it.
void resetReplayBase();
