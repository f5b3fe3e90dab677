// The download job: reads one entry of an area and hands it on (a Sound item
// to a .wav file, a Telemetry item to the viewer), and the export of a
// Telemetry item to the viewer.
#include "app/job_runner.h"
#include "app/jobs/jobs.h"
#include "app/runtime_flags.h"
#include "app/status_channel.h"
#include "app/jobs/open_link.h"
#include "app/jobs/save_wav.h"
#include "store/card_store.h"
#include "telemetry/item_stream.h"
#include "telemetry/viewer_launch.h"
#include "telemetry/viewer_line_writer.h"
#include "telemetry/viewer_link.h"

#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>

int32_t exportItemToOv(const uint8_t* bytes, uint32_t len) {
    postDebugLineF("exportItemToOv, len=%d", static_cast<int32_t>(len));
    postStatusText("Starting OV");
    postProgressText("-");
    if (startViewerForJob("Export", "0 %") != 0) return 1;  // "0 %": the export's percentage starts at 0
    // Each export sends the descriptor lines again.
    zor::appContext().store->clearMxParSent();

    // A line that went unacknowledged after all its attempts (or was cut short
    // by a Break) ends the export: a viewer that stays alive but stopped
    // answering would otherwise cost every later line its attempts, and its
    // alive messages would set viewerAlive again in between.
    bool lost = false;
    zor::ViewerLineWriter viewer(
        [&lost](const char* line) {
            if (lost) return;
            sendLogLine(line);
            lost = viewerLink.ackCounter.load() != static_cast<int32_t>(viewerLink.msgCounter.load());
        },
        oldParameters);
    int32_t r = walkItem(bytes, len, viewer, [&lost] {
        return !lost && viewerLink.viewerAlive.load() != 0 && !jobBlock.cancelRequested.load();
    });
    if (r == ITEM_STOPPED) {
        postDebugLine("OvStatus Error");
        return 1;
    }
    return 0;
}

int32_t exportItemToFlightFiles(const uint8_t* bytes, uint32_t len, const std::string& name, uint32_t dateTime,
                                zor::TelemetrySink& files, JobBlock& job) {
    postDebugLineF("exportItemToFlightFiles, len=%d", static_cast<int32_t>(len));
    postStatusText("Export");
    zor::appContext().store->clearMxParSent();  // the device table's descriptors are reported again
    FatDateTime t = decodeFatDateTime(dateTime);
    zor::SourceInfo info;
    info.name = name;
    info.hasStartTime = t.month >= 1 && t.month <= 12 && t.day >= 1;
    info.year = t.year, info.month = t.month, info.day = t.day;
    info.hours = t.hours, info.minutes = t.minutes, info.seconds = t.seconds;
    files.beginSource(info);
    walkItem(bytes, len, files, [&job] { return job.cancelRequested.load(std::memory_order_relaxed) == 0; });
    files.endSource();
    return 0;
}

int32_t TaskDownload(JobBlock& job) {
    postDebugLine("TaskDownload1");
    postStatusText("Download");
    postPercent(0);
    zor::AppContext& ctx = zor::appContext();
    if (openLink(ctx) != 0) return 1;
    std::unique_ptr<uint8_t[]> buf;
    uint32_t len = 0, dateTime = 0;
    std::string name;
    if (int32_t r = readEntryItem(ctx, job, buf, len, name, dateTime); r != 0) return r;
    const uint32_t i = static_cast<uint32_t>(job.entryIndex);
    if (job.category == CAT_SOUND) return saveWav(*ctx.store, i, CAT_SOUND, len, buf.get(), &job.savedPath);
    if (job.category == CAT_TELEMETRY && job.flightSink)
        return exportItemToFlightFiles(buf.get(), len, name, dateTime, *job.flightSink, job);
    if (job.category == CAT_TELEMETRY && exportItemToOv(buf.get(), len) != 0) return DOWNLOAD_EXPORT_FAILED;
    return 0;
}

int32_t readEntryItem(zor::AppContext& ctx, const JobBlock& job, std::unique_ptr<uint8_t[]>& buf, uint32_t& len,
                      std::string& name, uint32_t& dateTime) {
    uint32_t c = static_cast<uint32_t>(job.category);
    uint32_t i = static_cast<uint32_t>(job.entryIndex);
    if (c >= static_cast<uint32_t>(FAT_AREA_COUNT)) return 2;
    {
        auto card = ctx.store->view();
        if (i >= getCntFAT(card->fatArea[c])) return 3;
        len = getLenFAT(card->fatArea[c], i);
        dateTime = getDateTimeFAT(card->fatArea[c], i);
        name = getNameFAT(card->fatArea[c], i);
    }
    // A damaged length can ask for up to 4 GiB: what cannot be had ends the job.
    buf.reset(len <= ctx.itemBufferLimit ? new (std::nothrow) uint8_t[len ? len : 1] : nullptr);
    if (!buf) {
        postDebugLineF("TaskDownload: no memory for %u bytes", len);
        return DOWNLOAD_NO_MEMORY;
    }
    zor::StoreResult r = ctx.store->readItem(*ctx.link, static_cast<int32_t>(c), i, buf.get(), len);
    return r == zor::StoreResult::Ok ? 0 : zor::toInt(r);
}
