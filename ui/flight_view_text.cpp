// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flight_view_text.h"

#include <cstdio>

namespace zor::flighttext {

// A comma goes before a digit when the digits left, itself included, are a multiple of 3: of 7
// digits, before indexes 1 and 4. The i > 0 test stops "123" from becoming ",123".
std::string grouped(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

namespace {

// The smaller unit is cut, not rounded: 125 gives "2 min 05 s" and 3725 gives "1 h 02 min".
std::string duration(uint64_t s) {
    char b[40];
    if (s < 60)
        snprintf(b, sizeof b, "%u s", static_cast<unsigned>(s));
    else if (s < 3600)
        snprintf(b, sizeof b, "%u min %02u s", static_cast<unsigned>(s / 60), static_cast<unsigned>(s % 60));
    else
        snprintf(b, sizeof b, "%u h %02u min", static_cast<unsigned>(s / 3600), static_cast<unsigned>(s / 60 % 60));
    return b;
}

}  // namespace

std::string loadProgress(uint64_t done, uint64_t total, uint32_t elapsedMs) {
    // A total of 0 has no percentage, and returning here also avoids dividing by it below.
    if (total == 0) return grouped(done) + " bytes";
    // Without this limit the unsigned total - done below could wrap and the percentage pass 100.
    if (done > total) done = total;
    std::string text = grouped(done) + " of " + grouped(total) + " bytes (" + std::to_string(done * 100 / total) + " %)";
    if (done > 0 && done < total && elapsedMs >= 500) {
        // Time left scales the elapsed time by bytes remaining over bytes done: 1000 of 4000 bytes
        // after 2000 ms leaves 2000 * 3000 / 1000 = 6000 ms, shown as "6 s".
        const double left = static_cast<double>(elapsedMs) * static_cast<double>(total - done) / static_cast<double>(done);
        text += ", " + duration(static_cast<uint64_t>(left / 1000 + 0.5)) + " left";
    }
    return text;
}

std::string clockTime(int64_t ms, int64_t stepMs) {
    // The sign is set aside and the magnitude rounded, so halves go away from zero: -1250 at a
    // step of 100 reads "-0:01.3".
    const bool negative = ms < 0;
    uint64_t a = static_cast<uint64_t>(negative ? -ms : ms);
    const int decimals = stepMs >= 1000 ? 0 : stepMs >= 100 ? 1 : 2;
    // Rounded to what is shown, so 59.96 s at tenths reads "1:00.0".
    const uint64_t unit = decimals == 0 ? 1000 : decimals == 1 ? 100 : 10;
    a = (a + unit / 2) / unit * unit;
    const uint64_t s = a / 1000, h = s / 3600, m = s / 60 % 60, sec = s % 60;
    char b[48];
    if (h > 0)
        snprintf(b, sizeof b, "%s%u:%02u:%02u", negative ? "-" : "", static_cast<unsigned>(h), static_cast<unsigned>(m),
                 static_cast<unsigned>(sec));
    else
        snprintf(b, sizeof b, "%s%u:%02u", negative ? "-" : "", static_cast<unsigned>(m), static_cast<unsigned>(sec));
    std::string out = b;
    if (decimals > 0) {
        char f[8];
        // The width pads with zeros: 50 ms left over at hundredths is 5 units and must read ".05",
        // not ".5".
        snprintf(f, sizeof f, ".%0*u", decimals, static_cast<unsigned>(a % 1000 / unit));
        out += f;
    }
    return out;
}

std::string timeOfDay(int64_t utcMs, int64_t stepMs) {
    constexpr int64_t DAY = 86400000;
    // The remainder of a negative time is negative, so a day is added: -1000 becomes 86399000,
    // which is 23:59:59.
    const int64_t ms = (utcMs % DAY + DAY) % DAY;
    const int decimals = stepMs >= 1000 ? 0 : stepMs >= 100 ? 1 : 2;
    const int64_t unit = decimals == 0 ? 1000 : decimals == 1 ? 100 : 10;
    // Rounding can reach a full day, hence the second remainder: 86399600 at whole seconds becomes
    // 86400000 and reads "00:00:00", not "24:00:00".
    const int64_t a = (ms + unit / 2) / unit * unit % DAY;
    char b[48];
    snprintf(b, sizeof b, "%02d:%02d:%02d", static_cast<int>(a / 3600000), static_cast<int>(a / 60000 % 60),
             static_cast<int>(a / 1000 % 60));
    std::string out = b;
    if (decimals > 0) {
        char f[8];
        snprintf(f, sizeof f, ".%0*d", decimals, static_cast<int>(a % 1000 / unit));
        out += f;
    }
    return out;
}

}  // namespace zor::flighttext
