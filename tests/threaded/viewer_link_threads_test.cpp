// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer link shared by two threads, as in the program: a worker sends
// lines while the window thread polls the same socket every few
// milliseconds, through real loopback sockets and on the real clock.
#include "../context_access.h"
#include "jobs/settings.h"
#include "platform/status_channel.h"
#include "orvane/orvane.h"
#include "platform/event_loop.h"
#include "platform/memory_files.h"
#include "platform/process.h"
#include "platform/recording_launcher.h"
#include "jobs/viewer_launch.h"
#include "telemetry/viewer_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class SharedLink : public ::testing::Test {
protected:
    FreshContext fresh;  // fresh flags for each test

    void SetUp() override {
        resetStatusChannel();
        testFlags().udpEnabled = 1;
        platform::setFiles(&fs);
        platform::setStatusWindow(&window);
        platform::setProcesses(&launcher);
        orvane::Options o;
        o.port = 0;
        o.quiet = true;
        o.keepLines = true;
        sim = std::make_unique<orvane::Viewer>(o, platform::realNetwork());
        ASSERT_EQ(sim->start(), orvane::Viewer::Start::Listening);
        simThread = std::thread([this] {
            while (!stopSim.load()) sim->serveFor(5);
        });
        fs.put(platform::nativePath("/opt/zor/ZOR_Read.ini"), "[Orvane]\nUdpPort=" + std::to_string(sim->port()) + "\n");
        ASSERT_EQ(openViewerLink(fresh.ctx), 0);
    }
    void TearDown() override {
        stopSim = true;
        if (simThread.joinable()) simThread.join();
        loop.processPending();
        testViewer().close();
        platform::setProcesses(nullptr);
        platform::setStatusWindow(nullptr);
        platform::setFiles(nullptr);
    }
    // Plays the window thread until done is set: the status channel and the
    // 100 ms timer's poll, here every millisecond to make the two threads meet.
    void windowUntil(const std::atomic<bool>& done) {
        while (!done.load()) {
            testViewer().pollViewer();
            loop.waitAndProcess(1);
        }
        loop.processPending();
    }

    platform::MemoryFiles fs;
    platform::EventLoop loop;
    platform::LoopStatusWindow window{loop};
    platform::RecordingLauncher launcher;
    std::unique_ptr<orvane::Viewer> sim;
    std::thread simThread;
    std::atomic<bool> stopSim{false};
};

TEST_F(SharedLink, EveryLineArrivesOnceAndInOrder) {
    constexpr int N = 400;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 1; i <= N; ++i) testViewer().sendLogLine(("line " + std::to_string(i)).c_str());
        done = true;
    });
    windowUntil(done);
    worker.join();
    std::vector<std::string> expect;
    for (int i = 1; i <= N; ++i) expect.push_back("line " + std::to_string(i));
    EXPECT_EQ(sim->lines(), expect);
    EXPECT_EQ(testViewer().alive(), 1);
    EXPECT_EQ(sim->counts().good, static_cast<uint64_t>(N)) << "no attempt went unanswered";
}

TEST_F(SharedLink, WaitForViewerEndsWhenTheWindowHearsTheViewer) {
    // The launched program is the stand-in's second instance: it hands the
    // tool's port to the running one, which answers at once.
    launcher.onStart = [this](const std::vector<std::string>& argv) {
        orvane::Options o;
        std::string err;
        orvane::parseOptions({argv.begin() + 1, argv.end()}, o, err);
        o.port = sim->port();
        orvane::Viewer second(o, platform::realNetwork());
        second.start();
    };
    fs.put(platform::nativePath("/opt/zor/Orvane.exe"), "program");
    std::atomic<bool> done{false};
    std::atomic<ViewerWait> result{ViewerWait::Cancelled};
    auto t0 = std::chrono::steady_clock::now();
    std::thread worker([&] {
        result = waitForViewer(fresh.ctx);
        done = true;
    });
    windowUntil(done);
    worker.join();
    EXPECT_EQ(result.load(), ViewerWait::Ready);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(VIEWER_WAIT_CHECK_MS))
        << "the wait ends with the datagram";
}

}  // namespace
