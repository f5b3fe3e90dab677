// SPDX-License-Identifier: GPL-3.0-or-later
// The flight view's recording: one Telemetry entry read from the card and its
// item stream walked into the flight view's feed. Nothing goes to the viewer.
#include "app/job_runner.h"
#include "app/jobs/job_result.h"
#include "app/jobs/jobs.h"
#include "app/jobs/open_link.h"
#include "app/status_channel.h"

#include <memory>
#include <string>

int32_t ViewRecording(zor::AppContext& ctx, JobBlock& job) {
    postDebugLine("ViewRecording");
    postStatusText("Flight view");
    postPercent(0);
    const std::shared_ptr<zor::TelemetrySink> view = job.viewSink;
    if (!view) return zor::toInt(zor::JobResult::Done);  // no front end that shows it
    if (openLink(ctx) != 0) return zor::toInt(zor::JobResult::LinkNotOpened);
    std::unique_ptr<uint8_t[]> buf;
    uint32_t len = 0, dateTime = 0;
    std::string name;
    if (int32_t r = readEntryItem(ctx, job, buf, len, name, dateTime); r != zor::toInt(zor::JobResult::Done)) return r;
    return exportItemToFlightFiles(ctx, buf.get(), len, name, dateTime, *view, job);
}
