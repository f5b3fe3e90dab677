// SPDX-License-Identifier: GPL-3.0-or-later
// The local time of a time zone: how far it is ahead of UTC at a moment, and
// whether daylight saving time is in force then. The flight view shows the
// GPS clock (UTC) in local time with it. Not installed process-wide: the
// front end builds the system's zone (makeSystemTimeZone) and hands it to
// what shows local time; tests hand a FixedTimeZone.
#pragma once
#include <cstdint>
#include <memory>

namespace platform {

struct LocalOffset {
    int64_t offsetMs = 0;  // local time minus UTC
    bool daylightSaving = false;
};

class TimeZone {
public:
    virtual ~TimeZone() = default;
    // The offset in force at utcMs (ms since 1970-01-01 00:00 UTC).
    virtual LocalOffset offsetAt(int64_t utcMs) const = 0;
    // The local time at utcMs, in ms since 1970-01-01 00:00 of local time.
    int64_t toLocal(int64_t utcMs) const { return utcMs + offsetAt(utcMs).offsetMs; }
};

// The computer's time zone (Linux: localtime_r and tm_gmtoff, so the TZ
// variable and /etc/localtime; Windows: the system's time-zone settings).
std::unique_ptr<TimeZone> makeSystemTimeZone();

// A test double: a fixed offset, plus an hour of daylight saving time from
// dstStartUtcMs up to (not including) dstEndUtcMs when that span is not empty.
class FixedTimeZone : public TimeZone {
public:
    explicit FixedTimeZone(int64_t standardOffsetMs, int64_t dstStartUtcMs = 0, int64_t dstEndUtcMs = 0)
        : standard_(standardOffsetMs), dstStart_(dstStartUtcMs), dstEnd_(dstEndUtcMs) {}
    LocalOffset offsetAt(int64_t utcMs) const override {
        const bool dst = utcMs >= dstStart_ && utcMs < dstEnd_;
        return {standard_ + (dst ? 3600000 : 0), dst};
    }

private:
    int64_t standard_, dstStart_, dstEnd_;
};

}  // namespace platform
