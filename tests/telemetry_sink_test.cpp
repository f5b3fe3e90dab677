// SPDX-License-Identifier: GPL-3.0-or-later
// The sink wiring: the one writer of viewer lines, the fan-out, and what the
// decoder reports, and the device table's descriptors told before a device's data.
#include "recording_sink.h"
#include "store/mx_par.h"
#include "store/sdc_fat.h"
#include "telemetry/announcing_sink.h"
#include "telemetry/decoder.h"
#include "telemetry/fan_out_sink.h"
#include "telemetry/text_append.h"
#include "telemetry/viewer_line_writer.h"
#include "test_support.h"

#include <atomic>
#include <climits>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The writer hands finished text to the callback and keeps a reference to oldForm. Flipping the
// flag between two data() calls on the same writer must therefore change the very next line, with
// no new writer needed.
TEST(ViewerLineWriter, BothValueFormsAndTheFlagReadPerMessage) {
    Lines lines;
    std::atomic<uint32_t> oldForm{0};
    zor::ViewerLineWriter writer([&](const char* l) { lines.push_back(l); }, oldForm);
    const zor::SampleValue values[] = {zor::typedSample(1, 1, 1, 125), zor::typedSample(2, 0, 0, 253),
                                       zor::typedSample(7, 2, 0, 513)};
    const zor::DataMessage m{12345, 42001, 17, values};
    // A descriptor carries no time of its own, so its line starts with nine zeros. The two ids
    // follow without a separator, each padded to five digits: 42001 and 17 give 4200100017.
    writer.parameter({42001, 17, 1, "Voltage", "V"});
    writer.data(m);
    oldForm = 1;
    writer.data(m);
    // Nine digits are the least width of the time, not a limit, so this ten-digit value is written
    // whole. Without samples the line ends after the ids, with no trailing semicolon.
    writer.data({4294967295u, 5, 0, {}});
    // The old form drops type and decimals and writes the finished value: 125 with one decimal
    // becomes 12.5, and raw 253 of type 0 is taken as a signed byte, 253 - 256 = -3. The type 2
    // sample keeps its index and semicolon but has an empty value.
    EXPECT_EQ(lines, (Lines{"000000000;4200100017;1;Voltage;V", "000012345;4200100017;1;1;1;125;2;0;0;253;7;2;0;513",
                            "000012345;4200100017;1;12.5;2;-3;7;", "4294967295;0000500000"}));
}

TEST(ViewerLineWriter, ALineIsCutAtItsBuffer) {
    // Each sample adds 17 characters (";1;8;2;-123456789") to a head of 20, so the full text would
    // be 3420 long. The test reaches the cut only while the buffer is smaller than that.
    std::vector<zor::SampleValue> many(200, zor::typedSample(1, 8, 2, -123456789));
    char line[zor::VIEWER_LINE_SIZE];
    size_t n = zor::formatDataLine(line, sizeof line, {1, 2, 3, many}, false);
    // The returned length is what was stored, without the terminator, and not the length the full
    // line would have had.
    EXPECT_EQ(n, zor::VIEWER_LINE_SIZE - 1);
    EXPECT_EQ(std::string(line).size(), n);
}

// The line as printf formats it: what the writer's own number formatting
// must give, byte for byte, also where the buffer cuts it.
size_t printfDataLine(char* out, size_t size, const zor::DataMessage& m) {
    // Needs a size of at least 1, since the terminator is written before anything else.
    out[0] = '\0';
    size_t len = appendFormatted(out, 0, size, "%09u;%05u%05u", m.timestampMs, static_cast<unsigned>(m.id1),
                                 static_cast<unsigned>(m.id2));
    // len is both the result of one append and the start of the next.
    for (const zor::SampleValue& v : m.values)
        len = appendFormatted(out, len, size, ";%u;%u;%u;%ld", static_cast<unsigned>(v.index),
                              static_cast<unsigned>(v.dataType), static_cast<unsigned>(v.decimals),
                              static_cast<long>(v.rawValue));
    return len;
}

TEST(ViewerLineWriter, NumbersAsPrintfGivesThemAtEveryCut) {
    // The extremes of each field: INT32_MIN has no positive counterpart in 32 bits, and the
    // negative type and decimals go through %u, so -1 must come out as 4294967295 and -7 as
    // 4294967289.
    const zor::SampleValue values[] = {
        {0, 0, 0, 0, {}, {}},
        {4294967295u, -1, -7, INT32_MIN, {}, {}},
        {31, 15, 3, INT32_MAX, {}, {}},
        {7, 2, 0, -1, {}, {}},
    };
    // The longest of these lines has 102 characters, so sizes up to 160 cover a cut at every
    // position as well as the uncut line.
    const zor::DataMessage messages[] = {{0, 0, 0, values}, {4294967295u, 65535, 65535, values}, {123, 7, 42, {}}};
    for (const zor::DataMessage& m : messages)
        for (size_t size = 1; size <= 160; ++size) {
            // As large as the biggest size tried. Both are left unset, so a missing terminator is
            // not hidden by zeros already there.
            char want[160], got[160];
            const size_t wantLen = printfDataLine(want, size, m);
            EXPECT_EQ(zor::formatDataLine(got, size, m, false), wantLen) << size;
            EXPECT_STREQ(got, want) << size;
        }
}

TEST(FanOutSink, EverySinkHearsEverythingInOrder) {
    RecordingSink a, b;
    zor::FanOutSink fan;
    fan.add(a);
    fan.add(b);
    fan.beginSource({"flight"});
    fan.parameter({1, 2, 3, "Alt", "m"});
    const zor::SampleValue v[] = {zor::typedSample(3, 4, 0, 100)};
    fan.data({7, 1, 2, v});
    fan.endSource();
    // A recorded sample reads index=type/decimals/raw/value text.
    const Lines expected{"begin flight", "parameter 1:2 3 Alt [m]", "data 7 1:2 3=4/0/100/100", "end"};
    EXPECT_EQ(a.events, expected);
    EXPECT_EQ(b.events, expected);
}

class DecoderSink : public ProcessFixture {
protected:
    void decode(const std::vector<uint8_t>& m, uint32_t ts, zor::TelemetrySink& to) {
        // A new state for each call, so nothing is carried from one decoded message to the next.
        MxMessage state{};
        decodeTelemetryMessage(m.data(), static_cast<int32_t>(m.size()), ts, false, state, testDecodeEnv(), to);
    }
    RecordingSink sink;
};

TEST_F(DecoderSink, TableDescriptorsOnceBeforeTheDevicesData) {
    const std::vector<uint8_t> data = {0x4B, 0x11, 0xA4, 0x11, 0x00, 0x00, 0x11, 0x7D, 0x20, 0x20, 0x9D, 0xA3};
    const std::vector<uint8_t> descriptor = {0x10, 0x11, 0xA4, 0x11, 0x00, 0x00, 0x01, 0x39, 0x56,
                                             0x6F, 0x6C, 0x74, 0x61, 0x67, 0x65, 0x56, 0x5D};
    testStore().allocMxPar(1);
    // The index stands between the two ids here, whereas a parameter event gives both ids first.
    testStore().setMxPar(42001, 0, 17, "Battery", "");
    testStore().setMxPar(42001, 2, 17, "Current", "A");
    zor::AnnouncingSink told(sink, testStore().deviceTable());
    decode(data, 100, told);
    decode(data, 120, told);
    decode(descriptor, 130, told);
    // The whole table entry of the device is announced, not just what the message carries: index 0
    // is told though no sample has it, and index 1 waits for its own descriptor message, which
    // passes straight through.
    EXPECT_EQ(sink.events, (Lines{"parameter 42001:17 0 Battery []", "parameter 42001:17 2 Current [A]",
                                  "data 100 42001:17 1=1/1/125/12.5 2=0/0/253/-3",
                                  "data 120 42001:17 1=1/1/125/12.5 2=0/0/253/-3",
                                  "parameter 42001:17 1 Voltage [V]"}));
    // The decoder alone tells only what the messages carry.
    sink.events.clear();
    decode(data, 140, sink);
    EXPECT_EQ(sink.events, Lines{"data 140 42001:17 1=1/1/125/12.5 2=0/0/253/-3"});
}

}  // namespace
