// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/test_threads.h"
#include "test_support.h"

namespace {

// The value 7 differs from the Done that returnsZero gives, so a test can tell that the body's own
// result reached the job record.
zor::JobResult returnsSeven(zor::AppContext&, zor::JobBlock&) { return static_cast<zor::JobResult>(7); }
zor::JobResult returnsZero(zor::AppContext&, zor::JobBlock&) { return zor::JobResult::Done; }

// Runs jobs without real threads: start() leaves the job body waiting in `threads`, and a test
// runs it with runNext() at a moment of its choosing. Between the two calls the job stays in
// JOB_RUNNING, which lets a test move the clock, start a second job or request a break first.
class JobRunner : public ProcessFixture {
protected:
    void SetUp() override {
        ProcessFixture::SetUp();
        platform::setThreads(&threads);
        testJobs().registerBody(zor::JobId::Update, returnsZero);
        testJobs().registerBody(zor::JobId::Download, returnsSeven);
        testJobs().registerBody(zor::JobId::TestFile, CreateTestFile);
        // The hook captures this fixture, so TearDown clears it before the fixture goes away.
        testJobs().setShowTelemetryHook([this] { ++telemetryShown; });
    }
    void TearDown() override {
        testJobs().setShowTelemetryHook(nullptr);
        platform::setThreads(nullptr);
        ProcessFixture::TearDown();
    }
    platform::ManualThreads threads;
    int telemetryShown = 0;
};

TEST_F(JobRunner, RunsAJobThroughItsStatesAndClosesIt) {
    ASSERT_EQ(testJobs().start({zor::JobId::Download, 4, 2}), 0);
    EXPECT_EQ(testJobs().state(), JOB_RUNNING);
    EXPECT_EQ(testJob().request.category, 4);
    EXPECT_EQ(testJob().request.entryIndex, 2);
    // The clock moves before the body runs, so the 1234 ms reported below are counted from
    // start(), not from the moment the body begins.
    clock.advance(1234);
    ASSERT_TRUE(threads.runNext());
    EXPECT_EQ(testJobs().state(), JOB_FINISHED);
    EXPECT_EQ(zor::toInt(testJob().result.load()), 7);
    testJobs().finishJob();
    EXPECT_EQ(testJobs().state(), JOB_IDLE);
    EXPECT_EQ(debugLines().back(), "jobTime=1234 ms");
    EXPECT_EQ(window.status, "Idle");
    EXPECT_EQ(window.progress, "-");
    EXPECT_EQ(telemetryShown, 0);
}

TEST_F(JobRunner, SecondStartIsRefusedAndTheFirstGoesOn) {
    ASSERT_EQ(testJobs().start({zor::JobId::TestFile}), 0);
    // The first job is still waiting in `threads`, so the runner counts as busy. The refusal
    // returns 1, shows one warning box and queues no second body.
    EXPECT_EQ(testJobs().start({zor::JobId::TestFile}), 1);
    auto boxes = prompter.boxesSeen();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Action pending");
    EXPECT_EQ(boxes[0].text, "Try again later please.");
    EXPECT_EQ(boxes[0].icon, platform::Icon::Warning);
    EXPECT_EQ(threads.pending.size(), 1u);
    EXPECT_EQ(testJobs().state(), JOB_RUNNING);
}

TEST_F(JobRunner, StartInFinishedTakesTheRecordOverWithoutClosingLines) {
    ASSERT_EQ(testJobs().start({zor::JobId::Update}), 0);
    threads.runNext();
    ASSERT_EQ(testJobs().state(), JOB_FINISHED);
    // No finishJob() comes between the two jobs: JOB_FINISHED is enough for start() to accept a
    // new request, and only JOB_RUNNING blocks it.
    ASSERT_EQ(testJobs().start({zor::JobId::Download, 2, -1}), 0);
    EXPECT_EQ(testJob().request.entryIndex, -1);
    threads.runNext();
    testJobs().finishJob();
    EXPECT_EQ(telemetryShown, 0);  // the update's own closing never ran
    int jobTimeLines = 0;
    // rfind with position 0 matches only at the start of the line, so this adds 1 for each line
    // that begins with "jobTime=". Two jobs ran but only the second was closed, hence one line.
    for (const auto& l : debugLines()) jobTimeLines += l.rfind("jobTime=", 0) == 0;
    EXPECT_EQ(jobTimeLines, 1);
}

TEST_F(JobRunner, UpdateSuccessShowsTelemetryAndUnknownIdGivesMinusOne) {
    testJobs().start({zor::JobId::Update});
    threads.runNext();
    testJobs().finishJob();
    EXPECT_EQ(telemetryShown, 1);
    // No body is registered for 999. The job still starts and reaches JOB_FINISHED, with -1 as its
    // result.
    testJobs().start({static_cast<zor::JobId>(999)});
    threads.runNext();
    EXPECT_EQ(zor::toInt(testJob().result.load()), -1);
    EXPECT_EQ(testJobs().state(), JOB_FINISHED);
}

TEST_F(JobRunner, JobTimeSpansTheTickWrap) {
    // Adding 0x200 to 0xFFFFFF00 wraps the 32-bit tick to 0x100. Unsigned subtraction of the start
    // tick still gives 0x200, which is 512 ms.
    clock.setTick(0xFFFFFF00u);
    testJobs().start({zor::JobId::Update});
    clock.advance(0x200);
    threads.runNext();
    testJobs().finishJob();
    EXPECT_EQ(debugLines()[0], "jobTime=512 ms");
}

TEST_F(JobRunner, AThreadThatCannotStartLeavesTheRunnerIdle) {
    platform::RefusingThreads refusing;
    platform::setThreads(&refusing);
    EXPECT_EQ(testJobs().start({zor::JobId::Update}), 1);
    EXPECT_EQ(testJobs().state(), JOB_IDLE);
    ASSERT_EQ(prompter.boxesSeen().size(), 1u);
    EXPECT_EQ(prompter.boxesSeen()[0].caption, "Error");
    // `refusing` is a local, so the fixture's threads must be back before it goes out of scope.
    // The start that follows proves that the failed one did not leave the runner busy.
    platform::setThreads(&threads);
    EXPECT_EQ(testJobs().start({zor::JobId::Update}), 0);
}

TEST_F(JobRunner, AskBreakRealTime) {
    struct Case {
        platform::Answer answer;
        uint32_t endsAfterMs;  // when the real-time job returns
        bool cancelled;
        int32_t stateAfter;
        uint64_t waitedMs;
    };
    // With Yes the call waits for the job to end, but for 2000 ms at most: a job ending after 50
    // ms is seen as finished, while one needing 5000 ms is left running with its cancel request
    // set. With No there is neither a request nor a wait.
    const Case cases[] = {
        {platform::Answer::Yes, 50, true, JOB_FINISHED, 50},
        {platform::Answer::Yes, 5000, true, JOB_RUNNING, 2000},
        {platform::Answer::No, 50, false, JOB_RUNNING, 0},
    };
    for (const auto& c : cases) {
        // A case whose job never ran leaves its body queued, and runNext() must not pick that one
        // up in place of this case's job.
        threads.pending.clear();
        FreshContext fresh;  // an idle runner for each case
        testJobs().start({zor::JobId::RealTime});
        // The job ends from a clock event, so it can finish while askBreakRealTime() is waiting in
        // virtual time.
        uint64_t id = clock.schedule(c.endsAfterMs, [this] { threads.runNext(); });
        prompter.answer(c.answer);
        uint64_t before = clock.elapsed();
        testJobs().askBreakRealTime();
        EXPECT_EQ(testJob().cancelRequested.load() == 1, c.cancelled);
        EXPECT_EQ(testJobs().state(), c.stateAfter);
        EXPECT_EQ(clock.elapsed() - before, c.waitedMs);
        // In the second and third cases the event has not fired yet. Left in place, it would run a
        // later case's job at the wrong time.
        clock.cancel(id);
    }
    auto boxes = prompter.boxesSeen();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Do you want break RealTime mode?");
    EXPECT_EQ(boxes[0].caption, "Active RealTime mode");
    EXPECT_EQ(boxes[0].buttons, platform::Buttons::YesNo);
}

TEST_F(JobRunner, AskBreakRealTimeAsksNothingForOtherJobs) {
    testJobs().start({zor::JobId::Update});
    testJobs().askBreakRealTime();
    EXPECT_TRUE(prompter.boxesSeen().empty());
    testJobs().breakCommand();
    EXPECT_EQ(testJob().cancelRequested, 1u);
}

TEST_F(JobRunner, CreateTestFileWritesItsLinesAndIgnoresBreak) {
    testJobs().start({zor::JobId::TestFile});
    // The break is requested before the body runs, yet all 101 values are written and the result
    // is 0.
    testJobs().breakCommand();
    threads.runNext();
    EXPECT_EQ(zor::toInt(testJob().result.load()), 0);
    std::string expect = "taskId=102\r\n";
    for (int v = 0; v <= 100; ++v) expect += "Value:" + std::to_string(v) + "\r\n";
    EXPECT_EQ(fs.get(testFilePath()), expect);
    // One 20 ms pause for each value from 0 to 100 makes 2020 ms.
    EXPECT_EQ(clock.elapsed(), 101u * 20u);
    debugLines();
    EXPECT_EQ(window.lines, std::vector<std::string>{"CreateTestFile"});
    EXPECT_EQ(window.status, "Counter");
    EXPECT_EQ(window.progress, "100");
}

TEST_F(JobRunner, CreateTestFileRefusesAPlantedLinkAndAFullDisk) {
    fs.makeSymlink(testFilePath());
    testJobs().start({zor::JobId::TestFile});
    threads.runNext();
    EXPECT_NE(zor::toInt(testJob().result.load()), 0);
    EXPECT_EQ(testJobs().state(), JOB_FINISHED);

    platform::MemoryFiles full;
    // The complete text takes 1013 bytes, so a budget of 100 runs out partway through and the job
    // must report a non-zero result.
    full.setWriteBudget(100);
    platform::setFiles(&full);
    testJobs().start({zor::JobId::TestFile});
    threads.runNext();
    EXPECT_NE(zor::toInt(testJob().result.load()), 0);
    // `full` ends with this test, so the fixture's own files are put back first.
    platform::setFiles(&fs);
}

}  // namespace
