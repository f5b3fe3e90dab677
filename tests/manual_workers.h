// SPDX-License-Identifier: GPL-3.0-or-later
// A test's process whose workers run only when the test says so
// (threads.runNext()): the job runner's and a .log file's load.
#pragma once
#include "platform/test_threads.h"
#include "test_support.h"

class ManualWorkersFixture : public ProcessFixture {
protected:
    void SetUp() override {
        ProcessFixture::SetUp();
        platform::setThreads(&threads);
    }
    void TearDown() override {
        platform::setThreads(nullptr);
        ProcessFixture::TearDown();
    }

    platform::ManualThreads threads;
};
