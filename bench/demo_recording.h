// SPDX-License-Identifier: GPL-3.0-or-later
// A Telemetry recording of the demo card as the download job reads it from
// the simulated unit (on a virtual clock, so that the download costs no
// measured time), for the benchmarks that export it.
#pragma once
#include "../tests/context_access.h"
#include "jobs/job_runner.h"
#include "jobs/jobs.h"
#include "store/sdc_fat.h"
#include "vantrel/in_process.h"

#include <cstdint>
#include <vector>

namespace viewerbench {

// The bytes of Telemetry entry `entry` (0-based), or nothing when the read
// went wrong.
inline std::vector<uint8_t> downloadDemoRecording(uint32_t entry) {
    vantrel::SimulatedLink link;  // installs its virtual clock until it goes
    FreshContext fresh;
    if (runJobBody(TaskUpdate) != 0) return {};
    std::vector<uint8_t> bytes(getLenFAT(testCard().fatArea[CAT_TELEMETRY], entry));
    if (zor::toInt(testStore().readItem(testLink(), CAT_TELEMETRY, entry, bytes.data(), bytes.size())) != 0) return {};
    if (bytes != vantrel::demoCard().content.areas[CAT_TELEMETRY].current[entry].bytes) return {};
    return bytes;
}

}  // namespace viewerbench
