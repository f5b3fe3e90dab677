// SPDX-License-Identifier: GPL-3.0-or-later
// The process stand-in of test_support.h plus an in-memory network with the
// viewer stand-in on it. The stand-in is served every millisecond of the
// virtual clock, so an envelope is answered 1 ms after it was sent and a test
// of the link's time limits takes no real time.
#pragma once
#include "orvane/orvane.h"
#include "platform/memory_network.h"
#include "platform/recording_launcher.h"
#include "telemetry/viewer_line_writer.h"
#include "jobs/viewer_launch.h"
#include "telemetry/viewer_link.h"
#include "test_support.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ViewerFixture : public ProcessFixture {
protected:
    void SetUp() override {
        ProcessFixture::SetUp();
        platform::setNetwork(&net);
        platform::setProcesses(&launcher);
        testFlags().udpEnabled = 1;
    }
    void TearDown() override {
        stopTimers();
        sim.reset();
        testViewer().close();  // before the network goes
        platform::setProcesses(nullptr);
        platform::setNetwork(nullptr);
        ProcessFixture::TearDown();
    }

    // The settings file beside the executable (MemoryFiles' /opt/zor/ZOR_Read).
    void settings(const std::string& orvaneSection) { fs.put(platform::nativePath("/opt/zor/ZOR_Read.ini"), "[Orvane]\n" + orvaneSection); }

    void openLink() { ASSERT_EQ(openViewerLink(app), 0); }

    // Starts the viewer stand-in on the memory network (port 8080 unless the
    // options say otherwise) and serves it every millisecond.
    orvane::Viewer& startViewer(orvane::Options o = {}) {
        o.keepLines = true;
        sim = std::make_unique<orvane::Viewer>(o, *simNet);
        EXPECT_EQ(sim->start(), orvane::Viewer::Start::Listening);
        every(1, [this] { sim->serve(); });
        return *sim;
    }

    // The viewer runs already and the window polls its socket every 100 ms.
    // Each launch starts a second instance, which finds the port taken and
    // hands the tool's port to the running one.
    void viewerUp() {
        openLink();
        startViewer();
        every(100, [] { testViewer().pollViewer(); });
        launcher.onStart = [this](const std::vector<std::string>& argv) {
            orvane::Options o;
            std::string err;
            ASSERT_EQ(orvane::parseOptions({argv.begin() + 1, argv.end()}, o, err), 0) << err;
            orvane::Viewer second(o, net);
            EXPECT_EQ(second.start(), orvane::Viewer::Start::HandedOver);
        };
    }

    // Runs fn every ms milliseconds of the virtual clock until the test ends.
    void every(uint32_t ms, std::function<void()> fn) {
        auto slot = std::make_shared<uint64_t>(0);
        auto step = std::make_shared<std::function<void()>>();
        *step = [this, ms, fn, slot, step] {
            fn();
            *slot = clock.schedule(ms, *step);
        };
        *slot = clock.schedule(ms, *step);
        timers_.push_back(slot);
        steps_.push_back(step);
    }
    void stopTimers() {
        for (auto& s : timers_) clock.cancel(*s);
        timers_.clear();
        for (auto& s : steps_) *s = nullptr;  // breaks the self-reference
        steps_.clear();
    }

    int countLines(const std::string& text) {
        const auto& l = debugLines();
        return static_cast<int>(std::count(l.begin(), l.end(), text));
    }

    std::vector<std::string> sentLines() { return sim ? sim->lines() : std::vector<std::string>{}; }

    platform::MemoryNetwork net;
    platform::UdpNetwork* simNet = &net;  // where startViewer puts the stand-in
    platform::RecordingLauncher launcher;
    std::unique_ptr<orvane::Viewer> sim;
    // Decoded telemetry as the jobs send it: viewer lines through the link.
    zor::ViewerLineWriter writer{sendToTestViewer, app.flags.oldParameters};

private:
    std::vector<std::shared_ptr<uint64_t>> timers_;
    std::vector<std::shared_ptr<std::function<void()>>> steps_;
};
