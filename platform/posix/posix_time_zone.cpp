// SPDX-License-Identifier: GPL-3.0-or-later
// The computer's time zone on Linux: localtime_r (which reads TZ or
// /etc/localtime) and the offset it reports in tm_gmtoff.
#include "platform/time_zone.h"

#include <ctime>

namespace platform {
namespace {

class PosixTimeZone : public TimeZone {
public:
    LocalOffset offsetAt(int64_t utcMs) const override {
        // Whole seconds, rounded down (a time before 1970 too).
        const time_t seconds = static_cast<time_t>(utcMs >= 0 ? utcMs / 1000 : -((-utcMs + 999) / 1000));
        tm local{};
        if (!localtime_r(&seconds, &local)) return {};
        return {static_cast<int64_t>(local.tm_gmtoff) * 1000, local.tm_isdst > 0};
    }
};

}  // namespace

std::unique_ptr<TimeZone> makeSystemTimeZone() {
    tzset();  // localtime_r need not read the zone's settings itself
    return std::make_unique<PosixTimeZone>();
}

}  // namespace platform
