// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/realtime_stream.h"

#include "link/link_frame.h"
#include "platform/clock.h"
#include "telemetry/decoder.h"

#include <cstring>

namespace zor {

// The count runs 9999 and then 1, so 0 is left to mean that no frame was counted yet. takeByte
// doesn't count; that is left to its caller.
uint32_t RealTimeStream::countFrame() {
    if (++frameCount_ > RT_FRAME_COUNT_MAX) frameCount_ = 1;
    return frameCount_;
}

void RealTimeStream::passToDecoder(const uint8_t* data, uint32_t len, const DecodeEnv& env, TelemetrySink& sink) {
    platform::Clock& clk = platform::clock();
    if (!firstTickTaken_) {
        // One less than the current tick, so the first block is stamped at least 1, never 0.
        firstTick_ = clk.tickMs() - 1;
        firstTickTaken_ = true;
    }
    uint32_t timestamp = clk.tickMs() - firstTick_;
    MxMessage state;
    std::memset(&state, 0, sizeof state);
    // The block length is at most what the frame holds, so it fits an int32.
    decodeTelemetryMessage(data, static_cast<int32_t>(len), timestamp, true, state, env, sink);
}

void RealTimeStream::procDataBlocks(const uint8_t* frame, uint32_t n, const DecodeEnv& env, TelemetrySink& sink) {
    if (n < 8) return;
    // The check above keeps this unsigned subtraction from wrapping.
    uint32_t r = n - 8;  // from offset 6 to just before the CRC
    uint32_t p = 6;
    // A remainder of 1 or 2 bytes cannot hold a block header and is ignored. With n = 16, r is 8,
    // and a block with L = 5 uses it up.
    while (r >= 3) {
        uint8_t kind = frame[p];
        uint32_t len = frame[p + 1] | static_cast<uint32_t>(frame[p + 2]) << 8;
        if (3 + len > r) return;  // the block runs past its frame
        if (kind == 'A' || kind == 'B' || kind == 'G') passToDecoder(frame + p + 3, len, env, sink);
        r -= len + 3;
        p += len + 3;
    }
}

StreamResult RealTimeStream::takeByte(uint8_t b, const DecodeEnv& env, TelemetrySink& sink) {
    StreamReceiver& rx = rx_;
    if (rx.streamCount == 1 && b != 2) rx.streamCount = 0;  // a '<' here starts a new frame at once
    if (rx.streamCount == 0 && b != FRAME_START_RX) return StreamResult::ByteTaken;
    if (rx.streamCount == 2 && b <= 8) {
        rx.streamCount = 0;
        return StreamResult::ShortLength;
    }
    if (rx.streamCount < STREAM_BUF_SIZE) rx.streamBuf[rx.streamCount] = b;
    ++rx.streamCount;
    // The shortest accepted length is 9, so waiting for nine bytes never overshoots a frame.
    if (rx.streamCount <= 8) return StreamResult::ByteTaken;
    const uint32_t n = rx.streamBuf[2];
    if (rx.streamCount < n) return StreamResult::ByteTaken;
    // Cleared before the checks, so whatever the verdict, the next byte starts afresh.
    rx.streamCount = 0;
    // The CRC runs over the stored CRC too, which leaves 0 for an intact frame.
    if (crc16(rx.streamBuf, n) != 0) return StreamResult::CrcError;
    const uint8_t kind = rx.streamBuf[5];
    if (kind == STREAM_KIND_BLOCKS)
        procDataBlocks(rx.streamBuf, n, env, sink);
    else if (kind != STREAM_KIND_16 && kind != STREAM_KIND_21)
        return StreamResult::OtherKind;
    return StreamResult::FrameOk;
}

}  // namespace zor
