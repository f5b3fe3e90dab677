// SPDX-License-Identifier: GPL-3.0-or-later
// The flight view's recording: one Telemetry entry read from the card and its
// item stream walked into the flight view's feed as it arrives, so the view
// draws the flight while it is read. Nothing goes to the viewer. A recording
// read whole is kept (recording_cache.h): viewing it again reads the kept
// copy instead of the card.
#include "jobs/app_context.h"
#include "jobs/job_runner.h"
#include "jobs/job_result.h"
#include "jobs/jobs.h"
#include "jobs/open_link.h"
#include "jobs/recording_cache.h"
#include "jobs/settings.h"
#include "platform/status_channel.h"
#include "store/card_store.h"
#include "telemetry/announcing_sink.h"
#include "telemetry/item_stream.h"
#include "telemetry/telemetry_sink.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

using zor::JobResult;

namespace {

std::string cacheFolder(zor::AppContext& ctx) {
    const std::string data = ctx.settings.dataFolder();
    if (data.empty()) return {};
    return data + (data.back() == '/' ? "" : "/") + zor::recordingcache::FOLDER_NAME;
}

}  // namespace

JobResult ViewRecording(zor::AppContext& ctx, zor::JobBlock& job) {
    postDebugLine("ViewRecording");
    postStatusText("Flight view");
    postPercent(0);
    job.bytesDone.store(0);
    job.bytesTotal.store(0);
    const std::shared_ptr<zor::TelemetrySink> view = job.request.view;
    if (!view) return JobResult::Done;  // no front end that shows it
    uint32_t len = 0, dateTime = 0;
    std::string name;
    if (JobResult r = lookUpEntry(ctx, job, len, name, dateTime); r != JobResult::Done) return r;
    job.bytesTotal.store(len);

    zor::recordingcache::Key key;
    {
        auto card = ctx.store->view();
        key = zor::recordingcache::keyOf(card->InfoBlock, static_cast<size_t>(std::max(0, card->InfoBlockLen)), name,
                                         len, dateTime);
    }
    const std::string folder = cacheFolder(ctx);
    std::vector<uint8_t> kept;
    if (!folder.empty() && zor::recordingcache::load(folder, key, kept)) {
        postDebugLineF("ViewRecording: %u bytes from the kept copy", len);
        zor::AnnouncingSink toView(*view, ctx.store->deviceTable());  // told the whole device table
        toView.beginSource(recordingSource(name, dateTime));
        ItemWalker(ctx.decodeEnv(), toView).feed(kept.data(), kept.size());
        toView.endSource();
        job.bytesDone.store(len);
        postPercent(100);
        return JobResult::Done;
    }

    if (openLink(ctx) != 0) return JobResult::LinkNotOpened;
    // A damaged length can ask for up to 4 GiB: what cannot be had ends the job.
    std::unique_ptr<uint8_t[]> buf(len <= ctx.itemBufferLimit ? new (std::nothrow) uint8_t[len ? len : 1] : nullptr);
    if (!buf) {
        postDebugLineF("ViewRecording: no memory for %u bytes", len);
        return JobResult::NoMemory;
    }
    zor::AnnouncingSink toView(*view, ctx.store->deviceTable());  // told the whole device table
    toView.beginSource(recordingSource(name, dateTime));
    ItemWalker walker(ctx.decodeEnv(), toView);
    uint64_t walked = 0;
    const zor::StoreResult r = ctx.store->readItem(
        *ctx.link, job.request.category, static_cast<uint32_t>(job.request.entryIndex), buf.get(), len, [&](uint64_t have) {
            // What arrives after a stop request is not shown: the view keeps what came before it.
            if (job.cancelRequested.load() != 0) return false;
            walker.feed(buf.get() + walked, static_cast<size_t>(have - walked));
            walked = have;
            job.bytesDone.store(have);
            return job.cancelRequested.load() == 0;
        });
    if (r == zor::StoreResult::Ok && walked < len) walker.feed(buf.get() + walked, len - walked);
    toView.endSource();
    if (r == zor::StoreResult::Stopped) return JobResult::Stopped;
    if (r != zor::StoreResult::Ok) return zor::stoppedOr(job.cancelRequested, JobResult::ItemNotRead);
    job.bytesDone.store(len);
    if (!folder.empty() && !zor::recordingcache::store(folder, key, buf.get(), len))
        postDebugLine("ViewRecording: the recording was not kept");
    return JobResult::Done;
}
