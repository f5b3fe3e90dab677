// SPDX-License-Identifier: GPL-3.0-or-later
// The download job: reads one entry of an area and hands it on (a Sound item
// to a .wav file, a Telemetry item to the viewer), and the export of a
// Telemetry item to the viewer.
#include "jobs/app_context.h"
#include "jobs/job_result.h"
#include "jobs/jobs.h"
#include "jobs/open_link.h"
#include "jobs/save_wav.h"
#include "jobs/viewer_launch.h"
#include "platform/status_channel.h"
#include "store/card_store.h"
#include "telemetry/announcing_sink.h"
#include "telemetry/item_stream.h"
#include "telemetry/viewer_line_writer.h"
#include "telemetry/viewer_link.h"

#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>

using zor::JobResult;

JobResult exportItemToOv(zor::AppContext& ctx, const uint8_t* bytes, uint32_t len) {
    postDebugLineF("exportItemToOv, len=%d", static_cast<int32_t>(len));
    postStatusText("Starting OV");
    postProgressText("-");
    // "0 %": the export's percentage starts at 0
    if (startViewerForJob(ctx, "Export", "0 %") != 0)  // not heard from, or a Break during the wait
        return zor::stoppedOr(ctx.jobs->stopRequest(), JobResult::ViewerNotReady);
    // A line that went unacknowledged after all its attempts (or was cut short
    // by a Break) ends the export: a viewer that stays alive but stopped
    // answering would otherwise cost every later line its attempts, and its
    // alive messages would set viewerAlive again in between.
    bool lost = false;
    zor::ViewerLink& link = *ctx.viewer;
    zor::ViewerLineWriter viewer(
        [&lost, &link](const char* line) {
            if (lost) return;
            link.sendLogLine(line);
            lost = !link.lastLineDelivered();
        },
        ctx.flags.oldParameters);
    // A recording tells the viewer every parameter again, a device's name once
    // per device table.
    zor::AnnouncingSink toViewer(viewer, ctx.store->deviceTable(), ctx.viewerTold, zor::Retell::Parameters);
    const WalkResult r = walkItem(bytes, len, ctx.decodeEnv(), toViewer, [&lost, &link, &ctx] {
        return !lost && link.alive() && !ctx.jobs->stopRequest().load();
    });
    if (r == WalkResult::Stopped) {
        postDebugLine("OvStatus Error");
        return zor::stoppedOr(ctx.jobs->stopRequest(), JobResult::ViewerLost);
    }
    return JobResult::Done;
}

zor::SourceInfo recordingSource(const std::string& name, uint32_t dateTime) {
    const FatDateTime t = decodeFatDateTime(dateTime);
    zor::SourceInfo info;
    info.name = name;
    info.hasStartTime = t.month >= 1 && t.month <= 12 && t.day >= 1;
    info.year = t.year, info.month = t.month, info.day = t.day;
    info.hours = t.hours, info.minutes = t.minutes, info.seconds = t.seconds;
    return info;
}

JobResult exportItemToFlightFiles(zor::AppContext& ctx, const uint8_t* bytes, uint32_t len, const std::string& name,
                                uint32_t dateTime, zor::TelemetrySink& files, zor::JobBlock& job) {
    postDebugLineF("exportItemToFlightFiles, len=%d", static_cast<int32_t>(len));
    postStatusText("Export");
    zor::AnnouncingSink toFiles(files, ctx.store->deviceTable());  // told the whole device table
    toFiles.beginSource(recordingSource(name, dateTime));
    const WalkResult r = walkItem(bytes, len, ctx.decodeEnv(), toFiles,
                                  [&job] { return job.cancelRequested.load(std::memory_order_relaxed) == 0; });
    toFiles.endSource();
    // Only a stop ends the walk early: the files then do not hold the whole
    // recording, and the front end must not put them in place as if they did.
    return r == WalkResult::Walked ? JobResult::Done : JobResult::Stopped;
}

JobResult TaskDownload(zor::AppContext& ctx, zor::JobBlock& job) {
    postDebugLine("TaskDownload1");
    postStatusText("Download");
    postPercent(0);
    if (openLink(ctx) != 0) return JobResult::LinkNotOpened;
    std::unique_ptr<uint8_t[]> buf;
    uint32_t len = 0, dateTime = 0;
    std::string name;
    // No buffer with Done: a sound without a file to go to, nothing was read.
    if (JobResult r = readEntryItem(ctx, job, buf, len, name, dateTime); r != JobResult::Done || !buf) return r;
    if (job.request.category == CAT_SOUND) return saveWav(job.request.path, len, buf.get());
    if (job.request.category == CAT_TELEMETRY && job.request.flightFiles)
        return exportItemToFlightFiles(ctx, buf.get(), len, name, dateTime, *job.request.flightFiles, job);
    if (job.request.category == CAT_TELEMETRY) return exportItemToOv(ctx, buf.get(), len);
    return JobResult::Done;
}

JobResult lookUpEntry(zor::AppContext& ctx, const zor::JobBlock& job, uint32_t& len, std::string& name, uint32_t& dateTime) {
    const uint32_t c = static_cast<uint32_t>(job.request.category);
    const uint32_t i = static_cast<uint32_t>(job.request.entryIndex);
    if (c >= static_cast<uint32_t>(FAT_AREA_COUNT)) return JobResult::NoSuchArea;
    auto card = ctx.store->view();
    if (i >= getCntFAT(card->fatArea[c])) return JobResult::NoSuchEntry;
    len = getLenFAT(card->fatArea[c], i);
    dateTime = getDateTimeFAT(card->fatArea[c], i);
    name = getNameFAT(card->fatArea[c], i);
    return JobResult::Done;
}

JobResult readEntryItem(zor::AppContext& ctx, const zor::JobBlock& job, std::unique_ptr<uint8_t[]>& buf, uint32_t& len,
                      std::string& name, uint32_t& dateTime) {
    const uint32_t c = static_cast<uint32_t>(job.request.category);
    const uint32_t i = static_cast<uint32_t>(job.request.entryIndex);
    if (JobResult r = lookUpEntry(ctx, job, len, name, dateTime); r != JobResult::Done) return r;
    // A sound goes to the file the front end asked for; without one (the
    // dialog was cancelled) there is nothing to do.
    if (c == CAT_SOUND && job.request.path.empty()) return JobResult::Done;
    // A damaged length can ask for up to 4 GiB: what cannot be had ends the job.
    buf.reset(len <= ctx.itemBufferLimit ? new (std::nothrow) uint8_t[len ? len : 1] : nullptr);
    if (!buf) {
        postDebugLineF("TaskDownload: no memory for %u bytes", len);
        return JobResult::NoMemory;
    }
    if (ctx.store->readItem(*ctx.link, static_cast<int32_t>(c), i, buf.get(), len) != zor::StoreResult::Ok)
        return JobResult::ItemNotRead;
    return JobResult::Done;
}
