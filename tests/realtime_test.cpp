// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time mode on the virtual clock: the enable frame and when it goes out,
// the stream receiver, the typed blocks, the progress count and the time
// stamps, with the simulated unit behind the adapter and the viewer stand-in
// on the in-memory network.
#include "jobs/job_result.h"
#include "link_viewer_support.h"

#include "link/adapter.h"
#include "link/link_frame.h"
#include "vantrel/live_stream.h"
#include "vantrel/telemetry_encoder.h"

#include <cstring>
#include <map>

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

const uint16_t ID1 = 42001, ID2 = 17;

// A data message behind its line byte.
Bytes telemetryBlock(int32_t value, uint8_t lineByte = 0x1F) {
    Bytes b = {lineByte};
    Bytes m = vantrel::MessageBuilder::data(ID1, ID2).number(1, 2, value, 2).build();
    b.insert(b.end(), m.begin(), m.end());
    return b;
}
Bytes blocks(const std::vector<std::pair<uint8_t, Bytes>>& list) {
    Bytes data;
    for (const auto& [kind, bytes] : list) {
        Bytes b = vantrel::typedBlock(kind, bytes);
        data.insert(data.end(), b.begin(), b.end());
    }
    return data;
}
Bytes frame48(const std::vector<std::pair<uint8_t, Bytes>>& list) { return vantrel::streamFrame(48, blocks(list)); }
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
std::string dataLine(uint32_t ts, int32_t value) {
    char l[64];
    snprintf(l, sizeof l, "%09u;4200100017;1;1;2;%d", ts, value);
    return l;
}

TEST(EnableFrame, Bytes) {
    const Bytes expect = {0x3E, 0x02, 0x14, 0x00, 0x0F, 0x16, 0x41, 0x01, 0x00, 0x01,
                          0x42, 0x01, 0x00, 0x01, 0x47, 0x01, 0x00, 0x01, 0x04, 0xA5};
    EXPECT_EQ(Bytes(ENABLE_FRAME, ENABLE_FRAME + ENABLE_FRAME_SIZE), expect);
    EXPECT_EQ(crc16(ENABLE_FRAME, 18), 0xA504);
}

// The unit's live side for a test: notes when enable frames arrive, and
// sends the given frames at the given times after the first one.
class ScriptedLive : public vantrel::Unit::LiveSource {
public:
    explicit ScriptedLive(const vantrel::Unit& unit) : unit_(unit) {}
    uint64_t produce(uint64_t nowUs, uint8_t, std::vector<vantrel::Transmission>& out) override {
        if (unit_.stats().streamEnables != seen_) {
            seen_ = unit_.stats().streamEnables;
            enables.push_back(static_cast<uint32_t>(nowUs / 1000));
            if (enables.size() == 1) startUs_ = nowUs;
        }
        if (enables.empty()) return UINT64_MAX;
        while (next_ < frames.size() && startUs_ + frames[next_].first * 1000ull <= nowUs)
            out.push_back({vantrel::Segment{frames[next_++].second}});
        return next_ < frames.size() ? startUs_ + frames[next_].first * 1000ull : UINT64_MAX;
    }
    std::vector<std::pair<uint32_t, Bytes>> frames;  // ms after the first enable frame, bytes
    std::vector<uint32_t> enables;                   // virtual ms of each enable frame's arrival

private:
    const vantrel::Unit& unit_;
    uint32_t seen_ = 0;
    uint64_t startUs_ = 0;
    size_t next_ = 0;
};

class RealTimeMode : public LinkViewerFixture {
protected:
    void SetUp() override {
        LinkViewerFixture::SetUp();
        viewerUp();
        live = std::make_unique<ScriptedLive>(unit());
        unit().setLiveSource(live.get());
    }
    void TearDown() override {
        unit().setLiveSource(nullptr);
        LinkViewerFixture::TearDown();
    }
    // Runs the job until ms of virtual time have passed since now.
    int32_t runFor(uint32_t ms) {
        testJob().cancelRequested = 0;
        uint64_t id = clock.schedule(ms, [] { testJob().cancelRequested = 1; });
        int32_t r = runJobBody(RealTime);
        clock.cancel(id);
        return r;
    }
    // Feeds bytes to the receiver; the results in order, and how many bytes were taken quietly.
    std::vector<int32_t> feed(const Bytes& bytes) {
        std::vector<int32_t> results;
        for (uint8_t b : bytes) {
            const zor::StreamResult r = testRealTime().takeByte(b, testDecodeEnv(), writer);
            if (r != zor::StreamResult::ByteTaken) results.push_back(zor::toInt(r));
        }
        return results;
    }
    std::unique_ptr<ScriptedLive> live;
};

TEST_F(RealTimeMode, EnableFrameEveryFiveSecondsOfSilence) {
    EXPECT_EQ(runFor(12500), 0);
    ASSERT_EQ(live->enables.size(), 3u);
    EXPECT_EQ(live->enables[1] - live->enables[0], 5000u);
    EXPECT_EQ(live->enables[2] - live->enables[1], 5000u);
    for (const auto& w : serial().writes) EXPECT_EQ(w, Bytes(ENABLE_FRAME, ENABLE_FRAME + ENABLE_FRAME_SIZE));
    EXPECT_EQ(countLines("zorTxExtRxEnable"), 3);
    EXPECT_EQ(countLines("StartRealTime1"), 1);
    EXPECT_EQ(countLines("UdpPortOV=8080"), 1);
    EXPECT_EQ(window.status, "RealTime");
    EXPECT_EQ(window.progress, "-");
}

TEST_F(RealTimeMode, NotRepeatedWhileGoodFramesFlow) {
    // A good frame every second for eight seconds, and a bad one after that.
    for (uint32_t s = 1; s <= 8; ++s) live->frames.push_back({s * 1000, vantrel::streamFrame(16, {1, 2})});
    Bytes bad = vantrel::streamFrame(16, {1, 2});
    bad.back() ^= 1;
    live->frames.push_back({9000, bad});
    EXPECT_EQ(runFor(20000), 0);
    ASSERT_GE(live->enables.size(), 2u);
    // Bytes reach the tool a little after they are sent; the next enable
    // frame comes 5 s after the last good frame was taken.
    const uint32_t lastGood = live->enables[0] + 8000;
    EXPECT_GE(live->enables[1], lastGood + 5000);
    EXPECT_LE(live->enables[1], lastGood + 5000 + 3);
    EXPECT_EQ(countLines("proc_data1, rv=4"), 1);
    EXPECT_EQ(testRealTime().frameCount(), 8u);
}

TEST_F(RealTimeMode, TheReceiver) {
    const Bytes k16 = vantrel::streamFrame(16, {1, 2, 3});
    Bytes crcBad = k16;
    crcBad[7] ^= 0x40;
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<int32_t> results;
    };
    const Case cases[] = {
        {"garbage before a frame", cat({{0x00, 0x3E, 0x02, 0xFF, 0x3C, 0x03}, k16}), {1}},
        {"'<', 3 is no frame start", cat({{0x3C, 0x03}, k16}), {1}},
        {"'<', '<', 2: the second '<' restarts", cat({{0x3C}, k16}), {1}},
        {"length byte 8", {0x3C, 0x02, 0x08}, {2}},
        {"length byte 0, then a frame", cat({{0x3C, 0x02, 0x00}, k16}), {2, 1}},
        {"a bad CRC", crcBad, {4}},
        {"kind 16", k16, {1}},
        {"kind 21", vantrel::streamFrame(21, {0}), {1}},
        {"no data at all: length byte 8", vantrel::streamFrame(21, {}), {2}},
        {"another kind", vantrel::streamFrame(99, {7}), {5}},
        {"the longest frame", vantrel::streamFrame(16, Bytes(247, 0x3C)), {1}},
    };
    for (const Case& c : cases) {
        testRealTime() = zor::RealTimeStream{};
        EXPECT_EQ(feed(c.bytes), c.results) << c.what;
        EXPECT_EQ(testRealTime().pendingBytes(), 0u) << c.what;
    }
    // A length byte of 8 ends the frame as soon as it arrives.
    testRealTime() = zor::RealTimeStream{};
    EXPECT_EQ(testRealTime().takeByte(0x3C, testDecodeEnv(), writer), zor::StreamResult::ByteTaken);
    EXPECT_EQ(testRealTime().takeByte(0x02, testDecodeEnv(), writer), zor::StreamResult::ByteTaken);
    EXPECT_EQ(testRealTime().takeByte(0x08, testDecodeEnv(), writer), zor::StreamResult::ShortLength);
    EXPECT_TRUE(sentLines().empty());
}

TEST_F(RealTimeMode, AnyBytesStayInsideTheBuffers) {
    uint64_t x = 88172645463325252ull;
    std::map<zor::StreamResult, int> results;
    for (int i = 0; i < 300000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        static const uint8_t common[] = {0x3C, 0x02, 0x09, 0xFF, 0x30, 48, 16, 21, 'A', 'G', 0x00};
        uint8_t b = (x >> 60) < 8 ? common[(x >> 8) % sizeof common] : static_cast<uint8_t>(x);
        ++results[testRealTime().takeByte(b, testDecodeEnv(), writer)];
        ASSERT_LT(testRealTime().pendingBytes(), STREAM_BUF_SIZE);
    }
    EXPECT_GT(results[zor::StreamResult::ShortLength], 0);
    EXPECT_GT(results[zor::StreamResult::CrcError], 0);
}

TEST_F(RealTimeMode, TypedBlocks) {
    struct Case {
        const char* what;
        Bytes bytes;
        Lines lines;
    };
    const Case cases[] = {
        {"'A', 'C', 'G': 'C' is skipped",
         frame48({{'A', telemetryBlock(1)}, {'C', telemetryBlock(2)}, {'G', telemetryBlock(3)}}),
         {dataLine(1, 1), dataLine(2, 3)}},  // stamped when handed on, after the first line's answer
        {"'B'", frame48({{'B', telemetryBlock(4, 0x2F)}}), {dataLine(1, 4)}},
        {"a block running past its frame ends the walk",
         [] {
             Bytes data = blocks({{'A', telemetryBlock(5)}, {'A', telemetryBlock(6)}});
             data[3 + telemetryBlock(5).size() + 1] += 1;  // the second block's length, one too many
             return vantrel::streamFrame(48, data);
         }(),
         {dataLine(1, 5)}},
        {"a block head cut by the frame's end", vantrel::streamFrame(48, cat({blocks({{'G', telemetryBlock(7)}}), {'A', 0}})),
         {dataLine(1, 7)}},
        {"a kind-48 frame without a whole block", vantrel::streamFrame(48, {'A'}), {}},
    };
    for (const Case& c : cases) {
        testRealTime() = zor::RealTimeStream{};
        size_t before = sentLines().size();
        EXPECT_EQ(feed(c.bytes), std::vector<int32_t>{1}) << c.what;
        Lines all = sentLines();
        EXPECT_EQ(Lines(all.begin() + static_cast<long>(before), all.end()), c.lines) << c.what;
    }
}

TEST_F(RealTimeMode, ProgressWrapsAndTimeStampsGoOnAcrossRuns) {
    every(1, [this] { loop.processPending(); });  // the window sees each progress text
    std::vector<std::string> progress;
    window.onProgress = [&progress](const std::string& p) { progress.push_back(p); };
    for (int i = 0; i < 9998; ++i) testRealTime().countFrame();
    live->frames = {{10, frame48({{'A', telemetryBlock(1)}})},
                    {260, frame48({{'A', telemetryBlock(2)}})},
                    {270, vantrel::streamFrame(21, {0})}};
    EXPECT_EQ(runFor(1000), 0);
    EXPECT_EQ(std::vector<std::string>(progress.end() - 3, progress.end()), (std::vector<std::string>{"9999", "1", "2"}));
    Lines lines = sentLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], dataLine(1, 1));  // the first block of the run: time stamp 1
    EXPECT_EQ(lines[1], dataLine(251, 2));

    // A second run goes on counting and stamping.
    clock.advance(5000);
    live = std::make_unique<ScriptedLive>(unit());
    live->frames = {{10, frame48({{'A', telemetryBlock(3)}})}};
    unit().setLiveSource(live.get());
    EXPECT_EQ(runFor(1000), 0);
    lines = sentLines();
    ASSERT_EQ(lines.size(), 3u);
    uint32_t ts = static_cast<uint32_t>(std::stoul(lines[2].substr(0, 9)));
    EXPECT_GT(ts, 5000u + 1000u);
    EXPECT_EQ(progress.back(), "3");
}

TEST_F(RealTimeMode, AByteIsTakenWhenItArrives) {
    // Frames 1001 to 1005 ms apart meet the idle loop at every offset within
    // 5 ms. Each line leaves the tool in the millisecond its frame came in, so
    // the lines are exactly as far apart as the frames (an idle sleep of 5 ms
    // would delay some of them by up to 4 ms).
    std::vector<uint32_t> sentAt;
    size_t seen = 0;
    every(1, [&] {
        for (size_t n = sim->counts().lines; seen < n; ++seen) sentAt.push_back(clock.tickMs());
    });
    std::vector<uint32_t> at = {1000};
    for (uint32_t gap = 1001; gap <= 1005; ++gap) at.push_back(at.back() + gap);
    for (size_t k = 0; k < at.size(); ++k)
        live->frames.push_back({at[k], frame48({{'A', telemetryBlock(static_cast<int32_t>(k))}})});
    EXPECT_EQ(runFor(8000), 0);
    ASSERT_EQ(sentAt.size(), at.size());
    for (size_t k = 1; k < at.size(); ++k) EXPECT_EQ(sentAt[k] - sentAt[0], at[k] - at[0]) << k;
}

TEST_F(RealTimeMode, AFailingReadDoesNotSpin) {
    // The unit's bytes wait in the driver, but every read of them fails: the
    // loop tries again once per idle wait and lets the virtual time pass
    // (a loop that spun would never see the end of the run).
    live->frames = {{10, frame48({{'A', telemetryBlock(1)}})}};
    serial().readFails = true;
    const int before = serial().reads;
    EXPECT_EQ(runFor(1000), 0);
    const int reads = serial().reads - before;
    EXPECT_GE(reads, 150);
    EXPECT_LE(reads, static_cast<int>(1000 / RT_IDLE_WAIT_MS) + 1);
    EXPECT_GT(serial().pendingBytes(), 0u);
    EXPECT_EQ(testRealTime().frameCount(), 0u);
}

TEST_F(RealTimeMode, EndsAtOnceWhenTheLinkOrTheViewerIsMissing) {
    serial().attached = false;
    EXPECT_EQ(runFor(100000), 1);
    auto boxes = prompter.boxesSeen();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "USB adapter Error! (rv=102)");
    EXPECT_TRUE(live->enables.empty());

    serial().attached = true;
    launcher.onStart = nullptr;
    stopTimers();
    sim.reset();
    prompter.boxes.clear();
    EXPECT_EQ(runFor(100000), zor::toInt(zor::JobResult::ViewerNotReady));
    boxes = prompter.boxesSeen();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Orvane not ready");
    EXPECT_EQ(boxes[0].icon, platform::Icon::Information);
    EXPECT_TRUE(live->enables.empty());
}

// The unit's own live side: a scripted flight that, once enabled, goes on, so
// the tool never meets 5 s of silence and never has to enable it again.
TEST_F(RealTimeMode, TheUnitsScriptedFlight) {
    unit().setLiveSource(nullptr);
    vantrel::LiveFlight flight(unit());
    unit().setLiveSource(&flight);
    EXPECT_EQ(runFor(3000), 0);
    Lines lines = sentLines();
    auto isDescriptor = [](const std::string& l) { return std::count(l.begin(), l.end(), ';') == 4; };
    ASSERT_FALSE(lines.empty());
    size_t firstData = 0;
    while (firstData < lines.size() && isDescriptor(lines[firstData])) ++firstData;
    EXPECT_GE(firstData, 20u);  // every parameter's label first
    size_t data = 0;
    for (const auto& l : lines) data += !isDescriptor(l);
    EXPECT_GE(data, 45u);  // about 20 messages a second
    EXPECT_LE(data, 75u);
    EXPECT_EQ(countLines("proc_data1, rv=5"), 0);
    EXPECT_EQ(flight.stats().starts, 1u);

    // Left running for 16 s: data all along, no enable frame but the run's own,
    // the flight not started over.
    clock.advance(1);
    size_t before = sentLines().size();
    EXPECT_EQ(runFor(16000), 0);
    EXPECT_EQ(flight.stats().starts, 1u);
    EXPECT_EQ(unit().stats().streamEnables, 2u);  // one per run
    lines = sentLines();
    data = 0;
    for (size_t i = before; i < lines.size(); ++i) data += !isDescriptor(lines[i]);
    EXPECT_GE(data, 16 * 15u);  // about 20 messages a second, all the time
}

}  // namespace
