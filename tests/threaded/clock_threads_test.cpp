// SPDX-License-Identifier: GPL-3.0-or-later
// The real clock's wait for an event: notify() skips the lock when nobody
// waits, so a notify that races with a waiter going to sleep must still wake
// it. A lost wake-up would make the wait last its whole limit.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(RealClock, NotifyRacingAWaiterNeverLosesTheWakeUp) {
    platform::Clock& clk = platform::realClock();
    clk.notify();  // nobody waits: nothing happens
    EXPECT_TRUE(clk.waitFor([] { return true; }, 0));
    EXPECT_FALSE(clk.waitFor([] { return false; }, 1));

    constexpr int ROUNDS = 2000;
    constexpr uint32_t LIMIT_MS = 3000;  // a lost wake-up costs all of it
    std::atomic<int> posted{0};
    std::atomic<int> go{0};
    std::thread notifier([&] {
        for (int i = 1; i <= ROUNDS; ++i) {
            while (go.load() < i) std::this_thread::yield();
            posted.store(i);
            clk.notify();
        }
    });
    int slow = 0;
    for (int i = 1; i <= ROUNDS; ++i) {
        go.store(i);  // the notifier posts while this thread goes to wait
        const auto t0 = std::chrono::steady_clock::now();
        const bool met = clk.waitFor([&] { return posted.load() >= i; }, LIMIT_MS);
        const auto waited = std::chrono::steady_clock::now() - t0;
        EXPECT_TRUE(met) << i;
        if (waited >= std::chrono::milliseconds(LIMIT_MS / 2)) {
            ++slow;
            go.store(ROUNDS);  // let the notifier finish
            break;
        }
    }
    notifier.join();
    EXPECT_EQ(slow, 0) << "waits that lasted until their limit: a notify was lost";
}

}  // namespace
