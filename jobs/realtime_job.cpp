// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time mode: keeps the unit forwarding with the enable frame and feeds
// what it forwards to the viewer until the job is asked to stop.
#include "jobs/job_runner.h"
#include "jobs/job_result.h"
#include "jobs/jobs.h"
#include "jobs/open_link.h"
#include "platform/status_channel.h"
#include "jobs/viewer_launch.h"
#include "link/realtime.h"
#include "platform/clock.h"
#include "telemetry/announcing_sink.h"
#include "telemetry/fan_out_sink.h"
#include "telemetry/realtime_stream.h"
#include "telemetry/viewer_line_writer.h"
#include "telemetry/viewer_link.h"

#include <cstdio>
#include <memory>
#include <optional>

using zor::JobResult;
using zor::StreamResult;

JobResult RealTime(zor::AppContext& ctx, zor::JobBlock& job) {
    postDebugLine("StartRealTime1");
    postStatusText("RealTime");
    postProgressText("...");
    if (openLink(ctx) != 0) return JobResult::LinkNotOpened;
    if (job.request.toViewer && startViewerForJob(ctx, "RealTime", "-") != 0) return JobResult::ViewerNotReady;

    // The viewer, the flight files, or both; each is told the device table's
    // descriptors it does not know yet (the viewer may know them from an
    // earlier job, the files and the view know nothing yet).
    const zor::DeviceTable devices = ctx.store->deviceTable();
    zor::ViewerLineWriter lines(ctx.viewer->lineSender(), ctx.flags.oldParameters);
    zor::AnnouncingSink toViewer(lines, devices, ctx.viewerTold, zor::Retell::Nothing);
    std::optional<zor::AnnouncingSink> toFiles, toView;
    zor::FanOutSink viewer;
    if (job.request.toViewer) viewer.add(toViewer);
    if (job.request.flightFiles) viewer.add(toFiles.emplace(*job.request.flightFiles, devices));
    // The flight view follows the stream too, when the front end has one.
    const std::shared_ptr<zor::TelemetrySink> flightView = job.request.view;
    if (flightView) viewer.add(toView.emplace(*flightView, devices));
    zor::SourceInfo info;
    info.name = "RealTime";
    viewer.beginSource(info);
    const zor::DecodeEnv env = ctx.decodeEnv();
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
        const StreamResult rv = ctx.realTime.takeByte(static_cast<uint8_t>(b), env, viewer);
        if (rv != StreamResult::ByteTaken && rv != StreamResult::FrameOk)
            postDebugLineF("proc_data1, rv=%d", zor::toInt(rv));
        if (rv == StreamResult::FrameOk) {
            char text[16];
            snprintf(text, sizeof text, "%u", ctx.realTime.countFrame());
            postProgressText(text);
            tEnable = clk.tickMs();
        }
    }
    // A frame cut off by the stop is dropped; what was decoded is complete.
    viewer.endSource();
    return JobResult::Done;
}
