// SPDX-License-Identifier: GPL-3.0-or-later
// Replay of telemetry .log files to the viewer stand-in over UDP on loopback,
// as the program does it: the job body on a worker thread, the window's part
// (status channel, 100 ms poll of the socket) on the main thread, orvane-sim's
// library on a thread of its own.
//
//   BM_PingPongYardstick     a plain blocking UDP ping-pong on loopback (two
//                            threads, 96 bytes), the yardstick: a line sent
//                            and acknowledged cannot go faster than this
//   BM_Replay100kLines       ReadFromFile over a 100,000-line file
//   BM_Replay100MB           ReadFromFile over a 100 MB file; peak memory
#include "../tests/context_access.h"
#include "jobs/job_runner.h"
#include "jobs/jobs.h"
#include "telemetry/log_replay.h"
#include "viewer_bench.h"

#include <filesystem>
#include <fstream>

namespace {

// Peak resident memory of this process so far, in kB (VmHWM).
long peakKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return atol(line.c_str() + 6);
    return -1;
}

struct Env : viewerbench::ViewerRig {
    std::string dir;

    Env() {
        char tmpl[] = "/tmp/zor-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        installJobBodies(testJobs());
        startViewer();
    }
    ~Env() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Runs the replay job on a worker while this thread plays the window.
    int32_t replay(const std::string& path) {
        testJob().request.path = path;
        testJob().cancelRequested = 0;
        return onWorker([] { return runJobBody(ReadFromFile); });
    }
};

Env* env = nullptr;

std::string makeFile(const std::string& name, uint64_t lines, size_t lineLen) {
    std::string path = env->dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    std::string pad(lineLen > 40 ? lineLen - 40 : 0, '7');
    for (uint64_t i = 0; i < lines; ++i)
        fprintf(f, "%09llu;4200100017;1;1;1;%llu;2;0;0;253%s\r\n", static_cast<unsigned long long>(50000 + i * 20),
                static_cast<unsigned long long>(i % 4000), pad.c_str());
    fclose(f);
    return path;
}

void BM_PingPongYardstick(benchmark::State& state) { viewerbench::pingPongYardstick(state); }

void BM_Replay100kLines(benchmark::State& state) {
    const uint64_t lines = static_cast<uint64_t>(state.range(0));
    std::string path = makeFile("lines.log", lines, 40);
    uint64_t before = env->sim->counts().lines;
    for (auto _ : state) {
        if (env->replay(path) != 0) state.SkipWithError("replay failed");
    }
    uint64_t delivered = env->sim->counts().lines - before;
    state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
    state.counters["lines"] = static_cast<double>(delivered);
}

void BM_Replay100MB(benchmark::State& state) {
    // Lines of 1000 characters: 100 MB in 100,000 lines, each sent as its
    // first 259 characters.
    const uint64_t bytes = 100ull * 1000 * 1000;
    const size_t lineLen = 998;
    std::string path = makeFile("big.log", bytes / (lineLen + 2), lineLen);
    long peakBefore = peakKb();
    uint64_t before = env->sim->counts().lines;
    for (auto _ : state) {
        if (env->replay(path) != 0) state.SkipWithError("replay failed");
    }
    long peakAfter = peakKb();
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["lines"] = static_cast<double>(env->sim->counts().lines - before);
    state.counters["peak_MB_before"] = peakBefore / 1024.0;
    state.counters["peak_MB"] = peakAfter / 1024.0;
}

BENCHMARK(BM_PingPongYardstick)->Arg(100000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replay100kLines)->Arg(100000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replay100MB)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return viewerbench::runAgainstBaseline(argc, argv, env, "replay", " (goal at least 0.80)"); }
