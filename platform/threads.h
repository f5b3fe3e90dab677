// SPDX-License-Identifier: GPL-3.0-or-later
// Starting a worker thread. The real form starts a system thread; tests
// install one that runs the function when the test says, or one that
// refuses, to prove a failed start leaves nothing behind.
#pragma once
#include <functional>
#include <memory>

namespace platform {

// A started thread that its owner joins.
class Thread {
public:
    virtual ~Thread() = default;  // not joined by then: left to end by itself
    // Waits until the thread's function has returned (a system thread: until
    // the thread has ended, its thread-local objects destroyed).
    virtual void join() = 0;
};

class ThreadStarter {
public:
    virtual ~ThreadStarter() = default;
    // Starts fn on a new thread that nobody joins. False when no thread could
    // be created (fn then never runs).
    virtual bool start(std::function<void()> fn) = 0;
    // Starts fn on a new thread that the returned handle joins; nullptr when
    // no thread could be created (fn then never runs). By default on start(),
    // the join waiting for fn to have returned.
    virtual std::unique_ptr<Thread> startJoinable(std::function<void()> fn);
};

ThreadStarter& threads();
void setThreads(ThreadStarter* t);  // nullptr: real threads

}  // namespace platform
