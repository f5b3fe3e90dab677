// SPDX-License-Identifier: GPL-3.0-or-later
// Starting a worker thread. The real form starts a detached thread; tests
// install one that refuses, to prove a failed start leaves nothing behind.
#pragma once
#include <functional>

namespace platform {

class ThreadStarter {
public:
    virtual ~ThreadStarter() = default;
    // Starts fn on a new thread that nobody joins. False when no thread could
    // be created (fn then never runs).
    virtual bool start(std::function<void()> fn) = 0;
};

ThreadStarter& threads();
void setThreads(ThreadStarter* t);  // nullptr: real threads

}  // namespace platform
