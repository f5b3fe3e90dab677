// SPDX-License-Identifier: GPL-3.0-or-later
// One job at a time on a worker thread. The window starts a job, a new thread
// runs its body, and the window's timer closes the finished job. The runner is
// an object of the application context; each context has its own.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zor {
class TelemetrySink;
struct AppContext;
}

constexpr int32_t JOB_IDLE = 0;
constexpr int32_t JOB_RUNNING = 1;
constexpr int32_t JOB_FINISHED = 2;

constexpr int32_t JOB_TASK_UPDATE = 101;
constexpr int32_t JOB_CREATE_TEST_FILE = 102;
constexpr int32_t JOB_TASK_DOWNLOAD = 103;
constexpr int32_t JOB_REAL_TIME = 104;
constexpr int32_t JOB_READ_FROM_FILE = 105;
constexpr int32_t JOB_VIEW_RECORDING = 106;  // a recording read from the card into the flight view
constexpr int32_t JOB_INFO = 107;            // the unit's information block (zor-read-cli info)

// A job's request and its result. The runner fills in the request when the
// job starts; the body reads it and may watch cancelRequested.
struct JobBlock {
    std::atomic<uint32_t> cancelRequested{0};
    void* ownerWindow = nullptr;  // the StatusWindow that started the job
    int32_t jobId = 0;
    int32_t category = 0;
    int32_t entryIndex = 0;
    // Set by the front end before the start, owned by it: the flight files
    // that a Telemetry download or real-time mode also feeds (nullptr: none),
    // and whether the viewer is fed too (a download with flight files never
    // feeds it).
    zor::TelemetrySink* flightSink = nullptr;
    bool toViewer = true;
    std::string path;  // the file the front end chose for the job (download, replay); "" when none
    std::atomic<int32_t> result{0};
    // The flight view's feed: where the flight view's recording job and
    // real-time mode report what they decode (empty: no view). Set by the
    // front end while no job runs; a job takes its copy when it starts.
    std::shared_ptr<zor::TelemetrySink> viewSink;
    // How much of the item being read has arrived, for a front end that
    // shows it (the flight view's recording job sets them; 0 of 0: unknown).
    std::atomic<uint64_t> bytesDone{0}, bytesTotal{0};
};

// A job body runs on the worker thread with the context it works on and its
// job block, and returns a zor::JobResult as its number.
using JobBody = int32_t (*)(zor::AppContext&, JobBlock&);

namespace zor {

class JobRunner {
public:
    // The bodies run on ctx, which owns the runner.
    explicit JobRunner(AppContext& ctx) : ctx_(ctx) {}
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Makes id run body. The job bodies of the subsystems are registered
    // through installJobBodies(); an id without a body gives the result -1.
    void registerBody(int32_t id, JobBody body);

    // Window thread.
    // path: the file the front end asked the user for before the job starts.
    // 0 when started; 1 when a job runs already or no worker could be started
    // (the user was told).
    int32_t start(int32_t jobId, int32_t category, int32_t entryIndex, const std::string& path = {});
    // JOB_IDLE, JOB_RUNNING or JOB_FINISHED (the job's result is final once
    // this is JOB_FINISHED).
    int32_t state() const { return state_.load(std::memory_order_acquire); }
    // True while a job runs (the front end asks before it opens a dialog for one).
    bool running() const { return state() == JOB_RUNNING; }
    void askBreakRealTime();
    void breakCommand() { job_.cancelRequested.store(1); }
    // Waits for the running job to end, looking every 10 ms for at most limitMs
    // (on platform::clock()). True when no job runs any more.
    bool waitJobEnd(uint32_t limitMs);
    void finishJob();
    // What finishJob does after an update that opened the link: select
    // "Telemetry" and list it. The main window installs it; empty by default.
    void setShowTelemetryHook(std::function<void()> hook) { showTelemetry_ = std::move(hook); }

    // The current (or last) job's block: the front end sets what a job takes
    // from it while no job runs, and reads the result of a finished one.
    JobBlock& job() { return job_; }
    const JobBlock& job() const { return job_; }
    // Non-zero once the running job is asked to stop (read-only view for the
    // code a job runs).
    const std::atomic<uint32_t>& stopRequest() const { return job_.cancelRequested; }

private:
    void run();  // worker thread: the body, then the result and JOB_FINISHED
    JobBody bodyFor(int32_t id);

    AppContext& ctx_;
    JobBlock job_;
    std::atomic<int32_t> state_{JOB_IDLE};
    uint32_t startTick_ = 0;  // window thread only
    std::mutex bodiesMu_;     // registration may come while a worker looks a body up
    std::map<int32_t, JobBody> bodies_;
    std::function<void()> showTelemetry_;
};

}  // namespace zor

// Registers the job bodies of the subsystems on runner (app/job_bodies.cpp).
void installJobBodies(zor::JobRunner& runner);

// Worker thread.
int32_t CreateTestFile(zor::AppContext& ctx, JobBlock& job);
// Where CreateTestFile writes: test.txt in the temporary folder (/tmp, or
// TMPDIR when set; %TEMP% on Windows).
std::string testFilePath();
