// SPDX-License-Identifier: GPL-3.0-or-later
// What the flight view computes without a window system: its texts
// (ui/flight_view_text.h) and where its plots put things (ui/plot_geometry.h).
#include "ui/flight_view_text.h"
#include "ui/plot_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FlightViewText, LoadProgressAndClockTimes) {
    using zor::flighttext::clockTime;
    using zor::flighttext::loadProgress;
    EXPECT_EQ(zor::flighttext::grouped(1234567), "1,234,567");
    EXPECT_EQ(zor::flighttext::grouped(999), "999");
    // The time left only once enough is known.
    EXPECT_EQ(loadProgress(0, 1100131, 300), "0 of 1,100,131 bytes (0 %)");
    EXPECT_EQ(loadProgress(412160, 1100131, 400), "412,160 of 1,100,131 bytes (37 %)");
    EXPECT_EQ(loadProgress(412160, 1100131, 16860), "412,160 of 1,100,131 bytes (37 %), 28 s left");
    EXPECT_EQ(loadProgress(100, 10000, 1000), "100 of 10,000 bytes (1 %), 1 min 39 s left");
    EXPECT_EQ(loadProgress(1100131, 1100131, 45000), "1,100,131 of 1,100,131 bytes (100 %)");
    EXPECT_EQ(loadProgress(5000, 0, 1000), "5,000 bytes");

    struct Case {
        int64_t ms, step;
        const char* want;
    };
    const Case cases[] = {
        {0, 10000, "0:00"},          {65000, 5000, "1:05"},         {599000, 60000, "9:59"},
        {3600000, 600000, "1:00:00"}, {63245000, 600000, "17:34:05"}, {65500, 500, "1:05.5"},
        {65250, 50, "1:05.25"},       {59960, 200, "1:00.0"},        {-5000, 5000, "-0:05"},
    };
    for (const Case& c : cases) EXPECT_EQ(clockTime(c.ms, c.step), c.want) << c.ms;
    // On the GPS clock: the time of day (UTC), whatever the date.
    const int64_t day = 17936LL * 86400000;
    const Case clock[] = {{day, 1000, "00:00:00"},
                          {day + 5 * 3600000 + 42 * 60000 + 10500, 1000, "05:42:11"},
                          {day + 5 * 3600000 + 42 * 60000 + 10500, 100, "05:42:10.5"},
                          {day - 10, 50, "23:59:59.99"},
                          {day - 4, 50, "00:00:00.00"}};
    for (const Case& c : clock) EXPECT_EQ(zor::flighttext::timeOfDay(c.ms, c.step), c.want) << c.ms;
}

// Time ticks at steps a clock reads well, and a strip's value scale that
// keeps rows free at both ends of its range.
TEST(PlotGeometry, TimeTicksAndValueScale) {
    int64_t step = 0;
    EXPECT_EQ(zor::plotgeo::timeTicks(0, 600000, 6, step), (std::vector<int64_t>{0, 120000, 240000, 360000, 480000, 600000}));
    EXPECT_EQ(step, 120000);
    EXPECT_EQ(zor::plotgeo::timeTicks(1050, 1600, 5, step), (std::vector<int64_t>{1200, 1400, 1600}));
    EXPECT_EQ(step, 200);
    EXPECT_EQ(zor::plotgeo::timeTicks(0, 63000000, 8, step).size(), 6u);  // 17.5 h in steps of 3 h
    EXPECT_EQ(step, 10800000);
    for (int h : {12, 18, 40, 200}) {
        const zor::plotgeo::ValueScale s = zor::plotgeo::valueScale(0, 100, 50, h);
        EXPECT_GT(s.y(100), 50 + 1) << h;              // below the top frame row and the row inside it
        EXPECT_LT(s.y(0), 50 + h - 2) << h;           // above the bottom ones
        EXPECT_EQ(s.y(1e9), s.edgeTop) << h;           // an outlier at the inner edge
        EXPECT_EQ(s.y(-1e9), s.edgeBottom) << h;
    }
}

}  // namespace
