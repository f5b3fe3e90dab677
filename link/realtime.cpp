#include "link/realtime.h"

#include "app/app_context.h"
#include "app/job_runner.h"
#include "app/jobs/open_link.h"
#include "app/status_channel.h"
#include "link/link_frame.h"
#include "platform/clock.h"
#include "telemetry/decoder.h"
#include "telemetry/viewer_launch.h"

#include <cstdio>
#include <cstring>

const uint8_t ENABLE_FRAME[ENABLE_FRAME_SIZE] = {0x3E, 0x02, 0x14, 0x00, 0x0F, 0x16, 0x41, 0x01, 0x00, 0x01,
                                                 0x42, 0x01, 0x00, 0x01, 0x47, 0x01, 0x00, 0x01, 0x04, 0xA5};

sRealTimeState realTime = {};

void resetRealTime() { realTime = sRealTimeState{}; }

void zorTxExtRxEnable(zor::LinkSession& link) {
    postDebugLine("zorTxExtRxEnable");
    link.writeLink(ENABLE_FRAME, ENABLE_FRAME_SIZE);
}

void passToDecoder(const uint8_t* data, uint32_t len) {
    platform::Clock& clk = platform::clock();
    if (!realTime.rtFirstTickTaken) {
        realTime.rtFirstTick = clk.tickMs() - 1;
        realTime.rtFirstTickTaken = true;
    }
    uint32_t timestamp = clk.tickMs() - realTime.rtFirstTick;
    sMxMsg state;
    std::memset(&state, 0, sizeof state);
    // The block length is at most what the frame holds, so it fits an int32.
    decodeTelemetryMessage(data, static_cast<int32_t>(len), timestamp, true, state);
}

void procDataBlocks(const uint8_t* frame, uint32_t n) {
    if (n < 8) return;
    uint32_t r = n - 8;  // from offset 6 to just before the CRC
    uint32_t p = 6;
    while (r >= 3) {
        uint8_t kind = frame[p];
        uint32_t len = frame[p + 1] | static_cast<uint32_t>(frame[p + 2]) << 8;
        if (3 + len > r) return;  // the block runs past its frame
        if (kind == 'A' || kind == 'B' || kind == 'G') passToDecoder(frame + p + 3, len);
        r -= len + 3;
        p += len + 3;
    }
}

int32_t proc_data1(uint8_t b) {
    sStreamRx& rx = realTime.rx;
    if (rx.streamCount == 1 && b != 2) rx.streamCount = 0;  // a '<' here starts a new frame at once
    if (rx.streamCount == 0 && b != FRAME_START_RX) return STREAM_BYTE_TAKEN;
    if (rx.streamCount == 2 && b <= 8) {
        rx.streamCount = 0;
        return STREAM_SHORT_LENGTH;
    }
    if (rx.streamCount < STREAM_BUF_SIZE) rx.streamBuf[rx.streamCount] = b;
    ++rx.streamCount;
    if (rx.streamCount <= 8) return STREAM_BYTE_TAKEN;
    const uint32_t n = rx.streamBuf[2];
    if (rx.streamCount < n) return STREAM_BYTE_TAKEN;
    rx.streamCount = 0;
    if (crc16(rx.streamBuf, n) != 0) return STREAM_CRC_ERROR;
    const uint8_t kind = rx.streamBuf[5];
    if (kind == STREAM_KIND_BLOCKS)
        procDataBlocks(rx.streamBuf, n);
    else if (kind != STREAM_KIND_16 && kind != STREAM_KIND_21)
        return STREAM_OTHER_KIND;
    return STREAM_FRAME_OK;
}

int32_t RealTime(JobBlock& job) {
    postDebugLine("StartRealTime1");
    postStatusText("RealTime");
    postProgressText("...");
    zor::AppContext& ctx = zor::appContext();
    if (openLink(ctx) != 0) return 1;
    if (startViewerForJob("RealTime", "-") != 0) return 1;

    platform::Clock& clk = platform::clock();
    uint32_t tEnable = clk.tickMs() - ENABLE_PERIOD_MS;  // the first pass sends it
    while (job.cancelRequested.load(std::memory_order_relaxed) == 0) {
        if (clk.tickMs() - tEnable >= ENABLE_PERIOD_MS) {
            zorTxExtRxEnable(*ctx.link);
            tEnable = clk.tickMs();
        }
        // Sleeps on the port while nothing waits, so a byte is taken the
        // moment it arrives.
        int b = ctx.link->nextLinkByte(RT_IDLE_WAIT_MS);
        if (b < 0) continue;
        int32_t rv = proc_data1(static_cast<uint8_t>(b));
        if (rv > STREAM_FRAME_OK) postDebugLineF("proc_data1, rv=%d", rv);
        if (rv == STREAM_FRAME_OK) {
            if (++realTime.rtFrameCount > RT_FRAME_COUNT_MAX) realTime.rtFrameCount = 1;
            char text[16];
            snprintf(text, sizeof text, "%u", realTime.rtFrameCount);
            postProgressText(text);
            tEnable = clk.tickMs();
        }
    }
    return 0;
}
