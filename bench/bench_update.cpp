// SPDX-License-Identifier: GPL-3.0-or-later
// The whole update of the demo card from vantrel-sim over a pseudo-terminal at
// line rate, against the ideal time on the wire: every request and reply byte
// at 25,000 bytes per second plus the unit's answer delays. The requests are
// those of the same update on the in-process unit; a fresh unit answers each
// of them again to count the reply bytes.
#include "../tests/system/child_process.h"

#include "jobs/jobs.h"
#include "link_bench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

namespace {

void BM_UpdateOverPty(benchmark::State& state) {
    const double ideal = linkbench::idealUpdateSeconds();
    const std::string linkPath =
        (std::filesystem::temp_directory_path() / ("zor-bench-" + std::to_string(::getpid()))).string();
    systest::Child sim;
    if (!sim.start({std::string(ZOR_BUILD_DIR) + "/tools/vantrel-sim", "--link", linkPath}, systest::Child::Err::Capture) ||
        sim.readLine(10000).empty()) {
        state.SkipWithError("vantrel-sim did not start");
        return;
    }
    FreshContext fresh;
    fresh.ctx.adapterPortOverride = linkPath;
    double measured = 0;
    int runs = 0;
    for (auto _ : state) {
        fresh.ctx.store = std::make_unique<zor::CardStore>();  // each update reads the whole card
        auto t0 = std::chrono::steady_clock::now();
        if (runJobBody(TaskUpdate) != 0 || testCard().secTabValid != 1) state.SkipWithError("update failed");
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        measured += s;
        ++runs;
    }
    state.counters["ideal_s"] = ideal;
    state.counters["measured_s"] = runs ? measured / runs : 0;
    state.counters["ratio"] = runs ? ideal / (measured / runs) : 0;
    fresh.ctx.link->closeAdapter();
    sim.stop();
}
BENCHMARK(BM_UpdateOverPty)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
