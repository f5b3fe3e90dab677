// Reading the demo card's largest telemetry recording (over 1 MiB) from
// vantrel-sim over a pseudo-terminal at line rate, through the kernel's
// serial driver, as the download job reads an item. Reported: the ratio of
// the ideal time (every request and reply byte at 25,000 bytes per second
// plus the unit's answer delay) to the measured time. 1.0 means the tool adds
// nothing to what the line itself costs; a reply wait that sleeps 2 ms
// between looks instead of waking at the first byte gives about 0.98.
#include "../tests/system/child_process.h"

#include "../tests/context_access.h"
#include "app/jobs/open_link.h"
#include "vantrel/card.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

const std::string SIM = std::string(ZOR_BUILD_DIR) + "/tools/vantrel-sim";
constexpr double ANSWER_DELAY_MS = 1.0;

struct Item {
    uint32_t firstSector, sectors, bytes;
};

Item largestRecording() {
    const auto& content = vantrel::demoCard().content;
    const auto& area = content.areas[vantrel::AREA_TELEMETRY];
    Item best{0, 0, 0};
    for (const auto& e : area.current)
        if (e.length() > best.bytes)
            best = {area.where.dataSect + e.startSect, (e.length() + SECTOR_SIZE - 1) / SECTOR_SIZE, e.length()};
    return best;
}

// What the line alone costs: per request its 17 bytes, the answer delay and
// the reply of 17 + 512 per sector bytes, at 40 microseconds a byte.
double idealSeconds(uint32_t sectors) {
    double us = 0;
    for (uint32_t left = sectors; left > 0;) {
        uint32_t k = left < SECTORS_PER_REQUEST ? left : SECTORS_PER_REQUEST;
        us += (17.0 + 17.0 + k * 512.0) * 40.0 + ANSWER_DELAY_MS * 1000.0;
        left -= k;
    }
    return us / 1e6;
}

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
    zor::appContext().adapterPortOverride = line.substr(mark.size());
    if (openLink() != 0) {
        state.SkipWithError("the link did not open");
        return;
    }
    const Item item = largestRecording();
    std::vector<uint8_t> dest(static_cast<size_t>(item.sectors) * SECTOR_SIZE);
    const double ideal = idealSeconds(item.sectors);
    double measured = 0;
    for (auto _ : state) {
        sLinkCtx ctx;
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
