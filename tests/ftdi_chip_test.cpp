// SPDX-License-Identifier: GPL-3.0-or-later
// The FT232R model of the simulated unit: packets of at most 62 bytes, a
// packet when 62 wait or when the latency timer runs out, the timer beating
// on a quiet line; in process, the timer the tool sets through the driver.
#include "link_test_support.h"

#include "jobs/job_runner.h"
#include "jobs/jobs.h"
#include "vantrel/ftdi_chip.h"

namespace {

struct Packet {
    uint64_t atUs;
    size_t bytes;
    bool operator==(const Packet& o) const { return atUs == o.atUs && bytes == o.bytes; }
};

std::ostream& operator<<(std::ostream& os, const Packet& p) { return os << p.bytes << "@" << p.atUs; }

// count bytes 40 us apart from firstUs through a chip of latency ms (its
// beat started at 0); the packets as they leave.
std::vector<Packet> packetsOf(uint32_t latencyMs, uint64_t firstUs, size_t count) {
    vantrel::FtdiChip chip;
    chip.setLatency(latencyMs, 0);
    for (size_t k = 0; k < count; ++k) chip.add({firstUs + 40 * k, static_cast<uint8_t>(k)});
    std::vector<Packet> out;
    uint8_t expect = 0;
    while (!chip.empty()) {
        uint64_t at = chip.nextDueUs();
        EXPECT_TRUE(chip.takeDue(at - 1).empty()) << "nothing leaves before its packet";
        std::vector<uint8_t> got = chip.takeDue(at);
        for (uint8_t b : got) EXPECT_EQ(b, expect++) << "bytes keep their order";
        out.push_back({at, got.size()});
    }
    return out;
}

TEST(FtdiChip, PacketsLeaveFullOrOnTheTimer) {
    struct Case {
        const char* what;
        uint32_t latencyMs;
        uint64_t firstUs;
        size_t count;
        std::vector<Packet> packets;
    };
    const Case cases[] = {
        // 48 bytes have come by the beat at 2 ms, 50 more by 4 ms, the last 2 by 6 ms.
        {"a short timer cuts the stream at each beat", 2, 100, 100, {{2000, 48}, {4000, 50}, {6000, 2}}},
        // The 62nd byte comes at 2540 us, long before the beat: the full
        // packet leaves then and the timer starts again from there.
        {"a full packet does not wait", 16, 100, 100, {{2540, 62}, {18540, 38}}},
        {"a lone byte waits for the next beat", 16, 40000, 1, {{48000, 1}}},
        {"a byte on the beat leaves with it", 16, 32000, 1, {{32000, 1}}},
        {"latency 0 is no chip: each byte as it arrives", 0, 100, 3, {{100, 1}, {140, 1}, {180, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(packetsOf(c.latencyMs, c.firstUs, c.count), c.packets);
    }
}

using FtdiLink = LinkFixture;

// In process the chip's timer is what the tool set through the driver (the
// link asks for 5 ms), or 16 ms when the driver refuses; the update reads
// the same card through the chip, only later, and later the longer the timer.
TEST_F(FtdiLink, TheUpdateRunsOnTheTimerTheToolSet) {
    struct Case {
        bool ftdi, locked;
        uint32_t expectTimerMs;
    };
    const Case cases[] = {{false, false, 5}, {true, false, 5}, {true, true, 16}};
    uint64_t lastMs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ftdi " << c.ftdi << " locked " << c.locked);
        useCard(vantrel::demoCard().image);
        app.store = std::make_unique<zor::CardStore>();  // the whole update each time
        link->peer().setFtdi(c.ftdi);
        serial().latencyLocked = c.locked;
        uint64_t t0 = clock.elapsed();
        EXPECT_EQ(runJobBody(TaskUpdate), 0);
        EXPECT_EQ(testCard().secTabValid, 1);
        EXPECT_EQ(serial().latencyTimerMs(), c.expectTimerMs);
        uint64_t took = clock.elapsed() - t0;
        EXPECT_GT(took, lastMs);
        lastMs = took;
    }
}

}  // namespace
