// SPDX-License-Identifier: GPL-3.0-or-later
// Export of the demo card's long recording (1.1 MB) to the viewer stand-in
// over UDP on loopback, as the program does it: the export on a worker
// thread, the window's part (status channel, 100 ms poll of the socket) on
// the main thread, orvane-sim's library on a thread of its own. The item is
// first downloaded from the simulated unit (on a virtual clock, so that the
// download costs no measured time); then the export runs on the real clock.
//
//   BM_PingPongYardstick     a plain blocking UDP ping-pong on loopback (two
//                            threads, 96 bytes), the yardstick: a line sent
//                            and acknowledged cannot go faster than this
//   BM_ExportLongRecording   exportItemToOv over the 1.1 MB recording
#include "jobs/jobs.h"
#include "demo_recording.h"
#include "viewer_bench.h"

namespace {

struct Env : viewerbench::ViewerRig {
    std::vector<uint8_t> item;
    Env() {
        item = viewerbench::downloadDemoRecording(3);  // the long recording
        if (item.empty()) abort();
        startViewer();
    }
};

Env* env = nullptr;

void BM_PingPongYardstick(benchmark::State& state) { viewerbench::pingPongYardstick(state); }

void BM_ExportLongRecording(benchmark::State& state) {
    uint64_t before = env->sim->counts().lines;
    for (auto _ : state) {
        int32_t r = env->onWorker([] { return zor::toInt(exportItemToOv(testContext(), env->item.data(), static_cast<uint32_t>(env->item.size()))); });
        if (r != 0) state.SkipWithError("export failed");
    }
    uint64_t delivered = env->sim->counts().lines - before;
    state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
    state.counters["lines"] = static_cast<double>(delivered);
    state.counters["item_MB"] = static_cast<double>(env->item.size()) / 1e6;
}

BENCHMARK(BM_PingPongYardstick)->Arg(100000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportLongRecording)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return viewerbench::runAgainstBaseline(argc, argv, env, "export", " (goal at least 0.80)"); }
