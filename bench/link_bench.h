// SPDX-License-Identifier: GPL-3.0-or-later
// What the link benchmarks share: the demo card's largest telemetry recording
// and the ideal times on the wire, every request and reply byte at 25,000
// bytes per second plus the unit's answer delay per reply.
#pragma once
#include "../tests/context_access.h"
#include "jobs/job_runner.h"
#include "jobs/jobs.h"
#include "jobs/open_link.h"
#include "link/link_session.h"
#include "store/sdc_fat.h"
#include "vantrel/card.h"
#include "vantrel/in_process.h"

namespace linkbench {

struct Item {
    uint32_t firstSector, sectors, bytes;
};

inline Item largestRecording() {
    const auto& content = vantrel::demoCard().content;
    const auto& area = content.areas[vantrel::AREA_TELEMETRY];
    Item best{0, 0, 0};
    for (const auto& e : area.current)
        if (e.length() > best.bytes)
            best = {area.where.dataSect + e.startSect, (e.length() + SECTOR_SIZE - 1) / SECTOR_SIZE, e.length()};
    return best;
}

// Reading sectors: per request its 17 bytes, the answer delay and the reply
// of 17 + 512 per sector bytes, at 40 microseconds a byte.
inline double idealReadSeconds(uint32_t sectors, double answerDelayMs) {
    double us = 0;
    for (uint32_t left = sectors; left > 0;) {
        uint32_t k = left < SECTORS_PER_REQUEST ? left : SECTORS_PER_REQUEST;
        us += (17.0 + 17.0 + k * 512.0) * vantrel::BYTE_TIME_US + answerDelayMs * 1000.0;
        left -= k;
    }
    return us / 1e6;
}

// The whole update: the requests are those of the same update on the
// in-process unit; a fresh unit answers each of them again to count the
// reply bytes.
inline double idealUpdateSeconds() {
    vantrel::SimulatedLink link;
    FreshContext fresh;
    runJobBody(TaskUpdate);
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
    return static_cast<double>(bytes) * vantrel::BYTE_TIME_US / 1e6 +
           static_cast<double>(replies) * vantrel::DEFAULT_ANSWER_DELAY_US / 1e6;
}

}  // namespace linkbench
