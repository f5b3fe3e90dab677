/*
 * Runs a job on a worker thread and carries its state from idle through running to finished and
 * back. startJob fills the shared jobBlock and launches runJob, which looks the body up by id,
 * stores its result and then publishes JOB_FINISHED. finishJob reports the elapsed time, may call
 * the telemetry hook and sets the state back to idle. Cancelling is only a request: a body has to
 * look at cancelRequested itself.
 */
#include "app/job_runner.h"

#include "app/jobs/job_result.h"
#include "app/status_channel.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/prompts.h"
#include "platform/status_window.h"
#include "platform/threads.h"

#include <cstdio>
#include <map>
#include <mutex>

JobBlock jobBlock;
uint32_t jobStartTick = 0;

// On this platform the test file lives in /tmp, opened so that a symbolic link
// planted at the path is refused rather than followed.
const char* const TEST_FILE_PATH = "/tmp/test.txt";

namespace {

std::mutex bodiesMu;
// Callers hold bodiesMu. The map is built on first use, so a registration during static
// initialisation already finds it constructed.
std::map<int32_t, JobBody>& bodies() {
    static std::map<int32_t, JobBody> m;
    return m;
}

std::function<void()>& showTelemetryHook() {
    static std::function<void()> hook;
    return hook;
}

// Copies the pointer out under the lock, so the body later runs without holding bodiesMu.
JobBody bodyFor(int32_t id) {
    std::lock_guard<std::mutex> lk(bodiesMu);
    auto it = bodies().find(id);
    return it == bodies().end() ? nullptr : it->second;
}

}  // namespace

void registerJobBody(int32_t id, JobBody body) {
    std::lock_guard<std::mutex> lk(bodiesMu);
    // Registering an id again replaces its earlier body.
    bodies()[id] = body;
}

// The hook has no lock, unlike the bodies: set it on the thread that calls finishJob.
void setShowTelemetryHook(std::function<void()> hook) { showTelemetryHook() = std::move(hook); }

// Also false in JOB_FINISHED, when the body has ended but finishJob has not yet closed the job.
bool jobRunning() { return jobBlock.jobState.load(std::memory_order_acquire) == JOB_RUNNING; }

int32_t startJob(int32_t jobId, int32_t category, int32_t entryIndex, const std::string& path) {
    if (jobRunning()) {
        platform::prompter().messageBox("Try again later please.", "Action pending", platform::Icon::Warning,
                                        platform::Buttons::Ok);
        return 1;
    }
    jobStartTick = platform::clock().tickMs();
    jobBlock.jobState.store(JOB_RUNNING, std::memory_order_release);
    jobBlock.ownerWindow = platform::statusWindow();
    jobBlock.jobId = jobId;
    jobBlock.category = category;
    jobBlock.entryIndex = entryIndex;
    jobBlock.path = path;
    // Cleared before the worker starts, so a break left over from an earlier job cannot stop this
    // one.
    jobBlock.cancelRequested.store(0);
    if (!platform::threads().start([] { runJob(jobBlock); })) {
        // No worker: the job never ran, so the runner goes back to idle at once.
        jobBlock.jobState.store(JOB_IDLE, std::memory_order_release);
        platform::prompter().messageBox("Unable to start the job.", "Error", platform::Icon::Error,
                                        platform::Buttons::Ok);
        return 1;
    }
    return 0;
}

int32_t runJob(JobBlock& job) {
    JobBody body = bodyFor(job.jobId);
    // An id without a body still goes on to JOB_FINISHED, with NoJobBody as its result.
    int32_t result = body ? body(job) : zor::toInt(zor::JobResult::NoJobBody);
    // Must stay before the release store below, which publishes it: the other way round, a reader
    // could see JOB_FINISHED with an old result.
    job.result.store(result, std::memory_order_relaxed);
    job.jobState.store(JOB_FINISHED, std::memory_order_release);
    return result;
}

void askBreakRealTime() {
    if (jobBlock.jobState.load(std::memory_order_acquire) != JOB_RUNNING || jobBlock.jobId != JOB_REAL_TIME) return;
    platform::Answer a = platform::prompter().messageBox("Do you want break RealTime mode?", "Active RealTime mode",
                                                         platform::Icon::Question, platform::Buttons::YesNo);
    if (a != platform::Answer::Yes) return;
    // The job may have ended while the box was open; the wait then returns at once, and startJob
    // clears the flag for the next job.
    jobBlock.cancelRequested.store(1);
    waitJobEnd(2000);  // at most two seconds for the worker to end RealTime
}

// Looks every 10 ms: a limit of 2000 allows 200 sleeps, a limit of 25 three. The check after the
// loop catches a job that ended during the last sleep, and is the only one when the limit is 0.
bool waitJobEnd(uint32_t limitMs) {
    for (uint32_t waited = 0; waited < limitMs; waited += 10) {
        if (jobBlock.jobState.load(std::memory_order_acquire) != JOB_RUNNING) return true;
        platform::clock().sleepMs(10);
    }
    return jobBlock.jobState.load(std::memory_order_acquire) != JOB_RUNNING;
}

void breakCommand() { jobBlock.cancelRequested.store(1); }

// Does not check the state itself, so call it only once JOB_FINISHED has been seen.
void finishJob() {
    // The timer saw JOB_FINISHED with an acquire load, so result is final here.
    int32_t result = jobBlock.result.load(std::memory_order_relaxed);
    char line[STATUS_TEXT_SIZE];
    // The unsigned difference stays right when the tick counter wraps: from 4294967290 to 10 is 16
    // ms.
    snprintf(line, sizeof line, "jobTime=%d ms", static_cast<int32_t>(platform::clock().tickMs() - jobStartTick));
    postDebugLine(line);
    // The Telemetry list is shown after every update that reached the unit, also
    // when the card could not be read whole (it shows what was read).
    const bool linkOpened = result != zor::toInt(zor::JobResult::LinkNotOpened);
    if (jobBlock.jobId == JOB_TASK_UPDATE && linkOpened && showTelemetryHook()) showTelemetryHook()();
    postStatusText("Idle");
    postProgressText("-");
    jobBlock.jobState.store(JOB_IDLE, std::memory_order_release);
}

int32_t CreateTestFile(JobBlock& job) {
    auto file = platform::files().create(TEST_FILE_PATH, platform::CreateMode::TruncateNoFollow);
    if (!file) {
        postDebugLineF("CreateTestFile: unable to create %s", TEST_FILE_PATH);
        return zor::toInt(zor::JobResult::FileNotWritten);
    }
    char text[64];
    int n = snprintf(text, sizeof text, "taskId=%d\r\n", job.jobId);
    bool ok = file->write(text, static_cast<size_t>(n)) == n;
    postDebugLine("CreateTestFile");
    postStatusText("Counter");
    for (int value = 0; value <= 100; ++value) {
        n = snprintf(text, sizeof text, "Value:%d\r\n", value);
        // The write stands before "&& ok", so it is still tried after a failure. The count runs to
        // 100 either way, and its 101 sleeps take about two seconds.
        ok = file->write(text, static_cast<size_t>(n)) == n && ok;
        char digits[16];
        snprintf(digits, sizeof digits, "%d", value);
        postProgressText(digits);
        platform::clock().sleepMs(20);
    }
    if (!ok) {
        postDebugLineF("CreateTestFile: write error on %s", TEST_FILE_PATH);
        return zor::toInt(zor::JobResult::FileNotWritten);
    }
    return 0;
}

// Not for use while a job runs, as the worker uses the plain fields without a lock. Registered
// bodies and the hook stay.
void resetJobRunner() {
    jobBlock.cancelRequested.store(0);
    jobBlock.jobState.store(JOB_IDLE);
    jobBlock.ownerWindow = nullptr;
    jobBlock.jobId = 0;
    jobBlock.category = 0;
    jobBlock.entryIndex = 0;
    jobBlock.flightSink = nullptr;
    jobBlock.toViewer = true;
    jobBlock.path.clear();
    jobBlock.result.store(0);
    jobBlock.viewSink.reset();
    jobStartTick = 0;
}
