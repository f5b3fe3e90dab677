// SPDX-License-Identifier: GPL-3.0-or-later
// The computer's time zone on Linux: the offset and daylight saving time as
// localtime_r reports them for the zone TZ names.
#include "platform/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Sets TZ while it lives, and puts the one before back.
class ZoneVariable {
public:
    explicit ZoneVariable(const char* tz) {
        if (const char* old = getenv("TZ")) before_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneVariable() {
        if (before_)
            setenv("TZ", before_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> before_;
};

TEST(PosixTimeZone, OffsetAndDaylightSavingOfTheZoneNamed) {
    const int64_t day = 17986LL * 86400000;  // 2019-03-31, Europe's clocks go forward at 01:00 UTC
    struct Case {
        const char* tz;
        int64_t utcMs;
        int64_t offsetMs;
        bool dst;
    } cases[] = {
        {"UTC0", day, 0, false},
        {"CET-1CEST,M3.5.0,M10.5.0/3", day + 3599999, 3600000, false},
        {"CET-1CEST,M3.5.0,M10.5.0/3", day + 3600000, 7200000, true},
        {"NZST-12NZDT,M9.5.0,M4.1.0/3", day, 46800000, true},   // southern summer
        {"EST5EDT,M3.2.0,M11.1.0", day - 86400000LL * 120, -18000000, false},  // December
        {"<+0530>-5:30", day, 19800000, false},                // half an hour
    };
    for (const Case& c : cases) {
        const ZoneVariable zone(c.tz);
        const std::unique_ptr<platform::TimeZone> z = platform::makeSystemTimeZone();
        const platform::LocalOffset o = z->offsetAt(c.utcMs);
        EXPECT_EQ(o.offsetMs, c.offsetMs) << c.tz << " " << c.utcMs;
        EXPECT_EQ(o.daylightSaving, c.dst) << c.tz << " " << c.utcMs;
        EXPECT_EQ(z->toLocal(c.utcMs), c.utcMs + c.offsetMs) << c.tz;
    }
}

}  // namespace
