// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/link_frame.h"
#include "orvane/orvane.h"
#include "telemetry/viewer_link.h"
#include "viewer_support.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::UdpAddress;

// Exercises the viewer from its datagram format up to a served socket. The plain tests call the
// envelope check, the reply builders, the option parser and the value board directly. The fixture
// tests start a viewer on the fixture's network and talk to it through a second socket: a datagram
// goes out, sim->serve() handles it, and the answers are then drained from that socket. Valid
// input for both kinds comes from envelope, whose checksum covers everything from '>' to the end
// of the line, but not the ';$' and the four hex digits behind it.
std::string envelope(const std::string& numberHex, const std::string& line) {
    std::string head = ">1SF" + numberHex + ",T;" + line;
    char crc[8];
    snprintf(crc, sizeof crc, "%04X", crc16(reinterpret_cast<const uint8_t*>(head.data()), head.size()));
    return head + ";$" + crc;
}

TEST(OrvaneEnvelope, CheckTable) {
    // The checksum is written out here, so this case does not depend on the crc16 that envelope()
    // calls.
    const std::string good = ">1SF0001,T;000012345;4200100017;1;12.5;2;-3;$4507";
    std::string badCrc = good;
    badCrc.back() = '8';
    std::string lowerCrc = envelope("00AB", "x");
    // Only the four checksum digits are lowered. The number 00AB lies under the checksum, so
    // changing its case would make the checksum wrong.
    for (size_t i = lowerCrc.size() - 4; i < lowerCrc.size(); ++i) lowerCrc[i] = static_cast<char>(tolower(lowerCrc[i]));
    struct Case {
        std::string datagram;
        bool ok;
        uint16_t number;
        std::string line;
    };
    // The head '>1SF0001,T;' takes 11 bytes and the tail ';$' with four digits takes 6, so an
    // empty line gives 17 bytes. The tail has to be found by its fixed length from the end: a
    // search for the first ';$' would cut 'a;$1234' down to 'a'.
    const Case cases[] = {
        {good, true, 1, "000012345;4200100017;1;12.5;2;-3"},
        {envelope("abcd", "lower-case number"), true, 0xABCD, "lower-case number"},
        {lowerCrc, true, 0xAB, "x"},
        {envelope("0002", ""), true, 2, ""},
        {envelope("0003", "a;$1234"), true, 3, "a;$1234"},  // ";$" inside the line
        {badCrc, false, 0, ""},
        {good.substr(0, good.size() - 1), false, 0, ""},
        {"<" + good.substr(1), false, 0, ""},
        {envelope("00G1", "x"), false, 0, ""},
        {">1SF0001,T;$0000", false, 0, ""},  // 16 bytes: too short
        {">1SF0001,C;" + good.substr(11), false, 0, ""},
    };
    for (const auto& c : cases) {
        uint16_t n = 0;
        std::string line;
        EXPECT_EQ(orvane::checkEnvelope(reinterpret_cast<const uint8_t*>(c.datagram.data()), c.datagram.size(), n, line),
                  c.ok)
            << c.datagram;
        // For a refused datagram only the result counts; the 0 and the empty line in those rows
        // are fillers.
        if (c.ok) {
            EXPECT_EQ(n, c.number) << c.datagram;
            EXPECT_EQ(line, c.line) << c.datagram;
        }
    }
}

// Feeds the simulator's replies to the parser of the real viewer link, so a change to either side
// that breaks their agreement shows up here.
TEST(OrvaneEnvelope, RepliesAsTheToolReadsThem) {
    FreshContext fresh;
    struct Case {
        std::string datagram;
        zor::ViewerReply result;
        // Wider than the 16-bit envelope number, so 0xFFFF compares as 65535 and not as -1.
        int32_t ack;
    };
    const Case cases[] = {
        {orvane::ackDatagram(0x0001), zor::ViewerReply::Ack, 1},
        {orvane::ackDatagram(0xFFFF), zor::ViewerReply::Ack, 0xFFFF},
        {orvane::waitDatagram(7), zor::ViewerReply::Wait, ACK_NONE},
        {orvane::aliveDatagram(), zor::ViewerReply::Other, ACK_NONE},  // never an acknowledgement, not even of 0000
    };
    for (const auto& c : cases) {
        // A new link for each row: an acknowledgement left from the row before would hide that
        // WAIT and alive set none.
        freshViewerLink();
        EXPECT_GE(c.datagram.size(), 15u);
        EXPECT_EQ(testViewer().parseViewerReply(reinterpret_cast<const uint8_t*>(c.datagram.data()),
                                   static_cast<int32_t>(c.datagram.size())),
                  c.result)
            << c.datagram;
        EXPECT_EQ(testViewer().ackNumber(), c.ack) << c.datagram;
    }
}

// The result is 0 for usable options, 1 for help and 2 for a mistake, which must come with a
// message. The QAlive address has to be numeric and carry a port, and a port above 65535 is
// refused.
TEST(OrvaneOptions, Table) {
    struct Case {
        std::vector<std::string> args;
        int rc;
    };
    const Case cases[] = {
        {{"-J", "--QAlive=127.0.0.1:52000"}, 0},
        {{"--port", "9000", "--out", "/tmp/x.log", "--quiet"}, 0},
        {{"--wait-every", "3", "--ignore-every", "5", "--seed", "42", "--silent"}, 0},
        {{"--help"}, 1},
        {{"--QAlive=localhost:52000"}, 2},
        {{"--QAlive=127.0.0.1"}, 2},
        {{"--port", "70000"}, 2},
        {{"--port"}, 2},
        {{"--wait-every", "0"}, 2},
        {{"--bogus"}, 2},
    };
    for (const auto& c : cases) {
        orvane::Options o;
        std::string err;
        EXPECT_EQ(orvane::parseOptions(c.args, o, err), c.rc) << ::testing::PrintToString(c.args);
        if (c.rc == 2) {
            EXPECT_FALSE(err.empty());
        }
    }
    orvane::Options o;
    std::string err;
    orvane::parseOptions({"-J", "--QAlive=127.0.0.1:52000", "--port", "9000", "--wait-every", "3", "--seed", "42"}, o,
                         err);
    EXPECT_TRUE(o.hasQAlive);
    EXPECT_EQ(o.qalive, (UdpAddress{platform::IPV4_LOOPBACK, 52000}));
    EXPECT_EQ(o.port, 9000);
    EXPECT_EQ(o.waitEvery, 3u);
    EXPECT_TRUE(o.seeded);
    orvane::Options noSocket;
    orvane::parseOptions({"--QAlive=127.0.0.1:0"}, noSocket, err);
    EXPECT_FALSE(noSocket.hasQAlive) << "port 0: the tool has no socket";
}

TEST(OrvaneBoard, LatestValuesWithLabelsAndUnits) {
    orvane::ValueBoard b;
    b.take("000000000;4200100017;1;Voltage;V");
    b.take("000000000;4200100017;2;Temp;C");
    b.take("000012345;4200100017;1;12.5;2;-3");           // index and text
    b.take("000012346;4200100017;1;1;1;126;2;0;0;253");   // index, type, decimals, raw
    // The newest line wins while the labels stay. Raw 126 with one decimal reads 12.6, and raw 253
    // taken as a signed byte is 253 - 256 = -3.
    EXPECT_EQ(b.render(), "  4200100017 Voltage: 12.6 V\n  4200100017 Temp: -3 C\n");
}

class OrvaneViewer : public ViewerFixture {
protected:
    // A stand-in for the tool: a socket that sends envelopes and collects answers.
    void SetUp() override {
        ViewerFixture::SetUp();
        // Port 0 lets the network choose; tests that need the number ask localPort().
        ASSERT_EQ(net.open({platform::IPV4_LOOPBACK, 0}, tool), platform::UdpOpenResult::Ok);
    }
    void TearDown() override {
        // The socket was opened on the fixture's network, so it goes before the base class tears
        // down.
        tool.reset();
        ViewerFixture::TearDown();
    }
    // Sends, lets the viewer serve, and returns its answers.
    std::vector<std::string> exchange(const std::string& datagram) {
        // The viewer's port is asked for on each call, because a test may start another viewer on
        // a different port.
        tool->sendTo(datagram.data(), datagram.size(), {platform::IPV4_LOOPBACK, sim->port()});
        sim->serve();
        return answers();
    }
    // Empties the socket, so answers left unread by one step would be counted in the next.
    std::vector<std::string> answers() {
        std::vector<std::string> out;
        char buf[2048];
        UdpAddress from;
        int err;
        long n;
        while ((n = tool->receiveFrom(buf, sizeof buf, from, err)) > 0) out.emplace_back(buf, static_cast<size_t>(n));
        return out;
    }
    std::unique_ptr<platform::UdpSocket> tool;
};

TEST_F(OrvaneViewer, RepeatsAreAcknowledgedAgainButRecordedOnce) {
    orvane::Options o;
    o.outPath = "/data/out.log";
    startViewer(o);
    const std::string e1 = envelope("0001", "000000001;a"), e2 = envelope("0002", "000000002;b");
    using V = std::vector<std::string>;
    EXPECT_EQ(exchange(e1), V{orvane::ackDatagram(1)});
    EXPECT_EQ(exchange(e1), V{orvane::ackDatagram(1)});
    EXPECT_EQ(exchange("junk that is no envelope"), V{});
    EXPECT_EQ(exchange(e2), V{orvane::ackDatagram(2)});
    orvane::Counts c = sim->counts();
    // The repeat is a good envelope too: e1, e1 and e2 make 3 good, and 3 less 1 repeated leaves 2
    // lines.
    EXPECT_EQ(c.good, 3u);
    EXPECT_EQ(c.bad, 1u);
    EXPECT_EQ(c.repeated, 1u);
    EXPECT_EQ(c.lines, 2u);
    EXPECT_EQ(fs.get("/data/out.log"), "000000001;a\r\n000000002;b\r\n");
    EXPECT_EQ(orvane::countsText(c), "envelopes good=3 bad=1 repeated=1, lines recorded=2");
}

TEST_F(OrvaneViewer, FailureModesEveryNth) {
    orvane::Options o;
    o.waitEvery = 3;
    o.ignoreEvery = 2;
    startViewer(o);
    std::vector<std::string> firstAnswers;
    // Each number is sent twice. The failures count new numbers, not datagrams; if repeats counted
    // as well, the second tries would shift the pattern and could themselves go unanswered.
    for (int i = 1; i <= 6; ++i) {
        char hex[8];
        snprintf(hex, sizeof hex, "%04X", i);
        std::string e = envelope(hex, "line" + std::to_string(i));
        auto a = exchange(e);
        // Bytes 8 to 10 tell the replies apart: ',T;' in an acknowledgement, ',C;' in WAIT. A '-'
        // marks no answer.
        firstAnswers.push_back(a.empty() ? "-" : a[0].substr(8, 3));
        EXPECT_EQ(exchange(e), std::vector<std::string>{orvane::ackDatagram(static_cast<uint16_t>(i))})
            << "the second try is answered";
    }
    // 2, 4: ignored; 3, 6: WAIT (it wins over ignoring).
    EXPECT_EQ(firstAnswers, (std::vector<std::string>{",T;", "-", ",C;", "-", ",T;", ",C;"}));
    EXPECT_EQ(sim->counts().lines, 6u);
    EXPECT_EQ(sim->counts().waits, 2u);
    // Number 6 is divisible by both 2 and 3 but counts as a WAIT only, so just 2 and 4 are left
    // here.
    EXPECT_EQ(sim->counts().ignored, 2u);
}

TEST_F(OrvaneViewer, SeededFailureModesRepeatForTheSameSeed) {
    auto run = [this](uint32_t seed) {
        orvane::Options o;
        o.port = 0;
        o.ignoreEvery = 4;
        o.seeded = true;
        o.seed = seed;
        stopTimers();
        startViewer(o);
        std::string picks;
        for (int i = 1; i <= 200; ++i) {
            char hex[8];
            snprintf(hex, sizeof hex, "%04X", i);
            // A '1' marks an ignored envelope. The numbers run from 0001 to 00C8 without repeats,
            // so each one gets a decision of its own.
            picks += exchange(envelope(hex, "x")).empty() ? '1' : '0';
        }
        return picks;
    };
    std::string a = run(7), b = run(7), c = run(8);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    auto ones = std::count(a.begin(), a.end(), '1');
    // One in four of 200 is 50 on average; the bounds leave room for chance around it.
    EXPECT_GT(ones, 25);
    EXPECT_LT(ones, 80);
}

TEST_F(OrvaneViewer, AliveAtStartThenEverySecondUnlessSilent) {
    orvane::Options o;
    o.hasQAlive = true;
    o.qalive = {platform::IPV4_LOOPBACK, tool->localPort()};
    startViewer(o);
    // No serve() and no clock step came before this, so the first alive is sent by the start
    // itself.
    EXPECT_EQ(answers(), std::vector<std::string>{orvane::aliveDatagram()});
    clock.advance(999);
    EXPECT_TRUE(answers().empty());
    clock.advance(1);
    EXPECT_EQ(answers().size(), 1u);
    clock.advance(3000);
    EXPECT_EQ(answers().size(), 3u);

    stopTimers();
    o.silent = true;
    o.port = 8081;
    startViewer(o);
    clock.advance(5000);
    // This also collects whatever came during the 5 seconds before, so an empty result rules out
    // both alive datagrams and an acknowledgement. The line is recorded all the same.
    EXPECT_TRUE(exchange(envelope("0001", "x")).empty());
    EXPECT_EQ(sim->counts().lines, 1u);
}

TEST_F(OrvaneViewer, HandOverOnlyFromThisMachine) {
    startViewer();
    const UdpAddress target{platform::IPV4_LOOPBACK, tool->localPort()};
    // From another machine: ignored.
    net.inject({platform::IPV4_LOOPBACK, sim->port()}, {0x0A000002, 5000}, orvane::handOverDatagram(target));
    sim->serve();
    EXPECT_EQ(sim->aliveTarget(), UdpAddress{});
    EXPECT_EQ(sim->counts().bad, 0u) << "a control datagram is no envelope";
    // A second instance on this machine: taken over, alive at once.
    orvane::Options second;
    second.hasQAlive = true;
    second.qalive = target;
    orvane::Viewer other(second, net);
    EXPECT_EQ(other.start(), orvane::Viewer::Start::HandedOver);
    // The second instance only passes its target on; the running viewer takes it over when it next
    // serves.
    sim->serve();
    EXPECT_EQ(sim->aliveTarget(), target);
    EXPECT_EQ(answers(), std::vector<std::string>{orvane::aliveDatagram()});
}

TEST_F(OrvaneViewer, AfterAHandOverTheSameNumberCountsAsNew) {
    startViewer();
    EXPECT_EQ(exchange(envelope("0001", "same")).size(), 1u);
    net.inject({platform::IPV4_LOOPBACK, sim->port()}, {platform::IPV4_LOOPBACK, 5000},
               orvane::handOverDatagram({platform::IPV4_LOOPBACK, tool->localPort()}));
    sim->serve();
    // Drops the alive that the hand-over caused, so that the next exchange counts the
    // acknowledgement alone.
    answers();
    EXPECT_EQ(exchange(envelope("0001", "same")).size(), 1u);
    // The hand-over has to forget the last number; otherwise the second 0001 would pass for a
    // repeat and the count would stay at 1.
    EXPECT_EQ(sim->counts().lines, 2u) << "a new run of the tool numbers from 0001 again";
}

}  // namespace
