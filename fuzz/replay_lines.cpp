// SPDX-License-Identifier: GPL-3.0-or-later
// A replayed .log file on any bytes: the time stamp rebase on each line of
// up to 259 characters, and the replay job ReadFromFile over the input as
// the chosen file (the viewer answers at once; "UDP enable" is off, so each
// line is built into its envelope and dropped).
#include "fuzz_support.h"

#include "jobs/jobs.h"
#include "telemetry/log_replay.h"
#include "telemetry/viewer_link.h"

namespace {

void rebaseEachLine(const uint8_t* data, size_t size) {
    zor::ReplayBase base;
    char line[REPLAY_LINE_SIZE];
    size_t start = 0;
    while (start <= size) {
        const uint8_t* nl = static_cast<const uint8_t*>(memchr(data + start, '\n', size - start));
        size_t end = nl ? static_cast<size_t>(nl - data) : size;
        size_t n = end - start < REPLAY_LINE_SIZE - 1 ? end - start : REPLAY_LINE_SIZE - 1;
        memcpy(line, data + start, n);
        line[n] = '\0';
        size_t before = strlen(line);
        base.rebaseTimestamp(line);
        HOLDS(strlen(line) == before);  // rewritten in place, never longer or shorter
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Process& proc = fuzzing::process();
    proc.begin();
    rebaseEachLine(data, size);

    const std::string path = "/home/pilot/flight.log";
    proc.files->put(path, std::string(reinterpret_cast<const char*>(data), size));
    testJob().request.path = path;
    proc.clock.schedule(1, [] { testViewer().setAlive(true); });
    testJob().cancelRequested.store(0);
    int32_t r = runJobBody(ReadFromFile);
    HOLDS(r == 0);
    proc.settle();
    return 0;
}
