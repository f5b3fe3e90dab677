// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer link against the viewer stand-in through real UDP sockets on
// loopback. The stand-in runs in this process and is served every
// millisecond of the virtual clock, so the time limits (2 s per attempt, five
// attempts, 500 ms per wait request) take no real time.
#include "tests/viewer_support.h"

#include <string>
#include <vector>

namespace {

class RealUdp : public ViewerFixture {
protected:
    void SetUp() override {
        ViewerFixture::SetUp();
        platform::setNetwork(nullptr);  // the real sockets
        simNet = &platform::realNetwork();
    }
    // The stand-in on a port that the system picks, and the link to it.
    void start(orvane::Options o = {}) {
        o.port = 0;
        startViewer(o);
        settings("IpAddr=127.0.0.1\nUdpPort=" + std::to_string(sim->port()) + "\n");
        openLink();
    }
};

TEST_F(RealUdp, Acknowledgement) {
    start();
    testViewer().sendLogLine("000000000;4200100017;1;Voltage;V");
    testViewer().sendLogLine("000000001;4200100017;1;12.5");
    EXPECT_EQ(sentLines(), (std::vector<std::string>{"000000000;4200100017;1;Voltage;V", "000000001;4200100017;1;12.5"}));
    EXPECT_EQ(countLines("send_UDP retry"), 0);
    EXPECT_EQ(testViewer().alive(), 1);
    EXPECT_EQ(testViewer().lastViewerPort(), sim->port());
    EXPECT_LT(clock.elapsed(), 20u);
}

TEST_F(RealUdp, WaitRequest) {
    orvane::Options o;
    o.waitEvery = 2;
    start(o);
    testViewer().sendLogLine("a");
    testViewer().sendLogLine("b");  // answered WAIT, then acknowledged after 500 ms
    testViewer().sendLogLine("c");
    EXPECT_EQ(sentLines(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(sim->counts().waits, 1u);
    EXPECT_EQ(countLines("send_UDP retry"), 0);
    EXPECT_GE(clock.elapsed(), WAIT_REQUEST_PAUSE_MS);
    EXPECT_LT(clock.elapsed(), WAIT_REQUEST_PAUSE_MS + 50);
}

TEST_F(RealUdp, IgnoredAttempts) {
    orvane::Options o;
    o.ignoreEvery = 1;
    start(o);
    testViewer().sendLogLine("a");
    testViewer().sendLogLine("b");
    EXPECT_EQ(sentLines(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(sim->counts().ignored, 2u);
    EXPECT_EQ(countLines("send_UDP retry"), 2);
    EXPECT_EQ(testViewer().alive(), 1);
}

TEST_F(RealUdp, GiveUpAfterFiveAttempts) {
    orvane::Options o;
    o.silent = true;
    start(o);
    testViewer().setAlive(true);
    testViewer().sendLogLine("unheard");
    EXPECT_EQ(countLines("send_UDP retry"), 5);
    EXPECT_EQ(testViewer().alive(), 0);
    EXPECT_EQ(sim->counts().good, 5u);
    EXPECT_EQ(sim->counts().repeated, 4u);
    EXPECT_GE(clock.elapsed(), 5u * ATTEMPT_MIN_MS);
}

TEST_F(RealUdp, NoSocket) {
    start();
    freshViewerLink();  // as after Cancel at start-up
    testViewer().setAlive(true);
    testViewer().sendLogLine("nowhere");
    EXPECT_EQ(countLines("send_UDP retry"), 5);
    EXPECT_EQ(testViewer().alive(), 0);
    EXPECT_EQ(sim->counts().good + sim->counts().bad, 0u);
}

TEST_F(RealUdp, DatagramsFromAnotherAddressAreDropped) {
    start();
    std::unique_ptr<platform::UdpSocket> other;
    ASSERT_EQ(platform::realNetwork().open({0x7F000002, 0}, other), platform::UdpOpenResult::Ok);  // 127.0.0.2
    const std::string fake = "<1SF0001,T;OK;x";
    other->sendTo(fake.data(), fake.size(), {platform::IPV4_LOOPBACK, testViewer().myPort()});
    testViewer().setLastViewerPort(8080);
    testViewer().pollViewer();
    EXPECT_EQ(testViewer().alive(), 0);
    EXPECT_EQ(testViewer().foreignDatagrams(), 1u);
    EXPECT_EQ(testViewer().lastViewerPort(), 8080u);
}

}  // namespace
