// SPDX-License-Identifier: GPL-3.0-or-later
// A clock for tests: time moves only when someone sleeps or waits on it, or
// when the test advances it. Scheduled events (a simulated unit producing its
// next byte, say) fire in time order as the clock passes their tick, so a test
// of a 2000 ms limit takes no real time and always gives the same result.
#pragma once
#include "platform/clock.h"

#include <map>
#include <mutex>

namespace platform {

class VirtualClock : public Clock {
public:
    explicit VirtualClock(uint32_t start = 1000) : now_(start) {}

    uint32_t tickMs() override;
    void sleepMs(uint32_t ms) override;
    // Advances time to the next event or the limit, whichever comes first,
    // until ready() holds. The predicate is tested before every step.
    bool waitFor(const std::function<bool()>& ready, uint32_t limitMs) override;
    void notify() override {}

    // Runs fn when the clock reaches tick now()+delayMs. Events at the same
    // tick run in the order they were scheduled. Returns an id for cancel().
    uint64_t schedule(uint32_t delayMs, std::function<void()> fn);
    void cancel(uint64_t id);
    // Moves time forward by ms, firing the events on the way.
    void advance(uint32_t ms);
    // Sets the tick without firing anything (for wrap-around tests).
    void setTick(uint32_t tick);
    // Milliseconds moved since construction (sum of all advances).
    uint64_t elapsed() const { return elapsed_; }

private:
    struct Key {
        uint64_t due;
        uint64_t id;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
    };
    void advanceTo(uint64_t target);

    std::recursive_mutex mu_;
    uint32_t now_;
    uint64_t abs_ = 0;      // monotonic time that never wraps, for ordering events
    uint64_t elapsed_ = 0;
    uint64_t nextId_ = 1;
    std::map<Key, std::function<void()>> events_;
};

// Installs a clock for the lifetime of the guard (tests).
class ScopedClock {
public:
    explicit ScopedClock(Clock& c) { setClock(&c); }
    ~ScopedClock() { setClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace platform
