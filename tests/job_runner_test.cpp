// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/test_threads.h"
#include "test_support.h"

namespace {

int32_t returnsSeven(zor::AppContext&, JobBlock&) { return 7; }
int32_t returnsZero(zor::AppContext&, JobBlock&) { return 0; }

class JobRunner : public ProcessFixture {
protected:
    void SetUp() override {
        ProcessFixture::SetUp();
        platform::setThreads(&threads);
        testJobs().registerBody(JOB_TASK_UPDATE, returnsZero);
        testJobs().registerBody(JOB_TASK_DOWNLOAD, returnsSeven);
        testJobs().registerBody(JOB_CREATE_TEST_FILE, CreateTestFile);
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
    ASSERT_EQ(testJobs().start(JOB_TASK_DOWNLOAD, 4, 2), 0);
    EXPECT_EQ(testJobs().state(), JOB_RUNNING);
    EXPECT_EQ(testJob().category, 4);
    EXPECT_EQ(testJob().entryIndex, 2);
    EXPECT_EQ(testJob().ownerWindow, &window);
    clock.advance(1234);
    ASSERT_TRUE(threads.runNext());
    EXPECT_EQ(testJobs().state(), JOB_FINISHED);
    EXPECT_EQ(testJob().result, 7);
    testJobs().finishJob();
    EXPECT_EQ(testJobs().state(), JOB_IDLE);
    EXPECT_EQ(debugLines().back(), "jobTime=1234 ms");
    EXPECT_EQ(window.status, "Idle");
    EXPECT_EQ(window.progress, "-");
    EXPECT_EQ(telemetryShown, 0);
}

TEST_F(JobRunner, SecondStartIsRefusedAndTheFirstGoesOn) {
    ASSERT_EQ(testJobs().start(JOB_CREATE_TEST_FILE, 0, 0), 0);
    EXPECT_EQ(testJobs().start(JOB_CREATE_TEST_FILE, 0, 0), 1);
    auto boxes = prompter.boxesSeen();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Action pending");
    EXPECT_EQ(boxes[0].text, "Try again later please.");
    EXPECT_EQ(boxes[0].icon, platform::Icon::Warning);
    EXPECT_EQ(threads.pending.size(), 1u);
    EXPECT_EQ(testJobs().state(), JOB_RUNNING);
}

TEST_F(JobRunner, StartInFinishedTakesTheRecordOverWithoutClosingLines) {
    ASSERT_EQ(testJobs().start(JOB_TASK_UPDATE, 0, 0), 0);
    threads.runNext();
    ASSERT_EQ(testJobs().state(), JOB_FINISHED);
    ASSERT_EQ(testJobs().start(JOB_TASK_DOWNLOAD, 2, -1), 0);
    EXPECT_EQ(testJob().entryIndex, -1);
    threads.runNext();
    testJobs().finishJob();
    EXPECT_EQ(telemetryShown, 0);  // the update's own closing never ran
    int jobTimeLines = 0;
    for (const auto& l : debugLines()) jobTimeLines += l.rfind("jobTime=", 0) == 0;
    EXPECT_EQ(jobTimeLines, 1);
}

TEST_F(JobRunner, UpdateSuccessShowsTelemetryAndUnknownIdGivesMinusOne) {
    testJobs().start(JOB_TASK_UPDATE, 0, 0);
    threads.runNext();
    testJobs().finishJob();
    EXPECT_EQ(telemetryShown, 1);
    testJobs().start(999, 0, 0);
    threads.runNext();
    EXPECT_EQ(testJob().result, -1);
    EXPECT_EQ(testJobs().state(), JOB_FINISHED);
}

TEST_F(JobRunner, JobTimeSpansTheTickWrap) {
    clock.setTick(0xFFFFFF00u);
    testJobs().start(JOB_TASK_UPDATE, 0, 0);
    clock.advance(0x200);
    threads.runNext();
    testJobs().finishJob();
    EXPECT_EQ(debugLines()[0], "jobTime=512 ms");
}

TEST_F(JobRunner, AThreadThatCannotStartLeavesTheRunnerIdle) {
    platform::RefusingThreads refusing;
    platform::setThreads(&refusing);
    EXPECT_EQ(testJobs().start(JOB_TASK_UPDATE, 0, 0), 1);
    EXPECT_EQ(testJobs().state(), JOB_IDLE);
    ASSERT_EQ(prompter.boxesSeen().size(), 1u);
    EXPECT_EQ(prompter.boxesSeen()[0].caption, "Error");
    platform::setThreads(&threads);
    EXPECT_EQ(testJobs().start(JOB_TASK_UPDATE, 0, 0), 0);
}

TEST_F(JobRunner, AskBreakRealTime) {
    struct Case {
        platform::Answer answer;
        uint32_t endsAfterMs;  // when the real-time job returns
        bool cancelled;
        int32_t stateAfter;
        uint64_t waitedMs;
    };
    const Case cases[] = {
        {platform::Answer::Yes, 50, true, JOB_FINISHED, 50},
        {platform::Answer::Yes, 5000, true, JOB_RUNNING, 2000},
        {platform::Answer::No, 50, false, JOB_RUNNING, 0},
    };
    for (const auto& c : cases) {
        threads.pending.clear();
        FreshContext fresh;  // an idle runner for each case
        testJobs().start(JOB_REAL_TIME, 0, 0);
        uint64_t id = clock.schedule(c.endsAfterMs, [this] { threads.runNext(); });
        prompter.answer(c.answer);
        uint64_t before = clock.elapsed();
        testJobs().askBreakRealTime();
        EXPECT_EQ(testJob().cancelRequested.load() == 1, c.cancelled);
        EXPECT_EQ(testJobs().state(), c.stateAfter);
        EXPECT_EQ(clock.elapsed() - before, c.waitedMs);
        clock.cancel(id);
    }
    auto boxes = prompter.boxesSeen();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Do you want break RealTime mode?");
    EXPECT_EQ(boxes[0].caption, "Active RealTime mode");
    EXPECT_EQ(boxes[0].buttons, platform::Buttons::YesNo);
}

TEST_F(JobRunner, AskBreakRealTimeAsksNothingForOtherJobs) {
    testJobs().start(JOB_TASK_UPDATE, 0, 0);
    testJobs().askBreakRealTime();
    EXPECT_TRUE(prompter.boxesSeen().empty());
    testJobs().breakCommand();
    EXPECT_EQ(testJob().cancelRequested, 1u);
}

TEST_F(JobRunner, CreateTestFileWritesItsLinesAndIgnoresBreak) {
    testJobs().start(JOB_CREATE_TEST_FILE, 0, 0);
    testJobs().breakCommand();
    threads.runNext();
    EXPECT_EQ(testJob().result, 0);
    std::string expect = "taskId=102\r\n";
    for (int v = 0; v <= 100; ++v) expect += "Value:" + std::to_string(v) + "\r\n";
    EXPECT_EQ(fs.get(testFilePath()), expect);
    EXPECT_EQ(clock.elapsed(), 101u * 20u);
    debugLines();
    EXPECT_EQ(window.lines, std::vector<std::string>{"CreateTestFile"});
    EXPECT_EQ(window.status, "Counter");
    EXPECT_EQ(window.progress, "100");
}

TEST_F(JobRunner, CreateTestFileRefusesAPlantedLinkAndAFullDisk) {
    fs.makeSymlink(testFilePath());
    testJobs().start(JOB_CREATE_TEST_FILE, 0, 0);
    threads.runNext();
    EXPECT_NE(testJob().result, 0);
    EXPECT_EQ(testJobs().state(), JOB_FINISHED);

    platform::MemoryFiles full;
    full.setWriteBudget(100);
    platform::setFiles(&full);
    testJobs().start(JOB_CREATE_TEST_FILE, 0, 0);
    threads.runNext();
    EXPECT_NE(testJob().result, 0);
    platform::setFiles(&fs);
}

}  // namespace
