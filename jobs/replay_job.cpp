// SPDX-License-Identifier: GPL-3.0-or-later
// The replay job: plays a telemetry .log file the front end chose to the
// viewer, line by line, each line's time stamp rebased so that the replay
// starts at time 1.
#include "jobs/app_context.h"
#include "jobs/job_runner.h"
#include "jobs/job_result.h"
#include "jobs/jobs.h"
#include "platform/status_channel.h"
#include "jobs/viewer_launch.h"
#include "platform/files.h"
#include "platform/prompts.h"
#include "telemetry/log_replay.h"
#include "telemetry/viewer_link.h"

#include <memory>

using zor::JobResult;

JobResult ReadFromFile(zor::AppContext& ctx, zor::JobBlock& job) {
    // No file: the front end's open dialog was cancelled.
    if (job.request.path.empty()) return JobResult::Done;
    std::unique_ptr<platform::File> file = platform::files().openRead(job.request.path);
    if (!file) {
        platform::errorBox("Unable open file");
        return JobResult::FileNotRead;
    }
    // The whole 64-bit length: a file of 4 GiB or more is played to its end.
    int64_t size = file->size();
    uint64_t length = size > 0 ? static_cast<uint64_t>(size) : 0;

    postDebugLine("StartReadFromFile1");
    postStatusText("Starting OV");
    postProgressText("...");
    if (startViewerForJob(ctx, "FileRead", "-") != 0)  // not heard from, or a Break during the wait
        return zor::stoppedOr(job.cancelRequested, JobResult::ViewerNotReady);

    zor::ViewerLink& viewer = *ctx.viewer;
    zor::ReplayBase base;
    if (length == 0) return JobResult::Done;

    // The file goes through a fixed buffer and is taken byte by byte; only
    // the current line is kept.
    std::unique_ptr<uint8_t[]> buf(new uint8_t[REPLAY_READ_BUFFER]);
    size_t have = 0, next = 0;
    char line[REPLAY_LINE_SIZE];
    size_t lineLen = 0;
    PercentProgress percent;
    for (uint64_t j = 0; j < length; ++j) {
        if (job.cancelRequested.load(std::memory_order_relaxed) != 0) return JobResult::Stopped;
        if (next == have) {
            uint64_t left = length - j;
            long n = file->read(buf.get(), left < REPLAY_READ_BUFFER ? static_cast<size_t>(left) : REPLAY_READ_BUFFER);
            if (n <= 0) {  // an error, or the file ended before its length
                platform::errorBox("File read error!");
                return JobResult::FileNotRead;
            }
            have = static_cast<size_t>(n);
            next = 0;
        }
        char c = static_cast<char>(buf[next++]);
        if (c == '\r' || c == '\n') {
            if (lineLen > 0) {
                percent.post(static_cast<int32_t>(100 * (j + 1) / length));
                line[lineLen] = '\0';
                base.rebaseTimestamp(line);
                viewer.sendLogLine(line);
            }
            lineLen = 0;
        } else if (lineLen < REPLAY_LINE_SIZE - 1) {
            line[lineLen++] = c;
        }
    }
    // A line the viewer never acknowledged clears viewerAlive: the replay went
    // on, but the viewer does not hold the whole file. (With "UDP enable"
    // unticked nothing was meant to reach it.)
    const bool lost = ctx.flags.udpEnabled.load() != 0 && !viewer.alive();
    return lost ? JobResult::ViewerLost : JobResult::Done;
}
