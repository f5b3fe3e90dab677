// SPDX-License-Identifier: GPL-3.0-or-later
// A test process with both ends: the simulated unit behind the adapter (the
// demo card unless a test swaps it) and the viewer stand-in on the in-memory
// network, both on the fixture's virtual clock, with the window's 100 ms
// poll of the viewer socket running on that clock too.
#pragma once
#include "jobs/job_result.h"
#include "jobs/jobs.h"
#include "link/realtime.h"
#include "telemetry/realtime_stream.h"
#include "store/download.h"
#include "store/sdc_fat.h"
#include "telemetry/diag_log.h"
#include "vantrel/in_process.h"
#include "viewer_support.h"

#include <memory>

class LinkViewerFixture : public ViewerFixture {
protected:
    void SetUp() override {
        ViewerFixture::SetUp();
        testFlags().setLogFolder(testSettings().dataFolder());
        useCard(vantrel::demoCard().image);
        fs.put(platform::nativePath("/opt/zor/ZOR_Read.ini"), "[Orvane]\nUdpPort=8080\n");
        fs.put(platform::nativePath("/opt/zor/bin/Orvane.exe"), "program");
    }
    void TearDown() override {
        stopTimers();
        testLink().closeAdapter();
        link.reset();
        testJob().cancelRequested = 0;
        ViewerFixture::TearDown();
    }

    // Serves another card from now on, to a fresh link session (the card
    // store keeps what it holds).
    void useCard(const vantrel::CardImage& card, vantrel::UnitOptions options = {}) {
        app.link = std::make_unique<zor::LinkSession>();
        link.reset();
        link = std::make_unique<vantrel::SimulatedLink>(clock, card, options);
    }
    vantrel::Unit& unit() { return link->unit(); }
    platform::InProcessSerial& serial() { return link->serial(); }

    // Reads the card as the update job does.
    void update() { ASSERT_EQ(runJobBody(TaskUpdate), 0); }

    // Runs a job body as the runner does.
    int32_t runBody(zor::JobBody body, int32_t category = 0, int32_t entry = 0) {
        testJob().request.category = category;
        testJob().request.entryIndex = entry;
        return runJobBody(body);
    }

    std::unique_ptr<vantrel::SimulatedLink> link;
};
