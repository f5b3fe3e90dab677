// SPDX-License-Identifier: GPL-3.0-or-later
#include "flight/track.h"

#include <cmath>

namespace zor::flight {
namespace {

// Turns data messages into track points: data() stores the values under their device, then sets
// that device's GPS anchor (a UTC time paired with a time stamp), and only then decides whether
// the message gives a point. So a message without coordinates still updates altitude, speed and
// time for later points. Messages must come in recorded order.
constexpr uint32_t JUMP_BACK_MS = 1000;
// A GPS time more than this behind the expected one has passed midnight under the old date:
// 00:00:01 after an anchor at 23:59:59 comes out nearly 24 hours short and gains a day.
constexpr int64_t HALF_DAY_MS = 12 * 3600 * 1000LL;
constexpr int64_t DAY_MS = 24 * 3600 * 1000LL;
constexpr double MAX_SATELLITES = 1000;  // more than all navigation systems have

double speedInMs(double v, std::string unit) {
    for (char& c : unit) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (unit == "km/h" || unit == "kmh") return v / 3.6;
    if (unit == "kn" || unit == "kt" || unit == "kts") return v * 1852.0 / 3600.0;
    if (unit == "mph") return v * 0.44704;
    return v;
}

}  // namespace

bool TrackCollector::data(const DataMessage& m, TrackPoint& out) {
    if (!sawData_) {
        sawData_ = true;
        firstTs_ = m.timestampMs;
    } else if (uint64_t{m.timestampMs} + JUMP_BACK_MS < lastTs_) {  // in 64 bits: near 2^32 it would wrap
        // After 5000, a stamp of 4500 stays in the segment and 3900 starts a new one. Positions
        // and altitudes are kept.
        ++segment_;
        for (auto& [id, d] : devices_) d.anchored = false, d.date.reset(), d.time.reset();
    }
    lastTs_ = m.timestampMs;

    Device& d = devices_[{m.id1, m.id2}];
    bool coord = false, timeCame = false;
    for (const SampleValue& v : m.values) {
        const FlightValue fv = table_.read(m, v);
        switch (fv.kind) {
        case ValueKind::Latitude:
            d.lat = fv.degrees;
            coord = true;
            break;
        case ValueKind::Longitude:
            d.lon = fv.degrees;
            coord = true;
            break;
        case ValueKind::Date:
            if (fv.validDateTime()) d.date = fv, timeCame = true;
            break;
        case ValueKind::Time:
            if (fv.validDateTime()) d.time = fv, timeCame = true;
            break;
        case ValueKind::Number: {
            const Parameter* p = table_.find({m.id1, m.id2, v.index});
            const Role role = p ? p->role : Role::Other;
            if (role == Role::Altitude) d.ele = fv.number();
            // The Speed role comes only from a found parameter, so p is not null here.
            if (role == Role::Speed) d.speed = speedInMs(fv.number(), p->unit);
            // A count the int32_t holds; anything else is no count.
            if (role == Role::Satellites) {
                const double n = fv.number();
                // The range is checked before the cast, because converting a double outside
                // int32_t is undefined; 12.7 gives 12.
                d.sats = n >= 0 && n <= MAX_SATELLITES ? static_cast<int32_t>(n) : -1;
            }
            break;
        }
        case ValueKind::None: break;
        }
    }
    if (timeCame && d.date && d.time) {
        int64_t utc = utcMs(d.date->a, d.date->b, d.date->c, d.time->a, d.time->b, d.time->c);
        // A time of day that wrapped past midnight before the date changed.
        if (d.anchored && utc + HALF_DAY_MS < d.anchorUtc + (int64_t{m.timestampMs} - d.anchorTs)) utc += DAY_MS;
        d.anchored = true;
        d.anchorUtc = utc;
        d.anchorTs = m.timestampMs;
    }
    if (!coord || !d.lat || !d.lon) return false;
    if (std::fabs(*d.lat) > 90 || std::fabs(*d.lon) > 180) return false;
    if (!havePrimary_) {
        havePrimary_ = true;
        primary_ = {m.id1, m.id2};
    }
    if (primary_ != std::make_pair(m.id1, m.id2)) return false;
    out = TrackPoint{};
    out.timestampMs = m.timestampMs;
    out.segment = segment_;
    out.lat = *d.lat;
    // 180 and -180 are the same meridian, and GPX admits only -180.
    out.lon = *d.lon == 180.0 ? -180.0 : *d.lon;
    out.hasEle = d.ele.has_value();
    out.ele = d.ele.value_or(0);
    out.hasSpeed = d.speed.has_value();
    out.speed = d.speed.value_or(0);
    out.sats = d.sats;
    out.hasGpsTime = d.anchored;
    // With an anchor at 10000, a point at 10250 is 250 ms later; the difference is signed, as a
    // small step back can precede the anchor.
    out.gpsUtcMs = d.anchored ? d.anchorUtc + (int64_t{m.timestampMs} - d.anchorTs) : 0;
    return true;
}

}  // namespace zor::flight
