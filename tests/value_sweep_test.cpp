// SPDX-License-Identifier: GPL-3.0-or-later
// Every text a decoded value becomes, over a wide sweep of field bit
// patterns: the viewer's data line in both value forms, the value's text in
// DBG.LOG, and the value a flight reads (its text and its number), for each
// field type with every sign, decimal and flag bit, the largest and smallest
// values, dates and times that name no day or time, GPS at its limits and
// the devices whose fields get a decimal added; and the values a flight
// reads from typed .log lines. The texts are pinned by their digest, taken
// from the decoder as it formatted each value from its bytes (since a .log
// line's typed value carries its meaning, its old-form line shows the text
// too, where it was empty; no program writes viewer lines from a .log file):
// a change of any byte of any text fails here. To see what changed, run the test with
// ZOR_VALUE_SWEEP_OUT=<file> before and after the change and compare the files.
#include "flight/log_parser.h"
#include "flight/parameters.h"
#include "telemetry/decoder.h"
#include "telemetry/runtime_flags.h"
#include "telemetry/viewer_line_writer.h"
#include "test_support.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// FNV-1a, 64 bits, over every line and its end.
struct Digest {
    uint64_t h = 0xcbf29ce484222325ull;
    uint64_t lines = 0;
    void add(const std::string& s) {
        for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
        h = (h ^ '\n') * 0x100000001b3ull;
        ++lines;
    }
};

std::string flightText(const zor::flight::FlightValue& v) {
    char n[40];
    snprintf(n, sizeof n, "%.17g", v.number());
    return std::to_string(static_cast<int>(v.kind)) + " " + v.text() + " " + n;
}

// What a data message becomes: its line in both forms and, per value, what a flight reads.
struct TextSink : zor::TelemetrySink {
    std::string out;
    zor::flight::ParameterTable table;
    void parameter(const zor::ParameterInfo&) override {}
    void data(const zor::DataMessage& m) override {
        char line[zor::VIEWER_LINE_SIZE];
        zor::formatDataLine(line, sizeof line, m, false);
        out = line;
        zor::formatDataLine(line, sizeof line, m, true);
        out += " | ";
        out += line;
        for (const zor::SampleValue& v : m.values) out += " | " + flightText(table.read(m, v));
    }
};

class ValueSweep : public ProcessFixture {
protected:
    void SetUp() override {
        ProcessFixture::SetUp();
        flags.saveDebugFile = 1;
        flags.debugLogPath = "/dbg/DBG.LOG";
    }

    // One field as the only value of a data message of device id1.
    void field(const Bytes& f, uint16_t id1 = 42001) {
        Bytes m = {0, static_cast<uint8_t>(id1 & 0xFF), static_cast<uint8_t>(id1 >> 8), 17, 0, 0};
        m.insert(m.end(), f.begin(), f.end());
        m[0] = static_cast<uint8_t>(0x40 | m.size());
        m.push_back(crc8(m.data(), m.size()));
        MxMessage state{};
        sink.out.clear();
        decodeTelemetryMessage(m.data(), static_cast<int32_t>(m.size()), 1234, false, state, {&flags}, sink);
        // The message's line in DBG.LOG, after its hex dump.
        const std::string dbg = fs.get(flags.debugLogPath);
        fs.remove(flags.debugLogPath);
        std::string hex;
        char b[4];
        for (uint8_t x : f) snprintf(b, sizeof b, "%02X", x), hex += b;
        emit(hex + " @" + std::to_string(id1) + " | " + sink.out + " | " + dbg.substr(dbg.rfind("\r\n") + 2));
    }

    // One typed .log value of device 00001:00002, read by a flight.
    void logValue(int type, int dec, int64_t raw) {
        const std::string text = "000000001;0000100002;1;" + std::to_string(type) + ";" + std::to_string(dec) + ";" +
                                 std::to_string(raw);
        sink.out.clear();
        zor::flight::LogParser parser(sink);
        parser.feed(text.data(), text.size());
        parser.finish();
        emit(text + " | " + sink.out);
    }

    void emit(const std::string& line) {
        digest.add(line);
        if (dump) fprintf(dump, "%s\n", line.c_str());
    }

    void sweep() {
        const uint32_t lows[] = {0, 1, 2, 9, 10, 99, 100, 999, 1000, 0x1234, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF,
                                 0x7FFFFF, 0x800000, 0x98967F, 0x989680, 0xFFFFFE, 0xFFFFFF, 0xA5C35A};
        // Numbers: every 1- and 2-byte field; 3- and 4-byte fields with every top byte (sign,
        // decimals, high bits) over low bytes at their edges, and pseudo-random ones.
        for (int v = 0; v < 256; ++v) field({0x10, static_cast<uint8_t>(v)});
        for (int v = 0; v < 65536; ++v) field({0x11, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
        for (int top = 0; top < 256; ++top)
            for (uint32_t low : lows) {
                const auto t = static_cast<uint8_t>(top);
                field({0x14, static_cast<uint8_t>(low), static_cast<uint8_t>(low >> 8), t});
                field({0x18, static_cast<uint8_t>(low), static_cast<uint8_t>(low >> 8), static_cast<uint8_t>(low >> 16), t});
            }
        uint32_t x = 12345;
        for (int i = 0; i < 20000; ++i) {
            x = x * 1664525u + 1013904223u;
            field({0x14, static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x >> 16)});
            field({0x18, static_cast<uint8_t>(x >> 3), static_cast<uint8_t>(x >> 11), static_cast<uint8_t>(x >> 19),
                   static_cast<uint8_t>(x >> 24 | x << 5)});
        }
        // Dates and times: every third byte (two-digit year or hours, the date bit, the
        // bits above) over months/minutes and days/seconds at and past their limits.
        const uint8_t mid[] = {0, 1, 2, 3, 4, 9, 10, 11, 12, 13, 23, 24, 31, 59, 60, 61, 99, 100, 255};
        const uint8_t low[] = {0, 1, 9, 10, 28, 29, 30, 31, 32, 59, 60, 61, 99, 100, 255};
        for (int a = 0; a < 256; ++a)
            for (uint8_t b1 : mid)
                for (uint8_t b0 : low) field({0x15, b0, b1, static_cast<uint8_t>(a)});
        // GPS: every degree over minutes at their limits, in each quarter, with the other bits of the top byte.
        const uint16_t minutes[] = {0, 1, 500, 999, 1000, 30500, 59999, 60000, 65535};
        const uint8_t tops[] = {0x00, 0x20, 0x40, 0x60, 0x80, 0xA0, 0xC0, 0xE0, 0x1F, 0x5A, 0xFF};
        for (uint8_t t : tops)
            for (int deg = 0; deg < 256; ++deg)
                for (uint16_t mi : minutes)
                    field({0x19, static_cast<uint8_t>(mi), static_cast<uint8_t>(mi >> 8), static_cast<uint8_t>(deg), t});
        // Types without a value, by their widths.
        for (int type : {2, 3, 6, 7, 10, 11, 12, 13, 14, 15})
            for (uint8_t fill : {0x00, 0x5A, 0xA5, 0xFF}) {
                Bytes f(1 + valueBytesOf(type), fill);
                f[0] = static_cast<uint8_t>(0x10 | type);
                field(f);
            }
        // The index in a byte of its own.
        for (int idx : {0, 1, 15, 16, 200, 255}) field({0x00, static_cast<uint8_t>(idx), 0x9D});
        // Devices that add a decimal to an 8/1 field without decimals; the neighbours that do not.
        for (uint16_t id1 : {43008, 43009, 43010, 43011, 43012})
            for (int top = 0; top < 256; top += 8)
                for (uint8_t lo : {0x00, 0x01, 0x7D, 0xFF}) {
                    field({0x81, lo, static_cast<uint8_t>(top)}, id1);
                    field({0x91, lo, static_cast<uint8_t>(top)}, id1);
                    field({0x84, lo, 0x00, static_cast<uint8_t>(top)}, id1);
                }
        // Typed .log values: every type and decimals over the raw values each width takes.
        for (int type = 0; type < 16; ++type) {
            const int w = valueBytesOf(type);
            std::vector<int64_t> raws;
            if (w < 4) {
                const int64_t top = int64_t{7} << (8 * w - 3), span = int64_t{1} << (8 * w - 3);
                for (int64_t r : {int64_t{0}, int64_t{1}, int64_t{9}, int64_t{10}, int64_t{99}, int64_t{100},
                                  int64_t{999}, int64_t{1000}, int64_t{60000}, int64_t{0x1234}, int64_t{0x0D2D1E},
                                  int64_t{0x18060F}, int64_t{0x1F63FF}})
                    if (r < span) raws.push_back(r), raws.push_back(top | r);
                raws.push_back(span - 1);
                raws.push_back(top | (span - 1));
            } else {
                for (int64_t r : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{1000}, int64_t{-1000}, int64_t{0x00307724},
                                  int64_t{0x00FFFFFF}, int64_t{0x0D2D1E}, int64_t{-123456789}, (int64_t{1} << 29) - 1,
                                  -(int64_t{1} << 29)})
                    raws.push_back(r);
                if (w > 4) raws.push_back(INT32_MAX), raws.push_back(INT32_MIN);
            }
            for (int dec = 0; dec < 4; ++dec)
                for (int64_t r : raws) logValue(type, dec, r);
        }
    }

    zor::RuntimeFlags flags;
    TextSink sink;
    Digest digest;
    FILE* dump = nullptr;
};

TEST_F(ValueSweep, EveryTextOfEveryValueAsBefore) {
    dump = getenv("ZOR_VALUE_SWEEP_OUT") ? fopen(getenv("ZOR_VALUE_SWEEP_OUT"), "w") : nullptr;
    sweep();
    if (dump) fclose(dump);
    EXPECT_EQ(digest.lines, 217926u);
    EXPECT_EQ(digest.h, 0xb8aaa0826551f3b0ull) << std::hex << digest.h;
}

}  // namespace
