// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/viewer_launch.h"
#include "viewer_support.h"

#include <string>
#include <vector>

namespace {

using Argv = std::vector<std::string>;

class ViewerLaunch : public ViewerFixture {
protected:
    // The switch the viewer is expected to get, built from the port the link has at the moment of
    // the call. Call it after openLink, since the port is 0 before.
    std::string qalive() { return "--QAlive=127.0.0.1:" + std::to_string(testViewer().myPort()); }
};

TEST_F(ViewerLaunch, FindsTheProgram) {
    struct Case {
        std::string programPath;
        std::vector<std::string> existing;
        std::string started;  // "" when nothing is found
    };
    // In order: of the two default places bin comes first, the other is the fallback, a configured
    // path that exists beats both, and one that names nothing gives way to them. Only when none
    // exists is the result NotFound.
    const Case cases[] = {
        {"", {"/opt/zor/bin/Orvane.exe", "/opt/zor/Orvane.exe"}, "/opt/zor/bin/Orvane.exe"},
        {"", {"/opt/zor/Orvane.exe"}, "/opt/zor/Orvane.exe"},
        {"/tools/My \"Viewer\"; rm -rf x/Orvane.exe", {"/tools/My \"Viewer\"; rm -rf x/Orvane.exe", "/opt/zor/bin/Orvane.exe"},
         "/tools/My \"Viewer\"; rm -rf x/Orvane.exe"},
        {"/nowhere/Orvane.exe", {"/opt/zor/Orvane.exe"}, "/opt/zor/Orvane.exe"},  // names nothing: the defaults
        {"/nowhere/Orvane.exe", {}, ""},
        {"", {}, ""},
    };
    openLink();
    // All cases share one fixture, so what the last case left behind is cleared first. Only the
    // two default programs are removed; a file put at a configured path stays for the cases after
    // it.
    for (const auto& c : cases) {
        for (const char* p : {"/opt/zor/bin/Orvane.exe", "/opt/zor/Orvane.exe"}) fs.remove(platform::nativePath(p));
        for (const auto& p : c.existing) fs.put(platform::nativePath(p), "program");
        settings("ProgramPath=" + platform::nativePath(c.programPath) + "\n");
        launcher.started.clear();
        prompter.boxes.clear();
        window.lines.clear();
        const LaunchResult r = launchViewer(app);
        if (c.started.empty()) {
            EXPECT_EQ(r, LaunchResult::NotFound);
            EXPECT_TRUE(launcher.started.empty());
            EXPECT_EQ(debugLines(), std::vector<std::string>{"Error: Orvane.exe not found."});
            ASSERT_EQ(prompter.boxes.size(), 1u);
            EXPECT_EQ(prompter.boxes[0].text, "Orvane.exe not found.");
            EXPECT_EQ(prompter.boxes[0].caption, "Error");
            EXPECT_EQ(prompter.boxes[0].icon, platform::Icon::Error);
        } else {
            EXPECT_EQ(r, LaunchResult::Started) << c.programPath;
            // One argument vector; no shell ever reads the path.
            EXPECT_EQ(launcher.started, (std::vector<Argv>{{platform::nativePath(c.started), "-J", qalive()}}));
            EXPECT_TRUE(prompter.boxes.empty());
        }
    }
}

// The link is never opened here. The launch still goes ahead, with port 0 in the switch.
TEST_F(ViewerLaunch, WithoutASocketThePortIsZero) {
    fs.put(platform::nativePath("/opt/zor/Orvane.exe"), "program");
    launchViewer(app);
    EXPECT_EQ(launcher.started, (std::vector<Argv>{{platform::nativePath("/opt/zor/Orvane.exe"), "-J", "--QAlive=127.0.0.1:0"}}));
}

TEST_F(ViewerLaunch, AProgramThatCannotStartShowsItsBox) {
    fs.put(platform::nativePath("/opt/zor/Orvane.exe"), "not a program");
    // The file is found but the start itself fails, which must be told apart from NotFound both in
    // the result and in the text of the box.
    launcher.result = false;
    EXPECT_EQ(launchViewer(app), LaunchResult::Unable);
    auto boxes = prompter.boxesSeen();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Orvane.exe unable to run.");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].icon, platform::Icon::Error);
}

TEST_F(ViewerLaunch, APathTooLongForTheCommandLineIsRefused) {
    openLink();
    // "\"" path "\" -J " switch, and the terminator, in 2051 characters.
    const size_t longest = VIEWER_COMMAND_LINE_SIZE - 1 - 2 - 4 - qalive().size();
    for (size_t len : {longest, longest + 1}) {
        // len counts the leading slash. The two lengths lie on either side of the limit, so being
        // off by one in either direction fails.
        std::string path = "/" + std::string(len - 1, 'p');
        fs.put(path, "program");
        settings("ProgramPath=" + path + "\n");
        launcher.started.clear();
        prompter.boxes.clear();
        const LaunchResult r = launchViewer(app);
        if (len == longest) {
            EXPECT_EQ(r, LaunchResult::Started);
            EXPECT_EQ(launcher.started.size(), 1u);
        } else {
            EXPECT_EQ(r, LaunchResult::Unable);
            EXPECT_TRUE(launcher.started.empty()) << "never started with a cut path";
            ASSERT_EQ(prompter.boxes.size(), 1u);
            EXPECT_EQ(prompter.boxes[0].text, "Orvane.exe unable to run.");
        }
    }
}

class WaitForViewer : public ViewerFixture {
protected:
    // The base fixture has to be set up before the link is opened. The waits run on the fixture's
    // clock, and an injected datagram is noticed only when pollViewer next runs, so the 100 ms
    // period is part of the time limits in the tests below.
    void SetUp() override {
        ViewerFixture::SetUp();
        openLink();
        every(100, [] { testViewer().pollViewer(); });  // the window's timer
        fs.put(platform::nativePath("/opt/zor/Orvane.exe"), "program");
    }
    void aliveFromViewer() {
        net.inject({platform::IPV4_LOOPBACK, testViewer().myPort()}, {platform::IPV4_LOOPBACK, 8080},
                   orvane::aliveDatagram());
    }
};

TEST_F(WaitForViewer, AViewerThatAnswersSoonShowsOnePercentOnce) {
    // Scheduled from the start of the program, so the 300 ms count from the launch.
    launcher.onStart = [this](const Argv&) { clock.schedule(300, [this] { aliveFromViewer(); }); };
    testViewer().setAlive(true);  // from before: it does not count
    EXPECT_EQ(waitForViewer(app), ViewerWait::Ready);
    loop.processPending();
    EXPECT_EQ(window.progress, "1 %");
    // The lower bound catches a wait that believes the alive flag set beforehand and returns at
    // once. The upper one is the datagram's 300 ms plus one poll period.
    EXPECT_GE(clock.elapsed(), 300u);
    EXPECT_LE(clock.elapsed(), 400u) << "the wait ends with the datagram, not after 600 ms";
}

TEST_F(WaitForViewer, NoAnswerWithinOneHundredChecks) {
    testViewer().setAlive(true);
    EXPECT_EQ(waitForViewer(app), ViewerWait::NotReady);
    loop.processPending();
    EXPECT_EQ(window.progress, "100 %");
    // The time must match exactly: all checks are used up, and none is added or cut short.
    EXPECT_EQ(clock.elapsed(), uint64_t{VIEWER_WAIT_CHECKS} * VIEWER_WAIT_CHECK_MS);
    // The program is started once, not again at each check.
    EXPECT_EQ(launcher.started.size(), 1u);
}

// Failing to find the program shows its box but does not end the wait, since a viewer may already
// be running.
TEST_F(WaitForViewer, AViewerStartedByHandMakesItReadyWithoutTheProgram) {
    fs.remove(platform::nativePath("/opt/zor/Orvane.exe"));
    every(1000, [this] { aliveFromViewer(); });
    EXPECT_EQ(waitForViewer(app), ViewerWait::Ready);
    EXPECT_EQ(prompter.boxesSeen().size(), 1u);  // "Orvane.exe not found."
    // The first alive message comes at 1000 ms and is seen at the latest one poll later.
    EXPECT_LE(clock.elapsed(), 1100u);
}

TEST_F(WaitForViewer, TheLaunchedViewersAliveCountsFromLoopbackAndHandsItsPortOver) {
    // The viewer we start sends its alive message to 127.0.0.1 from a port of
    // its own (here a new one: it was restarted), whatever IpAddr names; its
    // replies then come from IpAddr at that port.
    for (const char* ip : {"127.0.0.1", "192.168.1.20"}) {
        // Each round needs a new link, or the port learned in the round before would still be
        // there. The settings are written before openLink so that the link opens with this round's
        // IpAddr.
        freshViewerLink();
        settings(std::string("IpAddr=") + ip + "\n");
        openLink();
        uint32_t viewerIp = 0;
        ASSERT_TRUE(platform::parseIpv4(ip, viewerIp));
        const platform::UdpAddress me{platform::IPV4_LOOPBACK, testViewer().myPort()};
        // The lambdas hold references to this round's locals. That works because the wait inside
        // startViewerForJob lasts until the scheduled datagram has been seen, and the next round
        // replaces onStart.
        launcher.onStart = [&](const Argv&) {
            clock.schedule(300, [&] { net.inject(me, {platform::IPV4_LOOPBACK, 9500}, orvane::aliveDatagram()); });
        };
        // 0 means the job may go on; a Break gives 1, as a later test shows.
        EXPECT_EQ(startViewerForJob(app, "Export", "0 %"), 0) << ip;
        EXPECT_EQ(testViewer().lastViewerPort(), 9500u) << ip;
        EXPECT_EQ(testViewer().viewerPort(), 9500) << ip;
        // After the wait only the viewer at IpAddr:9500 counts.
        net.inject(me, {platform::IPV4_LOOPBACK, 9600}, orvane::aliveDatagram());
        testViewer().pollViewer();
        EXPECT_EQ(testViewer().lastViewerPort(), 9500u) << ip;
        net.inject(me, {viewerIp, 9500}, "<1SF0001,T;OK;x");
        testViewer().pollViewer();
        EXPECT_EQ(testViewer().ackNumber(), 1) << ip;
        loop.processPending();
    }
}

// The counterpart of the test above: nothing has been launched, so an alive message from loopback
// is foreign to a link set to another address. Neither the alive flag nor the port may change.
TEST_F(WaitForViewer, AnAliveFromLoopbackCountsOnlyWhileALaunchedViewerIsAwaited) {
    settings("IpAddr=192.168.1.20\n");
    freshViewerLink();
    openLink();
    net.inject({platform::IPV4_LOOPBACK, testViewer().myPort()}, {platform::IPV4_LOOPBACK, 9500},
               orvane::aliveDatagram());
    testViewer().pollViewer();
    EXPECT_EQ(testViewer().alive(), 0);
    EXPECT_EQ(testViewer().lastViewerPort(), 8080u);
}

TEST_F(WaitForViewer, AFloodOfForeignDatagramsDoesNotHideTheAliveMessage) {
    const platform::UdpAddress me{platform::IPV4_LOOPBACK, testViewer().myPort()};
    launcher.onStart = [&](const Argv&) {
        clock.schedule(300, [&] {
            // All the junk comes from another loopback address and is queued ahead of the real
            // message at the same instant. The time limit below leaves room for one poll period
            // only, so polling may not handle just a few datagrams each time.
            for (int i = 0; i < 20000; ++i) net.inject(me, {0x7F000002, 4000}, "junk");
            aliveFromViewer();
        });
    };
    EXPECT_EQ(waitForViewer(app), ViewerWait::Ready);
    EXPECT_LE(clock.elapsed(), 400u);
}

TEST_F(WaitForViewer, ABreakEndsTheWaitWithoutTheBox) {
    // The Break comes while no viewer has answered. The wait looks at it once per slice, so it
    // ends at most one slice later instead of at the next full check.
    clock.schedule(1000, [] { testJob().cancelRequested = 1; });
    EXPECT_EQ(startViewerForJob(app, "Export", "0 %"), 1);
    EXPECT_LE(clock.elapsed(), 1000u + VIEWER_WAIT_SLICE_MS);
    EXPECT_TRUE(prompter.boxesSeen().empty()) << "no \"Orvane not ready\" for a Break";
    // Set back so that whatever uses testJob() next does not start with a Break pending.
    testJob().cancelRequested = 0;
}

}  // namespace
