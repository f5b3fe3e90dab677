// The whole update of the demo card from vantrel-sim over a pseudo-terminal at
// line rate, against the ideal time on the wire: every request and reply byte
// at 25,000 bytes per second plus the unit's answer delays. The requests are
// those of the same update on the in-process unit; a fresh unit answers each
// of them again to count the reply bytes.
#include "../tests/system/child_process.h"

#include "app/job_runner.h"
#include "link/adapter.h"
#include "app/jobs/jobs.h"
#include "store/sdc_fat.h"
#include "vantrel/in_process.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

namespace {

double idealSeconds() {
    resetSdcFat();
    resetAdapter();
    vantrel::SimulatedLink link;
    TaskUpdate(jobBlock);
    vantrel::Unit unit(vantrel::demoCard().image);
    uint64_t bytes = 0, replies = 0;
    for (const auto& w : link.serial().writes) {
        bytes += w.size();
        std::vector<vantrel::Transmission> out;
        unit.receive(w.data(), w.size(), out);
        for (const auto& t : out) {
            ++replies;
            for (const auto& seg : t) bytes += seg.bytes.size();
        }
    }
    resetAdapter();
    return static_cast<double>(bytes) * vantrel::BYTE_TIME_US / 1e6 +
           static_cast<double>(replies) * vantrel::DEFAULT_ANSWER_DELAY_US / 1e6;
}

void BM_UpdateOverPty(benchmark::State& state) {
    const double ideal = idealSeconds();
    const std::string linkPath =
        (std::filesystem::temp_directory_path() / ("zor-bench-" + std::to_string(::getpid()))).string();
    systest::Child sim;
    if (!sim.start({std::string(ZOR_BUILD_DIR) + "/tools/vantrel-sim", "--link", linkPath}, systest::Child::Err::Capture) ||
        sim.readLine(10000).empty()) {
        state.SkipWithError("vantrel-sim did not start");
        return;
    }
    setAdapterPortOverride(linkPath);
    double measured = 0;
    int runs = 0;
    for (auto _ : state) {
        resetSdcFat();
        auto t0 = std::chrono::steady_clock::now();
        if (TaskUpdate(jobBlock) != 0 || sdcFat.secTabValid != 1) state.SkipWithError("update failed");
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        measured += s;
        ++runs;
    }
    state.counters["ideal_s"] = ideal;
    state.counters["measured_s"] = runs ? measured / runs : 0;
    state.counters["ratio"] = runs ? ideal / (measured / runs) : 0;
    setAdapterPortOverride("");
    resetAdapter();
    sim.stop();
}
BENCHMARK(BM_UpdateOverPty)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
