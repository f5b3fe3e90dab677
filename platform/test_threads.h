// SPDX-License-Identifier: GPL-3.0-or-later
// Thread starters for tests: one that keeps the started function for the test
// to run when it likes (deterministic), and one that refuses every start.
#pragma once
#include "platform/threads.h"

#include <deque>

namespace platform {

class ManualThreads : public ThreadStarter {
public:
    bool start(std::function<void()> fn) override {
        pending.push_back(std::move(fn));
        return true;
    }
    // Runs the oldest started function; false when none waits.
    bool runNext() {
        if (pending.empty()) return false;
        auto fn = std::move(pending.front());
        pending.pop_front();
        fn();
        return true;
    }
    std::deque<std::function<void()>> pending;
};

class RefusingThreads : public ThreadStarter {
public:
    bool start(std::function<void()>) override { return false; }
};

}  // namespace platform
