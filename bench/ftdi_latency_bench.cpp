// SPDX-License-Identifier: GPL-3.0-or-later
// The link through a modelled FT232R adapter (vantrel/ftdi_chip.h) at the
// latency timers 16 ms (the chip's own after plugging in), 5 ms (what the
// tool asks for), 2 ms and 1 ms (the driver's low-latency flag), and without
// the chip as the yardstick. The in-process unit on the virtual clock, so the
// figures are exact and the same on every run:
//   read     the demo card's largest telemetry recording, as the download
//            job reads an item (readSectorsTest)
//   update   the whole update job (TaskUpdate)
// Each as the time taken and its ratio to the ideal time on the wire (every
// request and reply byte at 25,000 bytes per second plus the answer delay).
#include "jobs/jobs.h"
#include "link_bench.h"

#include <cstdio>
#include <vector>

namespace {

struct Run {
    double seconds;
    uint64_t packets;
};

// A link to a fresh unit whose chip keeps latencyMs whatever the tool asks
// (latencyMs 0: no chip).
struct Link {
    explicit Link(uint32_t latencyMs) {
        link.peer().setFtdi(latencyMs != 0);
        link.serial().adapterLatencyMs = latencyMs;
        link.serial().latencyLocked = true;
    }
    double elapsedSeconds(uint64_t sinceMs) const { return static_cast<double>(link.clock().elapsed() - sinceMs) / 1e3; }
    mutable vantrel::SimulatedLink link;
    FreshContext fresh;  // a fresh link session and card store on this unit
};

Run readRecording(uint32_t latencyMs, const linkbench::Item& item) {
    Link l(latencyMs);
    if (openLink(l.fresh.ctx) != 0) return {0, 0};
    std::vector<uint8_t> dest(static_cast<size_t>(item.sectors) * SECTOR_SIZE);
    LinkExchange ctx;
    initLinkCtx(ctx);
    uint64_t t0 = l.link.clock().elapsed();
    if (zor::toInt(testLink().readSectorsTest(ctx, item.firstSector, item.sectors, dest.data())) != LINK_OK) return {0, 0};
    return {l.elapsedSeconds(t0), l.link.peer().chip().packets()};
}

Run update(uint32_t latencyMs) {
    Link l(latencyMs);
    uint64_t t0 = l.link.clock().elapsed();
    if (runJobBody(TaskUpdate) != 0 || testCard().secTabValid != 1) return {0, 0};
    return {l.elapsedSeconds(t0), l.link.peer().chip().packets()};
}

}  // namespace

int main() {
    const linkbench::Item item = linkbench::largestRecording();
    const double idealRead = linkbench::idealReadSeconds(item.sectors, vantrel::DEFAULT_ANSWER_DELAY_US / 1000.0);
    const double idealUpdate = linkbench::idealUpdateSeconds();
    printf("recording: %u bytes in %u sectors; ideal read %.3f s, ideal update %.3f s\n\n", item.bytes, item.sectors,
           idealRead, idealUpdate);
    printf("| latency timer | read (s) | read / ideal | packets | update (s) | update / ideal |\n");
    printf("|---|---|---|---|---|---|\n");
    for (uint32_t ms : {0u, 16u, 5u, 2u, 1u}) {
        Run r = readRecording(ms, item);
        Run u = update(ms);
        if (r.seconds == 0 || u.seconds == 0) {
            fprintf(stderr, "the link failed at %u ms\n", ms);
            return 1;
        }
        char name[32];
        snprintf(name, sizeof name, ms ? "%u ms" : "no chip", ms);
        printf("| %s | %.3f | %.3f | %llu | %.3f | %.3f |\n", name, r.seconds, r.seconds / idealRead,
               ms ? static_cast<unsigned long long>(r.packets) : 0ull, u.seconds, u.seconds / idealUpdate);
    }
    return 0;
}
