// One job at a time on a worker thread. The window starts a job, a new thread
// runs its body, and the window's timer closes the finished job.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zor {
class TelemetrySink;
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

struct JobBlock {
    std::atomic<uint32_t> cancelRequested{0};
    std::atomic<int32_t> jobState{JOB_IDLE};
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
};

extern JobBlock jobBlock;
extern uint32_t jobStartTick;  // window thread only

using JobBody = int32_t (*)(JobBlock&);
// Makes id run body. Job bodies of the subsystems register themselves through
// installJobBodies(); an id without a body gives the result -1.
void registerJobBody(int32_t id, JobBody body);
void installJobBodies();

// Window thread.
// path: the file the front end asked the user for before the job starts.
int32_t startJob(int32_t jobId, int32_t category, int32_t entryIndex, const std::string& path = {});
// True while a job runs (the front end asks before it opens a dialog for one).
bool jobRunning();
void askBreakRealTime();
void breakCommand();
// Waits for the running job to end, looking every 10 ms for at most limitMs
// (on platform::clock()). True when no job runs any more.
bool waitJobEnd(uint32_t limitMs);
void finishJob();
// What finishJob does after an update that opened the link: select "Telemetry" and list
// it. The main window installs it; empty by default.
void setShowTelemetryHook(std::function<void()> hook);

// Worker thread.
int32_t runJob(JobBlock& job);
int32_t CreateTestFile(JobBlock& job);
// Where CreateTestFile writes.
extern const char* const TEST_FILE_PATH;

// Puts the runner back to its start state (tests). The job bodies stay.
void resetJobRunner();
