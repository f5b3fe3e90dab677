// SPDX-License-Identifier: GPL-3.0-or-later
// A test's stand-in for the whole process: a window thread (the test's own
// thread with an event loop), a scripted prompter, an in-memory file system
// and a virtual clock, installed for the test and removed afterwards, with
// the process-wide state of the foundation put back to its start, and a fresh
// application context (link session, card store, settings) installed.
#pragma once
#include "jobs/app_context.h"
#include "context_access.h"
#include "jobs/job_runner.h"
#include "jobs/settings.h"
#include "platform/status_channel.h"
#include "platform/event_loop.h"
#include "platform/memory_files.h"
#include "platform/test_prompter.h"
#include "platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ProcessFixture : public ::testing::Test {
protected:
    ProcessFixture() : window(loop) {}

    void SetUp() override {
        resetStatusChannel();
        installTestContext(&app);
        platform::setClock(&clock);
        platform::setFiles(&fs);
        platform::setPrompter(&prompter);
        platform::setStatusWindow(&window);
    }
    void TearDown() override {
        loop.processPending();
        platform::setStatusWindow(nullptr);
        platform::setPrompter(nullptr);
        platform::setFiles(nullptr);
        platform::setClock(nullptr);
        installTestContext(nullptr);
    }

    // Runs what waits for the window thread and returns the debug list.
    const std::vector<std::string>& debugLines() {
        loop.processPending();
        return window.lines;
    }

    zor::AppContext app;  // fresh for each test
    platform::VirtualClock clock;
    platform::MemoryFiles fs;
    platform::ScriptedPrompter prompter;
    platform::EventLoop loop;
    platform::LoopStatusWindow window;
};

