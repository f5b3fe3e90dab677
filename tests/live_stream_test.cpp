// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated unit's live telemetry: the scripted flight, when the unit
// forwards it, and its failure modes, read back through the tool's own
// stream receiver.
#include "test_support.h"

#include "link/link_frame.h"
#include "link/realtime.h"
#include "recording_sink.h"
#include "telemetry/realtime_stream.h"
#include "vantrel/card.h"
#include "vantrel/live_stream.h"

#include <map>

namespace {

using Bytes = std::vector<uint8_t>;
using vantrel::LiveFlight;
using vantrel::Unit;

// An enable request with blocks of these kinds, each carrying 1.
Bytes enableFor(const std::string& kinds) {
    Bytes data;
    for (char k : kinds) data.insert(data.end(), {static_cast<uint8_t>(k), 1, 0, 1});
    sLinkCtx ctx;
    initLinkCtx(ctx);
    buildRequest(testLink().sequence(), ctx, 22, data.data(), static_cast<uint32_t>(data.size()));
    return Bytes(ctx.txFrame, ctx.txFrame + ctx.txLen);
}

struct Sent {
    uint64_t atUs;
    Bytes bytes;
};

// Asks the unit's live side whenever it wants, from fromUs to toUs.
std::vector<Sent> run(Unit& unit, uint64_t fromUs, uint64_t toUs) {
    std::vector<Sent> sent;
    for (uint64_t t = fromUs; t <= toUs;) {
        std::vector<vantrel::Transmission> out;
        uint64_t next = unit.liveOutput(t, out);
        for (const auto& tx : out) {
            Bytes b;
            for (const auto& seg : tx) b.insert(b.end(), seg.bytes.begin(), seg.bytes.end());
            sent.push_back({t, b});
        }
        if (next == UINT64_MAX) break;
        t = next > t ? next : t + 1;
    }
    return sent;
}

void enable(Unit& unit, const std::string& kinds = "ABG") {
    Bytes e = enableFor(kinds);
    std::vector<vantrel::Transmission> replies;
    unit.receive(e.data(), e.size(), replies);
    EXPECT_TRUE(replies.empty());  // no answer to an enable frame
}

bool isDescriptor(const Bytes& block) { return block.size() > 1 && (block[1] >> 6) == 0; }

TEST(LiveScript, DescriptorsFirstThenAboutTwentyMessagesASecond) {
    const auto flight = vantrel::demoFlights()[0];
    const auto script = vantrel::liveScript(flight);
    ASSERT_FALSE(script.empty());
    size_t parameters = 0;
    for (const auto& d : vantrel::demoDevices()) parameters += d.params.size();

    size_t leading = 0, telemetry = 0, kind16 = 0, kind21 = 0, other = 0;
    bool dataSeen = false;
    for (const auto& f : script) {
        if (f.kind == vantrel::LIVE_KIND_16) ++kind16;
        if (f.kind == vantrel::LIVE_KIND_21) ++kind21;
        for (const auto& [kind, bytes] : f.blocks) {
            if (kind == 'C') {
                ++other;
                continue;
            }
            ++telemetry;
            if (!dataSeen && isDescriptor(bytes)) ++leading;
            dataSeen = dataSeen || !isDescriptor(bytes);
        }
        Bytes b = vantrel::liveFrameBytes(f, 7, 1);
        ASSERT_GE(b.size(), 9u);
        ASSERT_LE(b.size(), 255u);
        EXPECT_EQ(b[2], b.size());
        EXPECT_EQ(crc16(b.data(), b.size()), 0);
    }
    EXPECT_EQ(leading, parameters);
    double perSecond = static_cast<double>(telemetry) / (script.back().atMs / 1000.0);
    EXPECT_GT(perSecond, 15);
    EXPECT_LT(perSecond, 25);
    EXPECT_GT(kind16, 0u);
    EXPECT_GT(kind21, 0u);
    EXPECT_GT(other, 0u);
}

class LiveSide : public ProcessFixture {
protected:
    Unit unit{vantrel::demoCard().image};
};

TEST_F(LiveSide, ForwardsUntilTenSecondsWithoutAnEnableFrame) {
    LiveFlight flight(unit);
    unit.setLiveSource(&flight);
    EXPECT_TRUE(run(unit, 0, 5000000).empty());  // nothing before the tool asks

    enable(unit);
    std::vector<Sent> sent = run(unit, 1000000, 30000000);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().atUs, 1000000u);
    EXPECT_LT(sent.back().atUs, 11000000u);
    EXPECT_GE(sent.back().atUs, 10500000u);
    EXPECT_FALSE(flight.forwarding());
    EXPECT_EQ(flight.stats().stops, 1u);

    // Each enable frame restarts the 10 s; after a stop the flight starts over.
    enable(unit);
    sent = run(unit, 31000000, 35000000);
    enable(unit);
    std::vector<Sent> more = run(unit, 35000000, 60000000);
    EXPECT_GE(more.back().atUs, 44500000u);
    EXPECT_LT(more.back().atUs, 45000000u);
    EXPECT_EQ(flight.stats().starts, 2u);
    // The restart began with descriptors: the first block of the first frame.
    ASSERT_GE(sent.front().bytes.size(), 10u);
    EXPECT_EQ(sent.front().bytes[5], 48);
    EXPECT_EQ(sent.front().bytes[10] >> 6, 0);  // behind the block head and the line byte

    // Everything sent is taken by the tool's receiver as good frames.
    testRealTime() = zor::RealTimeStream{};
    RecordingSink sink;
    std::map<int32_t, int> results;
    for (const auto& s : more)
        for (uint8_t b : s.bytes) ++results[testRealTime().proc_data1(b, testDecodeEnv(), sink)];
    EXPECT_EQ(results[STREAM_FRAME_OK], static_cast<int>(more.size()));
    EXPECT_EQ(results.size(), 2u);  // and bytes taken quietly
}

TEST_F(LiveSide, OnlyTheEnabledKinds) {
    LiveFlight flight(unit);
    unit.setLiveSource(&flight);
    enable(unit, "B");
    for (const auto& s : run(unit, 0, 3000000)) {
        if (s.bytes[5] != 48) continue;
        for (size_t p = 6; p + 3 <= s.bytes.size() - 2;) {
            uint8_t kind = s.bytes[p];
            EXPECT_TRUE(kind == 'B' || kind == 'C') << kind;
            p += 3 + (s.bytes[p + 1] | s.bytes[p + 2] << 8);
        }
    }
    EXPECT_GT(flight.stats().blocks, 0u);
}

TEST_F(LiveSide, FailureModesAsTheToolSeesThem) {
    struct Case {
        const char* mode;
        std::map<int32_t, bool> results;  // results that must (true) or must not (false) appear
        bool anything;                    // bytes go out at all
    };
    const Case cases[] = {
        {"none", {{STREAM_FRAME_OK, true}, {STREAM_CRC_ERROR, false}}, true},
        {"garbage", {{STREAM_FRAME_OK, true}, {STREAM_CRC_ERROR, false}, {STREAM_SHORT_LENGTH, false}}, true},
        {"flip", {{STREAM_FRAME_OK, false}, {STREAM_CRC_ERROR, true}}, true},
        {"short-length", {{STREAM_FRAME_OK, false}, {STREAM_SHORT_LENGTH, true}}, true},
        {"unknown-kind", {{STREAM_FRAME_OK, false}, {STREAM_OTHER_KIND, true}, {STREAM_CRC_ERROR, false}}, true},
        {"cut", {{STREAM_FRAME_OK, false}}, true},
        {"drop", {}, false},
        {"silent", {}, false},
        {"wrong-seq", {{STREAM_FRAME_OK, true}}, true},
    };
    for (const Case& c : cases) {
        vantrel::FailurePlan plan;
        plan.mode = vantrel::findFailure(c.mode)->mode;
        Unit u(vantrel::demoCard().image, {vantrel::DEFAULT_ANSWER_DELAY_US, plan});
        LiveFlight flight(u);
        u.setLiveSource(&flight);
        enable(u);
        std::vector<Sent> sent = run(u, 0, 2000000);
        EXPECT_EQ(!sent.empty(), c.anything) << c.mode;
        testRealTime() = zor::RealTimeStream{};
        RecordingSink sink;
        std::map<int32_t, int> results;
        for (const auto& s : sent)
            for (uint8_t b : s.bytes) ++results[testRealTime().proc_data1(b, testDecodeEnv(), sink)];
        for (const auto& [r, present] : c.results) EXPECT_EQ(results[r] > 0, present) << c.mode << " result " << r;
    }
}

TEST(UnitReplies, TheNewFailureModesSpoilRepliesToo) {
    for (const char* mode : {"short-length", "unknown-kind"}) {
        vantrel::FailurePlan plan;
        plan.mode = vantrel::findFailure(mode)->mode;
        Unit unit(vantrel::demoCard().image, {vantrel::DEFAULT_ANSWER_DELAY_US, plan});
        sLinkCtx ctx;
        initLinkCtx(ctx);
        zor::LinkSequence seq;
        buildRequest(seq, ctx, 2, nullptr, 0);
        std::vector<vantrel::Transmission> out;
        unit.receive(ctx.txFrame, ctx.txLen, out);
        ASSERT_EQ(out.size(), 1u);
        const Bytes& f = out[0].back().bytes;
        EXPECT_EQ(crc16(f.data(), f.size()), 0) << mode;
        if (std::string(mode) == "short-length")
            EXPECT_LE(f[2] | f[3] << 8, 8) << mode;
        else
            EXPECT_NE(f[5], 2) << mode;
    }
}

}  // namespace
