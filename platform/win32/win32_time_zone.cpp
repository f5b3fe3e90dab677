// SPDX-License-Identifier: GPL-3.0-or-later
// The computer's time zone on Windows: the system's settings for the year of
// the moment asked about (GetTimeZoneInformationForYear, so a year whose
// rule differs is read with its own rule), applied by
// SystemTimeToTzSpecificLocalTime.
#include "platform/time_zone.h"

#include <windows.h>

namespace platform {
namespace {

// 100 ns steps from 1601-01-01 to 1970-01-01.
constexpr int64_t EPOCH_1601 = 116444736000000000LL;

FILETIME fileTimeOf(int64_t utcMs) {
    const uint64_t t = static_cast<uint64_t>(utcMs * 10000 + EPOCH_1601);
    FILETIME f;
    f.dwLowDateTime = static_cast<DWORD>(t);
    f.dwHighDateTime = static_cast<DWORD>(t >> 32);
    return f;
}

int64_t msOf(const SYSTEMTIME& st) {
    FILETIME f;
    if (!SystemTimeToFileTime(&st, &f)) return 0;
    const int64_t t = static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
    return (t - EPOCH_1601) / 10000;
}

class Win32TimeZone : public TimeZone {
public:
    LocalOffset offsetAt(int64_t utcMs) const override {
        const FILETIME f = fileTimeOf(utcMs);
        SYSTEMTIME utc, local;
        if (!FileTimeToSystemTime(&f, &utc)) return {};
        TIME_ZONE_INFORMATION zone;
        if (!GetTimeZoneInformationForYear(utc.wYear, nullptr, &zone)) return {};
        if (!SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) return {};
        const int64_t offset = msOf(local) - msOf(utc);
        // Daylight saving time: an offset other than the standard one of a zone that has such a time.
        const bool dst = zone.DaylightDate.wMonth != 0 && offset != -static_cast<int64_t>(zone.Bias + zone.StandardBias) * 60000;
        return {offset, dst};
    }
};

}  // namespace

std::unique_ptr<TimeZone> makeSystemTimeZone() { return std::make_unique<Win32TimeZone>(); }

}  // namespace platform
