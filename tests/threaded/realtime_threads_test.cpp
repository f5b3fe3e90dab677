// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time mode as the program runs it: the job on a worker thread started
// by the runner, the test's thread as the window (status channel, viewer
// poll, the Break question), the simulated unit on a pseudo-terminal and the
// viewer stand-in on loopback UDP, each on a thread of its own, in real time.
#include "jobs/job_runner.h"
#include "jobs/settings.h"
#include "platform/status_channel.h"
#include "../context_access.h"
#include "jobs/jobs.h"
#include "link/realtime.h"
#include "telemetry/realtime_stream.h"
#include "orvane/orvane.h"
#include "platform/event_loop.h"
#include "platform/memory_files.h"
#include "platform/process.h"
#include "platform/recording_launcher.h"
#include "platform/test_prompter.h"
#include "jobs/viewer_launch.h"
#include "telemetry/viewer_link.h"
#include "vantrel/live_stream.h"
#include "vantrel/pty_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class RealTimeThreads : public ::testing::Test {
protected:
    void SetUp() override {
        resetStatusChannel();
        testFlags().udpEnabled = 1;
        platform::setFiles(&fs);
        platform::setStatusWindow(&window);
        platform::setPrompter(&prompter);
        platform::setProcesses(&launcher);
        installJobBodies(testJobs());

        orvane::Options o;
        o.port = 0;
        o.quiet = true;
        o.keepLines = true;
        viewer = std::make_unique<orvane::Viewer>(o, platform::realNetwork());
        ASSERT_EQ(viewer->start(), orvane::Viewer::Start::Listening);
        viewerThread = std::thread([this] {
            while (!stop.load()) viewer->serveFor(5);
        });
        fs.put("/opt/zor/ZOR_Read.ini", "[Orvane]\nUdpPort=" + std::to_string(viewer->port()) + "\n");
        fs.put("/opt/zor/Orvane.exe", "program");
        // The launched program is the stand-in's second instance: it hands the
        // tool's port to the running one, which then tells the tool it is alive.
        launcher.onStart = [this](const std::vector<std::string>& argv) {
            orvane::Options second;
            std::string err;
            orvane::parseOptions({argv.begin() + 1, argv.end()}, second, err);
            second.port = viewer->port();
            orvane::Viewer(second, platform::realNetwork()).start();
        };
        ASSERT_EQ(openViewerLink(fresh.ctx), 0);

        std::string why;
        ASSERT_TRUE(server.open(why)) << why;
        testContext().adapterPortOverride = server.path();
    }
    void TearDown() override {
        stop = true;
        if (unitThread.joinable()) unitThread.join();
        if (viewerThread.joinable()) viewerThread.join();
        unit.setLiveSource(nullptr);
        loop.processPending();
        testLink().closeAdapter();
        testViewer().close();
        platform::setProcesses(nullptr);
        platform::setPrompter(nullptr);
        platform::setStatusWindow(nullptr);
        platform::setFiles(nullptr);
    }
    void startUnit() {
        unitThread = std::thread([this] { server.run(stop); });
    }
    // Plays the window: the status channel and the 100 ms timer (here every
    // few milliseconds), until until() holds or 20 s have passed.
    template <class F>
    void windowUntil(F until) {
        auto limit = Clock::now() + std::chrono::seconds(20);
        while (!until() && Clock::now() < limit) {
            loop.waitAndProcess(5);
            testViewer().pollViewer();
            if (testJobs().state() == JOB_FINISHED) testJobs().finishJob();
        }
    }
    bool idle() { return testJobs().state() == JOB_IDLE; }

    FreshContext fresh;  // a fresh link session and card store for each test
    platform::MemoryFiles fs;
    platform::EventLoop loop;
    platform::LoopStatusWindow window{loop};
    platform::ScriptedPrompter prompter;
    platform::RecordingLauncher launcher;
    std::unique_ptr<orvane::Viewer> viewer;
    vantrel::Unit unit{vantrel::demoCard().image};
    vantrel::PtyServer server{unit};
    std::unique_ptr<vantrel::LiveFlight> flight;  // the unit's thread uses it until TearDown
    std::atomic<bool> stop{false};
    std::thread unitThread, viewerThread;
};

TEST_F(RealTimeThreads, LiveLinesUntilTheUserBreaks) {
    vantrel::LiveOptions fast;
    fast.speed = 4;
    flight = std::make_unique<vantrel::LiveFlight>(unit, fast);
    unit.setLiveSource(flight.get());
    startUnit();
    ASSERT_EQ(testJobs().start({zor::JobId::RealTime}), 0);
    windowUntil([this] { return viewer->counts().lines >= 80; });
    EXPECT_GE(viewer->counts().lines, 80u);

    prompter.answer(platform::Answer::Yes);
    testJobs().askBreakRealTime();  // asks, sets the cancel request and waits for the job
    windowUntil([this] { return idle(); });
    ASSERT_TRUE(idle());
    EXPECT_EQ(zor::toInt(testJob().result.load()), 0);
    EXPECT_GT(testRealTime().frameCount(), 10u);
    auto boxes = prompter.boxesSeen();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Do you want break RealTime mode?");
}

TEST_F(RealTimeThreads, ABreakOnAnIdleLineEndsTheJobAtOnce) {
    startUnit();  // no live source: the unit stays silent
    ASSERT_EQ(testJobs().start({zor::JobId::RealTime}), 0);
    auto enabled = [this] {
        return std::count(window.lines.begin(), window.lines.end(), "zorTxExtRxEnable") >= 1;
    };
    windowUntil(enabled);
    ASSERT_TRUE(enabled());
    auto t0 = Clock::now();
    testJobs().breakCommand();
    windowUntil([this] { return idle(); });
    ASSERT_TRUE(idle());
    EXPECT_EQ(zor::toInt(testJob().result.load()), 0);
    // The idle wait on the port lasts at most 5 ms; allow for a busy machine.
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(500));
}

}  // namespace
