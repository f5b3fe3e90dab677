// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/threads.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {
namespace {

// A function started through start(): joined once it has returned.
class ReturnedFlag : public Thread {
public:
    void join() override {
        std::unique_lock<std::mutex> lk(mu);
        // The condition covers both a function that finished before join was called and wakeups
        // without cause.
        cv.wait(lk, [this] { return done; });
    }
    void markDone() {
        {
            std::lock_guard<std::mutex> lk(mu);
            // Set under the mutex, so a joiner cannot miss it between testing done and going to
            // sleep.
            done = true;
        }
        // Notifies after the lock is released, so a woken joiner need not wait for the mutex.
        cv.notify_all();
    }

private:
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
};

class SystemThread : public Thread {
public:
    explicit SystemThread(std::thread t) : t_(std::move(t)) {}
    ~SystemThread() override {
        // Destroying a std::thread that is still joinable ends the process, so a handle dropped
        // without join lets its thread run on.
        if (t_.joinable()) t_.detach();
    }
    void join() override {
        // After the first join the thread is no longer joinable, which makes a second call do
        // nothing.
        if (t_.joinable()) t_.join();
    }

private:
    std::thread t_;
};

class RealThreads : public ThreadStarter {
public:
    bool start(std::function<void()> fn) override {
        try {
            std::thread(std::move(fn)).detach();
            return true;
        } catch (const std::system_error&) {
            // std::thread throws this when the system cannot start another thread; callers get
            // false instead.
            return false;
        }
    }
    std::unique_ptr<Thread> startJoinable(std::function<void()> fn) override {
        try {
            return std::make_unique<SystemThread>(std::thread(std::move(fn)));
        } catch (const std::system_error&) {
            return nullptr;
        }
    }
};

std::atomic<ThreadStarter*> installed{nullptr};

}  // namespace

// Builds a joinable start out of plain start(), for starters that do not override this. With
// ManualThreads, join returns only after runNext has run the function, so joining first on the
// same thread would wait forever.
std::unique_ptr<Thread> ThreadStarter::startJoinable(std::function<void()> fn) {
    auto flag = std::make_shared<ReturnedFlag>();
    // The function holds its own share of the flag, so markDone works even when the handle is
    // already gone.
    if (!start([flag, fn = std::move(fn)] {
            fn();
            flag->markDone();
        }))
        return nullptr;
    // The handle shares the flag with the function, which may outlive it.
    struct Handle : Thread {
        explicit Handle(std::shared_ptr<ReturnedFlag> f) : flag(std::move(f)) {}
        void join() override { flag->join(); }
        std::shared_ptr<ReturnedFlag> flag;
    };
    return std::make_unique<Handle>(std::move(flag));
}

ThreadStarter& threads() {
    // The fallback while no starter is installed.
    static RealThreads real;
    ThreadStarter* t = installed.load(std::memory_order_acquire);
    return t ? *t : real;
}
void setThreads(ThreadStarter* t) { installed.store(t, std::memory_order_release); }

}  // namespace platform
