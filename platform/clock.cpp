// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock.h"
#include "platform/virtual_clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {
namespace {

class RealClock : public Clock {
public:
    uint32_t tickMs() override {
        using namespace std::chrono;
        return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void sleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    bool waitFor(const std::function<bool()>& ready, uint32_t limitMs) override {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        std::unique_lock<std::mutex> lk(mu_);
        // Counted before ready() is first looked at: an event whose notify()
        // found no waiter is seen by ready(), any later one finds the count
        // and notifies.
        waiters_.fetch_add(1);
        const bool met = cv_.wait_until(lk, deadline, [&ready] { return ready(); });
        waiters_.fetch_sub(1);
        return met;
    }
    // Every datagram and byte from a peer notifies; with nobody waiting (the
    // usual case on a hot path) that costs one load instead of a lock. The
    // event is made under a lock that ready() also takes, or by a
    // sequentially consistent store that ready() loads, so either this load
    // sees the waiter's count or the waiter's ready() sees the event.
    void notify() override {
        if (waiters_.load() == 0) return;
        { std::lock_guard<std::mutex> lk(mu_); }
        cv_.notify_all();
    }

private:
    std::atomic<int> waiters_{0};
    std::mutex mu_;
    std::condition_variable cv_;
};

std::atomic<Clock*> installed{nullptr};

}  // namespace

Clock& realClock() {
    static RealClock c;
    return c;
}

Clock& clock() {
    Clock* c = installed.load(std::memory_order_acquire);
    return c ? *c : realClock();
}

void setClock(Clock* c) { installed.store(c, std::memory_order_release); }

// ---- VirtualClock ----

uint32_t VirtualClock::tickMs() {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    return now_;
}

void VirtualClock::advanceTo(uint64_t target) {
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::recursive_mutex> lk(mu_);
            auto it = events_.begin();
            if (it == events_.end() || it->first.due > target) {
                elapsed_ += target - abs_;
                now_ += static_cast<uint32_t>(target - abs_);
                abs_ = target;
                return;
            }
            uint64_t due = it->first.due;
            elapsed_ += due - abs_;
            now_ += static_cast<uint32_t>(due - abs_);
            abs_ = due;
            fn = std::move(it->second);
            events_.erase(it);
        }
        fn();  // outside the lock's scope of the map; may schedule more
    }
}

void VirtualClock::advance(uint32_t ms) {
    uint64_t target;
    {
        std::lock_guard<std::recursive_mutex> lk(mu_);
        target = abs_ + ms;
    }
    advanceTo(target);
}

void VirtualClock::sleepMs(uint32_t ms) { advance(ms); }

bool VirtualClock::waitFor(const std::function<bool()>& ready, uint32_t limitMs) {
    uint64_t deadline;
    {
        std::lock_guard<std::recursive_mutex> lk(mu_);
        deadline = abs_ + limitMs;
    }
    for (;;) {
        if (ready()) return true;
        uint64_t step;
        {
            std::lock_guard<std::recursive_mutex> lk(mu_);
            if (abs_ >= deadline) return false;
            auto it = events_.begin();
            step = (it == events_.end() || it->first.due > deadline) ? deadline : it->first.due;
        }
        advanceTo(step);
    }
}

uint64_t VirtualClock::schedule(uint32_t delayMs, std::function<void()> fn) {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    uint64_t id = nextId_++;
    events_.emplace(Key{abs_ + delayMs, id}, std::move(fn));
    return id;
}

void VirtualClock::cancel(uint64_t id) {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (it->first.id == id) {
            events_.erase(it);
            return;
        }
    }
}

void VirtualClock::setTick(uint32_t tick) {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    now_ = tick;
}

}  // namespace platform
