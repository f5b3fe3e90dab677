// SPDX-License-Identifier: GPL-3.0-or-later
// Where decoded telemetry goes. The decoder, the device table's descriptor
// lines, the recorded item stream and the real-time stream report what they
// decode to a TelemetrySink; the viewer-line writer, the file exports and the
// flight view are sinks. A sink learns parameters (label and unit of a device's
// parameter slot; slot 0 names the device) and data messages (one time stamp,
// the values the message carries, in the order the message carries them).
//
// Everything a sink is handed lives only for the call: copy what you keep.
#pragma once
#include "telemetry/typed_value.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace zor {

// A parameter's descriptor: device (id1, id2), parameter index, label, unit.
struct ParameterInfo {
    uint16_t id1 = 0;
    uint16_t id2 = 0;
    uint32_t index = 0;
    std::string_view label;
    std::string_view unit;
};

// One value of a data message, as decoded.
//   dataType  the field's type (0, 1, 4, 8 numbers; 5 date or time; 9 GPS; others carry no value)
//   decimals  the field's two flag bits (bits 5-6 of its top byte): decimals of a number,
//             date (bit 0 set) or time for type 5, longitude (bit 0) and south/west (bit 1) for GPS
//   rawValue  the typed form's value (the field with its flag bits replaced by the sign)
//   text      an old-form .log line's value text, when that is all that is known of the value
//             ("12.5", "151226", "-33.8568000"); empty for a decoded value
//   value     what the field means, made once from the three above (typedSample); None for
//             types without a value and for old-form text
struct SampleValue {
    uint32_t index = 0;
    int32_t dataType = 0;
    int32_t decimals = 0;
    int32_t rawValue = 0;
    std::string_view text;
    TypedValue value{};
};

// A value of the typed form, with what it means.
inline SampleValue typedSample(uint32_t index, int32_t dataType, int32_t decimals, int32_t rawValue) {
    return {index, dataType, decimals, rawValue, {}, typedValueOf(dataType, decimals, rawValue)};
}

// One data message of one device.
struct DataMessage {
    uint32_t timestampMs = 0;
    uint16_t id1 = 0;
    uint16_t id2 = 0;
    std::span<const SampleValue> values;
};

// What a source says of itself before its first message (all optional).
struct SourceInfo {
    std::string_view name;        // the recording's or the file's name
    bool hasStartTime = false;    // the recording's date and time from the card catalogue
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
};

class TelemetrySink {
public:
    virtual ~TelemetrySink() = default;
    virtual void beginSource(const SourceInfo&) {}
    virtual void parameter(const ParameterInfo& p) = 0;
    virtual void data(const DataMessage& m) = 0;
    // The source has ended (end of recording or file, real-time mode stopped).
    virtual void endSource() {}
};

}  // namespace zor
