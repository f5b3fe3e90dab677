// SPDX-License-Identifier: GPL-3.0-or-later
// The job runner and the status channel with a real worker thread, as the
// program runs them: the test's thread plays the window.
#include "../context_access.h"
#include "jobs/job_runner.h"
#include "platform/event_loop.h"
#include "platform/memory_files.h"
#include "platform/status_channel.h"
#include "platform/test_prompter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>

namespace {

constexpr int FLOOD_LINES = 5000;

zor::JobResult flood(zor::AppContext&, zor::JobBlock&) {
    for (int i = 0; i < FLOOD_LINES; ++i) {
        postDebugLineF("line %d", i);
        postPercent(i % 101);
        if (i % 500 == 0) sendDebugValue("sync=", i);
    }
    return zor::JobResult::NoSuchEntry;
}

// What a job body owns, as the shut-down test watches it: the body's file
// (closed when the body returns) and the worker thread's own object
// (destroyed only when the thread ends).
std::atomic<bool> fileClosed{false}, threadEnded{false}, release{false};
struct OwnedFile {
    ~OwnedFile() { fileClosed.store(true); }
};
struct ThreadEnd {
    ~ThreadEnd() { threadEnded.store(true); }
};
thread_local ThreadEnd threadEnd;

// Writes until asked to stop; with stubborn, until released.
template <bool stubborn>
zor::JobResult writesUntilStopped(zor::AppContext&, zor::JobBlock& job) {
    static_cast<void>(&threadEnd);  // made on this thread, destroyed when it ends
    OwnedFile file;
    while (stubborn ? !release.load() : job.cancelRequested.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return zor::JobResult::Stopped;
}

class ThreadedJobs : public ::testing::Test {
protected:
    void SetUp() override {
        resetStatusChannel();
        platform::setStatusWindow(&window);
        platform::setPrompter(&prompter);
        platform::setFiles(&fs);
        installJobBodies(testJobs());
        testJobs().registerBody(zor::JobId::Update, flood);  // in place of the update job
    }
    void TearDown() override {
        platform::setStatusWindow(nullptr);
        platform::setPrompter(nullptr);
        platform::setFiles(nullptr);
    }
    // Plays the window until the job is closed (at most 20 s).
    void runWindowUntilIdle() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (testJobs().state() != JOB_IDLE && std::chrono::steady_clock::now() < until) {
            loop.waitAndProcess(100);
            if (testJobs().state() == JOB_FINISHED) testJobs().finishJob();
        }
        loop.processPending();
    }
    FreshContext fresh;  // a fresh runner for each test
    platform::EventLoop loop;
    platform::LoopStatusWindow window{loop};
    platform::ScriptedPrompter prompter;
    platform::MemoryFiles fs;
};

TEST_F(ThreadedJobs, AFloodOfReportsArrivesWholeAndInOrder) {
    ASSERT_EQ(testJobs().start({zor::JobId::Update}), 0);
    runWindowUntilIdle();
    ASSERT_EQ(testJobs().state(), JOB_IDLE);
    EXPECT_EQ(zor::toInt(testJob().result.load()), 3);
    // Posted lines keep their order; a synchronous line may overtake them.
    int next = 0, syncs = 0;
    for (const auto& l : window.lines) {
        if (l.rfind("sync=", 0) == 0) {
            ++syncs;
        } else if (l.rfind("line ", 0) == 0) {
            EXPECT_EQ(l, "line " + std::to_string(next));
            ++next;
        }
    }
    EXPECT_EQ(next, FLOOD_LINES);
    EXPECT_EQ(syncs, FLOOD_LINES / 500);
    EXPECT_EQ(window.lines.back().rfind("jobTime=", 0), 0u);
    EXPECT_EQ(window.status, "Idle");
    EXPECT_EQ(window.progress, "-");
}

TEST_F(ThreadedJobs, TestJobRunsToItsEnd) {
    ASSERT_EQ(testJobs().start({zor::JobId::TestFile}), 0);
    EXPECT_EQ(testJobs().start({zor::JobId::TestFile}), 1);
    runWindowUntilIdle();
    EXPECT_EQ(zor::toInt(testJob().result.load()), 0);
    EXPECT_EQ(fs.get(testFilePath()).substr(0, 12), "taskId=102\r\n");
    EXPECT_EQ(prompter.boxesSeen().size(), 1u);
}

// Closing the program: the running job is asked to stop, ends within the
// limit, and its worker is joined before shutDown returns (the thread's own
// objects are gone, the body's file closed). A job that does not stop in time
// is left running, and shutDown says so without waiting longer.
TEST_F(ThreadedJobs, ShutDownStopsTheJobAndJoinsItsWorker) {
    fileClosed = threadEnded = release = false;
    testJobs().registerBody(zor::JobId::RealTime, writesUntilStopped<false>);
    ASSERT_EQ(testJobs().start({zor::JobId::RealTime}), 0);
    EXPECT_TRUE(testJobs().shutDown(2000));
    EXPECT_TRUE(fileClosed.load());
    EXPECT_TRUE(threadEnded.load());
    EXPECT_EQ(testJobs().result(), zor::JobResult::Stopped);

    fileClosed = threadEnded = false;
    testJobs().finishJob();
    testJobs().registerBody(zor::JobId::RealTime, writesUntilStopped<true>);
    ASSERT_EQ(testJobs().start({zor::JobId::RealTime}), 0);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(testJobs().shutDown(100));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(testJobs().state(), JOB_RUNNING);
    EXPECT_FALSE(fileClosed.load());
    release = true;  // the test's own end: the job ends, its worker is joined
    EXPECT_TRUE(testJobs().shutDown(5000));
    EXPECT_TRUE(fileClosed.load());
    EXPECT_TRUE(threadEnded.load());
}

}  // namespace
