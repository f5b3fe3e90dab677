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
#include "flight/track.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <map>
#include <optional>

namespace {

using Bytes = std::vector<uint8_t>;
using vantrel::LiveFlight;
using vantrel::Unit;

// An enable request with blocks of these kinds, each carrying 1.
Bytes enableFor(const std::string& kinds) {
    Bytes data;
    for (char k : kinds) data.insert(data.end(), {static_cast<uint8_t>(k), 1, 0, 1});
    LinkExchange ctx;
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

// The GPS fixes of a live stream and the course that came with each.
struct GpsSink : zor::TelemetrySink {
    void beginSource(const zor::SourceInfo&) override {}
    void parameter(const zor::ParameterInfo& p) override { track.parameter(p); }
    void data(const zor::DataMessage& m) override {
        zor::flight::TrackPoint p;
        if (!track.data(m, p)) return;
        std::optional<double> course;
        for (const auto& v : m.values)
            if (v.index == 8) course = v.rawValue / std::pow(10.0, v.decimals);
        fixes.push_back({p, course});
    }
    void endSource() override {}
    zor::flight::TrackCollector track;
    std::vector<std::pair<zor::flight::TrackPoint, std::optional<double>>> fixes;
};

double metresBetween(const zor::flight::TrackPoint& a, const zor::flight::TrackPoint& b) {
    const double north = (b.lat - a.lat) * 111320.0;
    const double east = (b.lon - a.lon) * 111320.0 * std::cos(a.lat * std::numbers::pi / 180);
    return std::hypot(north, east);
}

// Once enabled the unit forwards without end, one flight that goes on: far
// past the planned length of the recording, with no gap in the frames, no
// jump in the GPS position or time, and a course (decoded in degrees) that
// points where the model goes.
TEST_F(LiveSide, ForwardsOneFlightThatGoesOn) {
    LiveFlight flight(unit);
    unit.setLiveSource(&flight);
    EXPECT_TRUE(run(unit, 0, 5000000).empty());  // nothing before the tool asks

    enable(unit);
    const uint64_t endUs = (vantrel::demoFlights()[0].seconds + 200) * 1000000ull;
    std::vector<Sent> sent = run(unit, 1000000, endUs);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().atUs, 1000000u);
    EXPECT_GE(sent.back().atUs, endUs - 1000000);
    for (size_t i = 1; i < sent.size(); ++i) ASSERT_LE(sent[i].atUs - sent[i - 1].atUs, 1000000u) << i;
    EXPECT_TRUE(flight.forwarding());
    // A later enable frame (the tool's, after a silence) does not start it over.
    enable(unit);
    EXPECT_FALSE(run(unit, endUs + 1, endUs + 2000000).empty());
    EXPECT_EQ(flight.stats().starts, 1u);

    // Everything sent is taken by the tool's receiver as good frames.
    testRealTime() = zor::RealTimeStream{};
    GpsSink gps;
    std::map<zor::StreamResult, int> results;
    for (const auto& s : sent)
        for (uint8_t b : s.bytes) ++results[testRealTime().takeByte(b, testDecodeEnv(), gps)];
    EXPECT_EQ(results[zor::StreamResult::FrameOk], static_cast<int>(sent.size()));
    EXPECT_EQ(results.size(), 2u);  // and bytes taken quietly

    // Two fixes a second, each a few metres on from the last; the GPS time
    // goes on a second at a time.
    const auto& fixes = gps.fixes;
    ASSERT_GE(fixes.size(), 2 * (vantrel::demoFlights()[0].seconds + 190));
    std::vector<double> courseErrors;
    double widestCourse = 0;
    for (size_t i = 1; i < fixes.size(); ++i) {
        const auto& [a, unused] = fixes[i - 1];
        const auto& [b, course] = fixes[i];
        ASSERT_LT(metresBetween(a, b), 20.0) << "fix " << i;
        ASSERT_TRUE(b.hasGpsTime);
        if (a.hasGpsTime) {
            ASSERT_GE(b.gpsUtcMs, a.gpsUtcMs) << "fix " << i;
            ASSERT_LE(b.gpsUtcMs - a.gpsUtcMs, 1000) << "fix " << i;
        }
        ASSERT_TRUE(course.has_value());
        widestCourse = std::max(widestCourse, *course);
        if (metresBetween(a, b) < 3) continue;
        const double bearing = std::atan2((b.lon - a.lon) * std::cos(a.lat * std::numbers::pi / 180), b.lat - a.lat) * 180 / std::numbers::pi;
        courseErrors.push_back(std::abs(std::remainder(*course - bearing, 360.0)));
    }
    EXPECT_LT(widestCourse, 360.0);
    EXPECT_GT(widestCourse, 90.0);  // whole degrees, not tenths of them
    ASSERT_GT(courseErrors.size(), fixes.size() / 2);
    std::nth_element(courseErrors.begin(), courseErrors.begin() + courseErrors.size() / 2, courseErrors.end());
    EXPECT_LT(courseErrors[courseErrors.size() / 2], 15.0);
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
        std::map<zor::StreamResult, bool> results;  // results that must (true) or must not (false) appear
        bool anything;                    // bytes go out at all
    };
    const Case cases[] = {
        {"none", {{zor::StreamResult::FrameOk, true}, {zor::StreamResult::CrcError, false}}, true},
        {"garbage", {{zor::StreamResult::FrameOk, true}, {zor::StreamResult::CrcError, false}, {zor::StreamResult::ShortLength, false}}, true},
        {"flip", {{zor::StreamResult::FrameOk, false}, {zor::StreamResult::CrcError, true}}, true},
        {"short-length", {{zor::StreamResult::FrameOk, false}, {zor::StreamResult::ShortLength, true}}, true},
        {"unknown-kind", {{zor::StreamResult::FrameOk, false}, {zor::StreamResult::OtherKind, true}, {zor::StreamResult::CrcError, false}}, true},
        {"cut", {{zor::StreamResult::FrameOk, false}}, true},
        {"drop", {}, false},
        {"silent", {}, false},
        {"wrong-seq", {{zor::StreamResult::FrameOk, true}}, true},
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
        std::map<zor::StreamResult, int> results;
        for (const auto& s : sent)
            for (uint8_t b : s.bytes) ++results[testRealTime().takeByte(b, testDecodeEnv(), sink)];
        for (const auto& [r, present] : c.results) EXPECT_EQ(results[r] > 0, present) << c.mode << " result " << zor::toInt(r);
    }
}

TEST(UnitReplies, TheNewFailureModesSpoilRepliesToo) {
    for (const char* mode : {"short-length", "unknown-kind"}) {
        vantrel::FailurePlan plan;
        plan.mode = vantrel::findFailure(mode)->mode;
        Unit unit(vantrel::demoCard().image, {vantrel::DEFAULT_ANSWER_DELAY_US, plan});
        LinkExchange ctx;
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
