// SPDX-License-Identifier: GPL-3.0-or-later
// Flight files: the .log parser (both value forms, junk, line ends), the
// reading of values, and the CSV, GPX and KML files, each read back by the
// program a pilot opens it with (Python's csv module, gpsbabel) and
// compared with what went in.
#include "flight/consumers.h"
#include "flight/flight_files.h"
#include "flight/log_parser.h"
#include "flight/parameters.h"
#include "platform/memory_files.h"
#include "telemetry/decoder.h"
#include "telemetry/text_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace zor;
using namespace zor::flight;

// ---- helpers ----

// A typed value group as the decoder prints it.
std::string typedNumber(int index, int type, int64_t value, int decimals) {
    // A type narrower than four bytes is printed as the unsigned value of its low bytes, so a
    // negative number shows as its two's complement: -3 in one byte becomes 253, and -4 in two
    // bytes becomes 65532. A value of four bytes or more keeps its sign in the text.
    const int w = valueBytesOf(type);
    int64_t raw = w < 4 ? (value & ((int64_t{1} << (8 * w)) - 1)) : value;
    return ";" + std::to_string(index) + ";" + std::to_string(type) + ";" + std::to_string(decimals) + ";" +
           std::to_string(raw);
}
// Packs a coordinate as whole degrees above bit 16 and thousandths of a minute below it, with the
// sign and the axis in the flags field. 48.13743 gives 0.13743 * 60000 = 8245.8, rounded to 8246,
// so the raw value is 8246 | 48 << 16.
std::string typedGps(int index, double degrees, bool longitude) {
    const double a = std::fabs(degrees);
    int g = static_cast<int>(a);
    long m = std::lround((a - g) * 60000.0);
    // Rounding can reach a full degree, which the minutes part must not hold: 47.999999 gives
    // 59999.94, rounded to 60000, and is carried to 48 degrees and 0.
    if (m >= 60000) ++g, m -= 60000;
    // The sign has to travel here because the packed value is made from the absolute one. For -0.5
    // the whole degrees are 0, so nothing else would tell it from 0.5. Bit 0 marks a longitude and
    // bit 1 a negative value, so a western longitude has flags 3.
    const int flags = (longitude ? 1 : 0) | (degrees < 0 ? 2 : 0);
    return ";" + std::to_string(index) + ";9;" + std::to_string(flags) + ";" + std::to_string(m | (g << 16));
}
// Day, month and two-digit year take one byte each from the lowest up, so 2019-02-09 is 9 | 2 << 8
// | 19 << 16 = 1245705. Dates and times share type 5; the 1 in the decimals field marks the date.
std::string typedDate(int index, int yy, int mo, int d) {
    return ";" + std::to_string(index) + ";5;1;" + std::to_string(d | mo << 8 | yy << 16);
}
// Laid out like the date with seconds lowest, so 16:25:26 is 26 | 25 << 8 | 16 << 16 = 1055002.
// The 0 in the decimals field marks it as a time.
std::string typedTime(int index, int h, int mi, int s) {
    return ";" + std::to_string(index) + ";5;0;" + std::to_string(s | mi << 8 | h << 16);
}
// The two ids are padded to five digits each and run together without a separator, so 42001 and 17
// become 4200100017. The time stamp is padded to at least nine digits; one above 999999999 simply
// takes ten.
std::string head(uint32_t ts, unsigned id1, unsigned id2) {
    // Three unsigned values of ten digits each, the semicolon and the terminator need 32 bytes, so
    // nothing can be cut off here.
    char b[40];
    snprintf(b, sizeof b, "%09u;%05u%05u", ts, id1, id2);
    return b;
}
// A descriptor is a line with time stamp 0, followed by index, label and unit. The label goes in
// unescaped, so one that holds a semicolon gives a line with more fields than usual.
std::string descr(unsigned id1, unsigned id2, unsigned index, const std::string& label, const std::string& unit) {
    return head(0, id1, id2) + ";" + std::to_string(index) + ";" + label + ";" + unit;
}

// Records what a sink is told, one text per call.
struct RecordingSink : TelemetrySink {
    // Parameters and messages go into one list, so comparing it also checks the order in which the
    // parser reported them. The entries are strings of their own and do not depend on the parser's
    // buffers after a call returns.
    std::vector<std::string> calls;
    void parameter(const ParameterInfo& p) override {
        calls.push_back("P " + std::to_string(p.id1) + ":" + std::to_string(p.id2) + ":" + std::to_string(p.index) + " " +
                        std::string(p.label) + "|" + std::string(p.unit));
    }
    void data(const DataMessage& m) override {
        std::string s = "D " + std::to_string(m.timestampMs) + " " + std::to_string(m.id1) + ":" + std::to_string(m.id2);
        // The two value forms are written differently so that a test can tell which one the parser
        // chose: a text value as [1 '12.5'], a typed one as index, type, decimals and raw value,
        // [1:1:1:125]. The quotes keep an empty text visible.
        for (const SampleValue& v : m.values)
            s += v.dataType == VALUE_TYPE_FROM_TEXT
                     ? " [" + std::to_string(v.index) + " '" + std::string(v.text) + "']"
                     : " [" + std::to_string(v.index) + ":" + std::to_string(v.dataType) + ":" +
                           std::to_string(v.decimals) + ":" + std::to_string(v.rawValue) + "]";
        calls.push_back(s);
    }
};

// Owns one new directory for its lifetime. The destructor also runs when a failed ASSERT returns
// early from a test, so files do not stay behind.
class TempDir {
public:
    TempDir() {
        // This must be a writable array and not a pointer to the literal, because mkdtemp replaces
        // the X characters in place.
        char t[] = "/tmp/zor-flight-XXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Binary mode keeps CR and LF bytes as given, which the line end tests depend on. The temporary
// stream closes at the end of the statement, so the file is complete before a caller opens it
// again.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
// Returns the exact bytes. A file that cannot be opened gives an empty string and no error, so a
// missing file shows up as a failed comparison in the caller.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
using consumers::gpsbabelRows;
using consumers::shell;

// The CSV read by Python's csv module equals rows, cell by cell.
void expectCsv(const std::string& path, const std::vector<std::vector<std::string>>& rows) {
    consumers::expectCsvRows(path, rows);
}

// What gpsbabel reads from a GPX or KML file: one line per point (unicsv).
struct BabelPoint {
    // An altitude that is absent stays NAN, and a comparison with EXPECT_NEAR then fails. A zero
    // default could pass for the fix at 0/0, whose altitude really is 0.
    double lat = 0, lon = 0, alt = NAN;
    std::string date, time;
};
// what: "-t" the track, "-w" the waypoints.
std::vector<BabelPoint> babel(const std::string& format, const std::string& path, const char* what = "-t") {
    std::vector<BabelPoint> pts;
    // Empty cells are skipped since std::stod throws on an empty text; the field then keeps its
    // default.
    for (auto& row : gpsbabelRows(format, path, what)) {
        BabelPoint p;
        if (!row["Latitude"].empty()) p.lat = std::stod(row["Latitude"]);
        if (!row["Longitude"].empty()) p.lon = std::stod(row["Longitude"]);
        if (!row["Altitude"].empty()) p.alt = std::stod(row["Altitude"]);
        p.date = row["Date"];
        p.time = row["Time"];
        pts.push_back(p);
    }
    return pts;
}

// ---- the parser ----

TEST(LogParser, LinesOfBothFormsBecomeParametersAndMessages) {
    struct Case {
        const char* what;
        // For the length cases, the text "000000001;4200100017;1;" takes 23 bytes (9 + 1 + 10 + 1
        // + 1 + 1), so MAX_LINE - 23 further digits fill a line to the limit and one more digit
        // passes it.
        std::string text;
        std::vector<std::string> calls;
        // The junk case has nine lines and expects 8: a word, a time stamp of 2^32, an id field of
        // nine digits, a line without values, a raw value x, a first id of 65536, the number 1.5.2
        // and the index 999 are refused. The ninth line is good and must still come through.
        uint64_t notParsed;
    };
    // Some lines fit both forms: 1;1;1;125 is either one typed value (index 1, type 1, one
    // decimal, raw 125) or two old pairs, 1 with text 1 and 1 with text 125. The expected calls
    // pin down that the device's preceding line decides, and that a line fitting just one form
    // switches it. The raw value 300 does not fit one byte, so that line falls back to pairs as
    // well.
    const Case cases[] = {
        {"descriptor and typed data (the decoder's worked example)",
         "000000000;4200100017;1;Voltage;V\n000012345;4200100017;1;1;1;125;2;0;0;253\n",
         {"P 42001:17:1 Voltage|V", "D 12345 42001:17 [1:1:1:125] [2:0:0:253]"},
         0},
        {"old form", "000012345;4200100017;1;12.5;2;-3\n", {"D 12345 42001:17 [1 '12.5'] [2 '-3']"}, 0},
        {"old form with an empty text (a type without one)", "000000001;4200100017;7;;1;3.5\n",
         {"D 1 42001:17 [7 ''] [1 '3.5']"},
         0},
        {"a line valid in both forms takes the form of the device's last line",
         "000000001;4200100017;1;12.5\n000000002;4200100017;1;1;1;125\n000000003;4200100017;1;1;1;999999\n"
         "000000004;4200100017;1;1;1;125\n",
         {"D 1 42001:17 [1 '12.5']", "D 2 42001:17 [1 '1'] [1 '125']", "D 3 42001:17 [1 '1'] [1 '999999']",
          "D 4 42001:17 [1 '1'] [1 '125']"},
         0},
        {"typed again after a typed-only line",
         "000000001;4200100017;1;12.5\n000000002;4200100017;1;1;1;125;2;0;0;253\n000000003;4200100017;1;1;1;125\n",
         {"D 1 42001:17 [1 '12.5']", "D 2 42001:17 [1:1:1:125] [2:0:0:253]", "D 3 42001:17 [1:1:1:125]"},
         0},
        {"a label holding ';'", "000000000;4301000003;3;Alt;GPS;m\n", {"P 43010:3:3 Alt;GPS|m"}, 0},
        {"ten-digit time stamps; the largest", "4294967295;4200100017;1;1;1;125\n",
         {"D 4294967295 42001:17 [1:1:1:125]"},
         0},
        {"CRLF, CR, blank lines and no final newline",
         "\r\n000000001;4200100017;1;1.5\r\n\r\n000000002;4200100017;1;2.5\r000000003;4200100017;1;3.5",
         {"D 1 42001:17 [1 '1.5']", "D 2 42001:17 [1 '2.5']", "D 3 42001:17 [1 '3.5']"},
         0},
        {"junk is counted and skipped",
         "hello\n4294967296;4200100017;1;1.5\n000000001;420010001;1;1.5\n000000001;4200100017;1\n"
         "000000001;4200100017;1;1;1;x\n000000001;6553665535;1;1.5\n000000001;4200100017;1;1.5.2\n"
         "000000001;4200100017;999;1.5\n000000005;4200100017;1;1.5\n",
         {"D 5 42001:17 [1 '1.5']"},
         8},
        {"a line longer than the parser keeps", std::string(LogParser::MAX_LINE + 10, '1') + "\n000000001;4200100017;1;1.5\n",
         {"D 1 42001:17 [1 '1.5']"},
         1},
        {"a line of just the length the parser keeps, and one byte over",
         "000000001;4200100017;1;" + std::string(LogParser::MAX_LINE - 23, '7') + "\n000000002;4200100017;1;" +
             std::string(LogParser::MAX_LINE - 22, '7') + "\n",
         {"D 1 42001:17 [1 '" + std::string(LogParser::MAX_LINE - 23, '7') + "']"},
         1},
        {"a typed raw value that does not fit its type is not typed", "000000001;4200100017;1;0;0;300;2;0;0;5\n",
         {"D 1 42001:17 [1 '0'] [0 '300'] [2 '0'] [0 '5']"},
         0},
    };
    for (const Case& c : cases)
        // In pieces of 7 bytes (lines and line ends straddle the pieces) and whole.
        for (size_t piece : {size_t{7}, c.text.size()}) {
            // The sink and the parser are new for each run, because the parser remembers the form
            // a device used last. A shared one would let one case or one split change the reading
            // of the next.
            RecordingSink sink;
            LogParser parser(sink);
            // The last piece may be shorter than the others, hence the std::min. With the piece as
            // long as the text the loop runs once and feeds it whole.
            for (size_t i = 0; i < c.text.size(); i += piece)
                parser.feed(c.text.data() + i, std::min(piece, c.text.size() - i));
            // The last line may have no line end, so it is reported only once finish tells the
            // parser that no more bytes follow. The case without a final newline would lose its
            // third message otherwise.
            parser.finish();
            EXPECT_EQ(sink.calls, c.calls) << c.what << ", pieces of " << piece;
            EXPECT_EQ(parser.stats().notParsed, c.notParsed) << c.what << ", pieces of " << piece;
        }
}

TEST(LogParser, ReportsTheFirstLineThatDidNotParse) {
    RecordingSink sink;
    LogParser parser(sink);
    std::string text = "000000001;4200100017;1;1.5\r\n\r\njunk\r\n000000002;4200100017;1;1.5\r\nmore junk";
    parser.feed(text.data(), text.size());
    parser.finish();
    // Blank lines are left out of this count: the text has five lines, one of them blank.
    EXPECT_EQ(parser.stats().lines, 4u);
    EXPECT_EQ(parser.stats().notParsed, 2u);
    // Unlike the count of lines, this position starts at 1 and includes blank lines, so it matches
    // what an editor shows. CRLF counts as one line end, or the number would come out higher.
    EXPECT_EQ(parser.stats().firstNotParsed, 3u);
}

// ---- values ----

TEST(FlightValues, BothFormsReadAsDecoded) {
    // Each case reads one sample of parameter 42001:17:1 and states both the kind and the printed
    // text. Kind None goes with an empty text throughout.
    struct Case {
        const char* what;
        std::string label;  // the parameter's descriptor ("" none)
        SampleValue value;
        ValueKind kind;
        std::string text;
    };
    auto typed = [](int32_t type, int32_t dec, int32_t raw) { return typedSample(1, type, dec, raw); };
    // The texts are literals, so they stay valid for as long as the samples in the table are used.
    auto old = [](const char* t) { return SampleValue{1, VALUE_TYPE_FROM_TEXT, 0, 0, t}; };
    // Worked values: raw 253 in one byte is 253 - 256 = -3; raw 8245 | 48 << 16 is 48 + 8245 /
    // 60000 = 48.1374167 degrees; 310419 would be 31 April and is refused. Numbers are refused
    // once their digits, taken without the point, exceed 64 signed bits: 18 digits fit, while
    // nineteen or twenty nines do not.
    const Case cases[] = {
        {"typed 12.5", "", typed(1, 1, 125), ValueKind::Number, "12.5"},
        {"typed 1-byte -3", "", typed(0, 0, 253), ValueKind::Number, "-3"},
        {"typed 2-byte -1", "", typed(1, 0, 65535), ValueKind::Number, "-1"},
        {"typed 4-byte -1.000", "", typed(8, 3, -1000), ValueKind::Number, "-1.000"},
        {"typed 3-byte 0.05", "", typed(4, 2, 5), ValueKind::Number, "0.05"},
        {"typed date", "", typed(5, 1, 15 | 4 << 8 | 17 << 16), ValueKind::Date, "2017-04-15"},
        {"typed time", "", typed(5, 0, 26 | 25 << 8 | 13 << 16), ValueKind::Time, "13:25:26"},
        {"typed GPS north", "", typed(9, 0, 8245 | 48 << 16), ValueKind::Latitude, "48.1374167"},
        {"typed GPS west (flag, whatever the label)", "Latitude", typed(9, 3, 18628 | 118 << 16), ValueKind::Longitude,
         "-118.3104667"},
        {"typed GPS south", "", typed(9, 2, 52129 | 33 << 16), ValueKind::Latitude, "-33.8688167"},
        {"typed GPS east", "", typed(9, 1, 12558 | 151 << 16), ValueKind::Longitude, "151.2093000"},
        {"typed GPS zero", "", typed(9, 0, 0), ValueKind::Latitude, "0.0000000"},
        {"typed field without text", "", typed(6, 0, 7), ValueKind::None, ""},
        {"old number", "", old("-12.50"), ValueKind::Number, "-12.50"},
        {"old GPS, first of its device: latitude", "", old("-33.8688167"), ValueKind::Latitude, "-33.8688167"},
        {"old GPS labelled Lon", "Lon", old("0.0000000"), ValueKind::Longitude, "0.0000000"},
        {"old GPS labelled Lat beyond 90: a latitude (a bad fix), not a longitude", "Lat", old("-118.3104667"),
         ValueKind::Latitude, "-118.3104667"},
        {"old GPS without a label beyond 90, first of its device: a latitude", "", old("95.0000000"), ValueKind::Latitude,
         "95.0000000"},
        {"old date by its label (DDMMYY)", "Date", old("150417"), ValueKind::Date, "2017-04-15"},
        {"old time by its label (HHMMSS)", "UTC time", old("072609"), ValueKind::Time, "07:26:09"},
        {"old six digits without such a label", "Distance", old("150417"), ValueKind::Number, "150417"},
        {"old empty text", "", old(""), ValueKind::None, ""},
        {"old number of 18 digits", "", old("-999999999.999999999"), ValueKind::Number, "-999999999.999999999"},
        {"old number of 20 digits: more than 64 bits hold", "", old("99999999999.999999999"), ValueKind::None, ""},
        {"old whole number of 19 digits", "", old("9999999999999999999"), ValueKind::None, ""},
        {"old date that does not exist", "Date", old("310419"), ValueKind::None, ""},
        {"old time past 23:59:60", "Time", old("240000"), ValueKind::None, ""},
        {"typed date out of range", "", typed(5, 1, 194 | 198 << 8 | 14 << 16), ValueKind::None, ""},
        {"typed 29 February of a leap year", "", typed(5, 1, 29 | 2 << 8 | 20 << 16), ValueKind::Date, "2020-02-29"},
        {"typed 29 February of another year", "", typed(5, 1, 29 | 2 << 8 | 19 << 16), ValueKind::None, ""},
        {"typed time 31:99:99", "", typed(5, 0, 99 | 99 << 8 | 31 << 16), ValueKind::None, ""},
        {"typed time 23:59:60 (a leap second)", "", typed(5, 0, 60 | 59 << 8 | 23 << 16), ValueKind::Time, "23:59:60"},
        {"old text that is no number", "", old("1e5"), ValueKind::None, ""},
    };
    for (const Case& c : cases) {
        // A new table for each case, because a table keeps what it has decided about a device's
        // coordinates. The cases named first of its device would otherwise depend on the ones
        // before them.
        ParameterTable table;
        if (!c.label.empty()) table.describe({42001, 17, 1, c.label, ""});
        // The message refers to the same sample that is handed to read below, as a pointer and a
        // count of 1. The ids in the message are what connect the sample to its descriptor.
        DataMessage m{1000, 42001, 17, {&c.value, 1}};
        FlightValue v = table.read(m, c.value);
        EXPECT_EQ(v.kind, c.kind) << c.what;
        EXPECT_EQ(v.text(), c.text) << c.what;
    }
}

TEST(FlightValues, OldFormGpsWithoutLabelsAlternatesLatitudeAndLongitudeByOrder) {
    ParameterTable table;
    // Neither parameter has a descriptor, so the only hints are the seven decimals, which mark the
    // texts as coordinates, and the order in which they are read.
    const SampleValue v[] = {{3, VALUE_TYPE_FROM_TEXT, 0, 0, "48.1000000"}, {4, VALUE_TYPE_FROM_TEXT, 0, 0, "11.5000000"}};
    DataMessage m{1, 43010, 3, v};
    // The order of these two reads is the point of the test. The first coordinate of the device
    // becomes the latitude and the next new parameter the longitude; swapping the two lines would
    // swap the kinds.
    EXPECT_EQ(table.read(m, v[0]).kind, ValueKind::Latitude);
    EXPECT_EQ(table.read(m, v[1]).kind, ValueKind::Longitude);
    // Kept per parameter afterwards, whatever order later messages use.
    EXPECT_EQ(table.read(m, v[1]).kind, ValueKind::Longitude);
    EXPECT_EQ(table.read(m, v[0]).kind, ValueKind::Latitude);
}

TEST(FlightValues, HeadersNameClashesAndUndescribedParameters) {
    ParameterTable t;
    t.describe({41217, 5, 1, "Temp", "C"});
    t.describe({42001, 17, 1, "Temp", "C"});
    t.describe({42001, 17, 2, "Voltage", "V"});
    t.describe({42001, 17, 3, "Name", ""});
    t.describe({42001, 17, 4, "Name", ""});
    // A header gets just as much as it needs to be unique. Voltage stands alone; Temp occurs in
    // two devices, so the ids are added; Name occurs twice within one device, where the ids are
    // equal, so the index follows as well. Index 9 has no descriptor and is named from its number
    // and ids.
    EXPECT_EQ(t.headers({{41217, 5, 1}, {42001, 17, 1}, {42001, 17, 2}, {42001, 17, 3}, {42001, 17, 4}, {42001, 17, 9}}),
              (std::vector<std::string>{"Temp [C] (41217:5)", "Temp [C] (42001:17)", "Voltage [V]",
                                        "Name (42001:17) #3", "Name (42001:17) #4", "par9 (42001:17)"}));
}

// In the literals a hex escape runs on for as long as hex digits follow, so "\xB0" and "C" must
// stay separate strings. The text with a NUL is built with its length, since construction from the
// literal alone would stop at the NUL; the conversion drops that byte.
TEST(FlightValues, TextIsValidUtf8AndHeadersShowControlBytes) {
    // Valid UTF-8 stays; every byte of a sequence that is not valid is taken as Latin-1.
    const std::pair<std::string, std::string> cases[] = {
        {"H\xC3\xB6he \xE2\x82\xAC \xF0\x9F\x9B\xA9", "H\xC3\xB6he \xE2\x82\xAC \xF0\x9F\x9B\xA9"},
        {"\xB0" "C", "\xC2\xB0" "C"},                                  // the decoder's degree sign
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},             // a surrogate
        {"\xEF\xBF\xBF", "\xC3\xAF\xC2\xBF\xC2\xBF"},             // U+FFFF
        {"\xEF\xBF\xBE", "\xC3\xAF\xC2\xBF\xC2\xBE"},             // U+FFFE
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                          // overlong '/'
        {"\xE0\x80\xAF", "\xC3\xA0\xC2\x80\xC2\xAF"},             // overlong '/'
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},  // past U+10FFFF
        {"\xF5\xFF", "\xC3\xB5\xC3\xBF"},
        {"\xE2\x82", "\xC3\xA2\xC2\x82"},                          // cut short
        {std::string("a\0b", 3), "ab"},
    };
    // A byte taken as Latin-1 becomes two bytes: ED gives C0 | ED >> 6 = C3 and 80 | (ED & 3F) =
    // AD. The second check runs the validator over the result as well, so the converter and the
    // validator have to agree.
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(toUtf8(in), out) << in;
        EXPECT_TRUE(validUtf8(toUtf8(in))) << in;
    }
    ParameterTable t;
    t.describe({42001, 17, 1, "Volt\x1B[2J\x07", "\x7F"});
    t.describe({42001, 17, 2, "one\r\ntwo\ttab", ""});
    // Control bytes appear as a backslash, x and two hex digits. A CR LF inside a label therefore
    // cannot break the header row in two.
    EXPECT_EQ(t.headers({{42001, 17, 1}, {42001, 17, 2}}),
              (std::vector<std::string>{"Volt\\x1B[2J\\x07 [\\x7F]", "one\\x0D\\x0Atwo\\x09tab"}));
}

// ---- files ----

class FlightFilesTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the tests do not see each other's
    // files.
    TempDir dir;
    // The request is taken by value, so a caller can go on using the paths in its own copy. The
    // log has a fixed name and is overwritten on each call, which lets one test convert several
    // logs in turn.
    ConvertOutcome convert(const std::string& log, FlightFileRequest r) {
        writeFile(dir / "in.log", log);
        return convertLogFile(dir / "in.log", std::move(r));
    }
};

TEST_F(FlightFilesTest, CsvOfSeveralDevicesInBothFormsReadByPython) {
    // Battery (typed) and vario (old form) share a label; a parameter shows up
    // late and has no descriptor; a label holds a comma and a quote; junk,
    // CRLF, no newline at the end.
    std::string log = descr(42001, 17, 0, "Battery", "") + "\r\n" + descr(42001, 17, 1, "Voltage", "V") + "\r\n" +
                      descr(42001, 17, 5, "Temp", "C") + "\r\n" + descr(41217, 5, 0, "Vario", "") + "\r\n" +
                      descr(41217, 5, 4, "Temp", "C") + "\r\n" + descr(41217, 5, 2, "Alt, \"baro\"", "m") + "\r\n" +
                      head(1000, 42001, 17) + typedNumber(1, 1, 1255, 2) + typedNumber(5, 1, -4, 0) + "\r\n" +
                      "garbage line\r\n" + head(1200, 41217, 5) + ";2;12.5;4;21" + "\r\n" + head(1500, 42001, 17) +
                      typedNumber(1, 1, 1250, 2) + typedNumber(7, 8, 123456, 3) + "\r\n" + head(2000, 41217, 5) +
                      ";4;-2" + "\r\n" + head(1000002500u, 42001, 17) + typedNumber(5, 1, 30, 0);
    FlightFileRequest r;
    r.csvPath = dir / "out.csv";
    ConvertOutcome out = convert(log, r);
    // The line "garbage line" is the one that counts here. The missing newline at the end of the
    // log costs nothing, as the last expected row shows.
    EXPECT_EQ(out.stats.notParsed, 1u);
    EXPECT_EQ(out.files.result, FlightFilesResult::Written);
    // Columns follow the ids and then the index, not the order of the log: 41217 comes before
    // 42001 although the battery is described first. Index 0 gets no column. time_s counts from
    // the first message, so stamp 1200 is 0.200 and 1000002500 is 1000001.500. A parameter that
    // the message did not carry leaves its cell empty, and nothing is repeated from earlier rows.
    expectCsv(r.csvPath, {
                             {"time_s", "time_ms", "Alt, \"baro\" [m]", "Temp [C] (41217:5)", "Voltage [V]",
                              "Temp [C] (42001:17)", "par7 (42001:17)"},
                             {"0.000", "1000", "", "", "12.55", "-4", ""},
                             {"0.200", "1200", "12.5", "21", "", "", ""},
                             {"0.500", "1500", "", "", "12.50", "", "123.456"},
                             {"1.000", "2000", "", "-2", "", "", ""},
                             {"1000001.500", "1000002500", "", "", "", "30", ""},
                         });
    // Output is built under part names beside the target, and none of these may remain once the
    // conversion has succeeded.
    EXPECT_FALSE(std::filesystem::exists(r.csvPath + ".part"));
    EXPECT_FALSE(std::filesystem::exists(r.csvPath + ".part1"));
}

TEST_F(FlightFilesTest, CsvToStandardOutput) {
    std::string got;
    FlightFileRequest r;
    // A single hyphen sends the CSV to the toStdout callback, with stdoutSpool as the place for
    // intermediate data.
    r.csvPath = "-";
    r.stdoutSpool = dir / "spool.csv";
    // The pieces are appended, so the check holds however many calls the text is split into.
    r.toStdout = [&](const char* p, size_t n) {
        got.append(p, n);
        return true;
    };
    convert(descr(42001, 17, 1, "Voltage", "V") + "\n" + head(7, 42001, 17) + typedNumber(1, 1, 5, 1) + "\n", r);
    // Rows end in CRLF, as do the rows of a CSV file. Raw 5 with one decimal is 0.5, and the first
    // message defines second 0 even though its stamp is 7.
    EXPECT_EQ(got, "time_s,time_ms,Voltage [V]\r\n0.000,7,0.5\r\n");
    EXPECT_FALSE(std::filesystem::exists(r.stdoutSpool + ".part"));
}

// A GPS device that flies through all four hemispheres and over 0/0.
struct Fix {
    uint32_t ts;
    double lat, lon, alt;
};
// The last fix has 0 whole degrees on both axes, so a sign lost in packing or reading would show
// there. The fix at 0/0 must be kept as a real position and not taken for a missing one. The
// stamps run from 1000 to 3500, which the expected times rely on.
const Fix FIXES[] = {
    {1000, 48.1374300, 11.5754900, 519},    // N/E
    {1500, 33.7213100, -118.3104600, 120},  // N/W
    {2000, -33.8688200, 151.2093000, 40},   // S/E
    {2500, -41.1335000, -71.3103000, 893},  // S/W
    {3000, 0.0, 0.0, 0},                    // at 0/0
    {3500, -0.5, -0.25, 12.5},
};

// Writes the same flight in either value form, so that one set of expectations serves both. With
// withTime false the Date and Time descriptors are still there but no value ever follows them.
std::string gpsLog(bool typed, bool withTime) {
    std::string log = descr(43010, 3, 0, "GPS", "") + "\n" + descr(43010, 3, 1, "Latitude", "") + "\n" +
                      descr(43010, 3, 2, "Longitude", "") + "\n" + descr(43010, 3, 3, "Altitude", "m") + "\n" +
                      descr(43010, 3, 5, "Date", "") + "\n" + descr(43010, 3, 6, "Time", "") + "\n" +
                      descr(43010, 3, 7, "Satellites", "") + "\n" + descr(43010, 3, 4, "Speed", "km/h") + "\n";
    // The clock message comes 100 ms before the first fix, so that fix must be dated 16:25:26.100
    // and not to the full second.
    if (withTime)  // 2019-02-09 16:25:26 UTC at time stamp 900
        log += head(900, 43010, 3) + (typed ? typedDate(5, 19, 2, 9) + typedTime(6, 16, 25, 26) : ";5;090219;6;162526") +
               (typed ? typedNumber(7, 1, 9, 0) : ";7;9") + "\n";
    for (const Fix& f : FIXES) {
        char alt[32];
        // One decimal matches the typed form, which sends the altitude in tenths: 12.5 m is raw
        // 125 there. The speed is 36.0 in both forms as well, raw 360 with one decimal.
        snprintf(alt, sizeof alt, "%.1f", f.alt);
        char lat[32], lon[32];
        snprintf(lat, sizeof lat, "%.7f", f.lat);
        snprintf(lon, sizeof lon, "%.7f", f.lon);
        log += head(f.ts, 43010, 3) +
               (typed ? typedGps(1, f.lat, false) + typedGps(2, f.lon, true) +
                            typedNumber(3, 4, std::lround(f.alt * 10), 1) + typedNumber(4, 1, 360, 1)
                      : std::string(";1;") + lat + ";2;" + lon + ";3;" + alt + ";4;36.0") +
               "\n";
    }
    return log;
}

TEST_F(FlightFilesTest, GpxAndKmlReadByGpsbabelInBothForms) {
    struct Case {
        const char* what;
        bool typed, withGpsTime, withFallback;
        std::string firstTime;  // of the first point, as gpsbabel prints it ("" none)
        std::string desc;
    };
    // The first row offers both clocks, and the GPS one must win. In the third the fallback is the
    // time of the last message, stamp 3500; the first fix is 2.5 s earlier, which puts it at
    // 23:59:57.500 of the day before. The last row has neither clock, and its points must carry no
    // time.
    const Case cases[] = {
        {"typed, GPS time", true, true, true, "16:25:26.100", "GPS receiver"},
        {"old form, GPS time", false, true, false, "16:25:26.100", "GPS receiver"},
        {"typed, the file's time at the end", true, false, true, "23:59:57.500", "this computer"},
        {"no time at all", true, false, false, "", "No time source"},
    };
    for (const Case& c : cases) {
        FlightFileRequest r;
        r.gpxPath = dir / "t.gpx";
        r.kmlPath = dir / "t.kml";
        r.time.hasFallback = c.withFallback;
        r.time.fallbackUtcMs = utcMs(2020, 1, 1, 0, 0, 0);  // the last message's time
        r.time.fallbackIsEnd = true;
        ConvertOutcome out = convert(gpsLog(c.typed, c.withGpsTime), r);
        // ASSERT and not EXPECT, because the checks below read files that exist only after
        // success.
        ASSERT_EQ(out.files.result, FlightFilesResult::Written) << c.what;
        EXPECT_EQ(out.files.points, std::size(FIXES)) << c.what;
        // Checked apart from gpsbabel, since a reader that accepts the file does not by itself
        // show that the file is valid GPX.
        consumers::expectValidGpx(r.gpxPath);
        // The speed, 36 km/h in the log, as an XML reader finds it: m/s.
        const std::vector<std::string> speeds = consumers::xpathTexts(r.gpxPath, "//*[local-name()='speed']/text()");
        EXPECT_EQ(speeds, std::vector<std::string>(std::size(FIXES), "10")) << c.what;
        const std::string gpx = readFile(r.gpxPath);
        EXPECT_NE(gpx.find("<desc>"), std::string::npos);
        EXPECT_NE(gpx.find(c.desc), std::string::npos) << c.what << "\n" << gpx;
        for (const char* format : {"gpx", "kml"}) {
            std::vector<BabelPoint> pts = babel(format, std::string(format) == "gpx" ? r.gpxPath : r.kmlPath);
            ASSERT_EQ(pts.size(), std::size(FIXES)) << c.what << " " << format;
            // A typed coordinate is whole thousandths of a minute; the old form's text has seven decimals.
            auto decoded = [&](double deg) {
                // The typed form has already rounded the coordinate before it reaches the
                // converter. 48.13743 arrives as 48 + 8246 / 60000 = 48.1374333, which is 3.3e-6
                // off and would miss the tolerance of 1e-6, so the expected value is rounded in
                // the same way.
                if (!c.typed) return deg;
                const double a = std::fabs(deg);
                const double q = std::floor(a) + std::lround((a - std::floor(a)) * 60000.0) / 60000.0;
                return deg < 0 ? -q : q;
            };
            for (size_t i = 0; i < std::size(FIXES); ++i) {
                EXPECT_NEAR(pts[i].lat, decoded(FIXES[i].lat), 1e-6) << c.what << " " << format << " " << i;
                EXPECT_NEAR(pts[i].lon, decoded(FIXES[i].lon), 1e-6) << c.what << " " << format << " " << i;
                EXPECT_NEAR(pts[i].alt, FIXES[i].alt, 1e-6) << c.what << " " << format << " " << i;
            }
            if (std::string(format) == "kml") {
                // Start and End are the first and the last point.
                std::vector<BabelPoint> ends = babel(format, r.kmlPath, "-w");
                // The size must be asserted first, as the next lines index both entries.
                ASSERT_EQ(ends.size(), 2u);
                EXPECT_NEAR(ends[0].lat, decoded(FIXES[0].lat), 1e-6);
                EXPECT_NEAR(ends[1].lon, decoded(FIXES[std::size(FIXES) - 1].lon), 1e-6);
            } else {
                EXPECT_EQ(pts[0].time, c.firstTime) << c.what;
                // The date is compared just for the GPS clock; with the fallback the first point
                // would fall on 2019-12-31.
                if (c.withGpsTime) {
                    EXPECT_EQ(pts[0].date, "2019/02/09") << c.what;
                }
            }
        }
    }
}

TEST_F(FlightFilesTest, NoPositionsWritesTheCsvOnly) {
    FlightFileRequest r;
    r.csvPath = dir / "n.csv";
    r.gpxPath = dir / "n.gpx";
    r.kmlPath = dir / "n.kml";
    ConvertOutcome out = convert(descr(42001, 17, 1, "Voltage", "V") + "\n" + head(5, 42001, 17) + ";1;12.5\n", r);
    // Missing positions are a result of their own and not a failure that discards everything: the
    // CSV needs none and is kept. The value 12.5 is not taken for a coordinate, as it has neither
    // such a label nor seven decimals.
    EXPECT_EQ(out.files.result, FlightFilesResult::NoPositions);
    EXPECT_TRUE(std::filesystem::exists(r.csvPath));
    // The intermediate track file is looked for too, so that giving up on the track also means
    // cleaning up after it.
    for (const std::string& p : {r.gpxPath, r.kmlPath, r.gpxPath + ".track.part"})
        EXPECT_FALSE(std::filesystem::exists(p)) << p;
}

// A GPS of one device that sends latitude, longitude (and satellites) as fixes.
std::string fixesLog(bool typed, const std::string& latLabel, const std::vector<std::pair<double, double>>& fixes,
                     uint32_t firstTs = 1000, uint32_t step = 1000) {
    std::string log = descr(43010, 3, 0, "GPS", "") + "\n";
    // Without a latitude label the longitude gets none either, so in the old form both axes have
    // to be told apart by their order alone.
    if (!latLabel.empty()) log += descr(43010, 3, 1, latLabel, "") + "\n" + descr(43010, 3, 2, "Longitude", "") + "\n";
    uint32_t ts = firstTs;
    for (const auto& [lat, lon] : fixes) {
        char la[32], lo[32];
        snprintf(la, sizeof la, "%.7f", lat);
        snprintf(lo, sizeof lo, "%.7f", lon);
        log += head(ts, 43010, 3) +
               (typed ? typedGps(1, lat, false) + typedGps(2, lon, true) : std::string(";1;") + la + ";2;" + lo) + "\n";
        // After the last fix this may wrap past the top of 32 bits. That is well defined for
        // unsigned values, and the result is not used again.
        ts += step;
    }
    return log;
}

TEST_F(FlightFilesTest, ABadFixLosesOnlyItself) {
    // The first latitude is 95 degrees, then 20 good fixes, then another bad one.
    std::vector<std::pair<double, double>> fixes = {{95, 11.5}};
    for (int i = 0; i < 20; ++i) fixes.emplace_back(48 + i * 1e-4, 11.5);
    // The bad fixes stand at both ends, one above 90 and one below -90. The first is the harder
    // one: it is the first coordinate of the device and must not make parameter 1 a longitude for
    // the rest of the log.
    fixes.emplace_back(-91, 11.5);
    struct Case {
        const char* what;
        bool typed;
        const char* latLabel;
    };
    // The three cases reach the axis in three ways: from the label, from the order of the
    // parameters, and from the flags of the typed value.
    for (const Case& c : {Case{"old form, labelled", false, "Latitude"}, Case{"old form, by order", false, ""},
                          Case{"typed", true, ""}}) {
        FlightFileRequest r;
        r.gpxPath = dir / "b.gpx";
        ConvertOutcome out = convert(fixesLog(c.typed, c.latLabel, fixes), r);
        ASSERT_EQ(out.files.result, FlightFilesResult::Written) << c.what;
        std::vector<BabelPoint> pts = babel("gpx", r.gpxPath);
        // Of 22 fixes sent, 20 remain, and the check on the first point shows that the bad start
        // was dropped rather than moved.
        ASSERT_EQ(pts.size(), 20u) << c.what;
        EXPECT_NEAR(pts[0].lat, 48, 1e-6) << c.what;
        EXPECT_NEAR(pts[19].lon, 11.5, 1e-6) << c.what;
    }
}

TEST_F(FlightFilesTest, TimeStampsNearTheTopOf32BitsStayOneSegment) {
    std::vector<std::pair<double, double>> fixes;
    for (int i = 0; i < 10; ++i) fixes.emplace_back(48 + i * 1e-4, 11.5);
    FlightFileRequest r;
    r.csvPath = dir / "top.csv";
    r.gpxPath = dir / "top.gpx";
    r.kmlPath = dir / "top.kml";
    // Ten fixes 111 ms apart end at 4294966296 + 9 * 111 = 4294967295, the largest stamp 32 bits
    // can hold. Arithmetic on stamps that overflowed there could look like a gap and start a new
    // segment.
    ConvertOutcome out = convert(fixesLog(true, "", fixes, 4294966296u, 111), r);
    ASSERT_EQ(out.files.result, FlightFilesResult::Written);
    const std::string gpx = readFile(r.gpxPath);
    size_t segments = 0;
    // The search goes on one byte after the last hit, so each tag is counted once.
    for (size_t at = gpx.find("<trkseg>"); at != std::string::npos; at = gpx.find("<trkseg>", at + 1)) ++segments;
    EXPECT_EQ(segments, 1u);
    EXPECT_EQ(gpsbabelRows("kml", r.kmlPath).size(), 10u);
    const std::string csv = readFile(r.csvPath);
    // The largest stamp is 999 ms after the first, hence 0.999. The leading CRLF ties the match to
    // the start of a row.
    EXPECT_NE(csv.find("\r\n0.999,4294967295,"), std::string::npos) << csv;
}

TEST_F(FlightFilesTest, NumbersOurTypesCannotHoldAreLeftOut) {
    // A satellite count and a distance far past 64 bits, beside a good fix.
    const std::string log = descr(43010, 3, 1, "Latitude", "") + "\n" + descr(43010, 3, 2, "Longitude", "") + "\n" +
                            descr(43010, 3, 3, "Sats", "") + "\n" + descr(43010, 3, 4, "Distance", "m") + "\n" +
                            head(1000, 43010, 3) + ";1;48.1000000;2;11.5000000;3;99999999999;4;99999999999.999999999\n" +
                            head(2000, 43010, 3) + ";1;48.1001000;2;11.5000000;3;7;4;12.5\n";
    FlightFileRequest r;
    r.csvPath = dir / "big.csv";
    r.gpxPath = dir / "big.gpx";
    // The count of 11 digits still fits 64 bits, so the CSV shows it as it came. The distance has
    // 20 digits once the point is removed and cannot be held, so its cell stays empty while the
    // rest of the row is kept.
    ConvertOutcome out = convert(log, r);
    ASSERT_EQ(out.files.result, FlightFilesResult::Written);
    expectCsv(r.csvPath, {{"time_s", "time_ms", "Latitude", "Longitude", "Sats", "Distance [m]"},
                          {"0.000", "1000", "48.1000000", "11.5000000", "99999999999", ""},
                          {"1.000", "2000", "48.1001000", "11.5000000", "7", "12.5"}});
    // The first point is written without a satellite count, not with a shortened one; the 7 comes
    // from the second point.
    EXPECT_EQ(consumers::xpathTexts(r.gpxPath, "//*[local-name()='sat']/text()"), std::vector<std::string>{"7"});
}

TEST_F(FlightFilesTest, HostileNamesAndLabelsGiveValidXmlAndCsv) {
    // Not UTF-8 (a surrogate, U+FFFF, overlong forms, F5), control bytes; in
    // the file's name (the track's name) and in a label and unit.
    const std::string hostile = "\xED\xA0\x80\xEF\xBF\xBF\xC0\xAF\xE0\x80\xAF\xF5\x1B[2J\x07";
    // The first thirteen source bytes, up to F5, are no valid UTF-8 and turn into two bytes each,
    // while the two control bytes are spelled out as text.
    const std::string shown = "\xC3\xAD\xC2\xA0\xC2\x80\xC3\xAF\xC2\xBF\xC2\xBF\xC3\x80\xC2\xAF\xC3\xA0\xC2\x80"
                              "\xC2\xAF\xC3\xB5\\x1B[2J\\x07";
    const std::string log = descr(43010, 3, 0, hostile, "") + "\n" + descr(43010, 3, 1, "Lat" + hostile, "") + "\n" +
                            descr(43010, 3, 2, "Lon", hostile + "\x7F") + "\n" + head(1000, 43010, 3) +
                            ";1;48.1000000;2;11.5000000\n";
    // The name of the log matters here because the track takes its name from it, so the fixture's
    // convert, which uses a fixed name, cannot serve.
    writeFile(dir / (hostile + ".log"), log);
    FlightFileRequest r;
    r.csvPath = dir / "h.csv";
    r.gpxPath = dir / "h.gpx";
    r.kmlPath = dir / "h.kml";
    ConvertOutcome out = convertLogFile(dir / (hostile + ".log"), r);
    ASSERT_EQ(out.files.result, FlightFilesResult::Written);
    for (const std::string& p : {r.gpxPath, r.kmlPath}) {
        int rc = 0;
        const std::string lint = shell("xmllint --noout '" + p + "' 2>&1", rc);
        // xmllint leaves with a status other than 0 when the XML is not well formed; its messages
        // are captured to be shown with the failure.
        EXPECT_EQ(rc, 0) << p << "\n" << lint;
    }
    EXPECT_EQ(gpsbabelRows("kml", r.kmlPath).size(), 1u);
    expectCsv(r.csvPath, {{"time_s", "time_ms", "Lat" + shown, "Lon [" + shown + "\\x7F]"},
                          {"0.000", "1000", "48.1000000", "11.5000000"}});
}

TEST_F(FlightFilesTest, AKmlOfALongFlightHasNoHugeTextNode) {
    // 25,000 points: three LineStrings of at most KML_LINE_POINTS, joined.
    const int n = 25000;
    std::vector<std::pair<double, double>> fixes;
    // Each fix is 1e-5 degrees north of the one before, so its number can be worked out again from
    // the latitude alone: 48.00250 is fix 250. The longitude just cycles through 100 values.
    for (int i = 0; i < n; ++i) fixes.emplace_back(48 + i * 1e-5, 11.5 + (i % 100) * 1e-5);
    FlightFileRequest r;
    r.kmlPath = dir / "long.kml";
    ConvertOutcome out = convert(fixesLog(false, "", fixes, 1000, 200), r);
    ASSERT_EQ(out.files.result, FlightFilesResult::Written);
    const std::string kml = readFile(r.kmlPath);
    size_t lines = 0, longest = 0;
    for (size_t at = kml.find("<coordinates>"); at != std::string::npos; at = kml.find("<coordinates>", at + 1)) {
        ++lines;
        // The length runs from the start of the opening tag to the closing one, so it is slightly
        // more than the text itself.
        longest = std::max(longest, kml.find("</coordinates>", at) - at);
    }
    EXPECT_EQ(lines, 3u + 2u);  // and the Start and End points
    // The bound allows 40 bytes for each point of a full LineString, so it grows with the constant
    // if that is changed.
    EXPECT_LT(longest, KML_LINE_POINTS * 40);
    int rc = 0;
    const std::string lint = shell("xmllint --noout '" + r.kmlPath + "' 2>&1", rc);
    EXPECT_EQ(rc, 0) << lint;
    // Read back whole and in order; where two LineStrings meet the point is in both.
    std::vector<BabelPoint> pts = babel("kml", r.kmlPath);
    // Three LineStrings have two joints, and the point at a joint is written twice, which adds 2
    // to the number of fixes.
    ASSERT_EQ(pts.size(), static_cast<size_t>(n + 2));
    const double step = 1e-5;
    size_t k = 0;
    for (const BabelPoint& p : pts) {
        const int i = static_cast<int>(std::lround((p.lat - 48) / step));
        // k is the number of the next fix still awaited. At a joint, say after fix j, k is j + 1
        // and the next point is j again, which is k - 1: allowed, but k does not move. A skipped
        // or misplaced point fails, and k reaching n shows that none is missing.
        EXPECT_TRUE(i == static_cast<int>(k) || i == static_cast<int>(k) - 1) << k;
        if (i == static_cast<int>(k)) ++k;
    }
    EXPECT_EQ(k, static_cast<size_t>(n));
}

TEST_F(FlightFilesTest, ParametersPastTheLimitAreCountedNotDroppedInSilence) {
    // 600 parameters of three devices, each with one value.
    std::string log;
    // Three devices, with second ids 1 to 3, have the indexes 1 to 200 each, so no two lines share
    // a parameter.
    for (int i = 0; i < 600; ++i)
        log += head(1000 + i, 42001, 1 + i / 200) + ";" + std::to_string(1 + i % 200) + ";1.5\n";
    FlightFileRequest r;
    r.csvPath = dir / "wide.csv";
    ConvertOutcome out = convert(log, r);
    ASSERT_EQ(out.files.result, FlightFilesResult::Written);
    // Each parameter occurs once, so the number of values refused equals the number of parameters
    // beyond the limit.
    EXPECT_EQ(out.files.valuesPastLimit, 600 - ParameterTable::MAX_PARAMETERS);
    const std::string csv = readFile(r.csvPath);
    const std::string header = csv.substr(0, csv.find("\r\n"));
    // Two time columns and MAX_PARAMETERS value columns are separated by one comma fewer than
    // there are columns. The names made for undescribed parameters hold no commas of their own, so
    // a plain count is enough.
    EXPECT_EQ(static_cast<size_t>(std::count(header.begin(), header.end(), ',')), 1 + ParameterTable::MAX_PARAMETERS);
}

TEST_F(FlightFilesTest, ALiveCsvIsReadableRowByRowWhileRecording) {
    FlightFileRequest r;
    r.csvPath = dir / "live.csv";
    // Here the object is driven by hand in the order a recording uses: open, beginSource,
    // descriptors, data and finish. The descriptor has to come before the first row for its label
    // to appear in the header.
    r.live = true;
    FlightFiles files(r);
    ASSERT_TRUE(files.open());
    files.beginSource({});
    files.parameter({42001, 17, 1, "Voltage", "V"});
    std::string expected = "time_s,time_ms,Voltage [V]\r\n";
    for (int i = 0; i < 3; ++i) {
        const SampleValue v = typedSample(1, 1, 1, 120 + i);
        // Raw 120, 121 and 122 with one decimal read as 12.0, 12.1 and 12.2, in steps of 100 ms
        // from the first stamp.
        files.data({static_cast<uint32_t>(1000 + 100 * i), 42001, 17, {&v, 1}});
        expected += "0." + std::to_string(i) + "00," + std::to_string(1000 + 100 * i) + ",12." + std::to_string(i) + "\r\n";
        // What a reader of the file (or what a crash) leaves is every row so far.
        EXPECT_EQ(readFile(r.csvPath + ".part"), expected) << i;
    }
    // The recording gets its final name here; until then it is found under the part name.
    EXPECT_EQ(files.finish().result, FlightFilesResult::Written);
    EXPECT_EQ(readFile(r.csvPath), expected);
}

TEST(FlightFilesSafety, AFullDiskLeavesNothingUnderTheFinalNamesAndNoPartFiles) {
    for (long budget : {0L, 100L, 2000L, 20000L}) {
        platform::MemoryFiles fs;
        // The replacement is global, so it has to be undone before fs goes out of scope at the end
        // of each round. The checks in this loop are EXPECTs for that reason: an ASSERT would
        // return with the pointer still set to a dead object.
        platform::setFiles(&fs);
        std::string log;
        for (int i = 0; i < 300; ++i) log += head(1000 + 500 * i, 43010, 3) + typedGps(1, 48 + i * 1e-4, false) + typedGps(2, 11, true) + "\n";
        fs.put("/d/in.log", log);
        // The log is put in place before the budget is set, so that the budget bears on what the
        // conversion writes.
        fs.setWriteBudget(budget);
        FlightFileRequest r;
        r.csvPath = "/d/o.csv";
        r.gpxPath = "/d/o.gpx";
        r.kmlPath = "/d/o.kml";
        ConvertOutcome out = convertLogFile("/d/in.log", r);
        EXPECT_NE(out.files.result, FlightFilesResult::Written) << budget;
        for (const std::string& p : {r.csvPath, r.gpxPath, r.kmlPath})
            for (const char* suffix : {"", ".part", ".part1", ".track.part"})
                if (fs.has(p + suffix)) {
                    // Whatever stands under a final name is whole.
                    EXPECT_STREQ(suffix, "") << budget << " " << p;
                    // For the GPX and KML the closing tag is the sign of a complete file. A CSV
                    // has no end mark, so it is let through by its path.
                    const std::string body = fs.get(p);
                    EXPECT_TRUE(body.find("</gpx>") != std::string::npos || body.find("</kml>") != std::string::npos ||
                                p == r.csvPath)
                        << budget << " " << p;
                }
        platform::setFiles(nullptr);
    }
}

// The files of one conversion are put in place together: with room for the
// CSV but not for the GPX or KML, every old file stays as it was, and the
// report names the file and the system's reason.
TEST(FlightFilesSafety, AFullDiskKeepsEveryOldFile) {
    std::string log;
    for (int i = 0; i < 300; ++i)
        log += head(1000 + 500 * i, 43010, 3) + typedGps(1, 48 + i * 1e-4, false) + typedGps(2, 11, true) + "\n";
    bool csvFitAlone = false;
    // The budget runs 0, 250, 500, 750, 1000 and then in steps of 5000, closely at first where
    // failures hit the earliest writes. The loop ends at the first budget that suffices; the upper
    // limit just stops it from running on.
    for (long budget = 0; budget < 200000; budget += budget < 1000 ? 250 : 5000) {
        platform::MemoryFiles fs;
        platform::setFiles(&fs);
        fs.put("/d/in.log", log);
        FlightFileRequest r;
        r.csvPath = "/d/o.csv";
        r.gpxPath = "/d/o.gpx";
        r.kmlPath = "/d/o.kml";
        // The known old content makes it visible afterwards whether a file was replaced.
        for (const std::string& p : {r.csvPath, r.gpxPath, r.kmlPath}) fs.put(p, "old");
        fs.setWriteBudget(budget);
        ConvertOutcome out = convertLogFile("/d/in.log", r);
        const bool written = out.files.result == FlightFilesResult::Written;
        // All three files have to agree with the one result, so a mix of new and old files fails
        // at any budget.
        for (const std::string& p : {r.csvPath, r.gpxPath, r.kmlPath})
            EXPECT_EQ(fs.get(p) == "old", !written) << budget << " " << p;
        platform::setFiles(nullptr);
        // This comes after the file system has been reset, so that leaving the loop does not keep
        // the global pointer.
        if (written) break;
        EXPECT_NE(out.files.why.find(": No space left on device"), std::string::npos) << budget << out.files.why;
        // The CSV (about 12 kB) was whole while the track files were not.
        csvFitAlone = csvFitAlone || budget > 15000;
    }
    // This guards the test itself. The first budget above 15000 is 16000; if that were already
    // enough for all three files, the case of a finished CSV beside unfinished track files would
    // never have been tried.
    EXPECT_TRUE(csvFitAlone) << "no budget left room for the CSV alone";
}

// A conversion stopped part-way (Ctrl-C) puts no file in place and leaves no part file.
TEST(FlightFilesSafety, AStoppedConversionWritesNothing) {
    platform::MemoryFiles fs;
    platform::setFiles(&fs);
    std::string log;
    // Each line is 48 bytes, which makes 960,000 in all, so there is plenty left to read when the
    // callback stops the run at 100,000.
    for (int i = 0; i < 20000; ++i)
        log += head(1000 + 500 * i, 43010, 3) + typedGps(1, 48 + i * 1e-6, false) + typedGps(2, 11, true) + "\n";
    fs.put("/d/in.log", log);
    FlightFileRequest r;
    r.csvPath = "/d/o.csv";
    r.gpxPath = "/d/o.gpx";
    uint64_t seen = 0;
    // The callback is told how many bytes have been read, and returning false asks for the stop.
    // The last number is kept to show that the stop came after the threshold and before the end of
    // the log.
    ConvertOutcome out = convertLogFile("/d/in.log", r, [&](uint64_t done) {
        seen = done;
        return done < 100000;
    });
    EXPECT_EQ(out.read, LogReadResult::Stopped);
    EXPECT_GE(seen, 100000u);
    EXPECT_LT(seen, log.size());
    // Both the final and the intermediate names are looked up, since a stop must clean up as a
    // failure does.
    for (const char* p : {"/d/o.csv", "/d/o.gpx", "/d/o.csv.part", "/d/o.gpx.track.part"}) EXPECT_FALSE(fs.has(p)) << p;
    platform::setFiles(nullptr);
}

}  // namespace
