// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/job_runner.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/host_time.h"
#include "platform/prompts.h"
#include "platform/status_channel.h"
#include "platform/status_window.h"
#include "platform/threads.h"

#include <cstdio>

// On this platform the test file lives in /tmp, opened so that a symbolic link
// planted at the path is refused rather than followed.
std::string testFilePath() { return platform::temporaryFolder() + platform::PATH_SEPARATOR + "test.txt"; }

namespace zor {

JobRunner::JobRunner(AppContext& ctx) : ctx_(ctx) {}

JobRunner::~JobRunner() {
    if (state() != JOB_RUNNING) joinWorker();
}

void JobRunner::joinWorker() {
    if (!worker_) return;
    worker_->join();
    worker_.reset();
}

bool JobRunner::shutDown(uint32_t limitMs) {
    if (running()) {
        breakCommand();
        if (!waitJobEnd(limitMs)) return false;
    }
    joinWorker();
    return true;
}

void JobRunner::registerBody(JobId id, JobBody body) {
    std::lock_guard<std::mutex> lk(bodiesMu_);
    bodies_[id] = body;
}

JobBody JobRunner::bodyFor(JobId id) {
    std::lock_guard<std::mutex> lk(bodiesMu_);
    auto it = bodies_.find(id);
    return it == bodies_.end() ? nullptr : it->second;
}

int32_t JobRunner::start(JobRequest request) {
    if (running()) {
        platform::prompter().messageBox("Try again later please.", "Action pending", platform::Icon::Warning,
                                        platform::Buttons::Ok);
        return 1;
    }
    joinWorker();  // a finished job not closed yet: its body has returned
    startTick_ = platform::clock().tickMs();
    state_.store(JOB_RUNNING, std::memory_order_release);
    job_.request = std::move(request);
    job_.cancelRequested.store(0);
    worker_ = platform::threads().startJoinable([this] { run(); });
    if (!worker_) {
        // No worker: the job never ran, so the runner goes back to idle at once.
        state_.store(JOB_IDLE, std::memory_order_release);
        platform::errorBox("Unable to start the job.");
        return 1;
    }
    return 0;
}

void JobRunner::run() {
    JobBody body = bodyFor(job_.request.id);
    const JobResult result = body ? body(ctx_, job_) : JobResult::NoJobBody;
    job_.result.store(result, std::memory_order_relaxed);
    state_.store(JOB_FINISHED, std::memory_order_release);
}

void JobRunner::askBreakRealTime() {
    if (state() != JOB_RUNNING || job_.request.id != JobId::RealTime) return;
    platform::Answer a = platform::prompter().messageBox("Do you want break RealTime mode?", "Active RealTime mode",
                                                         platform::Icon::Question, platform::Buttons::YesNo);
    if (a != platform::Answer::Yes) return;
    job_.cancelRequested.store(1);
    waitJobEnd(2000);  // at most two seconds for the worker to end RealTime
}

bool JobRunner::waitJobEnd(uint32_t limitMs) {
    for (uint32_t waited = 0; waited < limitMs; waited += 10) {
        if (state() != JOB_RUNNING) return true;
        platform::clock().sleepMs(10);
    }
    return state() != JOB_RUNNING;
}

void JobRunner::finishJob() {
    // The timer saw JOB_FINISHED with an acquire load, so result is final here.
    const JobResult result = job_.result.load(std::memory_order_relaxed);
    char line[STATUS_TEXT_SIZE];
    snprintf(line, sizeof line, "jobTime=%d ms", static_cast<int32_t>(platform::clock().tickMs() - startTick_));
    postDebugLine(line);
    // The Telemetry list is shown after every update that reached the unit, also
    // when the card could not be read whole (it shows what was read).
    const bool linkOpened = result != JobResult::LinkNotOpened;
    if (job_.request.id == JobId::Update && linkOpened && showTelemetry_) showTelemetry_();
    postStatusText("Idle");
    postProgressText("-");
    joinWorker();
    // The sinks were lent for the job: the block keeps no hold on them.
    job_.request.flightFiles = nullptr;
    job_.request.view.reset();
    state_.store(JOB_IDLE, std::memory_order_release);
}

}  // namespace zor

zor::JobResult CreateTestFile(zor::AppContext&, zor::JobBlock& job) {
    const std::string path = testFilePath();
    auto file = platform::files().create(path, platform::CreateMode::TruncateNoFollow);
    if (!file) {
        postDebugLineF("CreateTestFile: unable to create %s", path.c_str());
        return zor::JobResult::FileNotWritten;
    }
    char text[64];
    int n = snprintf(text, sizeof text, "taskId=%d\r\n", zor::toInt(job.request.id));
    bool ok = file->write(text, static_cast<size_t>(n)) == n;
    postDebugLine("CreateTestFile");
    postStatusText("Counter");
    for (int value = 0; value <= 100; ++value) {
        n = snprintf(text, sizeof text, "Value:%d\r\n", value);
        ok = file->write(text, static_cast<size_t>(n)) == n && ok;
        char digits[16];
        snprintf(digits, sizeof digits, "%d", value);
        postProgressText(digits);
        platform::clock().sleepMs(20);
    }
    if (!ok) {
        postDebugLineF("CreateTestFile: write error on %s", path.c_str());
        return zor::JobResult::FileNotWritten;
    }
    return zor::JobResult::Done;
}
