// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/decoder.h"
#include "telemetry/diag_log.h"
#include "viewer_support.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A message with its check byte: header, id1, id2, rnd, payload, CRC-8.
Bytes message(int hType, uint16_t id1, uint16_t id2, const Bytes& payload) {
    Bytes m;
    // The top two bits hold the type and the low six the number of bytes that follow: two IDs of
    // two bytes, the rnd byte, the payload and the check byte. A five-byte payload of type 1 gives
    // 0x40 | 11 = 0x4B. The payload may have at most 57 bytes (5 + 57 + 1 = 63); one more would
    // spill into the type bits.
    m.push_back(static_cast<uint8_t>((hType << 6) | (5 + payload.size() + 1)));
    // Both IDs go low byte first: 42001 is 0xA411 and is stored as 11 A4.
    m.push_back(id1 & 0xFF);
    m.push_back(id1 >> 8);
    m.push_back(id2 & 0xFF);
    m.push_back(id2 >> 8);
    m.push_back(0x00);
    m.insert(m.end(), payload.begin(), payload.end());
    // The check byte covers everything before it, the header included, so it must be added last.
    m.push_back(crc8(m.data(), m.size()));
    return m;
}

// Type 1 with 11 bytes to follow, ID 42001:17. The field 11 7D 20 is index 1, type 1, one decimal,
// value 125, so 12.5. The field 20 9D is index 2, type 0; its 0x9D has the sign bit set and value
// bits 29, and 29 - 32 = -3.
const Bytes DATA_EXAMPLE = {0x4B, 0x11, 0xA4, 0x11, 0x00, 0x00, 0x11, 0x7D, 0x20, 0x20, 0x9D, 0xA3};
// Type 0 with 16 bytes to follow. After the IDs and rnd come the index 1 and 0x39, which packs the
// text lengths: 7 in the upper five bits for "Voltage" and 1 in the lower three for "V".
const Bytes DESCRIPTOR_EXAMPLE = {0x10, 0x11, 0xA4, 0x11, 0x00, 0x00, 0x01, 0x39, 0x56,
                                  0x6F, 0x6C, 0x74, 0x61, 0x67, 0x65, 0x56, 0x5D};

TEST(Crc8, CheckValueAndSelfCheck) {
    const char* digits = "123456789";
    // 0xF4 is the well-known check value of the CRC-8 with polynomial 0x07 and start value 0 over
    // these nine digits.
    EXPECT_EQ(crc8(reinterpret_cast<const uint8_t*>(digits), 9), 0xF4);
    // A CRC taken over a message together with its own check byte comes out as 0. The decoder
    // tests lean on this: any other result marks a damaged message.
    EXPECT_EQ(crc8(DATA_EXAMPLE.data(), DATA_EXAMPLE.size()), 0);
    EXPECT_EQ(crc8(DESCRIPTOR_EXAMPLE.data(), DESCRIPTOR_EXAMPLE.size()), 0);
    EXPECT_EQ(crc8(nullptr, 0), 0);
    // The table agrees with the shift-by-shift CRC after every byte of a run
    // that meets each byte value after many CRCs.
    uint8_t slow = 0;
    std::vector<uint8_t> run;
    for (int i = 0; i < 2048; ++i) {
        // 13 is odd, so each block of 256 steps goes through all 256 byte values. Adding i >> 8
        // shifts every later block by one, so the blocks differ.
        run.push_back(static_cast<uint8_t>(i * 13 + (i >> 8)));
        slow ^= run.back();
        // The plain bitwise form, highest bit first: when a set bit is shifted out, the polynomial
        // 0x07 is folded in.
        for (int b = 0; b < 8; ++b) slow = static_cast<uint8_t>((slow & 0x80) ? (slow << 1) ^ 0x07 : slow << 1);
        ASSERT_EQ(crc8(run.data(), run.size()), slow) << i;
    }
}

// The field's typed value, by the texts it gives: the old value form's and DBG.LOG's.
std::string valueText(const zor::TypedValue& v) {
    // The buffer starts as an empty string and the text is added at position 0, so a type without
    // text must come back as "".
    char t[64] = "";
    zor::appendValueText(t, 0, sizeof t, v);
    return t;
}
std::string debugText(const zor::TypedValue& v) {
    char t[64] = "";
    zor::appendDebugText(t, 0, sizeof t, v);
    return t;
}

// The first byte of a field has the index in its high nibble and the type in its low one. In the
// numeric types the last byte carries the sign in bit 7, the decimals in bits 5 and 6, and the top
// five value bits below them.
TEST(ProcParam, EveryDataType) {
    struct Case {
        Bytes field;
        // consumed counts all bytes of the field, the first one included. rawValue has its sign
        // carried up only to the field's own width, so -3 in one byte is expected as 253 and not
        // as -3; only the four-byte types can come out negative.
        int32_t consumed, parIndex, dataType, decimals, sign, rawValue;
        const char* logText;
        const char* debugText;
    };
    // Example: 11 83 BF gives 0xBF83. Its top bits 101 mean negative with one decimal, the value
    // bits are 0x1F83 = 8067, and 8067 - 8192 = -125, so -12.5 with raw value 0xFF83 = 65411. In
    // the GPS rows 0x7724 is 30500 thousandths of a minute, and 48 + 30.5 / 60 = 48.5083333. Their
    // literals are split after \xB0 because the digits that follow would otherwise be read as part
    // of the escape.
    const Case cases[] = {
        // Numbers of 5, 13, 21 and 29 value bits, both signs, with decimals.
        {{0x20, 0x9D}, 2, 2, 0, 0, 1, 253, "-3", "-3"},
        {{0x30, 0x25}, 2, 3, 0, 1, 0, 5, "0.5", "0.5"},
        {{0x30, 0xFF}, 2, 3, 0, 3, 1, 255, "-0.001", "-0.001"},
        {{0x11, 0x7D, 0x20}, 3, 1, 1, 1, 0, 125, "12.5", "12.5"},
        {{0x11, 0xFF, 0x9F}, 3, 1, 1, 0, 1, 65535, "-1", "-1"},
        {{0x11, 0x83, 0xBF}, 3, 1, 1, 1, 1, 65411, "-12.5", "-12.5"},
        {{0x14, 0x40, 0x42, 0x6F}, 4, 1, 4, 3, 0, 1000000, "1000.000", "1000.000"},
        {{0x14, 0xFF, 0xFF, 0x9F}, 4, 1, 4, 0, 1, 16777215, "-1", "-1"},
        {{0x18, 0xEB, 0x32, 0xA4, 0xD8}, 5, 1, 8, 2, 1, -123456789, "-1234567.89", "-1234567.89"},
        {{0x18, 0xFF, 0xFF, 0xFF, 0x1F}, 5, 1, 8, 0, 0, 0x1FFFFFFF, "536870911", "536870911"},
        // The ends of each width, and zero with three decimals.
        {{0x10, 0x1F}, 2, 1, 0, 0, 0, 31, "31", "31"},
        {{0x10, 0x80}, 2, 1, 0, 0, 1, 224, "-32", "-32"},
        {{0x10, 0xE0}, 2, 1, 0, 3, 1, 224, "-0.032", "-0.032"},
        {{0x10, 0x60}, 2, 1, 0, 3, 0, 0, "0.000", "0.000"},
        {{0x11, 0xFF, 0x1F}, 3, 1, 1, 0, 0, 8191, "8191", "8191"},
        {{0x11, 0x00, 0x80}, 3, 1, 1, 0, 1, 57344, "-8192", "-8192"},
        {{0x11, 0xFF, 0x7F}, 3, 1, 1, 3, 0, 8191, "8.191", "8.191"},
        {{0x14, 0xFF, 0xFF, 0x1F}, 4, 1, 4, 0, 0, 2097151, "2097151", "2097151"},
        {{0x14, 0x00, 0x00, 0x80}, 4, 1, 4, 0, 1, 14680064, "-2097152", "-2097152"},
        {{0x18, 0x00, 0x00, 0x00, 0x80}, 5, 1, 8, 0, 1, -536870912, "-536870912", "-536870912"},
        {{0x18, 0x00, 0x00, 0x00, 0xE0}, 5, 1, 8, 3, 1, -536870912, "-536870.912", "-536870.912"},
        // Date (bit 5 of the third byte) and time of day.
        {{0x15, 15, 6, 0x20 | 24}, 4, 1, 5, 1, 0, 0x18060F, "150624", "24/06/15"},
        {{0x15, 30, 45, 13}, 4, 1, 5, 0, 0, 0x0D2D1E, "134530", "13:45:30"},
        // Bytes that name no date or time are shown as they are; the sign bit changes nothing.
        {{0x15, 0xFF, 0xFF, 0x3F}, 4, 1, 5, 1, 0, 0x1FFFFF, "25525531", "31/255/255"},
        {{0x15, 99, 99, 0x1F}, 4, 1, 5, 0, 0, 0x1F6363, "319999", "31:99:99"},
        {{0x15, 1, 1, 0xA0}, 4, 1, 5, 1, 1, 0xE00101, "010100", "00/01/01"},
        // GPS: 48 degrees 30.500 minutes in each quarter.
        {{0x19, 0x24, 0x77, 48, 0x00}, 5, 1, 9, 0, 0, 0x00307724, "48.5083333", "48\xB0" "30.500'N"},
        {{0x19, 0x24, 0x77, 48, 0x20}, 5, 1, 9, 1, 0, 0x00307724, "48.5083333", "48\xB0" "30.500'E"},
        {{0x19, 0x24, 0x77, 48, 0x40}, 5, 1, 9, 2, 0, 0x00307724, "-48.5083333", "48\xB0" "30.500'S"},
        {{0x19, 0x24, 0x77, 48, 0x60}, 5, 1, 9, 3, 0, 0x00307724, "-48.5083333", "48\xB0" "30.500'W"},
        // The largest degrees and minutes; south of zero; a whole degree of minutes.
        {{0x19, 0xFF, 0xFF, 0xFF, 0xFF}, 5, 1, 9, 3, 1, -1, "-256.0922500", "255\xB0" "65.535'W"},
        {{0x19, 0x00, 0x00, 0x00, 0x40}, 5, 1, 9, 2, 0, 0, "-0.0000000", "0\xB0" "0.000'S"},
        {{0x19, 0x60, 0xEA, 0x00, 0x00}, 5, 1, 9, 0, 0, 60000, "1.0000000", "0\xB0" "60.000'N"},
        // Types without text are skipped over by their width.
        {{0x72, 0x01, 0x02}, 3, 7, 2, 0, 0, 0x0201, "", ""},
        {{0x73, 0x01, 0x82}, 3, 7, 3, 0, 1, 0xE201, "", ""},
        {{0x76, 1, 2, 3}, 4, 7, 6, 0, 0, 0x030201, "", ""},
        {{0x77, 1, 2, 3}, 4, 7, 7, 0, 0, 0x030201, "", ""},
        {{0x7A, 1, 2, 3, 4}, 5, 7, 10, 0, 0, 0x04030201, "", ""},
        {{0x7B, 1, 2, 3, 4}, 5, 7, 11, 0, 0, 0x04030201, "", ""},
        {{0x7C, 1, 2, 3, 4, 0x25}, 6, 7, 12, 1, 0, 0x04030201, "", ""},
        {{0x7F, 1, 2, 3, 4, 5}, 6, 7, 15, 0, 0, 0x04030201, "", ""},
        // Index nibble 0: the index stands in the next byte.
        {{0x00, 200, 0x9D}, 3, 200, 0, 0, 1, 253, "-3", "-3"},
        {{0x01, 0, 0x7D, 0x20}, 4, 0, 1, 1, 0, 125, "12.5", "12.5"},
    };
    for (const auto& c : cases) {
        // A new zeroed state for each row, so that no value of the row before can make a check
        // pass.
        MxMessage s{};
        Bytes f = c.field;
        // procParam() gets a bare pointer and no length. The padding keeps its reads inside the
        // vector, as the longest field here has six bytes.
        f.resize(8, 0);
        std::string name = ::testing::PrintToString(c.field);
        EXPECT_EQ(procParam(f.data(), s, false), c.consumed) << name;
        EXPECT_EQ(s.parIndex, c.parIndex) << name;
        EXPECT_EQ(s.dataType, c.dataType) << name;
        EXPECT_EQ(s.decimals, c.decimals) << name;
        EXPECT_EQ(s.sign, c.sign) << name;
        EXPECT_EQ(s.rawValue, c.rawValue) << name;
        EXPECT_EQ(valueText(s.value), c.logText) << name;
        EXPECT_EQ(debugText(s.value), c.debugText) << name;
    }
}

// The correction needs the flag, a first byte of 0x81 (index 8, type 1) and a field with no
// decimals. Each row after the first breaks one of these conditions and must keep its own
// decimals.
TEST(ProcParam, FixDecimalsOnlyForAnEightOneFieldWithoutDecimals) {
    struct Case {
        Bytes field;
        bool fix;
        int32_t decimals;
        const char* text;
    };
    const Case cases[] = {
        {{0x81, 0x7D, 0x00}, true, 1, "125"},   // reports 1; the text keeps its own digits
        {{0x81, 0x7D, 0x00}, false, 0, "125"},
        {{0x81, 0x7D, 0x40}, true, 2, "1.25"},  // has decimals of its own
        {{0x91, 0x7D, 0x00}, true, 0, "125"},   // another index
        {{0x84, 0x7D, 0x00, 0x00}, true, 0, "125"},  // another type
    };
    for (const auto& c : cases) {
        MxMessage s{};
        Bytes f = c.field;
        f.resize(8, 0);
        procParam(f.data(), s, c.fix);
        EXPECT_EQ(s.decimals, c.decimals) << ::testing::PrintToString(c.field) << c.fix;
        // The reported decimals change in the state and in the typed value alike, yet the text
        // stays "125". The text therefore cannot be worked out from value.decimals alone.
        EXPECT_EQ(s.value.decimals, c.decimals) << ::testing::PrintToString(c.field) << c.fix;
        EXPECT_EQ(valueText(s.value), c.text);
    }
}

class Decoder : public ViewerFixture {
protected:
    // The base fixture has to be set up first. The log folder comes from the settings and must
    // turn out as /opt/zor, because dbg() reads DBG.LOG there; the started viewer is what fills
    // sentLines().
    void SetUp() override {
        ViewerFixture::SetUp();
        testFlags().setLogFolder(testSettings().dataFolder());
        openLink();
        startViewer();
    }
    // With lineByte set, the first byte of b is the input line and kind, and the message itself
    // starts after it. The size passed on counts that byte too.
    int32_t decode(const Bytes& b, uint32_t ts, bool lineByte = false) {
        return decodeTelemetryMessage(b.data(), static_cast<int32_t>(b.size()), ts, lineByte, state, testDecodeEnv(), writer);
    }
    std::string dbg() { return fs.get(platform::nativePath("/opt/zor/DBG.LOG")); }
    // Shared by all decode() calls of a test, so a test can look at what the last message left
    // behind.
    MxMessage state{};
};

TEST_F(Decoder, WorkedExamples) {
    struct Case {
        const Bytes& msg;
        // The old form sends index;text for each field, the typed form index;type;decimals;raw
        // value. So -3 at index 2 is "2;-3" in one and "2;0;0;253" in the other.
        bool oldForm;
        const char* line;
        const char* debugText;
    };
    const Case cases[] = {
        {DATA_EXAMPLE, true, "000012345;4200100017;1;12.5;2;-3", "In9, ID=42001:00017 Par1=12.5 Par2=-3"},
        {DATA_EXAMPLE, false, "000012345;4200100017;1;1;1;125;2;0;0;253", "In9, ID=42001:00017 Par1=12.5 Par2=-3"},
        {DESCRIPTOR_EXAMPLE, false, "000000000;4200100017;1;Voltage;V",
         "In9, ID=42001:00017 *** Par1 Descr:Voltage Unit:V"},
    };
    testFlags().saveDebugFile = 1;
    for (const auto& c : cases) {
        // Log text is appended, so the file is removed before each message to let the whole of it
        // be compared below.
        fs.remove(platform::nativePath("/opt/zor/DBG.LOG"));
        testFlags().oldParameters = c.oldForm ? 1 : 0;
        EXPECT_EQ(decode(c.msg, 12345), 0);
        ASSERT_FALSE(sentLines().empty());
        EXPECT_EQ(sentLines().back(), c.line);
        char dump[HEX_DUMP_BUF_SIZE];
        // The dump in the log starts after the header byte, hence one byte less and a pointer
        // moved on by one.
        hexDump(dump, c.msg.size() - 1, c.msg.data() + 1);
        EXPECT_EQ(dbg(), std::string("\r\nHidden message deCrypt:") + dump + "\r\n" + c.debugText);
    }
    EXPECT_EQ(sentLines().size(), 3u);
    EXPECT_EQ(state.MX_line, 9);
    EXPECT_STREQ(state.label, "Voltage");
    EXPECT_STREQ(state.unit, "V");
}

TEST_F(Decoder, DataLinesInBothForms) {
    struct Case {
        Bytes payload;
        uint32_t ts;
        uint16_t id1;
        const char* oldLine;
        const char* typedLine;
    };
    const Case cases[] = {
        // No complete field: the line carries no value.
        {{}, 12345, 42001, "000012345;4200100017", "000012345;4200100017"},
        // Ten-digit time stamps print in full.
        {{0x20, 0x9D}, 4294967295u, 42001, "4294967295;4200100017;2;-3", "4294967295;4200100017;2;0;0;253"},
        // A skipped type: the index and an empty text.
        {{0x72, 0x01, 0x02, 0x20, 0x9D}, 1, 42001, "000000001;4200100017;7;;2;-3",
         "000000001;4200100017;7;2;0;513;2;0;0;253"},
        // Index byte 0, and a negative 29-bit value.
        {{0x00, 200, 0x9D, 0x18, 0xEB, 0x32, 0xA4, 0xD8}, 7, 42001, "000000007;4200100017;200;-3;1;-1234567.89",
         "000000007;4200100017;200;0;0;253;1;8;2;-123456789"},
        // The fixDecimals devices report 1 for an 8/1 field without decimals.
        {{0x81, 0x7D, 0x00}, 5, 43009, "000000005;4300900017;8;125", "000000005;4300900017;8;1;1;125"},
        {{0x81, 0x7D, 0x00}, 5, 43011, "000000005;4301100017;8;125", "000000005;4301100017;8;1;1;125"},
        {{0x81, 0x7D, 0x00}, 5, 43012, "000000005;4301200017;8;125", "000000005;4301200017;8;1;0;125"},
        {{0x81, 0x7D, 0x00}, 5, 43008, "000000005;4300800017;8;125", "000000005;4300800017;8;1;0;125"},
    };
    for (const auto& c : cases) {
        Bytes m = message(1, c.id1, 17, c.payload);
        testFlags().oldParameters = 1;
        decode(m, c.ts);
        // The same message goes out again in the typed form, so the last two lines sent always
        // belong to the current row.
        testFlags().oldParameters = 0;
        decode(m, c.ts);
        auto lines = sentLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], c.oldLine);
        EXPECT_EQ(lines.back(), c.typedLine);
    }
}

TEST_F(Decoder, ADescriptorLineAlwaysHasTimeStampZero) {
    decode(DESCRIPTOR_EXAMPLE, 987654);
    // Label length 3 in the upper five bits and unit length 2 in the lower three, followed by
    // "RPM" and "xy" with nothing between them.
    Bytes m = message(0, 1, 2, {5, (3 << 3) | 2, 'R', 'P', 'M', 'x', 'y'});
    decode(m, 4294967295u);
    EXPECT_EQ(sentLines(), (std::vector<std::string>{"000000000;4200100017;1;Voltage;V", "000000000;0000100002;5;RPM;xy"}));
}

TEST_F(Decoder, AWrongCheckByteOnlyMarksTheDebugText) {
    testFlags().saveDebugFile = 1;
    Bytes m = DATA_EXAMPLE;
    // Turning one bit of the check byte leaves the fields whole, so the viewer line must be the
    // same as for the undamaged message.
    m.back() ^= 0x01;
    testFlags().oldParameters = 1;
    decode(m, 12345);
    EXPECT_EQ(sentLines(), std::vector<std::string>{"000012345;4200100017;1;12.5;2;-3"});
    char mark[16];
    // The mark shows the CRC over the whole message, check byte included. One wrong low bit leaves
    // 01 before the last eight shifts, which turn it into 07.
    snprintf(mark, sizeof mark, "Crc1=%02X ", crc8(m.data(), m.size()));
    EXPECT_NE(dbg().find(std::string("\r\n") + mark + "In9, ID=42001:00017 Par1=12.5"), std::string::npos) << dbg();
}

TEST_F(Decoder, HeaderTypesTwoAndThreeGiveTheDebugTextOnly) {
    testFlags().saveDebugFile = 1;
    for (int t : {2, 3}) {
        fs.remove(platform::nativePath("/opt/zor/DBG.LOG"));
        // The payload is a valid 12.5 field, so its absence from the log and the viewer comes from
        // the header type and not from the data.
        Bytes m = message(t, 42001, 17, {0x11, 0x7D, 0x20});
        decode(m, 1);
        char dump[HEX_DUMP_BUF_SIZE];
        hexDump(dump, m.size() - 1, m.data() + 1);
        EXPECT_EQ(dbg(), std::string("\r\nHidden message deCrypt:") + dump + "\r\nIn9, ID=42001:00017") << t;
    }
    EXPECT_TRUE(sentLines().empty());
}

TEST_F(Decoder, LineByteAndTheOldAlarmForm) {
    testFlags().saveDebugFile = 1;
    testFlags().oldParameters = 1;
    Bytes live = DATA_EXAMPLE;
    // The high nibble is the input line and the low nibble the kind.
    live.insert(live.begin(), 0x3F);  // input line 3, kind 15
    decode(live, 50, true);
    EXPECT_EQ(state.MX_line, 3);
    EXPECT_EQ(state.kind, 15);
    EXPECT_EQ(sentLines(), std::vector<std::string>{"000000050;4200100017;1;12.5;2;-3"});
    EXPECT_NE(dbg().find("\r\nIn3, ID=42001:00017 Par1=12.5 Par2=-3"), std::string::npos);

    fs.remove(platform::nativePath("/opt/zor/DBG.LOG"));
    // This kind gives neither a hex dump nor parameters: the log shows just the line number and
    // the byte A7, the third of the four.
    const Bytes alarm = {0x21, 0x55, 0xA7, 0x00};  // input line 2, kind 1
    EXPECT_EQ(decode(alarm, 60, true), 0);
    EXPECT_EQ(dbg(), "\r\nIn2, Alarm:0xA7");
    EXPECT_EQ(sentLines().size(), 1u) << "nothing goes to the viewer";
}

TEST_F(Decoder, LengthLimitsDoNothing) {
    testFlags().saveDebugFile = 1;
    Bytes big(261, 0x4B), small(3, 0x4B);
    EXPECT_EQ(decode(big, 1), 1);
    EXPECT_EQ(decode(small, 1), 2);
    // The lower limit counts the line byte: three bytes in all are too few with or without it.
    Bytes withLine = {0x3F, 0x4B, 0x11};  // 3 with the line byte
    EXPECT_EQ(decode(withLine, 1, true), 2);
    EXPECT_FALSE(fs.has(platform::nativePath("/opt/zor/DBG.LOG")));
    EXPECT_TRUE(sentLines().empty());
    // 260 bytes is the longest message taken. It is decoded only after the checks above, since it
    // may write to the log that they expect to be absent.
    Bytes most(260, 0);
    most[0] = 0x4B;
    EXPECT_EQ(decode(most, 1), 0);
}

TEST_F(Decoder, BytesPastTheMessageReadZeroNotLeftovers) {
    testFlags().oldParameters = 1;
    decode(DESCRIPTOR_EXAMPLE, 0);  // leaves "Voltage" bytes in the copy
    // The header promises 11 bytes after it; only 7 came. The field at 6
    // runs past the end: its second value byte reads 0.
    const Bytes cut = {0x4B, 0x11, 0xA4, 0x11, 0x00, 0x00, 0x11, 0x7D};
    decode(cut, 3);
    // The length is what arrived, 8, and not the 12 the header promises. With the descriptor's
    // leftover 0x56 as second value byte the field would read 57.57; with zero it has no decimals
    // and reads 125.
    EXPECT_EQ(state.msgLen, 8);
    EXPECT_EQ(sentLines().back(), "000000003;4200100017;1;125");
    // A message too short for its IDs.
    const Bytes tiny = {0x3F, 0x4B, 0x11, 0xA4};
    decode(tiny, 4, true);
    EXPECT_EQ(sentLines().back(), "000000004;4200100000");
    // A descriptor whose texts run past the end.
    const Bytes desc = {0x1F, 0x11, 0xA4, 0x11, 0x00, 0x00, 0x01, 0xFF, 'A', 'B'};
    decode(desc, 0);
    // The state keeps the lengths as claimed, so labelLen can be more than the length of the text
    // in label.
    EXPECT_EQ(state.labelLen, 31);
    EXPECT_EQ(state.unitLen, 7);
    EXPECT_EQ(sentLines().back(), "000000000;4200100017;1;AB;");
}

// saveDebugFile is left at its default here. Only the log depends on it; both messages still reach
// the viewer.
TEST_F(Decoder, NothingInDbgLogWhileSwitchedOff) {
    decode(DATA_EXAMPLE, 1);
    decode(DESCRIPTOR_EXAMPLE, 1);
    EXPECT_FALSE(fs.has(platform::nativePath("/opt/zor/DBG.LOG")));
    EXPECT_EQ(sentLines().size(), 2u);
}

}  // namespace
