// SPDX-License-Identifier: GPL-3.0-or-later
// Telemetry messages decoded per second, in both value forms of data lines.
// "UDP enable" is off, so each line is built into its envelope and the send
// gives up at once: the figure is the decoder's, not the network's.
#include "../tests/context_access.h"
#include "telemetry/decoder.h"
#include "telemetry/viewer_line_writer.h"
#include "telemetry/viewer_link.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The two-value message of the worked example, and a six-value one.
const std::vector<uint8_t> TWO_VALUES = {0x4B, 0x11, 0xA4, 0x11, 0x00, 0x00, 0x11, 0x7D, 0x20, 0x20, 0x9D, 0xA3};

std::vector<uint8_t> sixValues() {
    std::vector<uint8_t> m = {0x00, 0x11, 0xA4, 0x11, 0x00, 0x00,
                              0x11, 0x7D, 0x20, 0x20, 0x9D, 0x34, 0x40, 0x42, 0x6F,
                              0x48, 0xEB, 0x32, 0xA4, 0xD8, 0x51, 0x83, 0xBF, 0x60, 0x25};
    m[0] = static_cast<uint8_t>(0x40 | m.size());  // h_len: the bytes after the header, check byte included
    m.push_back(crc8(m.data(), m.size()));
    return m;
}

void run(benchmark::State& state, const std::vector<uint8_t>& msg) {
    testFlags().udpEnabled = 0;
    testFlags().saveDebugFile = 0;
    testFlags().saveUdpFile = 0;
    testFlags().oldParameters = static_cast<uint32_t>(state.range(0));
    MxMessage s{};
    zor::ViewerLineWriter writer{sendToTestViewer, testFlags().oldParameters};
    uint32_t ts = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            decodeTelemetryMessage(msg.data(), static_cast<int32_t>(msg.size()), ts += 20, false, s, testDecodeEnv(), writer));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "old form (index;text)" : "typed form (index;type;decimals;raw)");
}

void BM_DecodeTwoValues(benchmark::State& state) { run(state, TWO_VALUES); }
void BM_DecodeSixValues(benchmark::State& state) { run(state, sixValues()); }

BENCHMARK(BM_DecodeTwoValues)->Arg(1)->Arg(0);
BENCHMARK(BM_DecodeSixValues)->Arg(1)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
