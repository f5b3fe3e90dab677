// SPDX-License-Identifier: GPL-3.0-or-later
// One job at a time on a worker thread. The window starts a job, a new thread
// runs its body, and the window's timer closes the finished job. The runner is
// an object of the application context; each context has its own.
#pragma once
#include "jobs/job_result.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
class Thread;
}
namespace zor {
class TelemetrySink;
struct AppContext;
}

constexpr int32_t JOB_IDLE = 0;
constexpr int32_t JOB_RUNNING = 1;
constexpr int32_t JOB_FINISHED = 2;

namespace zor {

// The jobs a runner knows. The numbers show in texts (the test file's
// "taskId=", the debug lines) and stay as they are.
enum class JobId : int32_t {
    Update = 101,         // the information block and the card's tables
    TestFile = 102,       // test.txt in the temporary folder
    Download = 103,       // one entry of an area: a .wav, the viewer or flight files
    RealTime = 104,       // the live stream to the viewer, flight files, the flight view
    Replay = 105,         // a .log file played to the viewer
    ViewRecording = 106,  // a recording read from the card into the flight view
    Info = 107,           // the unit's information block (zor-read-cli info)
};
constexpr int32_t toInt(JobId id) { return static_cast<int32_t>(id); }

// What a front end asks a job to do: a value handed to JobRunner::start, read
// by the body and left alone while the job runs. The sinks are the front
// end's: flightFiles must outlive the job; the view is shared, so it may
// outlive the window that handed it over.
struct JobRequest {
    JobRequest(JobId job = JobId::Update, int32_t area = 0, int32_t entry = 0, std::string file = {})
        : id(job), category(area), entryIndex(entry), path(std::move(file)) {}

    JobId id;
    int32_t category;    // the area (download, recording)
    int32_t entryIndex;  // the entry in the area's catalogue
    std::string path;    // the file the front end chose for the job (download, replay); "" when none
    // The flight files a Telemetry download or real-time mode also feeds
    // (nullptr: none).
    TelemetrySink* flightFiles = nullptr;
    // Whether the viewer is fed (a download with flight files never feeds it).
    bool toViewer = true;
    // The flight view's feed: where the flight view's recording job and
    // real-time mode report what they decode (empty: no view).
    std::shared_ptr<TelemetrySink> view;
};

// The running (or last) job: its request, and what it shares with the
// window thread while it runs.
struct JobBlock {
    JobRequest request;
    std::atomic<uint32_t> cancelRequested{0};  // the stop request
    std::atomic<JobResult> result{JobResult::Done};
    // How much of the item being read has arrived, for a front end that
    // shows it (the flight view's recording job sets them; 0 of 0: unknown).
    std::atomic<uint64_t> bytesDone{0}, bytesTotal{0};
};

// A job body runs on the worker thread with the context it works on and its
// job block, and says what happened.
using JobBody = JobResult (*)(AppContext&, JobBlock&);

}  // namespace zor

namespace zor {

class JobRunner {
public:
    // The bodies run on ctx, which owns the runner.
    explicit JobRunner(AppContext& ctx);
    // Joins a worker whose job has ended; one still running (the front end
    // did not shut down, or gave up on it) is left to end by itself.
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Makes id run body. The job bodies of the subsystems are registered
    // through installJobBodies(); an id without a body gives NoJobBody.
    void registerBody(JobId id, JobBody body);

    // Window thread.
    // Starts the job the request asks for (a file it needs was asked for
    // before). 0 when started; 1 when a job runs already or no worker could
    // be started (the user was told).
    int32_t start(JobRequest request);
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
    // Closes a finished job: its worker is joined, the sinks it was lent let go.
    void finishJob();
    // The program ends: a running job is asked to stop and given up to
    // limitMs to end, then its worker is joined, so what the job owns is
    // closed and flushed by its owner. False when the job still runs (the
    // caller must then end the process without tearing down the context).
    bool shutDown(uint32_t limitMs);
    // What finishJob does after an update that opened the link: select
    // "Telemetry" and list it. The main window installs it; empty by default.
    void setShowTelemetryHook(std::function<void()> hook) { showTelemetry_ = std::move(hook); }

    // The current (or last) job's block: its request, and the result of a
    // finished one (final once state() is JOB_FINISHED).
    JobBlock& job() { return job_; }
    const JobBlock& job() const { return job_; }
    const JobRequest& request() const { return job_.request; }
    JobResult result() const { return job_.result.load(std::memory_order_relaxed); }
    // Non-zero once the running job is asked to stop (read-only view for the
    // code a job runs).
    const std::atomic<uint32_t>& stopRequest() const { return job_.cancelRequested; }

private:
    void run();  // worker thread: the body, then the result and JOB_FINISHED
    void joinWorker();  // window thread, while no job runs
    JobBody bodyFor(JobId id);

    AppContext& ctx_;
    JobBlock job_;
    std::atomic<int32_t> state_{JOB_IDLE};
    uint32_t startTick_ = 0;  // window thread only
    std::mutex bodiesMu_;     // registration may come while a worker looks a body up
    std::map<JobId, JobBody> bodies_;
    std::function<void()> showTelemetry_;
    std::unique_ptr<platform::Thread> worker_;  // the last job's thread until joined (window thread)
};

}  // namespace zor

// Registers the job bodies of the subsystems on runner (jobs/job_bodies.cpp).
void installJobBodies(zor::JobRunner& runner);

// Worker thread.
zor::JobResult CreateTestFile(zor::AppContext& ctx, zor::JobBlock& job);
// Where CreateTestFile writes: test.txt in the temporary folder (/tmp, or
// TMPDIR when set; %TEMP% on Windows).
std::string testFilePath();
