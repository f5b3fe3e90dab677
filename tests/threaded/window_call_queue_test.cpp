// SPDX-License-Identifier: GPL-3.0-or-later
// The calls a window thread runs for the workers, as both windows queue
// them: in order, one wake-up each, a send that waits for the window thread,
// and a closed queue that drops posts and releases the senders that wait.
#include "platform/window_call_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

using platform::WindowCallQueue;

// Waits (real time, at most 5 s) until done says yes.
template <typename F>
bool waitFor(F done) {
    for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

TEST(WindowCallQueue, RunsPostedCallsInOrderOneWakeUpEach) {
    WindowCallQueue calls;
    std::atomic<int> wakes{0};
    calls.open([&] { ++wakes; });
    std::string ran;
    std::thread worker([&] {
        for (char c : std::string("abc")) EXPECT_TRUE(calls.post([&ran, c] { ran += c; }));
    });
    worker.join();
    EXPECT_EQ(wakes.load(), 3);
    EXPECT_EQ(ran, "");  // nothing runs before the window thread looks
    EXPECT_TRUE(calls.runOne());
    EXPECT_EQ(ran, "a");
    calls.runAll();
    EXPECT_EQ(ran, "abc");
    EXPECT_FALSE(calls.runOne());
}

TEST(WindowCallQueue, SendWaitsForTheWindowThreadAndRunsAtOnceOnIt) {
    WindowCallQueue calls;
    std::atomic<int> wakes{0};
    calls.open([&] { ++wakes; });
    EXPECT_TRUE(calls.onWindowThread());
    int value = 0;
    EXPECT_TRUE(calls.send([&] { value = 1; }));  // the window thread itself: run at once
    EXPECT_EQ(value, 1);
    EXPECT_EQ(wakes.load(), 0);

    auto sent = std::async(std::launch::async, [&] {
        EXPECT_FALSE(calls.onWindowThread());
        return calls.send([&] { value = 2; });
    });
    ASSERT_TRUE(waitFor([&] { return wakes.load() == 1; }));
    EXPECT_EQ(sent.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);  // still waiting
    EXPECT_TRUE(calls.runOne());
    EXPECT_TRUE(sent.get());
    EXPECT_EQ(value, 2);
}

TEST(WindowCallQueue, ClosedQueueDropsPostsAndReleasesWaitingSenders) {
    WindowCallQueue calls;
    int ran = 0;
    EXPECT_FALSE(calls.post([&] { ++ran; }));  // not open yet
    EXPECT_FALSE(calls.onWindowThread());

    std::atomic<int> wakes{0};
    calls.open([&] { ++wakes; });
    EXPECT_TRUE(calls.post([&] { ++ran; }));
    auto sent = std::async(std::launch::async, [&] { return calls.send([&] { ++ran; }); });
    ASSERT_TRUE(waitFor([&] { return wakes.load() == 2; }));
    calls.close();  // the window goes: both calls are dropped, the sender is released
    EXPECT_FALSE(sent.get());
    EXPECT_FALSE(calls.runOne());
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(calls.post([&] { ++ran; }));
    EXPECT_FALSE(std::async(std::launch::async, [&] { return calls.send([&] { ++ran; }); }).get());
    EXPECT_FALSE(calls.onWindowThread());
    EXPECT_EQ(ran, 0);
}

}  // namespace
