// SPDX-License-Identifier: GPL-3.0-or-later
// Positions from a flight's data messages, for GPX, KML and the flight view.
//
// A position is a latitude and a longitude of one device, the most recent of
// each. A data message of that device that carries a coordinate and after
// which both are known gives one point. The track follows the first device
// that gives a position (a second GPS would zigzag through the first); points
// outside -90..90 / -180..180 are no positions.
//
// With the point: the device's latest altitude (a parameter labelled Alt,
// Altitude or Height in metres, of the same device: a barometric altitude of
// another device is not a height above sea level), speed (m/s, from a
// Speed/Spd/GS parameter in km/h, m/s, kn or mph) and satellites, and the GPS
// time when the device has sent a valid date and time (UTC): the time of the
// last time value plus the time stamps' distance from it.
//
// A time stamp more than a second before the last one starts a new segment
// (a second recording in one .log); GPS times of the old one are forgotten.
#pragma once
#include "flight/parameters.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace zor::flight {

struct TrackPoint {
    uint32_t timestampMs = 0;
    uint32_t segment = 0;
    double lat = 0, lon = 0;
    bool hasEle = false;
    bool hasSpeed = false;
    bool hasGpsTime = false;
    double ele = 0;      // metres
    double speed = 0;    // m/s
    int32_t sats = -1;   // -1: not known
    int64_t gpsUtcMs = 0;
};

class TrackCollector {
public:
    void parameter(const ParameterInfo& p) { table_.describe(p); }
    // True when m gives a track point (written to out).
    bool data(const DataMessage& m, TrackPoint& out);
    uint32_t firstTimestamp() const { return firstTs_; }
    uint32_t lastTimestamp() const { return lastTs_; }
    uint32_t segment() const { return segment_; }
    const ParameterTable& table() const { return table_; }

private:
    struct Device {
        std::optional<double> lat, lon, ele, speed;
        int32_t sats = -1;
        std::optional<FlightValue> date, time;
        bool anchored = false;
        int64_t anchorUtc = 0;
        uint32_t anchorTs = 0;
    };
    ParameterTable table_;
    std::map<std::pair<uint16_t, uint16_t>, Device> devices_;
    bool sawData_ = false, havePrimary_ = false;
    std::pair<uint16_t, uint16_t> primary_{};
    uint32_t firstTs_ = 0, lastTs_ = 0, segment_ = 0;
};

}  // namespace zor::flight
