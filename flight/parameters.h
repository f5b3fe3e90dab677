// SPDX-License-Identifier: GPL-3.0-or-later
// What a flight's values are: the parameters a source has described or
// carried, and the reading of one value of a data message (both value
// forms) into a FlightValue that the CSV, the track and the flight view use.
//
// Reading a value:
//   - A typed value (the decoder's values, typed .log lines: the sample's
//     TypedValue, telemetry/typed_value.h) is taken as it is: a number with
//     its decimals, a latitude or longitude in signed decimal degrees, a date
//     (year 2000 + its two digits) or a time of day.
//   - An old-form value of a .log line (dataType VALUE_TYPE_FROM_TEXT) is
//     read from its text. Its kind is decided once per parameter, at its
//     first value, and kept:
//       GPS      a number with seven decimals (numbers have at most three).
//                Latitude or longitude: by the descriptor's label (Lat...,
//                Lon.../Lng...), else by order: the device's GPS parameters
//                in the order their first values appear alternate
//                latitude, longitude (receivers send the latitude first).
//                Never by the value: a latitude beyond +-90 is a bad fix of
//                a latitude (the track leaves it out), not a longitude.
//       date     six digits, the label names a date (Date, Datum): DDMMYY.
//       time     six digits, the label names a time (Time, Zeit, UTC): HHMMSS.
//       number   anything else with number syntax.
//     Text that is not a number is no value, nor is a number of more than
//     18 digits (no number the decoder prints has that many; it would not
//     fit the value's 64 bits).
//   - A date or time (either form) that names no real date or time of day
//     (month 13, 31 April, 25:00) is no value.
//   - Other field types carry no value (their TypedValue is None).
#pragma once
#include "telemetry/telemetry_sink.h"

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zor::flight {

// The dataType of an old-form value taken from a .log line: only its text is known.
constexpr int32_t VALUE_TYPE_FROM_TEXT = -1;

using zor::ValueKind;

struct FlightValue {
    ValueKind kind = ValueKind::None;
    int64_t scaled = 0;  // Number: the value times 10^decimals
    int decimals = 0;    // Number: digits after the point
    double degrees = 0;  // Latitude, Longitude: signed decimal degrees
    int a = 0, b = 0, c = 0;  // Date: year (2000 + YY), month, day; Time: hours, minutes, seconds

    // The value as a number: a Number's value, a coordinate's degrees, a
    // date's days since 1970-01-01, a time's seconds of the day.
    double number() const;
    // The text a pilot reads: numbers with their decimals, GPS with seven,
    // YYYY-MM-DD, HH:MM:SS. Empty for None.
    std::string text() const;
    void appendText(std::string& out) const;
    // A date that exists (month 1-12, the month's days) or a time of day
    // (0-23:0-59:0-60). An invalid one has no text.
    bool validDateTime() const;
};

struct ParameterKey {
    uint16_t id1 = 0, id2 = 0;
    uint32_t index = 0;
    // Ordered by id1, then id2, then index, compared as one number (the
    // maps that hold parameters compare keys for every value read).
    constexpr uint64_t packed() const { return uint64_t{id1} << 48 | uint64_t{id2} << 32 | index; }
    constexpr std::strong_ordering operator<=>(const ParameterKey& o) const { return packed() <=> o.packed(); }
    constexpr bool operator==(const ParameterKey& o) const { return packed() == o.packed(); }
};

// What kind of flight quantity a parameter's label names (by its label and
// unit, without case); used for the track.
enum class Role : uint8_t { Other, Altitude, Speed, Satellites };

struct Parameter {
    ParameterKey key;
    std::string label, unit;  // UTF-8 (bytes that are not UTF-8 taken as Latin-1)
    bool described = false;   // a descriptor named it
    bool carriesValues = false;
    ValueKind textKind = ValueKind::None;  // old-form values: the kind decided at the first value
    Role role = Role::Other;
};

// The parameters of one source, by key. Parameter 0 of a device is its name,
// never a value.
class ParameterTable {
public:
    // Parameters (and device names) a source may have: sixteen devices
    // with every one of the unit's 32 parameter slots in use. Past it, a
    // parameter is not taken and its values are left out and counted
    // (valuesPastLimit), so that a file of junk cannot make a table, or a
    // CSV row, without end.
    static constexpr size_t MAX_PARAMETERS = 512;

    // Learns a descriptor; true when the key is new or its label or unit changed.
    bool describe(const ParameterInfo& p);
    // Reads one value of m; remembers that the parameter carries values.
    // isNew is set when the parameter was not known before.
    FlightValue read(const DataMessage& m, const SampleValue& v, bool* isNew = nullptr);
    const Parameter* find(const ParameterKey& k) const;
    // The device's name (its parameter 0's label), "" when not described.
    std::string deviceName(uint16_t id1, uint16_t id2) const;
    // True when the device's name was taken (its descriptor came within the limit).
    bool knowsDevice(uint16_t id1, uint16_t id2) const { return deviceNames_.count({id1, id2}) > 0; }
    // Values read for parameters that did not fit in MAX_PARAMETERS.
    uint64_t valuesPastLimit() const { return valuesPastLimit_; }
    // Every parameter but the device names, ordered by (id1, id2, index).
    const std::map<ParameterKey, Parameter>& all() const { return params_; }

    // "Label [unit]" ("Label" without unit, "par<index> (id1:id2)" without a
    // descriptor) for each key of columns, with " (id1:id2)" added to every
    // header that two columns would share. Control bytes are shown as \xNN.
    std::vector<std::string> headers(const std::vector<ParameterKey>& columns) const;

private:
    Parameter& entry(const ParameterKey& k, bool* isNew);
    bool full(const ParameterKey& k) const;
    ValueKind decideTextKind(const Parameter& p, std::string_view text, const DataMessage& m);
    std::map<ParameterKey, Parameter> params_;
    std::map<std::pair<uint16_t, uint16_t>, std::string> deviceNames_;
    std::map<std::pair<uint16_t, uint16_t>, int> gpsSeen_;  // old-form GPS parameters per device, by order
    uint64_t valuesPastLimit_ = 0;
};

// Text as UTF-8: valid UTF-8 stays, any other byte is taken as Latin-1; NUL goes.
std::string toUtf8(std::string_view s);
// Days from 1970-01-01 to the date (proleptic Gregorian).
int64_t daysFromCivil(int y, int m, int d);
// Milliseconds since 1970-01-01 00:00 UTC to the given UTC date and time.
int64_t utcMs(int y, int mo, int d, int h, int mi, int s);
// "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string isoUtc(int64_t ms);
// value as "%.*f" without floating point (scaled is value * 10^decimals).
void appendScaled(std::string& out, int64_t scaled, int decimals);

}  // namespace zor::flight
