// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/link_frame.h"
#include "telemetry/diag_log.h"
#include "jobs/viewer_launch.h"
#include "telemetry/viewer_link.h"
#include "viewer_support.h"

#include <cstring>
#include <string>

namespace {

using platform::UdpAddress;
// Tests that script the viewer's answers by hand open a socket of their own here, at the port the
// link sends to unless the settings name another.
constexpr UdpAddress VIEWER{platform::IPV4_LOOPBACK, 8080};

// The pointer reaches into s and is good only while s lives unchanged. A temporary, as in
// bytesOf("x"), lasts to the end of the full expression, so it can be passed straight into a call
// but not kept.
const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Checks the parser without a socket. The number is the four characters after "<1SF": ABCD gives
// 10*4096 + 11*256 + 12*16 + 13 = 43981, and in 00x1 the x counts 0, which leaves 1. A reply that
// is not accepted must leave both the acknowledgement and the wait flag as they were.
TEST(ViewerReply, Table) {
    FreshContext fresh;
    struct Case {
        std::string datagram;
        zor::ViewerReply result;
        int32_t ack;   // ackCounter afterwards
        int32_t wait;  // waitRequested afterwards
    };
    const Case cases[] = {
        {"<1SF0001,T;OK;x", zor::ViewerReply::Ack, 1, 0},
        {"<1SFabcd,T;OK;x", zor::ViewerReply::Ack, 0xABCD, 0},    // lower case
        {"<1SFABCD,T;OK;x", zor::ViewerReply::Ack, 0xABCD, 0},
        {"<1SF00x1,T;OK;x", zor::ViewerReply::Ack, 1, 0},         // a non-hex digit counts 0
        {"<1SFzzzz,T;OK;x", zor::ViewerReply::Ack, 0, 0},
        {"<1SF0001,C;WAIT;", zor::ViewerReply::Wait, ACK_NONE, 1},  // 16 bytes: a wait request
        {"<1SFqqqq,C;WAIT;", zor::ViewerReply::Wait, ACK_NONE, 1},  // its number is not looked at
        {"<1SF0001,C;WAIT", zor::ViewerReply::Other, ACK_NONE, 0},  // 15 bytes cannot hold it
        {">1SF0001,T;OK;x", zor::ViewerReply::WrongStart, ACK_NONE, 0},
        {"<1SG0001,T;OK;x", zor::ViewerReply::WrongStart, ACK_NONE, 0},
        {"<1SF0001,T;NO;x", zor::ViewerReply::Other, ACK_NONE, 0},
        {"<1SF0000,S;ALIVE;", zor::ViewerReply::Other, ACK_NONE, 0},
        {"<1SF0001,T;OK;", zor::ViewerReply::Other, ACK_NONE, 0},  // 14 bytes are not parsed
    };
    for (const auto& c : cases) {
        // Each row needs a new link, or the number or wait flag of the row before would still
        // stand and hide a reply that set nothing.
        freshViewerLink();
        // The length is the string's size without a terminating zero. That makes the 14 and 15
        // byte rows differ by exactly the one byte that decides whether they are parsed.
        EXPECT_EQ(testViewer().parseViewerReply(bytesOf(c.datagram), static_cast<int32_t>(c.datagram.size())), c.result)
            << c.datagram;
        EXPECT_EQ(testViewer().ackNumber(), c.ack) << c.datagram;
        EXPECT_EQ(testViewer().waitRequested(), c.wait) << c.datagram;
    }
}

TEST(ViewerReply, HexDigits) {
    // '\xff' is negative where char is signed, so it also checks that such a character ends up as
    // 0 and not as some value outside 0 to 15.
    const std::pair<char, int32_t> cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10},
                                              {'F', 15}, {'g', 0}, {'G', 0},  {' ', 0},  {'\xff', 0}};
    for (auto [c, v] : cases) EXPECT_EQ(hexDigitValue(c), v) << int(c);
}

class ViewerLink : public ViewerFixture {};

// In a failing row the first box is answered Retry, the second attempt fails in the same way, and
// the second box gets Cancel. This is why two boxes are expected and why the result is 2, while
// the code itself shows only in the text of the box.
TEST_F(ViewerLink, SocketSetUpFailuresGiveTheirCodes) {
    struct Case {
        bool startupFails;
        platform::UdpOpenResult open;
        // The rv number in the box, with 0 for a socket that opens. It is not what openViewerLink
        // returns on failure.
        int32_t code;
    };
    const Case cases[] = {{true, platform::UdpOpenResult::Ok, -1},
                          {false, platform::UdpOpenResult::CreateFailed, -2},
                          {false, platform::UdpOpenResult::BindFailed, -3},
                          {false, platform::UdpOpenResult::AddressFailed, -4},
                          {false, platform::UdpOpenResult::Ok, 0}};
    for (const auto& c : cases) {
        freshViewerLink();
        // Both failure switches are set in every row, so a failure asked for by one row cannot
        // last into the next.
        net.failStartup = c.startupFails;
        net.failOpen = c.open;
        prompter.answer(platform::Answer::Retry);  // one Retry, then Cancel
        int32_t r = openViewerLink(app);
        auto boxes = prompter.boxesSeen();
        if (c.code == 0) {
            EXPECT_EQ(r, 0);
            EXPECT_NE(testViewer().myPort(), 0);
            EXPECT_TRUE(testViewer().hasSocket());
            // A successful open shows no box and so leaves the queued Retry unused; it is dropped
            // here so that it answers nothing later.
            prompter.answers.clear();
        } else {
            EXPECT_EQ(r, 2) << c.code;
            // Stops the test before boxes[1] is read from a list that is too short.
            ASSERT_EQ(boxes.size(), 2u);
            std::string text = "TCPIP socket error! (rv=" + std::to_string(c.code) + ")";
            EXPECT_EQ(boxes[1].text, text);
            EXPECT_EQ(boxes[1].caption, "Error");
            EXPECT_EQ(boxes[1].buttons, platform::Buttons::RetryCancel);
            EXPECT_FALSE(testViewer().hasSocket());
            EXPECT_EQ(testViewer().myPort(), 0);
        }
        prompter.boxes.clear();
    }
}

TEST_F(ViewerLink, RetryReadsTheSettingsAgain) {
    net.failOpen = platform::UdpOpenResult::BindFailed;
    settings("IpAddr=10.1.2.3\nUdpPort=9000\n");
    prompter.answer(platform::Answer::Retry);
    EXPECT_EQ(openViewerLink(app), 2);
    EXPECT_EQ(prompter.boxesSeen().size(), 2u);
    net.failOpen = platform::UdpOpenResult::Ok;
    settings("IpAddr=127.0.0.1\nUdpPort=9001\n");
    EXPECT_EQ(openViewerLink(app), 0);
    EXPECT_EQ(testViewer().address(), "127.0.0.1");
    EXPECT_EQ(testViewer().viewerPort(), 9001);
}

// Any address that starts with 127 counts as loopback, not just 127.0.0.1. Text that is no address
// at all gets the same bind as a remote viewer, so opening the link still succeeds with it.
TEST_F(ViewerLink, BindsToLoopbackOnlyForALoopbackViewer) {
    struct Case {
        const char* ip;
        uint32_t bound;
    };
    const Case cases[] = {{"127.0.0.1", platform::IPV4_LOOPBACK},
                          {"127.5.6.7", platform::IPV4_LOOPBACK},
                          {"192.168.1.20", platform::IPV4_ANY},
                          {"not an address", platform::IPV4_ANY}};
    for (const auto& c : cases) {
        freshViewerLink();
        settings(std::string("IpAddr=") + c.ip + "\n");
        openLink();
        // back() on an empty list is undefined, so the test ends here if nothing was bound.
        ASSERT_FALSE(net.binds().empty());
        EXPECT_EQ(net.binds().back().ip, c.bound) << c.ip;
        EXPECT_EQ(net.binds().back().port, 0) << "the system picks the port";
    }
}

// The number is raised before an envelope is built: a fresh link stands at 0 and sends 1. From
// FFFE the line "a" goes out as FFFF and "b" as 0000, so 0 is an ordinary number after the wrap,
// and the viewer must still take it as a good envelope.
TEST_F(ViewerLink, EnvelopesAreNumberedFromOneAndWrapAfterFFFF) {
    openLink();
    startViewer();
    testViewer().sendLogLine("000012345;4200100017;1;12.5;2;-3");
    EXPECT_EQ(testViewer().envelopeNumber(), 1);
    EXPECT_EQ(sentLines(), std::vector<std::string>{"000012345;4200100017;1;12.5;2;-3"});
    testViewer().setEnvelopeNumber(0xFFFE);
    testViewer().sendLogLine("a");
    testViewer().sendLogLine("b");
    EXPECT_EQ(testViewer().envelopeNumber(), 0);
    EXPECT_EQ(sim->counts().good, 3u);
    EXPECT_EQ(sim->counts().lines, 3u);
    EXPECT_EQ(countLines("send_UDP retry"), 0);
    EXPECT_EQ(testViewer().alive(), 1);
    EXPECT_LT(clock.elapsed(), 10u) << "each answer is taken as it comes";
}

// Each log record is a CR LF followed by the envelope as it is sent. The first record is compared
// with a checksum written out in the test, so a change in crc16 itself shows; the second is
// calculated with crc16, which shows which bytes go into it.
TEST_F(ViewerLink, EnvelopeBytesAndUdpLog) {
    testFlags().saveUdpFile = 1;
    testFlags().setLogFolder(testSettings().dataFolder());
    openLink();
    startViewer();
    testViewer().sendLogLine("000012345;4200100017;1;12.5;2;-3");
    EXPECT_EQ(fs.get(platform::nativePath("/opt/zor/UDP.LOG")), "\r\n>1SF0001,T;000012345;4200100017;1;12.5;2;-3;$4507");
    // The checksum runs from '>' to the last byte of the line. The ";$" that follows and the four
    // hex digits are not part of it.
    std::string head = ">1SF0002,T;x";
    char crc[8];
    snprintf(crc, sizeof crc, "%04X", crc16(bytesOf(head), head.size()));
    testViewer().sendLogLine("x");
    // Comparing the whole file proves that the second record was appended and that the first one
    // stayed as it was.
    EXPECT_EQ(fs.get(platform::nativePath("/opt/zor/UDP.LOG")),
              "\r\n>1SF0001,T;000012345;4200100017;1;12.5;2;-3;$4507\r\n" + head + ";$" + crc);
}

// LOG_LINE_MAX itself still fits; one character more is refused before a number is used up or a
// byte is sent, so the line is never cut short. The next line that fits is then delivered as
// usual.
TEST_F(ViewerLink, ALineLongerThanTheEnvelopeIsRefusedWhole) {
    openLink();
    startViewer();
    std::string fits(LOG_LINE_MAX, 'a'), tooLong(LOG_LINE_MAX + 1, 'b');
    testViewer().sendLogLine(tooLong.c_str());
    EXPECT_EQ(testViewer().envelopeNumber(), 0);
    EXPECT_EQ(sim->counts().good + sim->counts().bad, 0u);
    EXPECT_EQ(countLines("Log line of 1021 characters is too long for the viewer, not sent"), 1);
    testViewer().sendLogLine(fits.c_str());
    EXPECT_EQ(sentLines(), std::vector<std::string>{fits});
}

TEST_F(ViewerLink, UnansweredAttemptsThenGiveUp) {
    openLink();
    orvane::Options o;
    o.silent = true;
    startViewer(o);
    // Set beforehand so that the 0 expected below can only come from the link giving up.
    testViewer().setAlive(true);
    testViewer().sendLogLine("lost");
    EXPECT_EQ(countLines("send_UDP retry"), SEND_ATTEMPTS);
    EXPECT_EQ(testViewer().alive(), 0);
    EXPECT_EQ(sim->counts().good, 5u) << "the same envelope in every attempt";
    EXPECT_EQ(sim->counts().repeated, 4u);
    EXPECT_GE(clock.elapsed(), 5u * ATTEMPT_MIN_MS);
    // The 50 ms on top leave room for the steps in which the link looks for answers. A sixth
    // attempt is caught by the retry count above.
    EXPECT_LT(clock.elapsed(), 5u * ATTEMPT_MIN_MS + 50);
}

// Every envelope needs two attempts, so two lines give two retry reports. Each line is still
// listed once, because the second arrival carries a number the viewer has already seen.
TEST_F(ViewerLink, AnIgnoredAttemptIsSentAgain) {
    openLink();
    orvane::Options o;
    o.ignoreEvery = 1;  // the first arrival of every envelope goes unanswered
    startViewer(o);
    testViewer().sendLogLine("one");
    testViewer().sendLogLine("two");
    EXPECT_EQ(countLines("send_UDP retry"), 2);
    EXPECT_EQ(sentLines(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(testViewer().alive(), 1);
    EXPECT_GE(clock.elapsed(), 2u * ATTEMPT_MIN_MS);
}

TEST_F(ViewerLink, AWaitRequestPausesHalfASecondAndRestartsTheCount) {
    openLink();
    // The viewer looks at its socket every millisecond: it answers the first
    // arrival of the envelope with WAIT and the next one with OK.
    std::unique_ptr<platform::UdpSocket> viewerSock;
    ASSERT_EQ(net.open(VIEWER, viewerSock), platform::UdpOpenResult::Ok);
    std::vector<uint64_t> arrivals;
    uint64_t waitSentAt = 0;
    every(1, [&] {
        uint8_t buf[2048];
        UdpAddress from;
        int err;
        // Reads until nothing is waiting, so arrivals is a count of envelopes and not of looks at
        // the socket.
        while (viewerSock->receiveFrom(buf, sizeof buf, from, err) > 0) {
            arrivals.push_back(clock.elapsed());
            if (arrivals.size() == 1) {
                waitSentAt = clock.elapsed();
                // 16 is the length without the terminating zero. One byte less and the link would
                // not take it as a wait request, as the reply table shows.
                viewerSock->sendTo("<1SF0001,C;WAIT;", 16, from);
            } else {
                viewerSock->sendTo("<1SF0001,T;OK;x", 15, from);
            }
        }
    });
    testViewer().sendLogLine("busy");
    ASSERT_EQ(arrivals.size(), 2u);
    // The WAIT is taken the moment it comes, the envelope goes again exactly
    // 500 ms later, after the viewer's look of that millisecond, so the
    // viewer sees it at its next look.
    EXPECT_EQ(arrivals[1] - waitSentAt, 500u + 1u);
    EXPECT_EQ(countLines("send_UDP retry"), 0);
    EXPECT_EQ(window.progress, "Wait");
    // The repeated step holds references to locals of this test, so it is stopped before they go
    // out of scope.
    stopTimers();
}

// The attempt that was answered with WAIT writes no retry line. The silence after it gives four,
// one fewer than the five of a viewer that is silent from the start, and then the link gives up
// and marks the viewer as gone.
TEST_F(ViewerLink, AWaitRequestFollowedBySilenceEndsAfterFourMoreAttempts) {
    openLink();
    // Answers the first envelope with WAIT, then the viewer falls silent.
    std::unique_ptr<platform::UdpSocket> viewerSock;
    ASSERT_EQ(net.open(VIEWER, viewerSock), platform::UdpOpenResult::Ok);
    bool answered = false;
    every(1, [&] {
        uint8_t buf[2048];
        UdpAddress from;
        int err;
        while (viewerSock->receiveFrom(buf, sizeof buf, from, err) > 0) {
            // Later envelopes are still taken off the socket, only without an answer, so the loop
            // ends as soon as the queue is empty.
            if (answered) continue;
            answered = true;
            viewerSock->sendTo("<1SF0001,C;WAIT;", 16, from);
        }
    });
    testViewer().sendLogLine("x");
    EXPECT_EQ(countLines("send_UDP retry"), 4);
    EXPECT_EQ(testViewer().alive(), 0);
    stopTimers();
}

TEST_F(ViewerLink, ABreakEndsAWaitRequest) {
    openLink();
    orvane::Options o;
    o.waitEvery = 1;
    startViewer(o);
    // The break is requested before the line is sent, so it is already there when the WAIT
    // arrives. The pause must notice it and end early, and the line is not sent again; the viewer
    // never accepted it, so sentLines stays empty.
    testJob().cancelRequested = 1;
    testViewer().sendLogLine("x");
    EXPECT_TRUE(sentLines().empty());
    EXPECT_LT(clock.elapsed(), WAIT_REQUEST_PAUSE_MS);
    testJob().cancelRequested = 0;
}

TEST_F(ViewerLink, UdpDisabledSendsNothingButLogs) {
    testFlags().saveUdpFile = 1;
    testFlags().setLogFolder(testSettings().dataFolder());
    openLink();
    startViewer();
    // Switched off only after the link is open, so a working socket and a listening viewer are
    // both there and nothing but this flag holds the line back.
    testFlags().udpEnabled = 0;
    testViewer().setAlive(true);
    testViewer().sendLogLine("quiet");
    EXPECT_EQ(sim->counts().good, 0u);
    EXPECT_EQ(testViewer().alive(), 0);
    // Only the start is searched for, up to the '$', so the test does not depend on the checksum.
    EXPECT_NE(fs.get(platform::nativePath("/opt/zor/UDP.LOG")).find(">1SF0001,T;quiet;$"), std::string::npos);
    // Nothing was sent, so there is no answer to wait for and the call must return without using
    // any time.
    EXPECT_EQ(clock.elapsed(), 0u);
}

// After Cancel the program runs on without a socket. sendDatagram reports -1 at once, yet
// sendLogLine does not take the short way out: it spends the full time of all five attempts on
// each line.
TEST_F(ViewerLink, WithoutASocketEveryLineTakesFiveFullAttempts) {
    net.failOpen = platform::UdpOpenResult::CreateFailed;
    EXPECT_EQ(openViewerLink(app), 2);  // Cancel
    EXPECT_EQ(testViewer().sendDatagram(bytesOf("x"), 1), -1);
    testViewer().setAlive(true);
    testViewer().sendLogLine("nowhere");
    EXPECT_EQ(countLines("send_UDP retry"), 5);
    EXPECT_EQ(testViewer().alive(), 0);
    EXPECT_GE(clock.elapsed(), 5u * ATTEMPT_MIN_MS);
}

// The first arrival gets only the two replies that must not count, so that attempt runs out and
// one retry is logged. The second arrival gets the same two and then the right one, which the link
// must still find behind them.
TEST_F(ViewerLink, AcknowledgementsOfOtherNumbersAreIgnored) {
    openLink();
    std::unique_ptr<platform::UdpSocket> viewerSock;
    ASSERT_EQ(net.open(VIEWER, viewerSock), platform::UdpOpenResult::Ok);
    int seen = 0;
    every(1, [&] {
        uint8_t buf[2048];
        UdpAddress from;
        int err;
        while (viewerSock->receiveFrom(buf, sizeof buf, from, err) > 0) {
            ++seen;
            viewerSock->sendTo("<1SF0007,T;OK;x", 15, from);  // not this envelope
            viewerSock->sendTo("<1SF0001,T;OK;", 14, from);   // too short to count
            if (seen == 2) viewerSock->sendTo("<1SF0001,T;OK;x", 15, from);
        }
    });
    testViewer().sendLogLine("x");
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(countLines("send_UDP retry"), 1);
    EXPECT_EQ(testViewer().alive(), 1);
    stopTimers();
}

TEST_F(ViewerLink, OnlyTheViewersAddressAndPortCount) {
    // The viewer is 127.0.0.1 at the port the lines go to (8080). Another
    // program, on another machine, on another loopback address or on another
    // port of the viewer's own address, can neither give a sign of life, nor
    // a port, nor an acknowledgement, nor a wait request.
    struct Case {
        UdpAddress from;
        bool counts;
    };
    const Case cases[] = {{{0x0A000001, 4000}, false},
                          {{0x7F000002, 8080}, false},
                          {{platform::IPV4_LOOPBACK, 9123}, false},
                          {{platform::IPV4_LOOPBACK, 8080}, true}};
    for (const auto& c : cases) {
        for (const char* datagram : {"<1SF0001,T;OK;x", "<1SF0001,C;WAIT;"}) {
            freshViewerLink();
            testViewer().setLastViewerPort(8080);
            openLink();
            testViewer().setLastViewerPort(7000);  // a mark: only the viewer's datagram replaces it
            // Puts the datagram straight into the queue of the link's own port with a sender of
            // the test's choice. No viewer runs here, so whatever changes afterwards comes from
            // this one datagram.
            net.inject({platform::IPV4_LOOPBACK, testViewer().myPort()}, c.from, datagram);
            testViewer().pollViewer();
            const std::string what = platform::formatIpv4(c.from.ip) + ":" + std::to_string(c.from.port) + " " + datagram;
            EXPECT_EQ(testViewer().alive(), c.counts ? 1 : 0) << what;
            EXPECT_EQ(testViewer().lastViewerPort(), c.counts ? 8080u : 7000u) << what;
            // Offset 9 is the letter after "<1SF0001,": C in the wait request, T in the
            // acknowledgement.
            const bool wait = datagram[9] == 'C';
            EXPECT_EQ(testViewer().ackNumber(), c.counts && !wait ? 1 : ACK_NONE) << what;
            EXPECT_EQ(testViewer().waitRequested(), c.counts && wait ? 1 : 0) << what;
            EXPECT_EQ(testViewer().foreignDatagrams(), c.counts ? 0u : 1u) << what;
        }
    }
    EXPECT_EQ(countLines("Datagram from 10.0.0.1:4000 dropped (not the viewer)"), 2);
}

TEST_F(ViewerLink, ForgedAnswersFromAnotherPortNeitherDeliverNorStall) {
    // A program on the same machine answers every envelope, from a port of
    // the viewer's address or from another loopback address.
    struct Case {
        UdpAddress forger;
        std::string reply;  // %04X: the envelope's number
        bool viewerSilent;
    };
    const UdpAddress samePortOtherIp{0x7F000002, 8080}, sameIpOtherPort{platform::IPV4_LOOPBACK, 5555};
    // Forged acknowledgements are paired with a silent viewer, where accepting one would show as
    // alive. Forged wait requests are paired with a viewer that answers, where obeying one would
    // show as lost time.
    const Case cases[] = {{sameIpOtherPort, "<1SF%04X,T;OK;x", true},
                          {samePortOtherIp, "<1SF%04X,T;OK;x", true},
                          {sameIpOtherPort, "<1SF%04X,C;WAIT;", false},
                          {samePortOtherIp, "<1SF%04X,C;WAIT;", false}};
    for (const auto& c : cases) {
        stopTimers();
        sim.reset();
        freshViewerLink();
        debugLines();
        window.lines.clear();  // only this case's lines count
        openLink();
        orvane::Options o;
        o.silent = c.viewerSilent;
        startViewer(o);
        every(1, [&] {
            char text[32];
            // The number is read at each tick, so the forged reply always fits the envelope under
            // way: for number 1 it reads "<1SF0001,T;OK;x". Only the sender's address and port are
            // left to tell it from a real one.
            snprintf(text, sizeof text, c.reply.c_str(), testViewer().envelopeNumber());
            net.inject({platform::IPV4_LOOPBACK, testViewer().myPort()}, c.forger, text);
        });
        // The clock runs on from row to row, so the time limit is measured from here.
        const uint64_t before = clock.elapsed();
        testViewer().setAlive(true);
        testViewer().sendLogLine("x");
        const std::string what = platform::formatIpv4(c.forger.ip) + ":" + std::to_string(c.forger.port) + " " + c.reply;
        if (c.viewerSilent) {
            EXPECT_EQ(testViewer().alive(), 0) << what << ": a forged acknowledgement delivered nothing";
            EXPECT_EQ(countLines("send_UDP retry"), SEND_ATTEMPTS) << what;
        } else {
            EXPECT_EQ(sentLines(), std::vector<std::string>{"x"}) << what;
            EXPECT_LT(clock.elapsed() - before, 10u) << what << ": forged wait requests stall nothing";
        }
    }
}

TEST_F(ViewerLink, AFloodFromElsewhereDoesNotHideTheViewersAnswers) {
    // Every millisecond 500 datagrams from another address arrive, ahead of
    // the viewer's answer.
    openLink();
    startViewer();
    // The port is known only after openLink, since the system picks it.
    const UdpAddress me{platform::IPV4_LOOPBACK, testViewer().myPort()};
    every(1, [&] {
        // If a look at the socket took only a fixed few datagrams, the queue would grow faster
        // than it is emptied and the viewer's answer would sink ever deeper in it.
        for (int i = 0; i < 500; ++i) net.inject(me, {0x7F000002, 4000}, "junk");
    });
    for (int i = 0; i < 20; ++i) testViewer().sendLogLine("line");
    EXPECT_EQ(sentLines().size(), 20u);
    EXPECT_EQ(countLines("send_UDP retry"), 0);
    EXPECT_LT(clock.elapsed(), 100u) << "each answer still comes within a few ms";
}

// Only the last code is remembered. The second 10054 is dropped as a repeat, 10040 is new, and the
// 10054 after it is reported again because the code changed in between: five errors, three lines.
TEST_F(ViewerLink, ReceiveErrorsAreReportedOncePerChange) {
    openLink();
    const uint16_t my = testViewer().myPort();
    const int codes[] = {10054, 10054, 10040, 10054, 10054};
    for (int code : codes) {
        net.failReceives(my, code, 1);
        testViewer().pollViewer();
    }
    EXPECT_EQ(debugLines(), (std::vector<std::string>{"recvfrom Error=10054", "recvfrom Error=10040",
                                                      "recvfrom Error=10054"}));
    EXPECT_EQ(testViewer().alive(), 0);
}

// An empty or negative length counts as done and sends nothing. A send that takes fewer bytes than
// asked gives -2, different from the -1 of a link without a socket.
TEST_F(ViewerLink, SendDatagramResults) {
    openLink();
    startViewer();
    EXPECT_EQ(testViewer().sendDatagram(bytesOf("abc"), 0), 0);
    EXPECT_EQ(testViewer().sendDatagram(bytesOf("abc"), -3), 0);
    EXPECT_EQ(testViewer().sendDatagram(bytesOf("abc"), 3), 0);
    net.shortSends(testViewer().myPort(), true);
    EXPECT_EQ(testViewer().sendDatagram(bytesOf("abc"), 3), -2);
    // Served by hand, because nothing in this test moves the clock. Two datagrams arrive, both
    // "abc" and neither a valid envelope: the complete one and the one reported as short.
    sim->serve();
    EXPECT_EQ(sim->counts().bad, 2u);
}

TEST_F(ViewerLink, ADestinationThatIsNotAnAddressReachesNothing) {
    settings("IpAddr=viewer.local\n");
    openLink();
    startViewer();
    EXPECT_EQ(testViewer().sendDatagram(bytesOf("abc"), 3), -2);
    testViewer().sendLogLine("x");
    EXPECT_EQ(sim->counts().good, 0u);
    EXPECT_EQ(countLines("send_UDP retry"), 5);
}

}  // namespace
