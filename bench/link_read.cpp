// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the demo card's largest telemetry recording (over 1 MiB) from
// vantrel-sim over a pseudo-terminal at line rate, through the kernel's
// serial driver, as the download job reads an item. Reported: the ratio of
// the ideal time (every request and reply byte at 25,000 bytes per second
// plus the unit's answer delay) to the measured time. 1.0 means the tool adds
// nothing to what the line itself costs; a reply wait that sleeps 2 ms
// between looks instead of waking at the first byte gives about 0.98.
#include "../tests/system/child_process.h"

#include "link_bench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

const std::string SIM = std::string(ZOR_BUILD_DIR) + "/tools/vantrel-sim";
constexpr double ANSWER_DELAY_MS = 1.0;

void BM_ReadRecordingOverPty(benchmark::State& state) {
    systest::Child sim;
    char delay[16];
    snprintf(delay, sizeof delay, "%g", ANSWER_DELAY_MS);
    if (!sim.start({SIM, "--answer-delay", delay}, systest::Child::Err::Capture)) {
        state.SkipWithError("vantrel-sim did not start");
        return;
    }
    std::string line = sim.readLine(10000);
    const std::string mark = "vantrel-sim: serving on ";
    if (line.rfind(mark, 0) != 0) {
        state.SkipWithError("vantrel-sim did not serve");
        return;
    }
    FreshContext fresh;
    fresh.ctx.adapterPortOverride = line.substr(mark.size());
    if (openLink(fresh.ctx) != 0) {
        state.SkipWithError("the link did not open");
        return;
    }
    const linkbench::Item item = linkbench::largestRecording();
    std::vector<uint8_t> dest(static_cast<size_t>(item.sectors) * SECTOR_SIZE);
    const double ideal = linkbench::idealReadSeconds(item.sectors, ANSWER_DELAY_MS);
    double measured = 0;
    for (auto _ : state) {
        LinkExchange ctx;
        initLinkCtx(ctx);
        auto t0 = std::chrono::steady_clock::now();
        int32_t rv = zor::toInt(testLink().readSectorsTest(ctx, item.firstSector, item.sectors, dest.data()));
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (rv != LINK_OK) {
            state.SkipWithError("the read failed");
            break;
        }
        measured += s;
        state.SetIterationTime(s);
    }
    double perRun = measured / static_cast<double>(state.iterations());
    state.counters["ideal_s"] = ideal;
    state.counters["ratio"] = ideal / perRun;
    state.counters["KiB_per_s"] = item.bytes / 1024.0 / perRun;
    state.counters["bytes"] = item.bytes;
    testLink().closeAdapter();
    sim.stop();
}

BENCHMARK(BM_ReadRecordingOverPty)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
