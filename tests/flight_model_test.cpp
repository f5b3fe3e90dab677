// SPDX-License-Identifier: GPL-3.0-or-later
// The flight model the flight view draws: parameters by device, decimation
// into pixel columns, the cursor value, the axis range, segments, the
// memory bound of a long session, the GPS track in metres with its outliers
// left out, and the summary.
#include "flight/flight_model.h"
#include "flight/log_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace zor;
using namespace zor::flight;

// Feeds one typed 4-byte number (decimals d) of device 42001:17 at ts.
void number(FlightModel& m, uint32_t ts, uint32_t index, int32_t scaled, int d = 0, uint16_t id1 = 42001) {
    SampleValue v = typedSample(index, 8, d, scaled);
    m.data({ts, id1, 17, {&v, 1}});
}

// A position of the GPS 43010:3 (typed) at ts.
void position(FlightModel& m, uint32_t ts, double lat, double lon) {
    auto gps = [](uint32_t index, double deg, bool isLon) {
        const double a = std::fabs(deg);
        int g = static_cast<int>(a);
        long min = std::lround((a - g) * 60000.0);
        if (min >= 60000) ++g, min -= 60000;
        return typedSample(index, 9, (isLon ? 1 : 0) | (deg < 0 ? 2 : 0), static_cast<int32_t>(min | g << 16));
    };
    const SampleValue v[] = {gps(1, lat, false), gps(2, lon, true)};
    m.data({ts, 43010, 3, v});
}

TEST(FlightModel, ParametersGroupedByDeviceWithTitles) {
    FlightModel m;
    m.parameter({42001, 17, 0, "Battery", ""});
    m.parameter({42001, 17, 2, "Current", "A"});
    m.parameter({42001, 17, 1, "Voltage", "V"});
    number(m, 10, 9, 5);  // no descriptor
    number(m, 10, 3, 5, 0, 41217);
    ASSERT_EQ(m.devices().size(), 2u);
    const ModelDevice& bat = m.devices()[0];
    EXPECT_EQ(bat.name, "Battery");
    ASSERT_EQ(bat.parameters.size(), 3u);
    std::vector<std::string> titles;
    for (size_t p : bat.parameters) titles.push_back(m.parameters()[p].title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Voltage [V]", "Current [A]", "par9"}));
    EXPECT_EQ(m.devices()[1].name, "41217:17");
    EXPECT_TRUE(m.find({42001, 17, 9}).has_value());
    EXPECT_FALSE(m.find({42001, 17, 4}).has_value());
}

TEST(FlightModel, DecimationGivesMinAndMaxPerColumn) {
    struct Case {
        const char* what;
        ModelOptions opt;
    };
    // The same answers whether the samples are still at full resolution or
    // already in min/max buckets (buckets never straddle a column here).
    ModelOptions small;
    small.recentSamples = 50;
    small.historyBuckets = 4096;
    const Case cases[] = {{"full resolution", {}}, {"history buckets", small}};
    for (const Case& c : cases) {
        FlightModel m(c.opt);
        // A sawtooth 0..9 every 10 ms over one second, and a spike at 505 ms.
        for (uint32_t t = 0; t < 1000; ++t) number(m, 1000 + t, 1, t == 505 ? 1000 : static_cast<int32_t>(t % 10));
        auto cols = m.decimate(0, 0, 1000, 10);
        ASSERT_EQ(cols.size(), 10u) << c.what;
        for (size_t i = 0; i < cols.size(); ++i) {
            EXPECT_EQ(cols[i].count > 0, true) << c.what << i;
            EXPECT_EQ(cols[i].min, 0) << c.what << i;
            EXPECT_EQ(cols[i].max, i == 5 ? 1000 : 9) << c.what << i;
        }
        // A window wider than the data leaves empty columns; one narrower picks its samples only.
        auto wide = m.decimate(0, -1000, 1000, 4);
        EXPECT_EQ(wide[0].count + wide[1].count, 0u) << c.what;
        auto narrow = m.decimate(0, 500, 510, 10);
        EXPECT_EQ(narrow[5].max, 1000) << c.what;
        EXPECT_EQ(narrow[6].max, 6) << c.what;
    }
}

TEST(FlightModel, CursorValueAsDecodedAndAxisRangeWithoutOutliers) {
    FlightModel m;
    m.parameter({42001, 17, 1, "Voltage", "V"});
    for (uint32_t t = 0; t < 1000; ++t) number(m, t * 10, 1, 1200 + static_cast<int32_t>(t % 50), 2);
    number(m, 10000, 1, 400000000, 2);  // one absurd reading
    auto v = m.valueAt(0, 25);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->text, "12.02");
    EXPECT_EQ(v->timeMs, 20);
    EXPECT_FALSE(m.valueAt(0, -1).has_value());
    AxisRange r = m.axisRange(0);
    ASSERT_TRUE(r.valid);
    EXPECT_TRUE(r.clipped);
    EXPECT_DOUBLE_EQ(r.min, 12.00);
    EXPECT_DOUBLE_EQ(r.max, 12.49);
    // The summary still tells the real extremes.
    Summary s = m.summary();
    EXPECT_EQ(s.parameters[0].maxText, "4000000.00");
    EXPECT_EQ(s.parameters[0].lastText, "4000000.00");
    EXPECT_EQ(s.parameters[0].count, 1001u);
}

TEST(FlightModel, TimeJumpingBackStartsASegmentWithoutALineAcross) {
    FlightModel m;
    for (uint32_t t = 0; t <= 5000; t += 100) number(m, 100000 + t, 1, 1);
    for (uint32_t t = 0; t <= 3000; t += 100) number(m, 200 + t, 1, 2);  // a second recording
    ASSERT_EQ(m.segments().size(), 2u);
    EXPECT_EQ(m.segments()[1].startMs, 5000);
    EXPECT_EQ(m.segments()[1].firstTimestamp, 200u);
    EXPECT_EQ(m.endMs(), 8000);
    auto cols = m.decimate(0, 0, 8000, 80);
    EXPECT_TRUE(cols[50].breakBefore);  // holds the end of the first and the start of the second
    EXPECT_EQ(cols[50].max, 2);
    EXPECT_EQ(cols[51].min, 2);
    EXPECT_EQ(cols[49].max, 1);
    EXPECT_EQ(std::count_if(cols.begin(), cols.end(), [](const Column& c) { return c.breakBefore; }), 1);
}

TEST(FlightModel, TimeStampsNearTheTopOf32BitsStayOneSegment) {
    FlightModel m;
    for (uint32_t i = 0; i < 10; ++i) number(m, 4294966296u + 111 * i, 1, static_cast<int32_t>(i));
    EXPECT_EQ(m.segments().size(), 1u);
    EXPECT_EQ(m.endMs(), 999);
    EXPECT_EQ(m.valueAt(0, 999)->text, "9");
}

TEST(FlightModel, OlderSamplesNeverShareABucketAcrossABreakInTime) {
    // Two recordings in one log: 1 all through the first, 2 all through the
    // second; most samples have gone into (merged) min/max buckets.
    ModelOptions o;
    o.recentSamples = 10;
    o.historyBuckets = 8;
    FlightModel m(o);
    for (uint32_t t = 0; t < 10000; t += 100) number(m, 100000 + t, 1, 1);
    for (uint32_t t = 0; t < 10000; t += 100) number(m, 200 + t, 1, 2);
    ASSERT_EQ(m.segments().size(), 2u);
    const int64_t split = m.segments()[1].startMs;
    const int columns = 40;
    auto cols = m.decimate(0, 0, m.endMs() + 1, columns);
    const double width = static_cast<double>(m.endMs() + 1) / columns;
    for (int c = 0; c < columns; ++c) {
        if ((c + 1) * width <= static_cast<double>(split)) {
            EXPECT_EQ(cols[c].max, 1) << c;
        } else if (c * width > static_cast<double>(split)) {
            EXPECT_EQ(cols[c].min, 2) << c;
        }
    }
    EXPECT_EQ(m.valueAt(0, split - 1)->value, 1);
}

TEST(FlightModel, ACursorValueOfAnotherKindIsShownAsANumber) {
    // A time parameter that once sent a number no time of day is.
    FlightModel m;
    m.parameter({43010, 3, 6, "Time", ""});
    const char* texts[] = {"120000", "4200000000", "120001"};
    for (uint32_t i = 0; i < 3; ++i) {
        const SampleValue v{6, VALUE_TYPE_FROM_TEXT, 0, 0, texts[i]};
        m.data({1000 * (i + 1), 43010, 3, {&v, 1}});
    }
    EXPECT_EQ(m.valueAt(0, 0)->text, "12:00:00");
    EXPECT_EQ(m.valueAt(0, 1000)->text, "4200000000");
    EXPECT_EQ(m.valueAt(0, 2000)->text, "12:00:01");
}

// A pause in the samples (a unit that stopped sending, a paused live stream)
// breaks the line; the usual unevenness of the samples does not.
TEST(FlightModel, AGapOfSeveralSamplePeriodsBreaksTheLine) {
    ModelOptions inHistory;
    inHistory.recentSamples = 10;  // the samples before the gap are min/max buckets by then
    struct Case {
        const char* what;
        ModelOptions opt;
    };
    const Case cases[] = {{"full resolution", {}}, {"history buckets", inHistory}};
    for (const Case& c : cases) {
        FlightModel m(c.opt);
        // Every 80 to 120 ms for 10 s, one hiccup of 400 ms at 5 s, then
        // nothing until 20 s, then 10 s more.
        uint32_t t = 0;
        for (int k = 0; t < 10000; ++k) {
            number(m, 1000 + t, 1, k % 7);
            t += t == 5000 ? 400 : 80 + (k % 5) * 10;
        }
        for (t = 20000; t < 30000; t += 100) number(m, 1000 + t, 1, 3);
        EXPECT_EQ(m.gapMs(0), 500) << c.what;  // five periods of 100 ms, at least 500 ms
        auto breaks = [](const std::vector<Column>& cols) {
            std::vector<size_t> at;
            for (size_t i = 0; i < cols.size(); ++i)
                if (cols[i].breakBefore) at.push_back(i);
            return at;
        };
        // 100 ms columns: the break is where the samples come again, nowhere else.
        EXPECT_EQ(breaks(m.decimate(0, 0, 30000, 300)), std::vector<size_t>{200}) << c.what;
        // A window that starts inside the gap still breaks before its first sample.
        EXPECT_EQ(breaks(m.decimate(0, 15000, 25000, 100)), std::vector<size_t>{50}) << c.what;
    }
}

TEST(FlightModel, LongSessionKeepsBoundedMemoryAndFastDecimation) {
    ModelOptions o;
    o.recentSamples = 1000;
    o.historyBuckets = 256;
    FlightModel m(o);
    const uint32_t n = 200000;
    for (uint32_t t = 0; t < n; ++t) number(m, t * 10, 1, static_cast<int32_t>(t % 1000));
    // The whole session still decimates into its columns with the full range.
    auto cols = m.decimate(0, 0, int64_t{n} * 10, 100);
    for (const Column& c : cols) {
        EXPECT_GT(c.count, 0u);
        EXPECT_LE(c.max, 999);
    }
    EXPECT_EQ(cols[50].min, 0);
    EXPECT_EQ(cols[50].max, 999);
    // The cursor in the old part gives the bucket's last value, not exact.
    auto old = m.valueAt(0, 5000);
    ASSERT_TRUE(old.has_value());
    EXPECT_FALSE(old->exact);
    auto recent = m.valueAt(0, int64_t{n - 1} * 10);
    ASSERT_TRUE(recent.has_value());
    EXPECT_TRUE(recent->exact);
    EXPECT_EQ(recent->text, std::to_string((n - 1) % 1000));
    EXPECT_EQ(m.summary().parameters[0].count, n);
}

// A long flight's axis is measured from a bounded sample of its values: the
// rare spikes still stay out of the range and the range still ends at the
// flight's real extremes where no value is an outlier.
TEST(FlightModel, AxisRangeOfALongFlightFromASample) {
    struct Case {
        const char* what;
        int spikeEvery;  // 0: none
        double min, max;
        bool clipped;
    } cases[] = {{"spikes of one in a thousand", 1000, 0, 99, true}, {"ordinary values only", 0, 0, 99, false}};
    for (const Case& c : cases) {
        FlightModel m({size_t{1} << 20});
        m.parameter({42001, 17, 1, "Height", "m"});
        const uint32_t n = 300000;  // well past AXIS_SAMPLE values
        for (uint32_t k = 0; k < n; ++k) {
            const bool spike = c.spikeEvery && k % c.spikeEvery == 7;
            number(m, k * 10, 1, spike ? 50000 : static_cast<int32_t>(k % 100));
        }
        const AxisRange r = m.axisRange(0);
        ASSERT_TRUE(r.valid) << c.what;
        EXPECT_EQ(r.min, c.min) << c.what;
        EXPECT_EQ(r.max, c.max) << c.what;
        EXPECT_EQ(r.clipped, c.clipped) << c.what;
    }
}

TEST(FlightModel, TrackInMetresWithOutliersLeftOut) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> fixes;  // one a second
        size_t kept;
        double lastNorth;  // of the last kept point
    };
    // 0.001 degree of latitude is 111.2 m.
    const Case cases[] = {
        {"a steady climb north", {{48, 11}, {48.001, 11}, {48.002, 11}}, 3, 222.39},
        {"one jump of thousands of km", {{48, 11}, {48.001, 11}, {10, 80}, {48.002, 11}, {48.003, 11}}, 4, 333.58},
        {"a wrong first fix",
         {{0, 0}, {48, 11}, {48.001, 11}, {48.002, 11}, {48.003, 11}, {48.004, 11}, {48.005, 11}},
         6,
         555.97},
        {"across the equator and 0 degrees", {{-0.001, -0.001}, {0, 0}, {0.001, 0.001}}, 3, 222.39},
    };
    for (const Case& c : cases) {
        FlightModel m;
        uint32_t ts = 1000;
        for (const auto& [lat, lon] : c.fixes) position(m, ts += 1000, lat, lon);
        ASSERT_EQ(m.track().size(), c.kept) << c.what;
        EXPECT_NEAR(m.track().back().north, c.lastNorth, 0.5) << c.what;
    }
    // Equal scale: 0.001 degree of longitude at 60 degrees north is half of 111.2 m.
    FlightModel m;
    position(m, 1000, 60, 10);
    position(m, 2000, 60, 10.001);
    EXPECT_NEAR(m.track().back().east, 55.6, 0.1);
    EXPECT_NEAR(m.track().back().north, 0, 1e-6);
    EXPECT_EQ(m.trackPointAt(500)->timeMs, 0);  // flight time: the first fix is at 0
    EXPECT_EQ(m.trackEnd()->timeMs, 1000);
    EXPECT_FALSE(m.trackPointAt(-1).has_value());
}

TEST(FlightModel, TheTrackMovesWhenFivePointsAgreeOnANewPlace) {
    FlightModel m;
    uint32_t ts = 1000;
    for (int i = 0; i < 6; ++i) position(m, ts += 1000, 48 + i * 0.001, 11);
    // The model is somewhere else now (the receiver had lost its fix): the
    // first points there are held back, the fifth that agrees moves the track.
    for (int i = 0; i < 5; ++i) {
        position(m, ts += 1000, 10 + i * 0.001, 80);
        EXPECT_EQ(m.track().size(), i < 4 ? 6u : 11u) << i;
    }
    EXPECT_NEAR(m.trackEnd()->lat, 10.004, 1e-4);
    EXPECT_EQ(m.summary().rejectedPositions, 0u);
}

TEST(FlightModel, BuiltFromALogFileInEitherForm) {
    const std::string typed = "000000000;4200100017;0;Battery;\n000000000;4200100017;1;Voltage;V\n"
                              "000001000;4200100017;1;1;2;1255\n000002000;4200100017;1;1;2;1240\n";
    const std::string old = "000000000;4200100017;0;Battery;\n000000000;4200100017;1;Voltage;V\n"
                            "000001000;4200100017;1;12.55\n000002000;4200100017;1;12.40\n";
    for (const std::string& text : {typed, old}) {
        FlightModel m;
        LogParser p(m);
        p.feed(text.data(), text.size());
        p.finish();
        Summary s = m.summary();
        EXPECT_EQ(s.durationMs, 1000);
        EXPECT_EQ(s.dataMessages, 2u);
        ASSERT_EQ(s.parameters.size(), 1u);
        EXPECT_EQ(s.parameters[0].minText, "12.40");
        EXPECT_EQ(s.parameters[0].maxText, "12.55");
        EXPECT_EQ(m.valueAt(0, 999)->text, "12.55");
        EXPECT_EQ(m.devices()[0].name, "Battery");
    }
}

}  // namespace
