// SPDX-License-Identifier: GPL-3.0-or-later
// CRC-16 and the frame receiver, in bytes per second.
#include "link/link_frame.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// The size adds up as 15 header bytes, 5 * 512 = 2560 data bytes and 2 CRC bytes.
std::vector<uint8_t> fiveSectorReply() {
    // The reply to a read of five sectors: 2577 bytes.
    std::vector<uint8_t> f = {FRAME_START_RX, 2, 0, 0, 1, 22, 16, 0, 0, 0, 0, 0, 0, 5, 0};
    for (int i = 0; i < 5 * 512; ++i) f.push_back(static_cast<uint8_t>(i * 7));
    // The length counts the two CRC bytes still to come and goes in low byte first: 2577 is
    // 0x0A11, so f[2] is 0x11 and f[3] is 0x0A.
    uint32_t n = static_cast<uint32_t>(f.size()) + 2;
    f[2] = static_cast<uint8_t>(n & 0xFF);
    f[3] = static_cast<uint8_t>(n >> 8);
    // Taken only once the length is in place, since the CRC covers everything before it, start
    // byte included.
    uint16_t crc = crc16(f.data(), f.size());
    f.push_back(static_cast<uint8_t>(crc & 0xFF));
    f.push_back(static_cast<uint8_t>(crc >> 8));
    return f;
}

void BM_Crc16(benchmark::State& state) {
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    for (auto _ : state) benchmark::DoNotOptimize(crc16(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// 2577 is the size of the whole five-sector reply built above.
BENCHMARK(BM_Crc16)->Arg(64)->Arg(2577)->Arg(10260);

// The exchange is set up once, outside the timed loop, so each pass relies on the receiver taking
// a new frame after a finished one without another initLinkCtx.
void BM_ReceiveFiveSectorReply(benchmark::State& state) {
    auto frame = fiveSectorReply();
    auto ctx = std::make_unique<LinkExchange>();
    initLinkCtx(*ctx);
    zor::LinkSequence seq;
    for (auto _ : state) {
        // Set again for each pass, because the same frame is fed every time.
        seq.setNumber(1);
        RxState s = RxState::Collecting;
        for (uint8_t b : frame) s = rxAddByte(seq, *ctx, b);
        // Only the state after the last byte is checked; the earlier ones are overwritten.
        if (s != RxState::FrameOk) state.SkipWithError("frame not accepted");
        benchmark::DoNotOptimize(rxPayload(*ctx));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_ReceiveFiveSectorReply);

void BM_ReceiveGarbage(benchmark::State& state) {
    // Hunting for a frame start: a stream of bytes that never forms a header.
    std::vector<uint8_t> junk(4096);
    // The bytes run from 0x40 to 0x71 and start over every 50.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(0x40 + (i % 50));
    auto ctx = std::make_unique<LinkExchange>();
    initLinkCtx(*ctx);
    zor::LinkSequence seq;
    for (auto _ : state) {
        for (uint8_t b : junk) rxAddByte(seq, *ctx, b);
        // Uses the receiver's state, so that the compiler cannot treat the loop's work as unused.
        benchmark::DoNotOptimize(ctx->rxCount);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(junk.size()));
}
BENCHMARK(BM_ReceiveGarbage);

}  // namespace

BENCHMARK_MAIN();
