// SPDX-License-Identifier: GPL-3.0-or-later
// What a process starts with, before anything has set it: this test runs in a
// program of its own, so no other test (and no reset) can have put the values
// there, on the context a front end's main builds first.
#include "../context_access.h"
#include "jobs/settings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/memory_files.h"
#include "platform/memory_network.h"
#include "platform/virtual_clock.h"
#include "jobs/viewer_launch.h"
#include "telemetry/viewer_link.h"

#include <gtest/gtest.h>

namespace {

TEST(FreshProcess, TheViewerPortIs8080UntilTheViewerIsHeardFrom) {
    FreshContext fresh;
    platform::VirtualClock clock;
    platform::MemoryFiles fs;  // no settings file beside the program
    platform::MemoryNetwork net;
    platform::setClock(&clock);
    platform::setFiles(&fs);
    platform::setNetwork(&net);
    EXPECT_EQ(testViewer().lastViewerPort(), 8080u);
    EXPECT_EQ(testSettings().readUdpPort(testViewer().lastViewerPort()), 8080);
    ASSERT_EQ(openViewerLink(testContext()), 0);
    EXPECT_EQ(testViewer().viewerPort(), 8080) << "where the first lines go";
    testViewer().close();
    platform::setNetwork(nullptr);
    platform::setFiles(nullptr);
    platform::setClock(nullptr);
}

}  // namespace
