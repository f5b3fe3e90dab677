// The download job: reads one entry of an area and hands it on (a Sound item
// to a .wav file, a Telemetry item to the viewer), and the export of a
// Telemetry item to the viewer.
#include "app/job_runner.h"
#include "app/jobs/job_result.h"
#include "app/jobs/jobs.h"
#include "app/runtime_flags.h"
#include "app/status_channel.h"
#include "link/adapter.h"
#include "platform/prompts.h"
#include "store/download.h"
#include "store/mx_par.h"
#include "store/sdc_fat.h"
#include "telemetry/item_stream.h"
#include "app/viewer_launch.h"
#include "telemetry/viewer_line_writer.h"
#include "telemetry/viewer_link.h"

#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>

using zor::JobResult;
using zor::toInt;

int32_t saveWav(const std::string& path, uint32_t len, const uint8_t* bytes) {
    uint8_t header[WAV_HEADER_SIZE];
    buildWavHeader(header, len);
    if (!writeFileWhole(path, header, WAV_HEADER_SIZE, len ? bytes : nullptr, len)) {
        platform::prompter().messageBox("Unable to write file " + path, "Error", platform::Icon::Error,
                                        platform::Buttons::Ok);
        return toInt(JobResult::FileNotWritten);
    }
    postDebugLineF("Downloaded item stored to file: %s", path.c_str());
    return toInt(JobResult::Done);
}

int32_t exportItemToOv(const uint8_t* bytes, uint32_t len) {
    postDebugLineF("exportItemToOv, len=%d", static_cast<int32_t>(len));
    postStatusText("Starting OV");
    postProgressText("-");
    // "0 %": the export's percentage starts at 0
    if (startViewerForJob("Export", "0 %") != 0) return toInt(JobResult::ViewerNotReady);
    // Each export sends the descriptor lines again.
    clearMxParSent();

    zor::ViewerLineWriter viewer(sendLogLine, oldParameters);
    int32_t r = walkItem(bytes, len, viewer, [] { return viewerLink.viewerAlive.load() != 0; });
    if (r == ITEM_STOPPED) {
        postDebugLine("OvStatus Error");
        return toInt(JobResult::ViewerLost);
    }
    return toInt(JobResult::Done);
}

int32_t TaskDownload(JobBlock& job) {
    postDebugLine("TaskDownload1");
    postStatusText("Download");
    postPercent(0);
    if (openLink() != 0) return toInt(JobResult::LinkNotOpened);
    uint32_t c = static_cast<uint32_t>(job.category);
    uint32_t i = static_cast<uint32_t>(job.entryIndex);
    if (c >= static_cast<uint32_t>(FAT_AREA_COUNT)) return toInt(JobResult::NoSuchArea);
    uint32_t len;
    {
        std::shared_lock<std::shared_mutex> lk(sdcFatLock());
        if (i >= getCntFAT(sdcFat.fatArea[c])) return toInt(JobResult::NoSuchEntry);
        len = getLenFAT(sdcFat.fatArea[c], i);
    }
    // A sound goes to the file the front end asked for; without one (the
    // dialog was cancelled) there is nothing to do.
    if (c == CAT_SOUND && job.path.empty()) return toInt(JobResult::Done);
    // A damaged length can ask for up to 4 GiB: what cannot be had ends the job.
    std::unique_ptr<uint8_t[]> buf(len <= itemBufferLimitBytes() ? new (std::nothrow) uint8_t[len ? len : 1] : nullptr);
    if (!buf) {
        postDebugLineF("TaskDownload: no memory for %u bytes", len);
        return toInt(JobResult::NoMemory);
    }
    if (readItem(static_cast<int32_t>(c), i, buf.get(), len) != 0) return toInt(JobResult::ItemNotRead);
    if (c == CAT_SOUND) return saveWav(job.path, len, buf.get());
    if (c == CAT_TELEMETRY) return exportItemToOv(buf.get(), len);
    return toInt(JobResult::Done);
}
