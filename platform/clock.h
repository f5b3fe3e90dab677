// SPDX-License-Identifier: GPL-3.0-or-later
// Millisecond clock of the process: the 32-bit tick counter, sleeping, and
// waiting for an event with a time limit. Every time limit of the tool reads
// time only through this interface, so tests run them on a virtual clock.
#pragma once
#include <cstdint>
#include <functional>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since some start; wraps after about 49.7 days. Compare two
    // ticks by unsigned subtraction only.
    virtual uint32_t tickMs() = 0;
    virtual void sleepMs(uint32_t ms) = 0;
    // Returns as soon as ready() is true (true), or after limitMs (false).
    // ready() is evaluated on the caller's thread. Event sources that make
    // ready() true call notify() so that a waiter wakes at once; they make
    // the event under a lock that ready() takes too, or by a sequentially
    // consistent atomic store, before they call it.
    virtual bool waitFor(const std::function<bool()>& ready, uint32_t limitMs) = 0;
    virtual void notify() = 0;
};

// The process-wide clock (the real one unless a test installed another).
Clock& clock();
// Installs a clock; nullptr puts the real clock back.
void setClock(Clock* c);

// Real clock: CLOCK_MONOTONIC milliseconds, truncated to 32 bits.
Clock& realClock();

}  // namespace platform
