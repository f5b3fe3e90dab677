// Lines of a replayed .log file: the time stamp rebase on any text of up to
// 259 characters, one line after another.
#include "telemetry/log_replay.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetReplayBase();
    char line[REPLAY_LINE_SIZE];
    size_t start = 0;
    while (start <= size) {
        const uint8_t* nl = static_cast<const uint8_t*>(memchr(data + start, '\n', size - start));
        size_t end = nl ? static_cast<size_t>(nl - data) : size;
        size_t n = end - start < REPLAY_LINE_SIZE - 1 ? end - start : REPLAY_LINE_SIZE - 1;
        memcpy(line, data + start, n);
        line[n] = '\0';
        rebaseTimestamp(line);
        start = end + 1;
    }
    return 0;
}
