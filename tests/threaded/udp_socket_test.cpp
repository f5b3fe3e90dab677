// SPDX-License-Identifier: GPL-3.0-or-later
// The system's datagram sockets on loopback: what waits and what never does,
// on the real clock and on a test's clock.
#include "platform/udp.h"
#include "platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using Ms = std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

struct Pair {
    std::unique_ptr<platform::UdpSocket> a, b;
    Pair() {
        platform::UdpNetwork& net = platform::realNetwork();
        EXPECT_EQ(net.open({platform::IPV4_LOOPBACK, 0}, a), platform::UdpOpenResult::Ok);
        EXPECT_EQ(net.open({platform::IPV4_LOOPBACK, 0}, b), platform::UdpOpenResult::Ok);
    }
    platform::UdpAddress toB() const { return {platform::IPV4_LOOPBACK, b->localPort()}; }
};

// Milliseconds fn took on the real clock.
template <class F>
long long msTaken(F fn) {
    auto t0 = SteadyClock::now();
    fn();
    return std::chrono::duration_cast<Ms>(SteadyClock::now() - t0).count();
}

TEST(UdpSocket, TakesWithoutWaitingAndWaitsOnlyWhereAsked) {
    Pair p;
    char buf[64];
    platform::UdpAddress from;
    int err = 0;
    // Nothing waits: a receive without a limit comes back at once, one with a
    // limit after it (and not much later).
    EXPECT_LT(msTaken([&] { EXPECT_EQ(p.b->receiveFrom(buf, sizeof buf, from, err), 0); }), 50);
    EXPECT_LT(msTaken([&] { EXPECT_EQ(p.b->receiveWithin(buf, sizeof buf, from, err, 0), 0); }), 50);
    long long waited = msTaken([&] { EXPECT_EQ(p.b->receiveWithin(buf, sizeof buf, from, err, 60), 0); });
    EXPECT_GE(waited, 50);
    EXPECT_LT(waited, 2000);
    // A shorter limit after a longer one is kept too.
    EXPECT_LT(msTaken([&] { EXPECT_EQ(p.b->receiveWithin(buf, sizeof buf, from, err, 5), 0); }), 1000);

    // A datagram that waits is taken at once, with its sender.
    ASSERT_EQ(p.a->sendTo("one", 3, p.toB()), 3);
    long got = 0;
    EXPECT_LT(msTaken([&] { got = p.b->receiveWithin(buf, sizeof buf, from, err, 5000); }), 1000);
    ASSERT_EQ(got, 3);
    EXPECT_EQ(std::memcmp(buf, "one", 3), 0);
    EXPECT_EQ(from, (platform::UdpAddress{platform::IPV4_LOOPBACK, p.a->localPort()}));
}

TEST(UdpSocket, AWaitEndsWithTheDatagramThatArrivesDuringIt) {
    Pair p;
    std::thread sender([&] {
        std::this_thread::sleep_for(Ms(30));
        p.a->sendTo("late", 4, p.toB());
    });
    char buf[64];
    platform::UdpAddress from;
    int err = 0;
    long got = 0;
    long long waited = msTaken([&] { got = p.b->receiveWithin(buf, sizeof buf, from, err, 10000); });
    sender.join();
    EXPECT_EQ(got, 4);
    EXPECT_LT(waited, 5000) << "the datagram ends the wait, not the limit";
}

TEST(UdpSocket, OnATestsClockTheWaitPassesOnThatClock) {
    platform::VirtualClock clock;
    platform::ScopedClock installed(clock);
    Pair p;
    char buf[64];
    platform::UdpAddress from;
    int err = 0;
    const uint32_t before = clock.tickMs();
    long long real = msTaken([&] { EXPECT_EQ(p.b->receiveWithin(buf, sizeof buf, from, err, 5000), 0); });
    EXPECT_EQ(clock.tickMs() - before, 5000u) << "the limit passed on the test's clock";
    EXPECT_LT(real, 2000) << "and not on the real one";
    // A datagram that waits is taken with no time passing.
    ASSERT_EQ(p.a->sendTo("now", 3, p.toB()), 3);
    std::this_thread::sleep_for(Ms(20));  // loopback delivery, outside the clock under test
    const uint32_t at = clock.tickMs();
    EXPECT_EQ(p.b->receiveWithin(buf, sizeof buf, from, err, 5000), 3);
    EXPECT_EQ(clock.tickMs(), at);
}

}  // namespace
