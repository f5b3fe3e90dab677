// Real-time mode: keeps the unit forwarding with the enable frame and feeds
// what it forwards to the viewer until the job is asked to stop.
#include "app/job_runner.h"
#include "app/jobs/job_result.h"
#include "app/jobs/jobs.h"
#include "app/runtime_flags.h"
#include "app/status_channel.h"
#include "link/adapter.h"
#include "link/realtime.h"
#include "platform/clock.h"
#include "telemetry/realtime_stream.h"
#include "app/viewer_launch.h"
#include "telemetry/viewer_line_writer.h"
#include "telemetry/viewer_link.h"

#include <cstdio>

int32_t RealTime(JobBlock& job) {
    postDebugLine("StartRealTime1");
    postStatusText("RealTime");
    postProgressText("...");
    if (openLink() != 0) return zor::toInt(zor::JobResult::LinkNotOpened);
    if (startViewerForJob("RealTime", "-") != 0) return zor::toInt(zor::JobResult::ViewerNotReady);

    zor::ViewerLineWriter viewer(sendLogLine, oldParameters);
    platform::Clock& clk = platform::clock();
    uint32_t tEnable = clk.tickMs() - ENABLE_PERIOD_MS;  // the first pass sends it
    while (job.cancelRequested.load(std::memory_order_relaxed) == 0) {
        if (clk.tickMs() - tEnable >= ENABLE_PERIOD_MS) {
            zorTxExtRxEnable();
            tEnable = clk.tickMs();
        }
        // Sleeps on the port while nothing waits, so a byte is taken the
        // moment it arrives.
        int b = nextLinkByte(RT_IDLE_WAIT_MS);
        if (b < 0) continue;
        int32_t rv = proc_data1(static_cast<uint8_t>(b), viewer);
        if (rv > STREAM_FRAME_OK) postDebugLineF("proc_data1, rv=%d", rv);
        if (rv == STREAM_FRAME_OK) {
            if (++realTime.rtFrameCount > RT_FRAME_COUNT_MAX) realTime.rtFrameCount = 1;
            char text[16];
            snprintf(text, sizeof text, "%u", realTime.rtFrameCount);
            postProgressText(text);
            tEnable = clk.tickMs();
        }
    }
    return zor::toInt(zor::JobResult::Done);
}
